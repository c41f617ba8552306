// The payload of an export as its chunks bring it. The first chunk that
// carries data begins with a header of two 32-bit words in network byte
// order: whether the payload is compressed, and its length in bytes (what
// follows the header). Later chunks carry payload only.
//
// A server is not trusted with the length: the buffer grows with the bytes
// that arrive (never beyond the length announced), a first chunk shorter
// than its header or bytes beyond the length end the transfer with 402, and
// a transfer that ends before the length is reached is refused too.
#ifndef KQ_API_DEFINITION_EXPORT_PAYLOAD_H
#define KQ_API_DEFINITION_EXPORT_PAYLOAD_H

#include <cstddef>
#include <cstdint>

namespace kq::api::definition {

inline constexpr std::size_t kExportHeaderBytes = 8;

class ExportPayload {
 public:
  ExportPayload() = default;
  ~ExportPayload();
  ExportPayload(const ExportPayload &) = delete;
  ExportPayload &operator=(const ExportPayload &) = delete;

  // Takes one chunk's bytes. 0, 402 (malformed) or 154 (memory).
  int Take(const char *bytes, std::size_t length);
  // After the last chunk: 0 when the announced length arrived, else 402.
  int Finish() const;

  bool begun() const { return begun_; }
  bool compressed() const { return compressed_; }
  std::size_t size() const { return size_; }
  // The payload and a NUL after it; the caller frees it (KQFree). Null when
  // nothing arrived.
  char *Release();

 private:
  bool Reserve(std::size_t needed);

  char *bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t announced_ = 0;
  bool begun_ = false;
  bool compressed_ = false;
};

}  // namespace kq::api::definition

#endif
