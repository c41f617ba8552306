// A stand-in for the session core in the wire tests: while alive it is the
// calling thread's current session view, with the character sets and the
// server protocol version the test gives it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/xdr_runtime.h"
#include "wire/wire_session_view.h"

namespace kq::test {

class FakeWireSession {
 public:
  FakeWireSession(int clientCharSet, int serverCharSet, int serverVersion = 20)
      : version_(serverVersion) {
    view_.clientCharSet = clientCharSet;
    view_.serverCharSet = serverCharSet;
    view_.serverRpcVersion = &FakeWireSession::Version;
    previous_ = current_;
    current_ = this;
    previousLookup_ = wire::SetWireSessionLookup(&FakeWireSession::Lookup);
  }
  ~FakeWireSession() {
    current_ = previous_;
    wire::SetWireSessionLookup(previousLookup_);
  }
  FakeWireSession(const FakeWireSession &) = delete;
  FakeWireSession &operator=(const FakeWireSession &) = delete;

  wire::WireSessionView &view() { return view_; }
  void setVersion(int version) { version_ = version; }

 private:
  static wire::WireSessionView *Lookup() { return current_ ? &current_->view_ : nullptr; }
  static int Version(const wire::WireSessionView *) { return current_ ? current_->version_ : 20; }

  wire::WireSessionView view_;
  int version_;
  FakeWireSession *previous_ = nullptr;
  wire::WireSessionLookup previousLookup_ = nullptr;
  static inline thread_local FakeWireSession *current_ = nullptr;
};

// Encodes object with filter into bytes; false when the filter fails.
inline bool Encode(xdrproc_t filter, void *object, std::vector<uint8_t> &bytes) {
  const uint32_t size = xdr::EncodedSize(filter, object);
  bytes.assign(size > 0 ? size : 64 * 1024, 0);
  xdr::MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), XDR_ENCODE);
  if (!filter(stream.get(), object, 0)) {
    bytes.clear();
    return false;
  }
  bytes.resize(stream.position());
  return true;
}

// Decodes bytes into a zero-filled object; false when the filter fails.
// Whatever was decoded stays in the object for the caller to free.
inline bool Decode(xdrproc_t filter, void *object, const uint8_t *bytes, size_t length) {
  std::vector<uint8_t> copy(bytes, bytes + length);
  copy.push_back(0);  // never an empty buffer; the stream sees `length` bytes
  xdr::MemoryStream stream(copy.data(), static_cast<uint32_t>(length), XDR_DECODE);
  return filter(stream.get(), object, 0) != 0;
}

}  // namespace kq::test
