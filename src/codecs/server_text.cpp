#include "codecs/server_text.h"

#include <locale.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/charset.h"
#include "platform/rpc_runtime.h"
#include "platform/text.h"
#include "session/core/session_context.h"

namespace kq::codecs {
namespace {

constexpr int32_t kFirstWholeTextLimit = 1024;
// A whole text grows by doubling; a limit beyond this is memory running out.
constexpr int32_t kLargestWholeTextLimit = INT32_MAX / 2;
// Bytes a client character may take at most, and the bytes of the client
// text that can hold the first n codec bytes (a codec byte stands for at
// most three client bytes).
constexpr int64_t kLargestClientCharacter = 4;
constexpr int64_t kClientBytesPerCodecByte = 3;

struct ReleaseDeleter {
  void operator()(char *pointer) const { rpc::Release(pointer); }
};
using ScratchText = std::unique_ptr<char, ReleaseDeleter>;

ScratchText Scratch(std::size_t size) {
  return ScratchText(static_cast<char *>(rpc::AllocateZeroed(size)));
}

// Converts `length` bytes between two sets into new scratch memory; the
// converted length in `*converted`. Null with *error 0 when the text does
// not convert, with *error 300 when memory runs out.
ScratchText ConvertScratch(const char *text, std::size_t length, int from, int to,
                           std::size_t *converted, int *error) {
  *error = 0;
  ScratchText room = Scratch(platform::ConversionBufferSize(length) + 1);
  if (room == nullptr) {
    *error = KQ_ERROR_NO_MEMORY;
    return nullptr;
  }
  if (!platform::ConvertText(text, length, from, to, room.get(),
                             platform::ConversionBufferSize(length) + 1, converted))
    return nullptr;
  return room;
}

locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

}  // namespace

CodecContext CurrentCodecContext() {
  SessionContext *session = CurrentSession();
  if (session == nullptr) return CodecContext{};
  return CodecContext{session->codec.charSet, session->wire.clientCharSet, session->codec.detail};
}

int ClientCharSetOf(const KQControlStruct &control) {
  const std::size_t size = sizeof control.charSet;
  if (strnlen(control.charSet, size) != 0 && strnlen(control.charSet, size) < size)
    return platform::CharSetCode(control.charSet);
  char locale[sizeof control.locale + 1] = {};
  std::memcpy(locale, control.locale, sizeof control.locale);
  char name[sizeof control.charSet];
  platform::CharSetNameFromLocale(locale, name, sizeof name);
  return platform::CharSetCode(name);
}

int ResolveCharsetCode(const SessionContext &session, int code) {
  return code == kServerCharSetArgument ? session.wire.serverCharSet : code;
}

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

std::size_t GetEncodedTextLength(const CodecContext &context, const char *text) {
  if (text == nullptr) return 0;
  const std::size_t length = std::strlen(text);
  if (!context.Converts() || length == 0) return length;
  std::size_t converted = 0;
  int error = 0;
  ScratchText copy =
      ConvertScratch(text, length, context.clientSet, context.codecSet, &converted, &error);
  return copy != nullptr ? converted : length;
}

int64_t ConvertCountedText(const CodecContext &context, const char *text, int64_t codecLength,
                           int *error) {
  *error = 0;
  if (codecLength <= 0) return 0;
  const bool converts = context.Converts();
  const int64_t span = converts ? kClientBytesPerCodecByte * codecLength : codecLength;
  const std::size_t available = strnlen(text, static_cast<std::size_t>(span));
  const std::size_t whole = platform::WholeCharacterPrefix(
      text, available, static_cast<std::size_t>(span), context.clientSet);
  if (!converts) return static_cast<int64_t>(whole);

  std::size_t codecBytes = 0;
  ScratchText codec =
      ConvertScratch(text, whole, context.clientSet, context.codecSet, &codecBytes, error);
  if (codec == nullptr) return -1;
  const std::size_t kept = platform::WholeCharacterPrefix(
      codec.get(), codecBytes, static_cast<std::size_t>(codecLength), context.codecSet);
  std::size_t clientBytes = 0;
  ScratchText back =
      ConvertScratch(codec.get(), kept, context.codecSet, context.clientSet, &clientBytes, error);
  if (back == nullptr) return -1;
  return static_cast<int64_t>(clientBytes);
}

// ---- Writing ----------------------------------------------------------

bool TextWriter::Fits(std::size_t length) const {
  return *position_ >= 0 && static_cast<int64_t>(*position_) + static_cast<int64_t>(length) <=
                                static_cast<int64_t>(limit_);
}

int TextWriter::Raw(const char *text, std::size_t length) {
  if (!Fits(length)) return kBufferFull;
  if (length != 0) std::memcpy(buffer_ + *position_, text, length);
  *position_ += static_cast<int32_t>(length);
  buffer_[*position_] = '\0';
  return 0;
}

int TextWriter::Raw(const char *text) {
  return Raw(text, std::strlen(text));
}

int TextWriter::Unsigned(uint32_t value) {
  char field[16];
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
    if (result != kBufferFull) return result;
    if (limit > kLargestWholeTextLimit) return KQ_ERROR_NO_MEMORY;
  }
}

// ---- Reading ----------------------------------------------------------

const char *TextCursor::FieldEnd() const {
  return std::strchr(position_, kSeparator);
}

bool TextCursor::HasBytes(std::size_t count) const {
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

int32_t ConvertSigned(const char *text) {
  return platform::TextToLong(text);
}

uint32_t ConvertUnsigned(const char *text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(*text - '0');
    if (magnitude > UINT32_MAX) return UINT32_MAX;
  }
  const auto value = static_cast<uint32_t>(magnitude);
  return negative ? 0u - value : value;
}

double ConvertReal(const char *text) {
  const locale_t locale = CLocale();
  return locale != nullptr ? strtod_l(text, nullptr, locale) : std::strtod(text, nullptr);
}

}  // namespace kq::codecs
