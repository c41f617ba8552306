#include "wire/record_copy.h"

#include <cstdint>
#include <new>
#include <vector>

#include "platform/xdr_runtime.h"
#include "wire/wire_session_view.h"

namespace kq::wire {
namespace {

// Holds both of the thread's conversion counts at 1 for the copy and puts
// them back after.
class ConversionPause {
 public:
  ConversionPause() : text_(1), bytes_(1) {}

 private:
  ScopedTextCount text_;
  ScopedByteCount bytes_;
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
