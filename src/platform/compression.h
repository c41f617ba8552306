// Compression of attachment contents and compressed replies: the zlib format
// (RFC 1950 around RFC 1951 deflate), which is what servers send and read.
//
// Ownership: every buffer these functions hand out comes from the C heap and
// belongs to the caller (KQFree / std::free). Nothing is handed out on
// failure.
//
// Limits: no input or output may reach kMaxCompressionBytes (2 GiB), since the
// sizes travel as signed 32-bit numbers. Inflating grows its output as bytes
// come out of the stream, so a hostile stream that announces a large size
// costs no more memory than it actually inflates to.
#ifndef KQ_PLATFORM_COMPRESSION_H
#define KQ_PLATFORM_COMPRESSION_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kq::platform {

// Sizes of attachments, files and compressed texts stay below 2 GiB.
inline constexpr std::size_t kMaxCompressionBytes = 0x7FFFFFFFu;

enum class CompressionResult {
  Ok,
  NoMemory,
  TooLarge,     // input or output would reach kMaxCompressionBytes
  BadData,      // not a complete zlib stream
  ReadFailed,   // the file could not be read
  WriteFailed,  // the file could not be written
};

// Compresses `length` bytes into a new buffer.
CompressionResult CompressBuffer(const void *bytes, std::size_t length, char **out,
                                 std::size_t *outLength);

// Compresses the open file from its current position to its end (at most
// `length` bytes, the length the caller measured) into a new buffer; `*read`
// receives the number of bytes read. A file that changes length meanwhile
// compresses what was there to read.
CompressionResult CompressFile(std::FILE *file, std::size_t length, char **out,
                               std::size_t *outLength, std::size_t *read);

// Inflates a complete zlib stream into a new buffer with one byte more than
// the inflated length, a NUL, so that an inflated text is a C string.
// `expectedLength` is a hint (a length the peer announced), never trusted for
// more than a modest first allocation.
CompressionResult InflateBuffer(const void *compressed, std::size_t length,
                                std::size_t expectedLength, char **out, std::size_t *outLength);

// Inflates a complete zlib stream into the open file, block by block.
CompressionResult InflateToFile(const void *compressed, std::size_t length, std::FILE *file);

}  // namespace kq::platform

#endif
