#include "platform/charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace kq::platform {
namespace {

struct CharSetRow {
  int code;
  const char *name;
  const char *aliases;
  int wider;
};

constexpr CharSetRow kCharSets[] = {
#define KQ_CHARSET(code, name, aliases, wider) {code, name, aliases, wider},
#include "platform/charset_table.def"
#undef KQ_CHARSET
};

char FoldedOrZero(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return c;
  return '\0';
}

// Names compare on letters and digits only, case folded, so "UTF-8", "utf8"
// and "Utf_8" are one name. No allocation: this runs below the C boundary.
bool SameName(std::string_view left, std::string_view right) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (true) {
    while (i < left.size() && FoldedOrZero(left[i]) == '\0') ++i;
    while (j < right.size() && FoldedOrZero(right[j]) == '\0') ++j;
    if (i == left.size() || j == right.size()) return i == left.size() && j == right.size();
    if (FoldedOrZero(left[i]) != FoldedOrZero(right[j])) return false;
    ++i;
    ++j;
  }
}

bool HasLetterOrDigit(std::string_view name) {
  for (char c : name) {
    if (FoldedOrZero(c) != '\0') return true;
  }
  return false;
}

const CharSetRow *RowOfCode(int code) {
  for (const CharSetRow &row : kCharSets) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

const CharSetRow *RowOfName(std::string_view name) {
  if (name.empty()) return RowOfCode(kCharSetDefault);
  if (!HasLetterOrDigit(name)) return nullptr;
  for (const CharSetRow &row : kCharSets) {
    if (SameName(row.name, name)) return &row;
    std::string_view aliases = row.aliases;
    while (!aliases.empty()) {
      std::size_t bar = aliases.find('|');
      std::string_view alias = aliases.substr(0, bar);
      if (!alias.empty() && SameName(alias, name)) return &row;
      if (bar == std::string_view::npos) break;
      aliases.remove_prefix(bar + 1);
    }
  }
  return nullptr;
}

bool WriteName(const char *name, char *buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  std::size_t length = std::strlen(name);
  if (length >= size) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, name, length + 1);
  return true;
}

// The codeset part of "language_TERRITORY.codeset@modifier", or empty.
std::string_view CodesetOfLocale(std::string_view locale) {
  std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view codeset = locale.substr(dot + 1);
  return codeset.substr(0, codeset.find('@'));
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
// The set a text is decoded into to check it.
constexpr char kValidationSet[] = "UCS-4LE";

// Opening an iconv descriptor costs several times the conversion of a short
// text, and every text of a call is converted, so each thread keeps the few
// descriptors it used last (iconv wants one user at a time per descriptor).
// The names are the table's own strings, so they are compared by address.
class ConverterCache {
 public:
  ConverterCache() = default;
  ConverterCache(const ConverterCache &) = delete;
  ConverterCache &operator=(const ConverterCache &) = delete;
  // Runs when the thread ends (for the main thread, at exit before the
  // atexit handlers). The entries are emptied, so a conversion that a later
  // exit handler still asks for opens a descriptor afresh.
  ~ConverterCache() {
    for (Entry &entry : entries_) {
      if (entry.descriptor != kNoConverter) iconv_close(entry.descriptor);
      entry = Entry{};
    }
  }

  // A descriptor from `from` to `to` in its initial state, owned by the
  // cache; kNoConverter when iconv knows no such conversion.
  iconv_t Get(const char *to, const char *from) {
    for (const Entry &entry : entries_) {
      if (entry.descriptor != kNoConverter && entry.to == to && entry.from == from) {
        iconv(entry.descriptor, nullptr, nullptr, nullptr, nullptr);
        return entry.descriptor;
      }
    }
    iconv_t descriptor = iconv_open(to, from);
    if (descriptor == kNoConverter) return kNoConverter;
    Entry &slot = entries_[next_];
    next_ = (next_ + 1) % kEntries;
    if (slot.descriptor != kNoConverter) iconv_close(slot.descriptor);
    slot = Entry{to, from, descriptor};
    return descriptor;
  }

 private:
  static constexpr std::size_t kEntries = 4;
  struct Entry {
    const char *to = nullptr;
    const char *from = nullptr;
    iconv_t descriptor = kNoConverter;
  };
  Entry entries_[kEntries];
  std::size_t next_ = 0;
};

iconv_t CachedConverter(const char *to, const char *from) {
  thread_local ConverterCache cache;
  return cache.Get(to, from);
}

int LookUpCharSetCode(std::string_view text) {
  const CharSetRow *row = RowOfName(text);
  // Servers name their set as a locale ("en_US.ascii", "ja_JP.eucJP"): a text
  // that is no name of the table is read as one, by its codeset.
  if (row == nullptr) {
    std::string_view codeset = CodesetOfLocale(text);
    if (!codeset.empty()) row = RowOfName(codeset);
  }
  return row == nullptr ? -1 : row->code;
}

// The codes of the names a thread asked for last: every call of a session
// asks for the same few (its client's, its server's), and a lookup in the
// table compares the name with every name and alias it holds.
class CodeCache {
 public:
  int Get(std::string_view name) {
    if (name.size() >= kNameLimit) return LookUpCharSetCode(name);
    for (const Entry &entry : entries_)
      if (entry.length == name.size() && std::memcmp(entry.name, name.data(), name.size()) == 0)
        return entry.code;
    Entry &entry = entries_[next_];
    next_ = (next_ + 1) % kEntries;
    entry.code = LookUpCharSetCode(name);
    std::memcpy(entry.name, name.data(), name.size());
    entry.length = name.size();
    return entry.code;
  }

 private:
  static constexpr std::size_t kEntries = 4;
  static constexpr std::size_t kNameLimit = 48;
  struct Entry {
    char name[kNameLimit];
    std::size_t length = kNameLimit;  // no name matches an empty entry
    int code = -1;
  };
  Entry entries_[kEntries];
  std::size_t next_ = 0;
};

}  // namespace

