// The pieces every text of the server text form is built from: fields ended
// by a backslash, number fields, and counted texts whose length is counted
// in the codec character set while their bytes stay in the client's set.
//
// Writing: a TextWriter over a buffer of limit + 1 bytes writes a field
// only when it and the terminating NUL fit, and otherwise returns
// kBufferFull and writes nothing more.
//
// Reading: a TextCursor walks a NUL-terminated text and never moves past
// its end; every length and count read from the text is checked against
// the bytes that are left before anything is allocated for it.
#ifndef KQ_CODECS_SERVER_TEXT_H
#define KQ_CODECS_SERVER_TEXT_H

#include <cstddef>
#include <cstdint>

#include "kq/session.h"
#include "platform/message_numbers.h"
#include "session/core/codec_state.h"

namespace kq {
struct SessionContext;
}

namespace kq::codecs {

inline constexpr int kBufferFull = -3;
inline constexpr char kSeparator = '\\';
// Characters of the unread text a fault description quotes.
inline constexpr std::size_t kQuotedCharacters = 225;

// The character sets of one codec call and where its fault description goes.
struct CodecContext {
  int codecSet = kNoCodecCharSet;  // lengths of counted texts; -1: bytes
  int clientSet = 0;               // the set the texts' bytes are in
  char *detail = nullptr;          // kCodecDetailSize bytes, or none

  bool Converts() const { return codecSet != kNoCodecCharSet && codecSet != clientSet; }
};

// The context of the calling thread's current session (its codec set, its
// client set, its detail text); without one, plain lengths and no detail.
CodecContext CurrentCodecContext();

// Writes a fault description: `format` holds one "%s", which receives at
// most `quoted` characters (whole characters of the client set) of `rest`.
void Describe(const CodecContext &context, const char *format, const char *rest,
              std::size_t quoted = kQuotedCharacters);
// A description without a quotation.
void Describe(const CodecContext &context, const char *text);

// ---- Lengths in the codec character set ------------------------------

// The byte length of `text` in the codec set (plain length without one, or
// when the text cannot be converted or memory runs out).
std::size_t GetEncodedTextLength(const CodecContext &context, const char *text);

// The number of client bytes that hold the first `codecLength` codec bytes
// of `text`: whole characters on both sides, read no further than the
// text's end; a character that does not convert ends them.
std::size_t ConvertCountedText(const CodecContext &context, const char *text, int64_t codecLength);

// ---- Writing ----------------------------------------------------------

class TextWriter {
 public:
  // `buffer` holds limit + 1 bytes; `*position` is read and advanced.
  TextWriter(char *buffer, int32_t *position, int32_t limit)
      : buffer_(buffer), position_(position), limit_(limit) {}

  // True while the position is more than `margin` below the limit: the
  // room rule before short fields (5 before a code, 9 before a length).
  bool Below(int32_t margin) const { return *position_ < limit_ - margin; }
  // True when `length` more bytes (and the NUL) fit.
  bool Fits(std::size_t length) const;

  // A data type, operation, tag or kind code: written only while the
  // position is more than 5 below the limit.
  int Code(uint32_t value);
  int Unsigned(uint32_t value);
  int Signed(int32_t value);
  // Bytes as they are.
  int Raw(const char *text, std::size_t length);
  int Raw(const char *text);
  // A counted text: its codec length (while more than 9 below the limit),
  // the bytes and a backslash. NULL counts as empty.
  int Counted(const CodecContext &context, const char *text);

  char *buffer() const { return buffer_; }
  int32_t position() const { return *position_; }
  int32_t limit() const { return limit_; }

 private:
  char *buffer_;
  int32_t *position_;
  int32_t limit_;
};

// Runs `encode` over growing buffers until the text fits, and hands the
// text over (the caller releases it with free). Returns 0, 300 when memory
// runs out, or the encoder's error (the text is then null).
using WholeTextEncoder = int (*)(const void *object, const CodecContext &context,
                                 TextWriter &writer);
int EncodeWholeText(const void *object, const CodecContext &context, WholeTextEncoder encode,
                    char **text);

// ---- Reading ----------------------------------------------------------

class TextCursor {
 public:
  explicit TextCursor(const char *text) : position_(text) {}

  const char *position() const { return position_; }
  void MoveTo(const char *position) { position_ = position; }
  bool AtEnd() const { return *position_ == '\0'; }
  char Peek() const { return *position_; }

  // The backslash that ends the field at the position, or null.
  const char *FieldEnd() const;
  // True when at least `count` bytes are left.
  bool HasBytes(std::size_t count) const;
  void SkipBlanks();

  // Number fields: the conversion of the field's start (white space, a
  // sign, digits; the rest of the field is ignored), then the cursor moves
  // behind the field's backslash. False, the cursor unmoved, when no
  // backslash ends the field.
  bool ReadSigned(int32_t *value);
  bool ReadUnsigned(uint32_t *value);
  bool ReadReal(double *value);

  // Moves `count` bytes on (at most to the end).
  void Skip(std::size_t count);

 private:
  const char *position_;
};

// The conversions of a number field's start, as the run-time library's
// strtol, strtoul and strtod in the "C" locale read it, on 32 bits.
int32_t ConvertSigned(const char *text);
uint32_t ConvertUnsigned(const char *text);
double ConvertReal(const char *text);

}  // namespace kq::codecs

#endif
