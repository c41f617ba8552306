// Character sets: the library's own table of codes over iconv, validation of
// text in a set and conversion between sets. Code 65 is UTF-8; the table and
// the reasoning behind its numbering are in charset_table.def.
#ifndef KQ_PLATFORM_CHARSET_H
#define KQ_PLATFORM_CHARSET_H

#include <cstddef>

namespace kq::platform {

inline constexpr int kCharSetUtf8 = 65;
// The code of the empty name: what a server that names no set is taken to use.
inline constexpr int kCharSetDefault = 0;

// The set used instead of `code` when the client works in UTF-8 and the
// server names `code` (the "wider" column of charset_table.def); a code with
// no wider relative, or not in the table, gives itself.
int WiderCharSet(int code);

// Code of a character-set name (case-insensitive, canonical names and
// aliases). The empty name (or null) gives kCharSetDefault. A locale text
// "language_TERRITORY.codeset@modifier" that is no name itself has the code of
// its codeset (servers name their set that way). A negative result means the
// name is not in the table.
int CharSetCode(const char *name);

// Writes the canonical name of `code` into `buffer` (terminated). Returns
// false, with `buffer` emptied when `size` > 0, for a code not in the table or
// a buffer too small.
bool CharSetName(int code, char *buffer, std::size_t size);

// The character-set name a locale implies: the codeset part of
// "language_TERRITORY.codeset@modifier" when the table knows it; otherwise
// that of the process's LC_ALL, LC_CTYPE or LANG (the first one set);
// otherwise "UTF-8". A null locale counts as empty. The result is always a
// canonical name of the table. Returns false only when the buffer is too
// small (it is then emptied when its size is not 0).
bool CharSetNameFromLocale(const char *locale, char *buffer, std::size_t size);

// True when the NUL-terminated `text` is a valid sequence of characters of
// set `code`. A code not in the table gives false.
bool IsValidText(const char *text, int code);
bool IsValidText(const char *text, std::size_t length, int code);

// Length of the longest prefix of `text` (of `length` bytes) that holds at
// most `limit` bytes and ends at a whole character of set `code`: a
// character cut by the limit, and whatever follows the first invalid
// sequence, are left out. A code not in the table counts single bytes.
std::size_t WholeCharacterPrefix(const char *text, std::size_t length, std::size_t limit, int code);

// Length of the longest prefix of `text` (of `length` bytes) that holds at
// most `limit` bytes and does not end inside a character of set `code`. A
// text of `limit` bytes or fewer is kept whole. Unlike WholeCharacterPrefix
// it goes on past bytes that begin no character of the set, each counting
// as a character of its own, so text that is not valid in the set is still
// cut at the limit; a code not in the table counts single bytes.
std::size_t CutAtCharacter(const char *text, std::size_t length, std::size_t limit, int code);

// The byte length `length` bytes of `text` take once converted from set
// `fromCode` into `toCode`, without a buffer for the result; a character the
// target set lacks counts as one byte (the substitute a converting peer
// writes for it). False when a code is not in the table or the text is not
// valid in its set.
bool ConvertedLength(const char *text, std::size_t length, int fromCode, int toCode,
                     std::size_t *converted);

// Length of the longest prefix of `text` (of `length` bytes) whose
// characters, converted from `fromCode` into `toCode`, take at most
// `budget` bytes: whole characters on both sides, a character the target
// set lacks counting as one byte; an invalid sequence ends it. Equal codes
// measure whole characters of the one set.
std::size_t PrefixWithinConvertedLength(const char *text, std::size_t length, int fromCode,
                                        int toCode, std::size_t budget);

// Size a caller gives a conversion buffer: three bytes per source byte plus
// the terminating NUL. Every pair of sets in the table fits in it.
constexpr std::size_t ConversionBufferSize(std::size_t sourceLength) {
  return 3 * sourceLength + 1;
}

// Converts the NUL-terminated `source` from set `fromCode` into set `toCode`,
// writing a NUL-terminated result into `destination` of `destinationSize`
// bytes and its length (without the NUL) into `*convertedLength` when that
// is not null. Equal codes copy the bytes as they are (IsValidText checks
// them). Returns false when a code is not in the table, the source is not
// valid in its set, a character has no form in the target set, or the result
// and its NUL do not fit; the destination then
// holds the empty text (when its size is not 0). Nothing is ever cut short
// silently.
bool ConvertText(const char *source, int fromCode, int toCode, char *destination,
                 std::size_t destinationSize, std::size_t *convertedLength);
bool ConvertText(const char *source, std::size_t sourceLength, int fromCode, int toCode,
                 char *destination, std::size_t destinationSize, std::size_t *convertedLength);

}  // namespace kq::platform

#endif