int CharSetCode(const char *name) {
  thread_local CodeCache cache;
  return cache.Get(std::string_view(name == nullptr ? "" : name));
}

bool CharSetName(int code, char *buffer, std::size_t size) {
  const CharSetRow *row = RowOfCode(code);
  if (row == nullptr) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return false;
  }
  return WriteName(row->name, buffer, size);
}

int WiderCharSet(int code) {
  const CharSetRow *row = RowOfCode(code);
  return row == nullptr ? code : row->wider;
}

bool CharSetNameFromLocale(const char *locale, char *buffer, std::size_t size) {
  const CharSetRow *row = nullptr;
  if (locale != nullptr) {
    std::string_view codeset = CodesetOfLocale(locale);
    if (!codeset.empty()) row = RowOfName(codeset);
  }
  if (row == nullptr) {
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char *value = std::getenv(variable);
      if (value == nullptr || value[0] == '\0') continue;
      std::string_view codeset = CodesetOfLocale(value);
      if (!codeset.empty()) row = RowOfName(codeset);
      break;
    }
  }
  if (row == nullptr) row = RowOfCode(kCharSetUtf8);
  return WriteName(row->name, buffer, size);
}

namespace {

// How many of the `length` bytes of set `row` decode before a sequence that
// is invalid (EILSEQ) or cut off at the end (EINVAL): all of them for valid
// text. Nothing when iconv knows no decoder of the set.
std::optional<std::size_t> DecodableLength(const CharSetRow &row, const char *text,
                                           std::size_t length) {
  const iconv_t converter = CachedConverter(kValidationSet, row.name);
  if (converter == kNoConverter) return std::nullopt;
  // Decoding into UCS-4 checks every sequence; the output is thrown away.
  char *input = const_cast<char *>(text);
  std::size_t inputLeft = length;
  char scratch[1024];
  while (inputLeft > 0) {
    char *output = scratch;
    std::size_t outputLeft = sizeof scratch;
    if (iconv(converter, &input, &inputLeft, &output, &outputLeft) ==
            static_cast<std::size_t>(-1) &&
        errno != E2BIG) {
      break;
    }
  }
  return length - inputLeft;
}

}  // namespace

bool IsValidText(const char *text, std::size_t length, int code) {
  const CharSetRow *row = RowOfCode(code);
  if (row == nullptr || (text == nullptr && length > 0)) return false;
  if (length == 0) return true;
  return DecodableLength(*row, text, length) == length;
}

std::size_t WholeCharacterPrefix(const char *text, std::size_t length, std::size_t limit,
                                 int code) {
  const std::size_t span = length < limit ? length : limit;
  const CharSetRow *row = RowOfCode(code);
  if (text == nullptr || span == 0) return 0;
  if (row == nullptr) return span;
  return DecodableLength(*row, text, span).value_or(span);
}

namespace {

// Bytes of the character at `text` (of `left` bytes) in set `row`: 1 to 4,
// or 0 when no whole valid character starts there.
std::size_t CharacterLength(const CharSetRow &row, const char *text, std::size_t left) {
  constexpr std::size_t kLongestCharacter = 4;
  for (std::size_t length = 1; length <= kLongestCharacter && length <= left; ++length)
    if (DecodableLength(row, text, length) == length) return length;
  return 0;
}

// Measures [*input, +*inputLeft) converted from `from` to `to`, through
// scratch blocks, at most `budget` bytes in all; the input left over stays in
// *input and *inputLeft. A character the target set lacks counts as one
// byte, the substitute a converting peer writes for it. Returns the bytes
// taken, or nothing when the codes have no converter. It stops at an invalid
// sequence and at the first character that does not fit in what is left of
// the budget.
std::optional<std::size_t> ConvertWithin(const CharSetRow &from, const CharSetRow &to, char **input,
                                         std::size_t *inputLeft, std::size_t budget) {
  const iconv_t converter = CachedConverter(to.name, from.name);
  if (converter == kNoConverter) return std::nullopt;
  std::size_t taken = 0;
  char scratch[1024];
  while (*inputLeft > 0 && taken < budget) {
    const std::size_t left = budget - taken;
    const std::size_t room = left < sizeof scratch ? left : sizeof scratch;
    char *output = scratch;
    std::size_t outputLeft = room;
    const bool done =
        iconv(converter, input, inputLeft, &output, &outputLeft) != static_cast<std::size_t>(-1);
    const int error = errno;
    taken += room - outputLeft;
    if (done) break;
    if (error == EILSEQ) {
      const std::size_t length = CharacterLength(from, *input, *inputLeft);
      if (length == 0 || taken == budget) break;
      *input += length;
      *inputLeft -= length;
      ++taken;
      continue;
    }
    // A block full before the budget is: go on with the next block.
    if (error != E2BIG || room == left) break;
  }
  return taken;
}

}  // namespace

