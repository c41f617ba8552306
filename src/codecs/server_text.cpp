/*
 * Gives the codecs their session context, writes the session's detail text, and measures client
 * texts in codec bytes. TextWriter appends backslash-ended fields to a bounded buffer and reports
 * kBufferFull instead of writing past its limit. EncodeWholeText reruns an encoder with doubling
 * buffers until the whole text fits. TextCursor reads separator-ended number fields, and the
 * Convert functions clamp out-of-range numbers rather than failing.
 */
#include "codecs/server_text.h"

#include <locale.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/charset.h"
#include "platform/rpc_runtime.h"
#include "session/core/session_context.h"

namespace kq::codecs {
namespace {

// The buffer sizes go 1024, 2048, 4096, and so on; each allocation is one byte larger for the
// terminator.
constexpr int32_t kFirstWholeTextLimit = 1024;
// A whole text grows by doubling; a limit beyond this is memory running out.
constexpr int32_t kLargestWholeTextLimit = INT32_MAX / 2;
// The client bytes that can hold the first n codec bytes: a codec byte
// stands for at most four client bytes (a character the codec set lacks
// counts as one byte, and a client character takes up to four).
constexpr int64_t kClientBytesPerCodecByte = 4;

// Built once on the first call. If it comes back null, ConvertReal falls back to strtod in the
// process locale.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

}  // namespace

// Without a session this returns a default-built context.
CodecContext CurrentCodecContext() {
  SessionContext *session = CurrentSession();
  if (session == nullptr) return CodecContext{};
  return CodecContext{session->codec.charSet, session->wire.clientCharSet, session->codec.detail};
}

// Quotes at most `quoted` bytes of `rest`, cut back to whole client characters and then to
// kQuotedCharacters. `format` takes that quotation through one %s, and snprintf truncates the
// result to kCodecDetailSize.
void Describe(const CodecContext &context, const char *format, const char *rest,
              std::size_t quoted) {
  if (context.detail == nullptr) return;
  if (rest == nullptr) rest = "";
  const std::size_t length =
      platform::WholeCharacterPrefix(rest, strnlen(rest, quoted), quoted, context.clientSet);
  char quotation[kQuotedCharacters + 1];
  const std::size_t kept = length < kQuotedCharacters ? length : kQuotedCharacters;
  std::memcpy(quotation, rest, kept);
  quotation[kept] = '\0';
  std::snprintf(context.detail, kCodecDetailSize, format, quotation);
}

void Describe(const CodecContext &context, const char *text) {
  if (context.detail != nullptr) std::snprintf(context.detail, kCodecDetailSize, "%s", text);
}

// The byte length is returned when nothing is converted or the conversion cannot be measured.
std::size_t GetEncodedTextLength(const CodecContext &context, const char *text) {
  if (text == nullptr) return 0;
  const std::size_t length = std::strlen(text);
  std::size_t converted = 0;
  if (!context.Converts() ||
      !platform::ConvertedLength(text, length, context.clientSet, context.codecSet, &converted))
    return length;
  return converted;
}

// Returns the client bytes that make up at most codecLength codec bytes. With conversion it scans
// at most four times that many client bytes (codecLength 3 scans up to 12), and it always stops at
// the NUL.
std::size_t ConvertCountedText(const CodecContext &context, const char *text, int64_t codecLength) {
  if (codecLength <= 0) return 0;
  const bool converts = context.Converts();
  const int64_t span = converts ? kClientBytesPerCodecByte * codecLength : codecLength;
  const std::size_t available = strnlen(text, static_cast<std::size_t>(span));
  return platform::PrefixWithinConvertedLength(text, available, context.clientSet,
                                               converts ? context.codecSet : context.clientSet,
                                               static_cast<std::size_t>(codecLength));
}

// ---- Writing ----------------------------------------------------------

bool TextWriter::Fits(std::size_t length) const {
  // A negative position never fits. The sum is taken in 64 bits so a large length cannot wrap.
  return *position_ >= 0 && static_cast<int64_t>(*position_) + static_cast<int64_t>(length) <=
                                static_cast<int64_t>(limit_);
}

int TextWriter::Raw(const char *text, std::size_t length) {
  if (!Fits(length)) return kBufferFull;
  if (length != 0) std::memcpy(buffer_ + *position_, text, length);
  *position_ += static_cast<int32_t>(length);
  // This NUL may land at index limit_, which is why the buffer needs limit_ + 1 bytes.
  buffer_[*position_] = '\0';
  return 0;
}

int TextWriter::Raw(const char *text) {
  return Raw(text, std::strlen(text));
}

int TextWriter::Unsigned(uint32_t value) {
  char field[16];
  // 42 is written as "42\". Sixteen bytes hold ten digits, a sign, the backslash and the NUL.
  const int length = std::snprintf(field, sizeof field, "%" PRIu32 "\\", value);
  return Raw(field, static_cast<std::size_t>(length));
}

int TextWriter::Signed(int32_t value) {
  char field[16];
  const int length = std::snprintf(field, sizeof field, "%" PRId32 "\\", value);
  return Raw(field, static_cast<std::size_t>(length));
}

int TextWriter::Code(uint32_t value) {
  if (!Below(5)) return kBufferFull;
  return Unsigned(value);
}

int TextWriter::Counted(const CodecContext &context, const char *text) {
  if (text == nullptr) text = "";
  // A counted text is written as its codec length, then its client bytes, then a backslash; "abc"
  // without conversion is "3\abc\". If this fails midway, the output is partly written, and
  // EncodeWholeText discards it.
  if (!Below(9)) return kBufferFull;
  const std::size_t length = std::strlen(text);
  if (!Fits(length + 1)) return kBufferFull;
  if (const int result = Unsigned(static_cast<uint32_t>(GetEncodedTextLength(context, text)));
      result != 0)
    return result;
  if (const int result = Raw(text, length); result != 0) return result;
  return Raw("\\", 1);
}

int EncodeWholeText(const void *object, const CodecContext &context, WholeTextEncoder encode,
                    char **text) {
  *text = nullptr;
  for (int32_t limit = kFirstWholeTextLimit;; limit *= 2) {
    // Zeroed, so the text is NUL-terminated even before the first append.
    auto *buffer = static_cast<char *>(rpc::AllocateZeroed(static_cast<std::size_t>(limit) + 1));
    if (buffer == nullptr) return KQ_ERROR_NO_MEMORY;
    int32_t position = 0;
    TextWriter writer(buffer, &position, limit);
    const int result = encode(object, context, writer);
    if (result == 0) {
      *text = buffer;
      return 0;
    }
    rpc::Release(buffer);
    // The buffer is released on every failure. Only kBufferFull leads to a larger retry; any other
    // result is returned as is.
    if (result != kBufferFull) return result;
    // Checked before doubling, so the limit itself never overflows int32_t.
    if (limit > kLargestWholeTextLimit) return KQ_ERROR_NO_MEMORY;
  }
}

// ---- Reading ----------------------------------------------------------

const char *TextCursor::FieldEnd() const {
  // On a missing separator the Read methods return false and leave the cursor where it was. Their
  // conversions read from the cursor itself, not from a copy of the field.
  return std::strchr(position_, kSeparator);
}

bool TextCursor::HasBytes(std::size_t count) const {
  // True when at least `count` bytes remain before the NUL.
  return strnlen(position_, count) == count;
}

void TextCursor::SkipBlanks() {
  while (*position_ == ' ' || *position_ == '\t') ++position_;
}

void TextCursor::Skip(std::size_t count) {
  position_ += strnlen(position_, count);
}

bool TextCursor::ReadSigned(int32_t *value) {
  const char *end = FieldEnd();
  if (end == nullptr) return false;
  *value = ConvertSigned(position_);
  position_ = end + 1;
  return true;
}

bool TextCursor::ReadUnsigned(uint32_t *value) {
  const char *end = FieldEnd();
  if (end == nullptr) return false;
  *value = ConvertUnsigned(position_);
  position_ = end + 1;
  return true;
}

bool TextCursor::ReadReal(double *value) {
  const char *end = FieldEnd();
  if (end == nullptr) return false;
  *value = ConvertReal(position_);
  position_ = end + 1;
  return true;
}

namespace {

// White space, a sign and digits, read no further than they go (a number
// field's text runs on to the end of the whole text). The magnitude stops
// growing past 2^32.
uint64_t ReadMagnitude(const char *text, bool *negative) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  *negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    if (magnitude <= UINT32_MAX) magnitude = magnitude * 10 + static_cast<uint64_t>(*text - '0');
  return magnitude;
}

}  // namespace

int32_t ConvertSigned(const char *text) {
  bool negative = false;
  const uint64_t magnitude = ReadMagnitude(text, &negative);
  if (negative)
    return magnitude > uint64_t{INT32_MAX} + 1 ? INT32_MIN : static_cast<int32_t>(0 - magnitude);
  return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
}

uint32_t ConvertUnsigned(const char *text) {
  bool negative = false;
  const uint64_t magnitude = ReadMagnitude(text, &negative);
  // Too large clamps to UINT32_MAX even when negative. Smaller negatives wrap, so "-1" gives
  // 4294967295.
  if (magnitude > UINT32_MAX) return UINT32_MAX;
  const auto value = static_cast<uint32_t>(magnitude);
  return negative ? 0u - value : value;
}

double ConvertReal(const char *text) {
  const locale_t locale = CLocale();
  // The C locale makes a point the decimal separator whatever the process locale is.
  return locale != nullptr ? strtod_l(text, nullptr, locale) : std::strtod(text, nullptr);
}

}  // namespace kq::codecs
