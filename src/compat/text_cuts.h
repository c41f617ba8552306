// Cuts of texts and names to the shorter limits of older protocol versions.
// A cut never splits a character of the client's character set: a name cut
// in the middle of a multi-byte character would not code in the server's
// set at all.
#ifndef KQ_COMPAT_TEXT_CUTS_H
#define KQ_COMPAT_TEXT_CUTS_H

#include <cstddef>

#include "wire/wire_records.h"

namespace kq::compat {

// The length of the longest start of `text` (`length` bytes, no terminator
// needed) of at most `limit` bytes that ends on a whole character of
// character set `charSet`. A text whose start is not valid in the set (or
// a set the table does not know) is cut at the byte.
std::size_t CharacterBoundary(const char *text, std::size_t length, std::size_t limit, int charSet);
// The same for a NUL-terminated text.
std::size_t CharacterBoundary(const char *text, std::size_t limit, int charSet);

// CharacterBoundary in the character set of the calling thread's session
// (UTF-8 when there is none).
std::size_t ClientCharacterBoundary(const char *text, std::size_t length, std::size_t limit);

// True when `text` holds at most `most` bytes; a missing text fits.
bool TextFits(const char *text, std::size_t most);

// Copies a name into a 31-byte array, cut to at most 30 bytes at a
// character; a missing name gives an empty one.
void CutToAccessName(const char *name, KQAccessNameType target);

}  // namespace kq::compat

#endif
