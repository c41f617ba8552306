#include "wire/record_copy.h"

#include <cstdint>
#include <new>
#include <vector>

#include "platform/xdr_runtime.h"
#include "wire/wire_session_view.h"

namespace kq::wire {
namespace {

// Holds both conversion counts of the thread's view (if any) at 1 for the
// copy and puts them back after.
class ConversionPause {
 public:
  ConversionPause() : view_(CurrentWireSession()) {
    if (view_ == nullptr) return;
    savedText_ = view_->textSuspension;
    savedBytes_ = view_->byteSuspension;
    view_->textSuspension = view_->byteSuspension = 1;
  }
  ~ConversionPause() {
    if (view_ == nullptr) return;
    view_->textSuspension = savedText_;
    view_->byteSuspension = savedBytes_;
  }
  ConversionPause(const ConversionPause &) = delete;
  ConversionPause &operator=(const ConversionPause &) = delete;

 private:
  WireSessionView *view_;
  uint8_t savedText_ = 0;
  uint8_t savedBytes_ = 0;
};

}  // namespace

bool CopyThroughFilter(xdrproc_t filter, void *source, void *target) {
  ConversionPause pause;
  const uint32_t size = xdr::EncodedSize(filter, source);
  if (size == 0) return false;
  std::vector<char> bytes;
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc &) {
    return false;
  }
  xdr::MemoryStream out(bytes.data(), size, XDR_ENCODE);
  if (!filter(out.get(), source)) return false;
  xdr::MemoryStream in(bytes.data(), size, XDR_DECODE);
  if (filter(in.get(), target)) return true;
  xdr::FreeDecoded(filter, target);
  return false;
}

}  // namespace kq::wire
