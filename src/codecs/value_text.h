// The server text form of a value: a number field with the data type, then
// the body of that data type.
#ifndef KQ_CODECS_VALUE_TEXT_H
#define KQ_CODECS_VALUE_TEXT_H

#include <cstddef>
#include <cstdint>

#include "codecs/server_text.h"
#include "kq/wire_types.h"

namespace kq::codecs {

inline constexpr uint32_t kLargestDataType = 43;

// Which data types the value form has a body for (0 to 14 and 40 to 43):
// what the decoder reads back.
bool HasValueBody(uint32_t dataType);
// Which data types carry their body as a counted text.
bool IsCountedTextType(uint32_t dataType);

// A real as "%.10g", or with `precision` decimals when it is 0 to 16,
// always with a decimal point, whatever the process's locale.
inline constexpr std::size_t kRealTextSize = 400;
void FormatRealValue(double real, int precision, char *buffer /* kRealTextSize bytes */);

// The body text of a value in the server form, as it is written (a byte
// list with its closing backslash, every other body without it). Owns what
// it had to allocate.
class ValueBodyText {
 public:
  ValueBodyText() = default;
  ~ValueBodyText();
  ValueBodyText(const ValueBodyText &) = delete;
  ValueBodyText &operator=(const ValueBodyText &) = delete;

  // 0, 233 for a currency without a value text, or 300.
  int Format(const KQValueStruct &value);
  // Null for a data type without a body (0).
  const char *text() const { return text_; }

 private:
  char number_[kRealTextSize] = {};
  char *owned_ = nullptr;
  const char *text_ = nullptr;
};

// Where a body ends: the value form closes every body but a byte list's
// (whose text ends with its own backslash) with a backslash; the value of an
// assignment closes every body, a byte list's too.
enum class BodyForm { kValue, kAssignment };

// The data type and the body. 0, -3, or an error of the currency text.
int EncodeValue(const CodecContext &context, const KQValueStruct &value, TextWriter &writer,
                BodyForm form = BodyForm::kValue);
int EncodeValueBody(const CodecContext &context, const KQValueStruct &value, TextWriter &writer,
                    BodyForm form = BodyForm::kValue);

// Reads a value whose data type field is at the cursor (blanks and tabs
// before it are skipped). 0, 110, 300 or 402; on failure `value` holds the
// null value and the cursor stands where the fault was found.
int DecodeValue(const CodecContext &context, TextCursor &cursor, KQValueStruct *value);
// Reads the body of a value whose data type is set.
int DecodeValueBody(const CodecContext &context, TextCursor &cursor, KQValueStruct *value);
// The bodies of byte lists, coordinate lists and currency values alone (a
// currency as a counted text). 0, 300 or 402.
int DecodeByteListBody(TextCursor &cursor, KQValueStruct *value);
int DecodeCoordinatesBody(TextCursor &cursor, KQValueStruct *value);
int DecodeCurrencyBody(const CodecContext &context, TextCursor &cursor, KQValueStruct *value);
// A number field written unsigned (a negative number as its 32-bit two's
// complement), read back as the signed number it was; a number written
// signed reads the same.
int32_t ReadTwosComplement(TextCursor &cursor);

// A counted text at the cursor: its length field, the bytes it counts (in
// the codec set) and the backslash right behind them. On success `bytes`
// and `length` name the text inside the cursor's text and the cursor stands
// behind the backslash; otherwise the cursor is unmoved.
enum class CountedRead { kRead, kNoLengthField, kMalformed, kNoMemory };
CountedRead ReadCountedText(const CodecContext &context, TextCursor &cursor, const char **bytes,
                            std::size_t *length);
// A new NUL-terminated copy of `length` bytes (C heap); null when memory
// runs out.
char *CopyCountedText(const char *bytes, std::size_t length);

// One value in the server's text form at *position of buffer (limit bytes),
// and one value read from *cursor (exported as KQEncodeValueToText and
// KQDecodeValueFromText).
int EncodeValueToText(const KQValueStruct *value, int *position, int limit, char *buffer);
int DecodeValueFromText(char **cursor, KQValueStruct *value);

}  // namespace kq::codecs

#endif
