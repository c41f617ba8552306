#include "platform/compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/size_settings.h"

namespace kq::platform {

namespace {

// Attachments are compressed once on their way out; the fastest level keeps
// large uploads bound by the network rather than by the compressor, at a
// few percent of size.
constexpr int kCompressionLevel = Z_BEST_SPEED;
constexpr std::size_t kFileBlockBytes = 256 * 1024;
constexpr std::size_t kInflateBlockBytes = 64 * 1024;
// First guess of the inflated size when the peer's announcement is not
// believed: a few times the compressed bytes.
constexpr std::size_t kFirstInflateRatio = 4;
constexpr std::size_t kFirstInflateExtra = 4096;

struct FreeDeleter {
  void operator()(void *pointer) const { std::free(pointer); }
};
using HeapBuffer = std::unique_ptr<char, FreeDeleter>;

class Deflater {
 public:
  bool Start() {
    started_ = deflateInit(&stream_, kCompressionLevel) == Z_OK;
    return started_;
  }
  ~Deflater() {
    if (started_) deflateEnd(&stream_);
  }
  z_stream &stream() { return stream_; }

 private:
  z_stream stream_{};
  bool started_ = false;
};

class Inflater {
 public:
  bool Start() {
    started_ = inflateInit(&stream_) == Z_OK;
    return started_;
  }
  ~Inflater() {
    if (started_) inflateEnd(&stream_);
  }
  z_stream &stream() { return stream_; }

