#include "codecs/qualifier_tokens.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codecs/keyword_expansion.h"
#include "codecs/keyword_words.h"
#include "codecs/server_text.h"
#include "kq/release.h"
#include "platform/message_numbers.h"

namespace kq::codecs {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The words are compared over their own length, so a word that merely
// begins with one is split (unquoted ORDER reads as OR and DER).
bool StartsWith(const char *text, const char *word) {
  const std::size_t length = std::strlen(word);
  return length > 0 && std::strncmp(text, word, length) == 0;
}

// A quoted text: up to the next quote of the same kind that is not doubled;
// two in a row stand for one.
int ReadQuotedText(const char **cursor, char quote, Token *token) {
  const char *start = *cursor + 1;
  std::size_t length = 0;
  const char *position = start;
  for (;; ++position) {
    if (*position == '\0') {
      *cursor = position;
      return KQ_ERROR_QUALIFIER_UNCLOSED_QUOTE;
    }
    if (*position == quote) {
      if (position[1] != quote) break;
      ++position;
    }
    ++length;
  }
  char *copy = static_cast<char *>(std::malloc(length + 1));
  if (copy == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  char *out = copy;
  for (const char *in = start; in < position; ++in) {
    *out++ = *in;
    if (*in == quote) ++in;  // the second of a doubled quote
  }
  *out = '\0';
  *cursor = position + 1;
  token->value.dataType = KQ_DATA_TYPE_CHAR;
  token->value.u.charVal = copy;
  return 0;
}

// A number as people write it: digits with an optional fraction and
// exponent, or a point followed by digits. No sign: a minus is always an
// operator of its own. Returns its length, 0 when the text holds none.
std::size_t NumberLength(const char *text) {
  const char *position = text;
  while (IsDigit(*position)) ++position;
  const bool integral = position != text;
  if (*position == '.') {
    if (!integral && !IsDigit(position[1])) return 0;
    ++position;
    while (IsDigit(*position)) ++position;
  } else if (!integral) {
    return 0;
  }
  if (*position == 'e' || *position == 'E') {
    const char *exponent = position + 1;
    if (*exponent == '+' || *exponent == '-') ++exponent;
    if (IsDigit(*exponent)) {
      while (IsDigit(*exponent)) ++exponent;
      position = exponent;
    }
  }
  return static_cast<std::size_t>(position - text);
}

void ReadNumber(const char *text, std::size_t length, Token *token) {
  double number = 0;
  const auto [end, error] = std::from_chars(text, text + length, number);
  // Beyond a double's range the run-time library's reading decides: too
  // large is infinite, too small is zero.
  if (error == std::errc::result_out_of_range) number = ConvertReal(text);
  (void)end;
  token->kind = TokenKind::kNumber;
  if (number == std::floor(number) && number >= INT32_MIN && number <= INT32_MAX) {
    token->value.dataType = KQ_DATA_TYPE_INTEGER;
    token->value.u.intVal = static_cast<int32_t>(number);
  } else {
    token->value.dataType = KQ_DATA_TYPE_REAL;
    token->value.u.realVal = number;
  }
}

bool EndsBareWord(char c) {
  return c == '\0' || std::strchr("()=!<>+*/%\"' \t\n", c) != nullptr;
}

// A bare word: a value when it is one keyword in dollar signs, else a field
// reference.
int ReadBareWord(const char **cursor, Token *token) {
  const char *start = *cursor;
  const char *end = start;
  while (!EndsBareWord(*end)) ++end;
  std::size_t length = static_cast<std::size_t>(end - start);
  // $KEYWORD$- followed by a blank: the minus is the next token's.
  int keyword = 0;
  if (length > 3 && start[0] == '$' && start[length - 2] == '$' && start[length - 1] == '-' &&
      FindKeyword(start + 1, length - 3, &keyword))
    --length;
  char *copy = static_cast<char *>(std::malloc(length + 1));
  if (copy == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  std::memcpy(copy, start, length);
  copy[length] = '\0';
  *cursor = start + length;
  token->value.dataType = KQ_DATA_TYPE_CHAR;
  token->value.u.charVal = copy;
  token->kind = IsWholeKeyword(copy, &keyword) ? TokenKind::kValue : TokenKind::kField;
  return 0;
}

// Operators and parentheses, by their first character; 0 when the text does
// not begin with one. `length` receives the characters taken.
TokenKind Punctuation(const char *text, std::size_t *length) {
  const char next = text[1];
  *length = 1;
  switch (text[0]) {
    case '(':
      return TokenKind::kOpen;
    case ')':
      return TokenKind::kClose;
    case '=':
      if (next == '=') *length = 2;
      return TokenKind::kEqual;
    case '!':
      if (next != '=') return TokenKind::kNot;
      *length = 2;
      return TokenKind::kNotEqual;
    case '<':
      if (next == '=' || next == '>') *length = 2;
      return next == '='   ? TokenKind::kLessEqual
             : next == '>' ? TokenKind::kNotEqual
                           : TokenKind::kLess;
    case '>':
      if (next == '=') *length = 2;
      return next == '=' ? TokenKind::kGreaterEqual : TokenKind::kGreater;
    case '+':
      return TokenKind::kPlus;
    case '-':
      return TokenKind::kMinus;
    case '*':
      return TokenKind::kTimes;
    case '/':
      return TokenKind::kDivide;
    case '%':
      return TokenKind::kModulo;
    default:
      *length = 0;
      return TokenKind::kEnd;
  }
}

struct WordToken {
  Word word;  // or, for the fixed forms, none
  const char *text;
  TokenKind kind;
};
// In the order they are tried.
constexpr WordToken kWordTokens[] = {
    {Word::kLIKE, nullptr, TokenKind::kLike}, {Word::kAND, nullptr, TokenKind::kAnd},
    {Word::kCount, "&&", TokenKind::kAnd},    {Word::kOR, nullptr, TokenKind::kOr},
    {Word::kCount, "||", TokenKind::kOr},     {Word::kNOT, nullptr, TokenKind::kNot},
    {Word::kCount, "NULL", TokenKind::kNull},
};

}  // namespace

void DropToken(Token *token) {
  FreeKQValueStruct(&token->value, 0);
  token->value = KQValueStruct{};
  token->kind = TokenKind::kEnd;
}

int NextQualifierToken(const char **cursor, Token *token) {
  *token = Token{};
  const char *position = *cursor + std::strspn(*cursor, " \t\n\r");
  *cursor = position;
  if (*position == '\0') return 0;
  if (*position == '"' || *position == '\'') {
    token->kind = *position == '"' ? TokenKind::kValue : TokenKind::kField;
    return ReadQuotedText(cursor, *position, token);
  }
  std::size_t length = 0;
  if (const TokenKind kind = Punctuation(position, &length); length > 0) {
    token->kind = kind;
    *cursor = position + length;
    return 0;
  }
  for (const WordToken &word : kWordTokens) {
    const char *text = word.text != nullptr ? word.text : WordText(word.word);
    if (text[0] == *position && StartsWith(position, text)) {
      token->kind = word.kind;
      *cursor = position + std::strlen(text);
      return 0;
    }
  }
  if ((length = NumberLength(position)) > 0) {
    ReadNumber(position, length, token);
    *cursor = position + length;
    return 0;
  }
  return ReadBareWord(cursor, token);
}

}  // namespace kq::codecs
