// Compression of attachment contents and compressed replies: the zlib format
// (RFC 1950 around RFC 1951 deflate), which is what servers send and read.
//
// Ownership: every buffer these functions hand out comes from the C heap and
// belongs to the caller (KQFree / std::free). Nothing is handed out on
// failure.
//
// Limits: no input or output may reach kMaxCompressionBytes (2 GiB), since the
// sizes travel as signed 32-bit numbers. Inflating never produces more than
// the InflateLimit setting (size_settings.h), nor more than the size the
// protocol announces with the data where it announces one. Its output
// grows as bytes come out of the stream, so a stream that announces a large
// size costs no more memory than it actually inflates to.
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

// The most bytes an inflation may produce: the InflateLimit setting, or
// `announced` (the inflated size the protocol sends with the data; 0 for
// none) when that is smaller; never kMaxCompressionBytes or more.
std::size_t InflateBound(std::size_t announced);

// Inflates a complete zlib stream into a new buffer with one byte more than
// the inflated length, a NUL, so that an inflated text is a C string. A
// stream that inflates to more than InflateBound(announced) gives TooLarge.
CompressionResult InflateBuffer(const void *compressed, std::size_t length, std::size_t announced,
                                char **out, std::size_t *outLength);

// Inflates a complete zlib stream into the open file, block by block, up to
// InflateBound(0); a stream that inflates to more gives TooLarge, with what
// came before the bound written.
CompressionResult InflateToFile(const void *compressed, std::size_t length, std::FILE *file);

}  // namespace kq::platform

#endif