 private:
  z_stream stream_{};
  bool started_ = false;
};

// The most deflate can produce from `length` bytes, or 0 when that reaches
// the limit.
std::size_t OutputBound(std::size_t length) {
  if (length >= kMaxCompressionBytes) return 0;
  const uLong bound = deflateBound(nullptr, static_cast<uLong>(length));
  return bound < kMaxCompressionBytes ? static_cast<std::size_t>(bound) : 0;
}

// Hands the produced bytes over, giving back the room deflate did not use.
CompressionResult HandOver(HeapBuffer &buffer, std::size_t produced, char **out,
                           std::size_t *outLength) {
  char *shrunk =
      static_cast<char *>(std::realloc(buffer.get(), std::max<std::size_t>(produced, 1)));
  if (shrunk != nullptr) {
    buffer.release();
    buffer.reset(shrunk);
  }
  *out = buffer.release();
  *outLength = produced;
  return CompressionResult::Ok;
}

}  // namespace

CompressionResult CompressBuffer(const void *bytes, std::size_t length, char **out,
                                 std::size_t *outLength) {
  const std::size_t bound = OutputBound(length);
  if (bound == 0) return CompressionResult::TooLarge;
  HeapBuffer buffer(static_cast<char *>(std::malloc(bound)));
  if (!buffer) return CompressionResult::NoMemory;
  Deflater deflater;
  if (!deflater.Start()) return CompressionResult::NoMemory;
  z_stream &stream = deflater.stream();
  stream.next_in = static_cast<Bytef *>(const_cast<void *>(bytes));
  stream.avail_in = static_cast<uInt>(length);
  stream.next_out = reinterpret_cast<Bytef *>(buffer.get());
  stream.avail_out = static_cast<uInt>(bound);
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return CompressionResult::NoMemory;
  return HandOver(buffer, bound - stream.avail_out, out, outLength);
}

CompressionResult CompressFile(std::FILE *file, std::size_t length, char **out,
                               std::size_t *outLength, std::size_t *read) {
  *read = 0;
  const std::size_t bound = OutputBound(length);
  if (bound == 0) return CompressionResult::TooLarge;
  // Pages of the output that deflate never reaches are never touched.
  HeapBuffer buffer(static_cast<char *>(std::malloc(bound)));
  HeapBuffer block(static_cast<char *>(std::malloc(kFileBlockBytes)));
  if (!buffer || !block) return CompressionResult::NoMemory;
  Deflater deflater;
  if (!deflater.Start()) return CompressionResult::NoMemory;
  z_stream &stream = deflater.stream();
  stream.next_out = reinterpret_cast<Bytef *>(buffer.get());
  stream.avail_out = static_cast<uInt>(bound);
  int flush = Z_NO_FLUSH;
  while (flush != Z_FINISH) {
    const std::size_t wanted = std::min(kFileBlockBytes, length - *read);
    const std::size_t got = wanted == 0 ? 0 : std::fread(block.get(), 1, wanted, file);
    if (got < wanted && std::ferror(file)) return CompressionResult::ReadFailed;
    *read += got;
    flush = got < kFileBlockBytes || *read == length ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = reinterpret_cast<Bytef *>(block.get());
    stream.avail_in = static_cast<uInt>(got);
    // The output holds the bound of the whole file, so deflate never runs
    // out of room for what was read.
    const int status = deflate(&stream, flush);
    if (status == Z_STREAM_ERROR || stream.avail_in != 0) return CompressionResult::NoMemory;
    if (flush == Z_FINISH && status != Z_STREAM_END) return CompressionResult::NoMemory;
  }
  return HandOver(buffer, bound - stream.avail_out, out, outLength);
}

std::size_t InflateBound(std::size_t announced) {
  uint64_t bound = ReadSizeSetting(kInflateLimitSetting);
  if (announced != 0) bound = std::min<uint64_t>(bound, announced);
  // One byte is kept for the terminator.
  return static_cast<std::size_t>(std::min<uint64_t>(bound, kMaxCompressionBytes - 1));
}

CompressionResult InflateBuffer(const void *compressed, std::size_t length, std::size_t announced,
                                char **out, std::size_t *outLength) {
  if (length >= kMaxCompressionBytes) return CompressionResult::TooLarge;
  const std::size_t bound = InflateBound(announced);
  // The announced size, when there is one, up to a few times the bytes that
  // arrived; else those few times. Nothing more is allocated before the
  // stream has produced it.
  const std::size_t guess = length * kFirstInflateRatio + kFirstInflateExtra;
  std::size_t capacity = std::min(std::max<std::size_t>(std::min(bound, guess), 1), bound);
  HeapBuffer buffer(static_cast<char *>(std::malloc(capacity + 1)));
  if (!buffer) return CompressionResult::NoMemory;
  Inflater inflater;
  if (!inflater.Start()) return CompressionResult::NoMemory;
  z_stream &stream = inflater.stream();
  stream.next_in = static_cast<Bytef *>(const_cast<void *>(compressed));
  stream.avail_in = static_cast<uInt>(length);
  std::size_t produced = 0;
  for (;;) {
    if (produced == capacity && capacity == bound) {
      // Full to the bound: the stream may only end now. Its end may still
      // be due (the check value), which produces nothing.
      Bytef beyond = 0;
      stream.next_out = &beyond;
      stream.avail_out = 1;
      const int status = inflate(&stream, Z_NO_FLUSH);
      if (stream.avail_out == 0) return CompressionResult::TooLarge;
      if (status == Z_STREAM_END) break;
      if (status == Z_MEM_ERROR) return CompressionResult::NoMemory;
      if (status != Z_OK || stream.avail_in == 0) return CompressionResult::BadData;
      continue;
    }
    if (produced == capacity) {
      const std::size_t grown = capacity > bound / 2 ? bound : capacity * 2;
      char *larger = static_cast<char *>(std::realloc(buffer.get(), grown + 1));
      if (larger == nullptr) return CompressionResult::NoMemory;
      buffer.release();
      buffer.reset(larger);
      capacity = grown;
    }
    stream.next_out = reinterpret_cast<Bytef *>(buffer.get() + produced);
    stream.avail_out = static_cast<uInt>(capacity - produced);
    const int status = inflate(&stream, Z_NO_FLUSH);
    produced = capacity - stream.avail_out;
    if (status == Z_STREAM_END) break;
    if (status == Z_MEM_ERROR) return CompressionResult::NoMemory;
    // Out of input before the end, or a corrupt stream.
    if (status != Z_OK && status != Z_BUF_ERROR) return CompressionResult::BadData;
    if (stream.avail_in == 0 && stream.avail_out != 0) return CompressionResult::BadData;
  }
  buffer.get()[produced] = '\0';
  if (capacity - produced > kInflateBlockBytes) {
    if (char *shrunk = static_cast<char *>(std::realloc(buffer.get(), produced + 1))) {
      buffer.release();
      buffer.reset(shrunk);
    }
  }
  *out = buffer.release();
  *outLength = produced;
  return CompressionResult::Ok;
}

CompressionResult InflateToFile(const void *compressed, std::size_t length, std::FILE *file) {
  if (length >= kMaxCompressionBytes) return CompressionResult::TooLarge;
  const std::size_t bound = InflateBound(0);
  HeapBuffer block(static_cast<char *>(std::malloc(kInflateBlockBytes)));
  if (!block) return CompressionResult::NoMemory;
  Inflater inflater;
  if (!inflater.Start()) return CompressionResult::NoMemory;
  z_stream &stream = inflater.stream();
  stream.next_in = static_cast<Bytef *>(const_cast<void *>(compressed));
  stream.avail_in = static_cast<uInt>(length);
  std::size_t written = 0;
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef *>(block.get());
    stream.avail_out = static_cast<uInt>(kInflateBlockBytes);
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = kInflateBlockBytes - stream.avail_out;
    if (status == Z_MEM_ERROR) return CompressionResult::NoMemory;
    if (status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END)
      return CompressionResult::BadData;
    // Nothing past the bound reaches the file.
    if (produced > bound - written) return CompressionResult::TooLarge;
    written += produced;
    if (produced != 0 && std::fwrite(block.get(), 1, produced, file) != produced)
      return CompressionResult::WriteFailed;
    if (status == Z_STREAM_END) return CompressionResult::Ok;
    if (stream.avail_in == 0 && produced == 0) return CompressionResult::BadData;
  }
}

}  // namespace kq::platform
