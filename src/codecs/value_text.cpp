/*
 * Encodes and decodes one value in the server text form. On the way out, ValueBodyText::Format
 * turns a value into its body text: numbers go into its own buffer, while byte lists, attachments,
 * currencies and coordinate lists go into a text it allocates and releases. EncodeValueBody then
 * writes, through a TextWriter, a codec-set length for counted types, the body and the closing
 * backslash. On the way in, DecodeValue reads the data type field and DecodeValueBody dispatches
 * on it; any failure releases what was allocated and leaves the null value. EncodeValueToText and
 * DecodeValueFromText are the entry points and use the calling session's codec context.
 */
#include "codecs/value_text.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>

#include "checks/value_checks.h"
#include "codecs/currency_text.h"
#include "kq/codecs.h"
#include "kq/release.h"
#include "platform/charset.h"
#include "platform/rpc_runtime.h"

namespace kq::codecs {
namespace {

// The "%s" receives the unread text from the cursor's position, so a description quotes the text
// where the fault was found.
constexpr const char *kValueFormat = "(value format -- %s)";
// Longer attachment names are cut to this many bytes; the name buffer gets one more zeroed byte,
// so the kept prefix stays NUL-terminated.
constexpr std::size_t kLargestAttachmentName = 255;
// The shortest coordinate pair: "0\\0\\".
constexpr std::size_t kShortestCoordinatePair = 4;
// A signed 32-bit number and its backslash.
constexpr std::size_t kNumberFieldRoom = 12;

// Accepts either case; -1 makes ReadHexBytes refuse the pair.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `count` bytes written as hexadecimal pairs, then a backslash.
bool ReadHexBytes(TextCursor &cursor, unsigned char *bytes, std::size_t count) {
  // All digits and the backslash are checked to be present before any is read, so the indexing
  // below stays inside the text; for example, count 3 needs 7 bytes such as "a1b2c3\\".
  if (!cursor.HasBytes(2 * count + 1)) return false;
  const char *digits = cursor.position();
  for (std::size_t index = 0; index < count; ++index) {
    const int high = HexDigit(digits[2 * index]);
    const int low = HexDigit(digits[2 * index + 1]);
    if (high < 0 || low < 0) return false;
    bytes[index] = static_cast<unsigned char>(high << 4 | low);
  }
  // The cursor moves only after the closing backslash is found; on any earlier false it is
  // unmoved, though `bytes` may be partly filled.
  if (digits[2 * count] != kSeparator) return false;
  cursor.Skip(2 * count + 1);
  return true;
}

// Writes the type, the count, two lowercase hex digits per byte and a backslash: type 1 with bytes
// {0xAB, 0x05} gives "1\\2\\ab05\\". The size covers two number fields, two digits per byte, the
// backslash and the NUL. A null list is written as type 0, count 0.
char *FormatByteList(const KQByteList *list) {
  const uint32_t count = list != nullptr ? list->numItems : 0;
  const std::size_t size = 2 * kNumberFieldRoom + 2 * static_cast<std::size_t>(count) + 2;
  auto *text = static_cast<char *>(rpc::AllocateZeroed(size));
  if (text == nullptr) return nullptr;
  std::size_t used = static_cast<std::size_t>(std::snprintf(
      text, size, "%" PRIu32 "\\%" PRIu32 "\\", list != nullptr ? list->type : 0, count));
  static constexpr char kDigits[] = "0123456789abcdef";
  for (uint32_t index = 0; index < count; ++index) {
    text[used++] = kDigits[list->bytes[index] >> 4];
    text[used++] = kDigits[list->bytes[index] & 0xF];
  }
  text[used++] = kSeparator;
  text[used] = '\0';
  return text;
}

// Writes "orig\\comp\\name" with no closing backslash; EncodeValueBody adds it. The size covers
// two number fields, the name and the NUL.
char *FormatAttachment(const KQAttachStruct &attachment) {
  const char *name = attachment.name != nullptr ? attachment.name : "";
  const std::size_t size = 2 * kNumberFieldRoom + std::strlen(name) + 1;
  auto *text = static_cast<char *>(rpc::AllocateZeroed(size));
  if (text != nullptr)
    std::snprintf(text, size, "%" PRId32 "\\%" PRId32 "\\%s", attachment.origSize,
                  attachment.compSize, name);
  return text;
}

// Writes the count and then "\\x\\y" per point, without a trailing backslash: (1,2),(3,4) gives
// "2\\1\\2\\3\\4". The empty list alone gets "0\\", so with the closing backslash it becomes the
// "0\\\\" that DecodeCoordinatesBody demands.
char *FormatCoordinates(const KQCoordList *list) {
  const uint32_t count = list != nullptr ? list->numItems : 0;
  const std::size_t size = kNumberFieldRoom + 2 * kNumberFieldRoom * count + 1;
  auto *text = static_cast<char *>(rpc::AllocateZeroed(size));
  if (text == nullptr) return nullptr;
  std::size_t used = static_cast<std::size_t>(std::snprintf(text, size, "%" PRIu32, count));
  for (uint32_t index = 0; index < count; ++index)
    used +=
        static_cast<std::size_t>(std::snprintf(text + used, size - used, "\\%" PRId32 "\\%" PRId32,
                                               list->items[index].x, list->items[index].y));
  if (count == 0) std::snprintf(text + used, size - used, "\\");
  return text;
}

// Must be called while the cursor still stands at the fault, because the description quotes from
// there.
int Malformed(const CodecContext &context, const TextCursor &cursor) {
  Describe(context, kValueFormat, cursor.position());
  return KQ_ERROR_MALFORMED_TEXT;
}

// A counted text of a value's body: 0, the no-memory error, or the
// malformed-text error (described) when it does not read.
int ReadCountedBody(const CodecContext &context, TextCursor &cursor, const char **bytes,
                    std::size_t *length) {
  // A missing length field and a malformed text both end up as a described malformed-text error.
  switch (ReadCountedText(context, cursor, bytes, length)) {
    case CountedRead::kRead:
      return 0;
    case CountedRead::kNoMemory:
      return KQ_ERROR_NO_MEMORY;
    default:
      return Malformed(context, cursor);
  }
}

// On success the copy is a new NUL-terminated heap text. If the copy fails, the cursor has already
// moved past the counted text.
int DecodeCountedBody(const CodecContext &context, TextCursor &cursor, char **text) {
  const char *bytes = nullptr;
  std::size_t length = 0;
  if (const int read = ReadCountedBody(context, cursor, &bytes, &length); read != 0) return read;
  *text = CopyCountedText(bytes, length);
  return *text != nullptr ? 0 : KQ_ERROR_NO_MEMORY;
}

}  // namespace

// The count is checked against the bytes left before anything is allocated, so a huge count in a
// short text fails without allocating. The list is attached to the value before its bytes are
// allocated, so that DecodeValueBody's failure path releases it. numItems is set only once the
// array exists. With count 0, bytes stays null and only the backslash is read.
int DecodeByteListBody(TextCursor &cursor, KQValueStruct *value) {
  uint32_t type = 0;
  uint32_t count = 0;
  if (!cursor.ReadUnsigned(&type) || !cursor.ReadUnsigned(&count) ||
      !cursor.HasBytes(2 * static_cast<std::size_t>(count) + 1))
    return KQ_ERROR_MALFORMED_TEXT;
  KQByteList *list = rpc::AllocateZeroedArray<KQByteList>(1);
  if (list == nullptr) return KQ_ERROR_NO_MEMORY;
  value->u.byteListVal = list;
  list->type = type;
  if (count != 0) {
    list->bytes = rpc::AllocateZeroedArray<unsigned char>(count);
    if (list->bytes == nullptr) return KQ_ERROR_NO_MEMORY;
    list->numItems = count;
  }
  return ReadHexBytes(cursor, list->bytes, count) ? 0 : KQ_ERROR_MALFORMED_TEXT;
}

namespace {

// Reads "orig\\comp\\name\\locator\\", followed by hex bytes only for an in-buffer locator. The
// name keeps at most 255 bytes, ending at a whole character of the client set, and the rest of its
// field is skipped.
int DecodeAttachment(const CodecContext &context, TextCursor &cursor, KQValueStruct *value) {
  int32_t original = 0;
  int32_t compressed = 0;
  if (!cursor.ReadSigned(&original) || !cursor.ReadSigned(&compressed))
    return KQ_ERROR_MALFORMED_TEXT;
  const char *nameEnd = cursor.FieldEnd();
  if (nameEnd == nullptr) return KQ_ERROR_MALFORMED_TEXT;
  KQAttachStruct *attachment = rpc::AllocateZeroedArray<KQAttachStruct>(1);
  if (attachment == nullptr) return KQ_ERROR_NO_MEMORY;
  value->u.attachVal = attachment;
  attachment->origSize = original;
  attachment->compSize = compressed;
  attachment->name = rpc::AllocateZeroedArray<char>(kLargestAttachmentName + 1);
  if (attachment->name == nullptr) return KQ_ERROR_NO_MEMORY;
  const auto nameLength = static_cast<std::size_t>(nameEnd - cursor.position());
  const std::size_t kept = platform::WholeCharacterPrefix(
      cursor.position(), nameLength, kLargestAttachmentName, context.clientSet);
  std::memcpy(attachment->name, cursor.position(), kept);
  cursor.MoveTo(nameEnd + 1);

  uint32_t locator = 0;
  if (!cursor.ReadUnsigned(&locator)) return KQ_ERROR_MALFORMED_TEXT;
  attachment->loc.locType = locator;
  // Only a buffer locator with a positive compressed size carries bytes; any other value ends
  // after the locator field.
  if (locator != KQ_LOC_BUFFER || compressed <= 0) return 0;
  const auto size = static_cast<std::size_t>(compressed);
  // compSize pairs and a backslash must be left before the buffer is allocated.
  if (!cursor.HasBytes(2 * size + 1)) return KQ_ERROR_MALFORMED_TEXT;
  auto *bytes = rpc::AllocateZeroedArray<unsigned char>(size);
  if (bytes == nullptr) return KQ_ERROR_NO_MEMORY;
  attachment->loc.u.buf.buffer = reinterpret_cast<char *>(bytes);
  attachment->loc.u.buf.length = static_cast<uint32_t>(size);
  return ReadHexBytes(cursor, bytes, size) ? 0 : KQ_ERROR_MALFORMED_TEXT;
}

}  // namespace

// The count is read first. The empty list has a fixed spelling, and a non-empty one must have room
// for count pairs before its array is allocated.
int DecodeCoordinatesBody(TextCursor &cursor, KQValueStruct *value) {
  const char *countStart = cursor.position();
  uint32_t count = 0;
  if (!cursor.ReadUnsigned(&count)) return KQ_ERROR_MALFORMED_TEXT;
  KQCoordList *list = rpc::AllocateZeroedArray<KQCoordList>(1);
  if (list == nullptr) return KQ_ERROR_NO_MEMORY;
  value->u.coordListVal = list;
  if (count == 0) {
    // The empty list is written "0\\\\": exactly that is read.
    if (cursor.position() != countStart + 2 || countStart[0] != '0' || cursor.Peek() != kSeparator)
      return KQ_ERROR_MALFORMED_TEXT;
    cursor.Skip(1);
    return 0;
  }
  // Each pair takes at least four bytes ("0\\0\\"), so fewer bytes than count × 4 cannot hold the
  // list.
  if (!cursor.HasBytes(static_cast<std::size_t>(count) * kShortestCoordinatePair))
    return KQ_ERROR_MALFORMED_TEXT;
  list->items = rpc::AllocateZeroedArray<KQCoordStruct>(count);
  if (list->items == nullptr) return KQ_ERROR_NO_MEMORY;
  // numItems is set before the pairs are read, so a failing pair leaves the array counted for
  // release by the failure path.
  list->numItems = count;
  for (KQCoordStruct &point : std::span(list->items, count))
    if (!cursor.ReadSigned(&point.x) || !cursor.ReadSigned(&point.y))
      return KQ_ERROR_MALFORMED_TEXT;
  return 0;
}

// Whether a currency code ends at a whole character of the client's set.
bool WholeCode(const KQCurrencyCodeType code, int clientSet) {
  // strnlen is bounded by the array, because a code may fill it without a NUL. The code is whole
  // when its whole-character prefix is its full length.
  const std::size_t length = strnlen(code, sizeof(KQCurrencyCodeType));
  return platform::WholeCharacterPrefix(code, length, length, clientSet) == length;
}

// The currency is a counted text, whose bytes DecodeCurrencyValue parses. A malformed result moves
// the cursor back to the start of the counted text, so the description quotes the whole currency.
int DecodeCurrencyBody(const CodecContext &context, TextCursor &cursor, KQValueStruct *value) {
  const char *start = cursor.position();
  const char *bytes = nullptr;
  std::size_t length = 0;
  if (const int read = ReadCountedBody(context, cursor, &bytes, &length); read != 0) return read;
  KQCurrencyStruct *currency = rpc::AllocateZeroedArray<KQCurrencyStruct>(1);
  if (currency == nullptr) return KQ_ERROR_NO_MEMORY;
  value->u.currencyVal = currency;
  // The closing backslash behind the text is the currency text's lookahead.
  int result = DecodeCurrencyValue(bytes, length, currency);
  // A code's length counts bytes, and a functional code keeps that many of
  // its field: one that ends inside a character would be written back as
  // a text that is not valid, so it is refused.
  if (result == 0) {
    // The main code and then each functional code are checked; the first partial character stops
    // the loop.
    bool whole = WholeCode(currency->currencyCode, context.clientSet);
    for (uint32_t i = 0; whole && i < currency->funcList.numItems; ++i)
      whole = WholeCode(currency->funcList.items[i].currencyCode, context.clientSet);
    if (!whole) result = KQ_ERROR_MALFORMED_TEXT;
  }
  // Other errors, such as running out of memory, return with the cursor behind the counted text.
  if (result == KQ_ERROR_MALFORMED_TEXT) {
    cursor.MoveTo(start);
    return Malformed(context, cursor);
  }
  return result;
}

// The result of ReadUnsigned is ignored, so a field without a backslash reads as 0 with the cursor
// unmoved. For example, "4294967295\\" comes back as -1.
int32_t ReadTwosComplement(TextCursor &cursor) {
  uint32_t bits = 0;
  cursor.ReadUnsigned(&bits);
  return static_cast<int32_t>(bits);
}

// EncodeValueToText refuses any other data type, so it never writes a value that DecodeValueBody
// would reject.
bool HasValueBody(uint32_t dataType) {
  return dataType <= KQ_DATA_TYPE_TIME_OF_DAY ||
         (dataType >= KQ_DATA_TYPE_ULONG && dataType <= kLargestDataType);
}

// These types get a length field before their body; the length is counted in the codec character
// set.
bool IsCountedTextType(uint32_t dataType) {
  switch (dataType) {
    case KQ_DATA_TYPE_CHAR:
    case KQ_DATA_TYPE_DIARY:
    case KQ_DATA_TYPE_DECIMAL:
    case KQ_DATA_TYPE_CURRENCY:
    case KQ_DATA_TYPE_VIEW:
    case KQ_DATA_TYPE_DISPLAY:
      return true;
    default:
      return false;
  }
}

// std::to_chars ignores the locale, and one byte of the buffer is kept for the NUL. If the number
// does not fit, the text is left empty. For example, 2.5 with precision 2 gives "2.50", and with
// -1 it gives "2.5".
void FormatRealValue(double real, int precision, char *buffer) {
  const bool fixed = precision >= 0 && precision <= 16;
  const std::to_chars_result result =
      fixed
          ? std::to_chars(buffer, buffer + kRealTextSize - 1, real, std::chars_format::fixed,
                          precision)
          : std::to_chars(buffer, buffer + kRealTextSize - 1, real, std::chars_format::general, 10);
  *(result.ec == std::errc{} ? result.ptr : buffer) = '\0';
}

// Only owned_ is heap text. text_ may instead point into number_, into the value's own text or at
// a literal.
ValueBodyText::~ValueBodyText() {
  rpc::Release(owned_);
}

// The text stays valid only while both this object and `value` live, because text_ may point at
// the value's own character text.
int ValueBodyText::Format(const KQValueStruct &value) {
  const auto number = [&](const char *format, auto field) {
    std::snprintf(number_, sizeof number_, format, field);
    text_ = number_;
    return 0;
  };
  const auto own = [&](char *text) {
    owned_ = text;
    text_ = text;
    return text != nullptr ? 0 : KQ_ERROR_NO_MEMORY;
  };
  switch (value.dataType) {
    case KQ_DATA_TYPE_NULL:
      text_ = nullptr;
      return 0;
    case KQ_DATA_TYPE_KEYWORD:
      return number("%" PRIu32, value.u.keyNum);
    case KQ_DATA_TYPE_INTEGER:
      return number("%" PRId32, value.u.intVal);
    case KQ_DATA_TYPE_REAL:
      FormatRealValue(value.u.realVal, -1, number_);
      text_ = number_;
      return 0;
    case KQ_DATA_TYPE_CHAR:
    case KQ_DATA_TYPE_DIARY:
    case KQ_DATA_TYPE_DECIMAL:
    case KQ_DATA_TYPE_VIEW:
    case KQ_DATA_TYPE_DISPLAY:
      text_ = value.u.charVal != nullptr ? value.u.charVal : "";
      return 0;
    case KQ_DATA_TYPE_ENUM:
    case KQ_DATA_TYPE_BITMASK:
    case KQ_DATA_TYPE_ULONG:
      return number("%" PRIu32, value.u.enumVal);
    case KQ_DATA_TYPE_TIME:
      return number("%" PRIu32, static_cast<uint32_t>(value.u.timeVal));
    case KQ_DATA_TYPE_DATE:
      return number("%" PRIu32, static_cast<uint32_t>(value.u.dateVal));
    case KQ_DATA_TYPE_TIME_OF_DAY:
      return number("%" PRIu32, static_cast<uint32_t>(value.u.timeOfDayVal));
    case KQ_DATA_TYPE_BYTES:
      if (checks::MissesItsArray(value)) return KQ_ERROR_LIST_ARRAY_MISSING;
      return own(FormatByteList(value.u.byteListVal));
    case KQ_DATA_TYPE_ATTACH:
      // A missing attachment is written as the single field "0".
      if (value.u.attachVal == nullptr) return number("%d", 0);
      return own(FormatAttachment(*value.u.attachVal));
    case KQ_DATA_TYPE_CURRENCY: {
      if (checks::MissesItsArray(value)) return KQ_ERROR_LIST_ARRAY_MISSING;
      // A null currency gives an empty body; for a counted type that means a length of 0.
      if (value.u.currencyVal == nullptr) {
        text_ = "";
        return 0;
      }
      char *text = nullptr;
      if (const int result = EncodeCurrencyValue(value.u.currencyVal, &text); result != 0)
        return result;
      return own(text);
    }
    case KQ_DATA_TYPE_COORDS:
      if (checks::MissesItsArray(value)) return KQ_ERROR_LIST_ARRAY_MISSING;
      return own(FormatCoordinates(value.u.coordListVal));
    // Any other type formats to an empty body.
    default:
      text_ = "";
      return 0;  // no body of its own: an empty field
  }
}

// The data type is written as a code field, so it follows the room rule of 5.
int EncodeValue(const CodecContext &context, const KQValueStruct &value, TextWriter &writer,
                BodyForm form) {
  if (const int result = writer.Code(value.dataType); result != 0) return result;
  return EncodeValueBody(context, value, writer, form);
}

int EncodeValueBody(const CodecContext &context, const KQValueStruct &value, TextWriter &writer,
                    BodyForm form) {
  // The room check comes before the body is formatted, so a full buffer costs no allocation.
  if (!writer.Below(5)) return kBufferFull;
  ValueBodyText body;
  if (const int result = body.Format(value); result != 0) return result;
  // The length counts the body in the codec set: with no codec set, "abc" is written "3\\abc\\".
  if (IsCountedTextType(value.dataType)) {
    if (!writer.Below(9)) return kBufferFull;
    const std::size_t length = GetEncodedTextLength(context, body.text());
    if (const int result = writer.Unsigned(static_cast<uint32_t>(length)); result != 0)
      return result;
  }
  // Only the null type formats to a null body, and nothing follows its type field.
  if (body.text() == nullptr) return 0;
  const std::size_t length = std::strlen(body.text());
  // The body and its closing backslash are checked together before either is written, so a full
  // buffer leaves no partial body.
  if (!writer.Fits(length + 2)) return kBufferFull;
  if (const int result = writer.Raw(body.text(), length); result != 0) return result;
  // FormatByteList already ends its text with a backslash; only the assignment form adds a second
  // one.
  const bool closed = value.dataType == KQ_DATA_TYPE_BYTES && form == BodyForm::kValue;
  return closed ? 0 : writer.Raw("\\", 1);
}

// The value is zeroed first, so a failure in the type field leaves the null value. A type field
// must start with a digit, so a sign or an empty field is refused.
int DecodeValue(const CodecContext &context, TextCursor &cursor, KQValueStruct *value) {
  std::memset(value, 0, sizeof *value);
  cursor.SkipBlanks();
  uint32_t dataType = 0;
  if (cursor.Peek() < '0' || cursor.Peek() > '9' || !cursor.ReadUnsigned(&dataType))
    return Malformed(context, cursor);
  value->dataType = dataType;
  return DecodeValueBody(context, cursor, value);
}

int DecodeValueBody(const CodecContext &context, TextCursor &cursor, KQValueStruct *value) {
  const uint32_t dataType = value->dataType;
  // A failure releases the value by its type, pointer or not: the whole
  // union is cleared, which assigning an empty one does not promise past
  // its first member.
  std::memset(&value->u, 0, sizeof value->u);
  // Releases whatever the body decoding attached according to the data type, then clears the value
  // to the null value.
  auto fail = [&](int result) {
    FreeKQValueStruct(value, 0);
    std::memset(value, 0, sizeof *value);
    return result;
  };
  // Types above the largest are refused before any of the text is read.
  if (dataType > kLargestDataType) return fail(KQ_ERROR_BAD_DATA_TYPE);
  const bool numberFirst = (dataType >= KQ_DATA_TYPE_KEYWORD && dataType <= KQ_DATA_TYPE_BITMASK) ||
                           dataType == KQ_DATA_TYPE_DECIMAL || dataType == KQ_DATA_TYPE_CURRENCY ||
                           dataType == KQ_DATA_TYPE_DATE || dataType == KQ_DATA_TYPE_TIME_OF_DAY ||
                           dataType == KQ_DATA_TYPE_ULONG;
  // For these types, a first field that no backslash ends is refused here, before any body is
  // read.
  if (numberFirst && cursor.FieldEnd() == nullptr) return fail(Malformed(context, cursor));

  int result = 0;
  switch (dataType) {
    case KQ_DATA_TYPE_NULL:
      break;
    // Keywords, times, dates and times of day are written unsigned (a
    // negative number as its two's complement): read the same way, every
    // value comes back, also one written signed.
    case KQ_DATA_TYPE_KEYWORD:
      cursor.ReadUnsigned(&value->u.keyNum);
      break;
    case KQ_DATA_TYPE_TIME:
      value->u.timeVal = ReadTwosComplement(cursor);
      break;
    case KQ_DATA_TYPE_DATE:
      value->u.dateVal = ReadTwosComplement(cursor);
      break;
    case KQ_DATA_TYPE_TIME_OF_DAY:
      value->u.timeOfDayVal = ReadTwosComplement(cursor);
      break;
    case KQ_DATA_TYPE_INTEGER:
      cursor.ReadSigned(&value->u.intVal);
      break;
    case KQ_DATA_TYPE_REAL:
      if (!cursor.ReadReal(&value->u.realVal)) result = Malformed(context, cursor);
      break;
    case KQ_DATA_TYPE_CHAR:
    case KQ_DATA_TYPE_DIARY:
    case KQ_DATA_TYPE_DECIMAL:
    case KQ_DATA_TYPE_VIEW:
    case KQ_DATA_TYPE_DISPLAY:
      result = DecodeCountedBody(context, cursor, &value->u.charVal);
      break;
    case KQ_DATA_TYPE_ENUM:
    case KQ_DATA_TYPE_BITMASK:
    case KQ_DATA_TYPE_ULONG:
      cursor.ReadUnsigned(&value->u.enumVal);
      break;
    case KQ_DATA_TYPE_BYTES:
      result = DecodeByteListBody(cursor, value);
      break;
    case KQ_DATA_TYPE_ATTACH:
      result = DecodeAttachment(context, cursor, value);
      break;
    case KQ_DATA_TYPE_CURRENCY:
      result = DecodeCurrencyBody(context, cursor, value);
      break;
    case KQ_DATA_TYPE_COORDS:
      result = DecodeCoordinatesBody(cursor, value);
      break;
    default:
      result = Malformed(context, cursor);
      break;  // no body is read for 15 to 39
  }
  return result == 0 ? 0 : fail(result);
}

// The length comes from the start of the first field. Without a codec set it counts bytes, and
// strnlen checks that many are there before the NUL. With one, ConvertCountedText turns it into
// client bytes. The byte right behind must be a backslash: "5\\hello\\" yields "hello", length 5,
// and a cursor behind the last backslash.
CountedRead ReadCountedText(const CodecContext &context, TextCursor &cursor, const char **bytes,
                            std::size_t *length) {
  const char *lengthEnd = cursor.FieldEnd();
  if (lengthEnd == nullptr) return CountedRead::kNoLengthField;
  const int32_t codecLength = ConvertSigned(cursor.position());
  const char *start = lengthEnd + 1;
  if (codecLength < 0) return CountedRead::kMalformed;
  int64_t clientLength = codecLength;
  if (context.codecSet == kNoCodecCharSet) {
    if (strnlen(start, static_cast<std::size_t>(codecLength)) !=
        static_cast<std::size_t>(codecLength))
      return CountedRead::kMalformed;
  } else {
    clientLength = static_cast<int64_t>(ConvertCountedText(context, start, codecLength));
  }
  // start[clientLength] lies at most at the text's NUL in both branches, so this check never reads
  // past the text.
  if (start[clientLength] != kSeparator) return CountedRead::kMalformed;
  *bytes = start;
  *length = static_cast<std::size_t>(clientLength);
  cursor.MoveTo(start + clientLength + 1);
  return CountedRead::kRead;
}

// The allocation is zeroed, so the NUL is already there; length 0 gives an empty text.
char *CopyCountedText(const char *bytes, std::size_t length) {
  auto *copy = static_cast<char *>(rpc::AllocateZeroed(length + 1));
  if (copy != nullptr && length != 0) std::memcpy(copy, bytes, length);
  return copy;
}

// All arguments and checks come before anything is written. A std::bad_alloc thrown while encoding
// becomes the no-memory error, and *position has advanced only over complete fields.
int EncodeValueToText(const KQValueStruct *value, int *position, int limit, char *buffer) {
  if (value == nullptr || position == nullptr || buffer == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  // What KQDecodeValueFromText cannot read back is not written, not in part
  // either.
  if (!HasValueBody(value->dataType)) return KQ_ERROR_BAD_DATA_TYPE;
  if (kq::checks::MissesItsArray(*value)) return KQ_ERROR_LIST_ARRAY_MISSING;
  try {
    TextWriter writer(buffer, position, limit);
    return EncodeValue(CurrentCodecContext(), *value, writer);
  } catch (const std::bad_alloc &) {
    return KQ_ERROR_NO_MEMORY;
  }
}

// *cursor moves to where the reader stopped, also on failure, where it points at the fault; adding
// the difference keeps the non-const pointer.
int DecodeValueFromText(char **cursor, KQValueStruct *value) {
  if (cursor == nullptr || *cursor == nullptr || value == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  TextCursor reader(*cursor);
  const int result = DecodeValue(CurrentCodecContext(), reader, value);
  *cursor += reader.position() - *cursor;
  return result;
}

}  // namespace kq::codecs
