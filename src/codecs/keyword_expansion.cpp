#include "codecs/keyword_expansion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kq/codecs.h"
#include "platform/message_numbers.h"

namespace kq::codecs {
namespace {

// The text between a pair of dollar signs names a keyword: not empty, short
// enough, free of the bytes that mark other kinds of text, and known.
bool PairIsKeyword(const char *name, std::size_t length, int *keyword) {
  if (length == 0 || length > kKeywordNameLimit - 1) return false;
  if (std::memchr(name, 1, length) != nullptr || std::memchr(name, 2, length) != nullptr)
    return false;
  return FindKeyword(name, length, keyword);
}

void AppendReplacement(std::string &out, const KeywordContext &context, int keyword, int mode,
                       int *statusCell) {
  switch (mode) {
    case kExpandToNumbers: {
      char number[24];
      std::snprintf(number, sizeof number, "%c-%d%c", '$', keyword, '$');
      out += number;
      return;
    }
    case kExpandToSpelling:
    case kExpandToSpellingCopy:
      if (keyword != kNullKeyword) {
        out += '$';
        out += KeywordName(keyword);
        out += '$';
      }
      return;
    case kExpandToValues:
      if (keyword != kNullKeyword) {
        char value[kKeywordTextSize] = {};
        out += GetKeywordValue(context, keyword, "", statusCell, value);
      }
      return;
    default:
      return;
  }
}

// A text that is one keyword: its number (or its spelling, mode 4) in the
// work buffer.
const char *WholeKeyword(char *work, int keyword, uint32_t *dataType, int mode, char **allocated,
                         const char *text, int *statusCell) {
  if (mode == kExpandToSpellingCopy) {
    if (keyword == kNullKeyword)
      work[0] = '\0';
    else
      std::snprintf(work, kKeywordTextSize, "$%s$", KeywordName(keyword));
    char *copy = strdup(work);
    if (copy == nullptr) {
      if (statusCell != nullptr) *statusCell = KQ_ERROR_OUT_OF_MEMORY;
      return text;
    }
    *allocated = copy;
    return copy;
  }
  if (keyword == kNullKeyword) {
    if (dataType != nullptr) *dataType = KQ_DATA_TYPE_NULL;
    work[0] = '\0';
  } else {
    if (dataType != nullptr) *dataType = KQ_DATA_TYPE_KEYWORD;
    std::snprintf(work, kKeywordTextSize, "%d", keyword);
  }
  return work;
}

}  // namespace

bool IsWholeKeyword(const char *text, int *keyword) {
  if (text == nullptr || text[0] != '$') return false;
  const char *close = std::strchr(text + 1, '$');
  if (close == nullptr || close[1] != '\0') return false;
  return PairIsKeyword(text + 1, static_cast<std::size_t>(close - text - 1), keyword);
}

const char *ExpandKeywords(const KeywordContext &context, char *work, const char *text,
                           uint32_t *dataType, int mode, char **allocated, int *statusCell) {
  char *unused = nullptr;
  if (allocated == nullptr) allocated = &unused;
  *allocated = nullptr;
  if (text == nullptr || work == nullptr) return text;
  const char *open = std::strchr(text, '$');
  if (open == nullptr) return text;

  int keyword = 0;
  if (IsWholeKeyword(text, &keyword))
    return WholeKeyword(work, keyword, dataType, mode, allocated, text, statusCell);

  // Left to right; a pair that names no keyword gives its closing dollar
  // sign to the next pair. The whole-text rule holds only for the text as
  // given: a keyword that ends a longer text is replaced like any other.
  try {
    std::string out;
    const char *copied = text;
    bool replaced = false;
    while (open != nullptr) {
      const char *close = std::strchr(open + 1, '$');
      if (close == nullptr) break;
      if (!PairIsKeyword(open + 1, static_cast<std::size_t>(close - open - 1), &keyword)) {
        open = close;
        continue;
      }
      out.append(copied, open);
      AppendReplacement(out, context, keyword, mode, statusCell);
      copied = close + 1;
      replaced = true;
      open = std::strchr(copied, '$');
    }
    if (!replaced) return text;
    out.append(copied);
    char *result = static_cast<char *>(std::malloc(out.size() + 1));
    if (result == nullptr) throw std::bad_alloc();
    std::memcpy(result, out.c_str(), out.size() + 1);
    *allocated = result;
    return result;
  } catch (const std::bad_alloc &) {
    if (statusCell != nullptr) *statusCell = KQ_ERROR_OUT_OF_MEMORY;
    return text;
  }
}

}  // namespace kq::codecs
