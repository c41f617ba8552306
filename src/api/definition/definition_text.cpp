/*
 * Finds and writes the character-set declaration of definition texts, and sizes the pieces an
 * import text is sent in. The declaration search tries an XML encoding first, then reads line by
 * line past empty and '#' lines. The export side puts its own line before a heap text and replaces
 * that text with the longer copy.
 */
#include "api/definition/definition_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "memory/allocation.h"
#include "platform/charset.h"
#include "platform/xml_declaration.h"
#include "session/status/message_numbers.h"

namespace kq::api::definition {

namespace {

constexpr std::string_view kCharsetPrefix = "char-set:";
constexpr std::string_view kXmlStart = "<?xml version";
// How much of a document's start is searched for its declaration.
constexpr std::size_t kXmlProbe = 99;
// The room a charset line takes at most: its words and a set's name.
constexpr std::size_t kCharsetLineRoom = 326;

bool IsLineEnd(char c) {
  return c == '\0' || c == '\n' || c == '\r';
}

}  // namespace

char *ReadTextLine(const char **cursor, std::size_t maximum, char *buffer) {
  if (cursor == nullptr || *cursor == nullptr || buffer == nullptr) return nullptr;
  const char *at = *cursor;
  std::size_t copied = 0;
  while (copied < maximum && !IsLineEnd(at[copied])) {
    buffer[copied] = at[copied];
    ++copied;
  }
  buffer[copied] = '\0';
  at += copied;
  *cursor = at;
  // On the text's final line the cursor stays on the NUL and null comes back, which ends
  // DeclaredCharSet's loop with that line still in the buffer.
  if (*at == '\0') return nullptr;
  *cursor = at + 1;
  return buffer;
}

bool IsXmlDocument(const char *text) {
  if (text == nullptr) return false;
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
  if (*text != '<') return false;
  // Only 99 characters from the '<' are searched, so a declaration further in is not seen.
  const std::string_view start(text, strnlen(text, kXmlProbe));
  return start.find(kXmlStart) != std::string_view::npos;
}

int PrefixCharsetLine(char **text, std::size_t *length, int charSet) {
  char name[64] = "";
  platform::CharSetName(charSet, name, sizeof name);
  // The line is written into the first kCharsetLineRoom bytes and the text follows it: with a
  // 15-byte line and a 100-byte text, bytes 15 to 114 hold the text and byte 115 the NUL.
  auto *prefixed = static_cast<char *>(memory::Allocate(*length + kCharsetLineRoom));
  if (prefixed == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  const int line =
      std::snprintf(prefixed, kCharsetLineRoom, "%s %s\n", kCharsetPrefix.data(), name);
  std::memcpy(prefixed + line, *text, *length);
  prefixed[line + *length] = '\0';
  memory::Free(*text);
  *text = prefixed;
  *length += static_cast<std::size_t>(line);
  return 0;
}

int DeclaredCharSet(const char *text, int undeclared) {
  char line[kTextLineLimit + 1] = "";
  // An XML encoding wins over any charset line.
  if (platform::FindXmlEncoding(text, std::strlen(text), line, sizeof line))
    return platform::CharSetCode(line);
  const char *cursor = text;
  // Empty and comment lines are passed over while more lines follow.
  while (ReadTextLine(&cursor, kTextLineLimit, line) != nullptr &&
         (line[0] == '\0' || line[0] == '#')) {
  }
  const std::string_view read(line);
  // The line tested is the first that is neither empty nor a comment, or else the last line read;
  // without the prefix nothing is declared.
  if (read.substr(0, kCharsetPrefix.size()) != kCharsetPrefix) return undeclared;
  std::string_view name = read.substr(kCharsetPrefix.size());
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  return platform::CharSetCode(std::string(name).c_str());
}

std::size_t NextPieceLength(const char *data, std::size_t remaining, std::size_t pieceSize,
                            bool wholeCharacters, int charSet) {
  // With pieces of 1000 and 2500 bytes left, the pieces are 1000, 1000 and 500; only a cut piece
  // is shortened to whole characters.
  if (remaining <= pieceSize) return remaining;
  if (!wholeCharacters) return pieceSize;
  const std::size_t whole = platform::WholeCharacterPrefix(data, pieceSize, pieceSize, charSet);
  // A piece that holds no whole character goes as it is, or the transfer
  // would never move on.
  return whole != 0 ? whole : pieceSize;
}

}  // namespace kq::api::definition
