/*
 * Converts bytes to and from base64 text in the standard alphabet with '=' padding. EncodeBase64
 * writes into a buffer the caller sizes and appends an optional suffix and a NUL. DecodeBase64 and
 * EncodeBase64Lines allocate their results with calloc and hand them to the caller. The line
 * encoder cuts its input into runs of kBase64LineBytes and encodes each one through EncodeBase64
 * with a newline suffix.
 */
#include "crypto/base64.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "crypto/crypto_types.h"

namespace kq::crypto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kSkip = 255;

// Every byte outside the alphabet is passed over, the bytes 0x7F and 0xFF too.
constexpr std::array<std::uint8_t, 256> MakeDecodingTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto &entry : table) entry = kSkip;
  for (std::uint8_t value = 0; value < 64; ++value)
    table[static_cast<unsigned char>(kAlphabet[value])] = value;
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecodingTable = MakeDecodingTable();

}  // namespace

// `out` must hold 4 characters per started 3-byte group, the suffix and a NUL; the result is 0 in
// every case. Example: n = 4 gives one full group and "xx==", 8 characters.
std::uint32_t EncodeBase64(const std::uint8_t *bytes, std::uint32_t n, const char *suffix,
                           char *out) {
  std::size_t o = 0;
  std::uint32_t i = 0;
  // Written as a difference so that the loop test cannot overflow the way i + 3 could.
  for (; n - i >= 3; i += 3) {
    std::uint32_t b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
    out[o++] = kAlphabet[b0 >> 2];
    out[o++] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out[o++] = kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
    out[o++] = kAlphabet[b2 & 63];
  }
  // One leftover byte gives two characters, its low 2 bits shifted into the top of the second; two
  // leftover bytes give three.
  if (n - i == 1) {
    std::uint32_t b0 = bytes[i];
    out[o++] = kAlphabet[b0 >> 2];
    out[o++] = kAlphabet[(b0 & 3) << 4];
    out[o++] = '=';
    out[o++] = '=';
  } else if (n - i == 2) {
    std::uint32_t b0 = bytes[i], b1 = bytes[i + 1];
    out[o++] = kAlphabet[b0 >> 2];
    out[o++] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out[o++] = kAlphabet[(b1 & 15) << 2];
    out[o++] = '=';
  }
  if (suffix != nullptr) {
    std::size_t suffixLength = std::strlen(suffix);
    std::memcpy(out + o, suffix, suffixLength);
    o += suffixLength;
  }
  out[o] = '\0';
  return 0;
}

uint32_t DecodeBase64(const char *text, unsigned char **bytes, int32_t *count) {
  // The count is cleared first, so a failed call still leaves 0 in any count it was given.
  if (count != nullptr) *count = 0;
  if (bytes == nullptr || count == nullptr) return kArgumentMissing;
  *bytes = nullptr;
  std::size_t length = text != nullptr ? std::strlen(text) : 0;
  // The count is a signed 32-bit number: a text that could decode to more
  // bytes than it holds cannot be given a result.
  if (length / 4 > INT32_MAX / 3) return kNoMemory;
  auto *out =
      static_cast<unsigned char *>(std::calloc(3 * (length / 4) + (3 * (length % 4)) / 4 + 1, 1));
  if (out == nullptr) return kNoMemory;
  std::size_t written = 0;
  std::uint8_t group[4];
  int filled = 0;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint8_t value = kDecodingTable[static_cast<unsigned char>(text[i])];
    if (value == kSkip) continue;
    group[filled++] = value;
    if (filled == 4) {
      out[written++] = static_cast<unsigned char>((group[0] << 2) | (group[1] >> 4));
      out[written++] = static_cast<unsigned char>(((group[1] & 15) << 4) | (group[2] >> 2));
      out[written++] = static_cast<unsigned char>(((group[2] & 3) << 6) | group[3]);
      filled = 0;
    }
  }
  // A lone trailing sextet holds fewer than 8 bits and is dropped.
  if (filled >= 2) out[written++] = static_cast<unsigned char>((group[0] << 2) | (group[1] >> 4));
  if (filled == 3)
    out[written++] = static_cast<unsigned char>(((group[1] & 15) << 4) | (group[2] >> 2));
  *bytes = out;
  *count = static_cast<int32_t>(written);
  return 0;
}

uint32_t EncodeBase64Lines(const unsigned char *bytes, uint32_t count, char **text) {
  if (text == nullptr || (bytes == nullptr && count != 0)) return kArgumentMissing;
  *text = nullptr;
  // One newline per started line, plus the NUL; count 0 allocates just an empty text.
  std::size_t lines = (static_cast<std::size_t>(count) + kBase64LineBytes - 1) / kBase64LineBytes;
  auto *out = static_cast<char *>(std::calloc(Base64EncodedLength(count) + lines + 1, 1));
  if (out == nullptr) return kNoMemory;
  std::size_t o = 0;
  for (std::uint32_t start = 0; start < count; start += kBase64LineBytes) {
    std::uint32_t run = count - start < kBase64LineBytes ? count - start : kBase64LineBytes;
    EncodeBase64(bytes + start, run, "\n", out + o);
    // Each call's NUL lands where the next line starts, and that line overwrites it.
    o += Base64EncodedLength(run) + 1;
  }
  *text = out;
  return 0;
}

}  // namespace kq::crypto
