// The words of keyword texts and of the qualifier language: the 54 keyword
// names, the NULL word, the qualifier words (LIKE, AND, OR, NOT, USER, TIME)
// and the currency-part words (VALUE, TYPE, DATE), each the catalogue's
// text when it has one, else the built-in spelling; and the lookup of a
// keyword name.
//
// The process's tables are built once, on first use, under the keyword-table
// lock, and read without a lock afterwards; they are never released.
#ifndef KQ_CODECS_KEYWORD_WORDS_H
#define KQ_CODECS_KEYWORD_WORDS_H

#include <atomic>
#include <cstddef>

#include "kq/session.h"

namespace kq::codecs {

enum Keyword : int {
  kNullKeyword = -1,
#define KQ_KEYWORD(index, name, spelling) kKeyword##name = index,
#include "codecs/keyword_names.def"
#undef KQ_KEYWORD
  kKeywordCount
};

enum class Word : int {
#define KQ_WORD(name, number, spelling) k##name,
#include "codecs/qualifier_words.def"
#undef KQ_WORD
  kCount
};

// A keyword value, or a keyword name, fits 255 characters and the NUL.
inline constexpr std::size_t kKeywordTextSize = 256;
// Names this long or longer are never keywords.
inline constexpr std::size_t kKeywordNameLimit = 255;

struct KeywordWords {
  const char *names[kKeywordCount] = {};
  const char *words[static_cast<int>(Word::kCount)] = {};
  char *storage = nullptr;  // one allocation holding every text above
};

// A set of tables built at most once. The process has one (ProcessKeywordWords);
// tests make their own to watch two threads build one at once.
class KeywordWordsOnce {
 public:
  KeywordWordsOnce() = default;
  KeywordWordsOnce(const KeywordWordsOnce &) = delete;
  KeywordWordsOnce &operator=(const KeywordWordsOnce &) = delete;
  ~KeywordWordsOnce();

  // Builds the tables unless built. Returns 0; with memory running out, the
  // type of the status list's first entry after adding 154 (2 without a
  // list); the tables then stay unbuilt and a later call tries again.
  int Build(KQStatusList *status);
  // The built tables, or null.
  const KeywordWords *get() const { return built_.load(std::memory_order_acquire); }

 private:
  KeywordWords words_;
  std::atomic<const KeywordWords *> built_{nullptr};
};

KeywordWordsOnce &ProcessKeywordWords();

// Builds the process's tables (see KeywordWordsOnce::Build).
int BuildKeywordWordTables(KQStatusList *status);
// The process's tables; null until built.
const KeywordWords *KeywordWordTables();
// The spelling of a word or of a keyword (the null keyword: the NULL word);
// the built tables' when they are built, else the built-in one.
const char *WordText(Word word);
const char *KeywordName(int keyword);

// The keyword named by the `length` bytes at `name`: the NULL word (-1), one
// of the 54 names, "-" and digits giving a number below 54, or "--1" (-1).
// False for anything else, for names of 255 bytes or more, and when the
// tables cannot be built.
bool FindKeyword(const char *name, std::size_t length, int *keyword);

}  // namespace kq::codecs

#endif
