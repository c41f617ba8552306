// The tokens of the user-syntax qualifier language.
#ifndef KQ_CODECS_QUALIFIER_TOKENS_H
#define KQ_CODECS_QUALIFIER_TOKENS_H

#include "kq/wire_types.h"

namespace kq::codecs {

enum class TokenKind {
  kEnd,
  kOpen,
  kClose,
  kEqual,
  kNotEqual,
  kLess,
  kLessEqual,
  kGreater,
  kGreaterEqual,
  kLike,
  kPlus,
  kMinus,
  kTimes,
  kDivide,
  kModulo,
  kAnd,
  kOr,
  kNot,
  kNull,
  kNumber,  // an integer or real value
  kValue,   // a double-quoted text, or a bare word that is one keyword
  kField,   // a single-quoted text, or any other bare word
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  // The token's value (type 0 unless it is a number, a value or a field);
  // a text in it is the token's own (C heap) until taken or dropped.
  KQValueStruct value{};
};

// Releases what the token owns and leaves it empty.
void DropToken(Token *token);

// Reads the token at *cursor (blanks, tabs, line feeds and carriage returns
// skipped first) and moves *cursor behind it; at the end of the text the
// cursor stays on the NUL. Returns 0; 1580 for a quoted text without its
// closing quote (the cursor then at the end of the text); 154 when memory
// runs out. Reads nothing beyond the text's NUL.
int NextQualifierToken(const char **cursor, Token *token);

}  // namespace kq::codecs

#endif
