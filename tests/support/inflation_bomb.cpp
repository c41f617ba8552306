#include "support/inflation_bomb.h"

#include <zlib.h>

#include <cstring>

namespace kq::test {
namespace {

constexpr uInt kMebibyte = 1u << 20;

// Runs deflate over `input` with `flush` and appends what comes out.
void Deflate(z_stream &stream, const std::vector<uint8_t> &input, int flush,
             std::vector<uint8_t> &out) {
  stream.next_in = const_cast<Bytef *>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  uint8_t block[64 * 1024];
  do {
    stream.next_out = block;
    stream.avail_out = sizeof block;
    deflate(&stream, flush);
    out.insert(out.end(), block, block + (sizeof block - stream.avail_out));
  } while (stream.avail_out == 0);
}

}  // namespace

std::vector<uint8_t> InflationBomb(uint32_t mebibytes) {
  const std::vector<uint8_t> zeros(kMebibyte, 0);
  const std::vector<uint8_t> none;
  z_stream stream{};
  deflateInit(&stream, Z_BEST_COMPRESSION);
  std::vector<uint8_t> first;  // the zlib header and the first copy
  std::vector<uint8_t> copy;   // every further copy, byte for byte the same
  std::vector<uint8_t> last;   // the final block and the check value
  Deflate(stream, zeros, Z_FULL_FLUSH, first);
  Deflate(stream, zeros, Z_FULL_FLUSH, copy);
  Deflate(stream, none, Z_FINISH, last);
  deflateEnd(&stream);

  std::vector<uint8_t> bomb = first;
  for (uint32_t i = 1; i < mebibytes; ++i) bomb.insert(bomb.end(), copy.begin(), copy.end());
  bomb.insert(bomb.end(), last.begin(), last.end());
  const uLong one = adler32(adler32(0, nullptr, 0), zeros.data(), kMebibyte);
  uLong whole = one;
  for (uint32_t i = 1; i < mebibytes; ++i) whole = adler32_combine(whole, one, kMebibyte);
  for (int i = 0; i < 4; ++i)
    bomb[bomb.size() - 4 + i] = static_cast<uint8_t>(whole >> (24 - 8 * i));
  return bomb;
}

}  // namespace kq::test
