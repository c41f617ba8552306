/*
 * Builds, once per process, the table of keyword names and qualifier words, each taken from the
 * message catalogue when it has the text and from the built-in spelling otherwise, and looks
 * keyword names up in it. Build checks without a lock, checks again under the keyword-table lock,
 * then publishes the finished tables with a release store, so a reader that sees the pointer sees
 * every text. All texts live in one block, and the process's instance is never destroyed. Before
 * the tables are built, WordText and KeywordName answer with the built-in spellings.
 */
#include "codecs/keyword_words.h"

#include <cstdlib>
#include <cstring>

#include "platform/message_numbers.h"
#include "platform/process_locks.h"
#include "session/core/session_texts.h"
#include "session/status/status_list.h"

namespace kq::codecs {
namespace {

constexpr unsigned kWordSet = 2;
// Keyword i reads catalogue number kFirstKeywordText + i from set kWordSet.
constexpr unsigned kFirstKeywordText = 1060;

constexpr const char *kBuiltInNames[kKeywordCount] = {
#define KQ_KEYWORD(index, name, spelling) spelling,
#include "codecs/keyword_names.def"
#undef KQ_KEYWORD
};

struct WordRow {
  unsigned number;
  const char *spelling;
};
// Generated from the same definition file as Word, so row i belongs to the word with enum value i.
constexpr WordRow kWordRows[static_cast<int>(Word::kCount)] = {
#define KQ_WORD(name, number, spelling) {number, spelling},
#include "codecs/qualifier_words.def"
#undef KQ_WORD
};

// The first kKeywordCount texts are keyword names, the rest words; Build splits them at that
// index.
constexpr std::size_t kTextCount = kKeywordCount + static_cast<std::size_t>(Word::kCount);

// The catalogue's text (through the calling thread's session, as every
// catalogue text is read) or the built-in spelling, copied.
void ReadText(unsigned number, const char *spelling, char *copy) {
  // A catalogue copy must fit one slot of the scratch array.
  static_assert(kKeywordTextSize >= kMessageTextSize);
  if (CopySessionCatalogText(kWordSet, number, copy) != nullptr) return;
  // strncpy leaves no NUL when it truncates, hence the explicit one.
  std::strncpy(copy, spelling, kKeywordTextSize - 1);
  copy[kKeywordTextSize - 1] = '\0';
}

bool AllDigits(const char *text, std::size_t length) {
  if (length == 0) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

}  // namespace

KeywordWordsOnce::~KeywordWordsOnce() {
  std::free(words_.storage);
}

int KeywordWordsOnce::Build(KQStatusList *status) {
  // A lockless first check; the second, under the lock, catches a thread that finished building
  // while this one waited.
  if (get() != nullptr) return 0;
  platform::LockGuard hold(GetProcessLock(ProcessLock::kKeywordTables));
  if (get() != nullptr) return 0;

  // Texts read first, measured, then copied into one block.
  auto *texts = static_cast<char(*)[kKeywordTextSize]>(std::malloc(kTextCount * kKeywordTextSize));
  std::size_t total = 0;
  if (texts != nullptr) {
    for (int index = 0; index < kKeywordCount; ++index)
      ReadText(kFirstKeywordText + static_cast<unsigned>(index), kBuiltInNames[index],
               texts[index]);
    for (int index = 0; index < static_cast<int>(Word::kCount); ++index)
      ReadText(kWordRows[index].number, kWordRows[index].spelling, texts[kKeywordCount + index]);
    for (std::size_t index = 0; index < kTextCount; ++index) total += std::strlen(texts[index]) + 1;
  }
  char *storage = texts != nullptr ? static_cast<char *>(std::malloc(total)) : nullptr;
  // On failure both blocks are freed and nothing is published, so get stays null and a later call
  // tries again.
  if (storage == nullptr) {
    std::free(texts);
    return status != nullptr ? AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr)
                             : KQ_MESSAGE_ERROR;
  }
  char *next = storage;
  for (std::size_t index = 0; index < kTextCount; ++index) {
    const std::size_t size = std::strlen(texts[index]) + 1;
    std::memcpy(next, texts[index], size);
    if (index < static_cast<std::size_t>(kKeywordCount))
      words_.names[index] = next;
    else
      words_.words[index - kKeywordCount] = next;
    next += size;
  }
  std::free(texts);
  words_.storage = storage;
  // The release store pairs with the acquire load in get.
  built_.store(&words_, std::memory_order_release);
  return 0;
}

KeywordWordsOnce &ProcessKeywordWords() {
  // Never destroyed: texts handed out stay valid until the process ends.
  static KeywordWordsOnce *const once = new KeywordWordsOnce;
  return *once;
}

int BuildKeywordWordTables(KQStatusList *status) {
  return ProcessKeywordWords().Build(status);
}

const KeywordWords *KeywordWordTables() {
  return ProcessKeywordWords().get();
}

const char *WordText(Word word) {
  const KeywordWords *words = KeywordWordTables();
  return words != nullptr ? words->words[static_cast<int>(word)]
                          : kWordRows[static_cast<int>(word)].spelling;
}

const char *KeywordName(int keyword) {
  if (keyword == kNullKeyword) return WordText(Word::kNULL);
  if (keyword < 0 || keyword >= kKeywordCount) return "";
  const KeywordWords *words = KeywordWordTables();
  return words != nullptr ? words->names[keyword] : kBuiltInNames[keyword];
}

bool FindKeyword(const char *name, std::size_t length, int *keyword) {
  if (name == nullptr || length >= kKeywordNameLimit) return false;
  // Builds on demand; when building fails, no name is a keyword.
  if (BuildKeywordWordTables(nullptr) != 0) return false;
  const KeywordWords &words = *KeywordWordTables();
  const auto same = [&](const char *text) {
    return std::strlen(text) == length && std::memcmp(text, name, length) == 0;
  };
  // The NULL word is tried before the names, and names in index order, so with duplicate spellings
  // the lower index wins.
  if (same(words.words[static_cast<int>(Word::kNULL)])) {
    *keyword = kNullKeyword;
    return true;
  }
  for (int index = 0; index < kKeywordCount; ++index) {
    if (same(words.names[index])) {
      *keyword = index;
      return true;
    }
  }
  // The stored form: a minus sign and the number.
  if (length == 3 && std::memcmp(name, "--1", 3) == 0) {
    *keyword = kNullKeyword;
    return true;
  }
  // "-12" reads 1, then 12; stopping once the value reaches kKeywordCount also keeps a long run of
  // digits from overflowing.
  if (length >= 2 && name[0] == '-' && AllDigits(name + 1, length - 1)) {
    int number = 0;
    for (std::size_t i = 1; i < length; ++i) {
      number = number * 10 + (name[i] - '0');
      if (number >= kKeywordCount) return false;
    }
    *keyword = number;
    return true;
  }
  return false;
}

}  // namespace kq::codecs