std::size_t CutAtCharacter(const char *text, std::size_t length, std::size_t limit, int code) {
  if (length <= limit) return length;
  const CharSetRow *row = RowOfCode(code);
  if (text == nullptr || row == nullptr) return limit;
  std::size_t kept = 0;
  while (kept < limit) {
    kept += DecodableLength(*row, text + kept, limit - kept).value_or(limit - kept);
    if (kept >= limit) break;
    // A whole character stands here, so it is the one the limit cuts.
    if (CharacterLength(*row, text + kept, length - kept) != 0) break;
    // A byte that begins no character of the set stands for itself.
    ++kept;
  }
  return kept;
}

bool ConvertedLength(const char *text, std::size_t length, int fromCode, int toCode,
                     std::size_t *converted) {
  *converted = 0;
  const CharSetRow *from = RowOfCode(fromCode);
  const CharSetRow *to = RowOfCode(toCode);
  if (from == nullptr || to == nullptr || (text == nullptr && length > 0)) return false;
  char *input = const_cast<char *>(text);
  std::size_t inputLeft = length;
  const std::optional<std::size_t> taken =
      ConvertWithin(*from, *to, &input, &inputLeft, static_cast<std::size_t>(-1));
  if (!taken || inputLeft != 0) return false;
  *converted = *taken;
  return true;
}

std::size_t PrefixWithinConvertedLength(const char *text, std::size_t length, int fromCode,
                                        int toCode, std::size_t budget) {
  if (fromCode == toCode) return WholeCharacterPrefix(text, length, budget, fromCode);
  const CharSetRow *from = RowOfCode(fromCode);
  const CharSetRow *to = RowOfCode(toCode);
  if (from == nullptr || to == nullptr || text == nullptr) return 0;
  char *input = const_cast<char *>(text);
  std::size_t inputLeft = length;
  if (!ConvertWithin(*from, *to, &input, &inputLeft, budget)) return 0;
  return length - inputLeft;
}

bool IsValidText(const char *text, int code) {
  if (text == nullptr) return false;
  return IsValidText(text, std::strlen(text), code);
}

bool ConvertText(const char *source, std::size_t sourceLength, int fromCode, int toCode,
                 char *destination, std::size_t destinationSize, std::size_t *convertedLength) {
  if (convertedLength != nullptr) *convertedLength = 0;
  if (destination == nullptr || destinationSize == 0) return false;
  destination[0] = '\0';
  const CharSetRow *from = RowOfCode(fromCode);
  const CharSetRow *to = RowOfCode(toCode);
  if (from == nullptr || to == nullptr || (source == nullptr && sourceLength > 0)) return false;
  if (fromCode == toCode) {
    if (sourceLength >= destinationSize) return false;
    if (sourceLength > 0) std::memcpy(destination, source, sourceLength);
    destination[sourceLength] = '\0';
    if (convertedLength != nullptr) *convertedLength = sourceLength;
    return true;
  }
  const iconv_t converter = CachedConverter(to->name, from->name);
  if (converter == kNoConverter) return false;
  char *input = const_cast<char *>(source);
  std::size_t inputLeft = sourceLength;
  char *output = destination;
  std::size_t outputLeft = destinationSize - 1;  // room for the NUL
  bool converted =
      (sourceLength == 0 || iconv(converter, &input, &inputLeft, &output, &outputLeft) !=
                                static_cast<std::size_t>(-1)) &&
      iconv(converter, nullptr, nullptr, &output, &outputLeft) != static_cast<std::size_t>(-1);
  if (!converted || inputLeft != 0) {
    destination[0] = '\0';
    return false;
  }
  std::size_t length = static_cast<std::size_t>(output - destination);
  destination[length] = '\0';
  if (convertedLength != nullptr) *convertedLength = length;
  return true;
}

bool ConvertText(const char *source, int fromCode, int toCode, char *destination,
                 std::size_t destinationSize, std::size_t *convertedLength) {
  if (source == nullptr) {
    if (convertedLength != nullptr) *convertedLength = 0;
    if (destination != nullptr && destinationSize > 0) destination[0] = '\0';
    return false;
  }
  return ConvertText(source, std::strlen(source), fromCode, toCode, destination, destinationSize,
                     convertedLength);
}

}  // namespace kq::platform
