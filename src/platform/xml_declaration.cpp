/*
 * Finds and rewrites the encoding named in the XML declaration at the start of a text.
 * FindEncodingPlace does the parsing for both public functions and reports only an offset and
 * length into the caller's text. FindXmlEncoding copies that span into a caller's buffer.
 * ReplaceXmlEncoding splices a new name into a fresh heap copy and leaves the input untouched.
 */
#include "platform/xml_declaration.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kq::platform {

namespace {

// Where the encoding's name stands in a text: offset and length.
struct EncodingPlace {
  // Counted from the start of the whole text, leading white space included, so it indexes the
  // caller's buffer directly.
  std::size_t offset = 0;
  std::size_t length = 0;
};

constexpr std::string_view kDeclarationStart = "<?xml";
constexpr std::string_view kEncoding = "encoding";

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The encoding's place in the text's declaration; false when there is none.
// Only the declaration itself is read: it ends at the first "?>".
bool FindEncodingPlace(std::string_view text, EncodingPlace *place) {
  // Leading white space is skipped, so a text that begins "  \n<?xml" still has a declaration.
  std::size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  if (text.substr(at, kDeclarationStart.size()) != kDeclarationStart) return false;
  // Searching from `at` finds the first "?>"; an encoding written after it, in a later processing
  // instruction, is never seen.
  const std::size_t end = text.find("?>", at);
  if (end == std::string_view::npos) return false;
  // The slice begins at 0, not at `at`, so positions found in it stay valid as offsets into
  // `text`.
  const std::string_view declaration = text.substr(0, end);
  std::size_t key = declaration.find(kEncoding, at + kDeclarationStart.size());
  // The key must follow white space, so a name that merely ends in "encoding" does not match. key
  // is at least at + 5, so key - 1 is in range.
  if (key == std::string_view::npos || !IsSpace(declaration[key - 1])) return false;
  std::size_t i = key + kEncoding.size();
  while (i < declaration.size() && IsSpace(declaration[i])) ++i;
  if (i >= declaration.size() || declaration[i] != '=') return false;
  ++i;
  while (i < declaration.size() && IsSpace(declaration[i])) ++i;
  // Either quote is accepted, but the closing quote must match the opening one.
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return false;
  const char quote = declaration[i++];
  const std::size_t close = declaration.find(quote, i);
  // An empty name (encoding="") and an unclosed quote inside the declaration both count as no
  // encoding.
  if (close == std::string_view::npos || close == i) return false;
  place->offset = i;
  place->length = close - i;
  return true;
}

}  // namespace

bool FindXmlEncoding(const char *text, std::size_t length, char *name, std::size_t size) {
  // The buffer is emptied first, so it holds "" on every false return.
  if (size != 0) name[0] = '\0';
  EncodingPlace place;
  // A name must be strictly shorter than `size` to leave room for the NUL. "UTF-8" fits in 6 bytes
  // but not in 5.
  if (text == nullptr || !FindEncodingPlace(std::string_view(text, length), &place) ||
      place.length >= size)
    return false;
  std::memcpy(name, text + place.offset, place.length);
  name[place.length] = '\0';
  return true;
}

char *ReplaceXmlEncoding(const char *text, std::size_t length, const char *name,
                         std::size_t *newLength) {
  EncodingPlace place;
  if (text == nullptr || name == nullptr ||
      !FindEncodingPlace(std::string_view(text, length), &place))
    return nullptr;
  const std::size_t nameLength = std::strlen(name);
  // Returning null for the same name, compared without case, spares a copy. "utf-8" in the text
  // against "UTF-8" yields null.
  if (nameLength == place.length && strncasecmp(text + place.offset, name, nameLength) == 0)
    return nullptr;
  // For a 40-byte text whose "UTF-8" (5) becomes "ISO-8859-1" (10), total is 40 - 5 + 10 = 45,
  // plus one byte for the NUL.
  const std::size_t total = length - place.length + nameLength;
  auto *replaced = static_cast<char *>(std::malloc(total + 1));
  if (replaced == nullptr) return nullptr;
  std::memcpy(replaced, text, place.offset);
  std::memcpy(replaced + place.offset, name, nameLength);
  // Copies the tail after the old name, including the closing quote and the rest of the document.
  std::memcpy(replaced + place.offset + nameLength, text + place.offset + place.length,
              length - place.offset - place.length);
  replaced[total] = '\0';
  *newLength = total;
  return replaced;
}

}  // namespace kq::platform
