// The export and import texts of definitions: how a text says which
// character set it is in (an XML declaration, or a leading line
// "char-set: <name>" after empty and "#" comment lines), and how an import
// text is cut into the pieces of its requests.
#ifndef KQ_API_DEFINITION_DEFINITION_TEXT_H
#define KQ_API_DEFINITION_DEFINITION_TEXT_H

#include <cstddef>

namespace kq::api::definition {

// The longest line the charset search reads.
inline constexpr std::size_t kTextLineLimit = 325;

// Copies the line at `*cursor` (up to a NUL, a line feed or a carriage
// return; at most `maximum` characters) into `buffer` (maximum + 1 bytes,
// terminated) and moves the cursor past it and one line-end character.
// Returns the buffer, or null when the line was the text's last (the buffer
// still holds it) or an argument is null.
char *ReadTextLine(const char **cursor, std::size_t maximum, char *buffer);

// Whether the text (after white space) begins an XML document: "<?xml
// version" within its first 99 characters from the '<'.
bool IsXmlDocument(const char *text);

// Puts the line "char-set: <name of set>\n" before the text of `*length`
// bytes: a new text replaces `*text` (the old one is released; both on the
// C heap) and `*length` grows. 0, or 154 when memory runs out (the text
// stays as it was).
int PrefixCharsetLine(char **text, std::size_t *length, int charSet);

// The character set an import text declares: the encoding of its XML
// declaration, or the set of a "char-set:" line that comes first after empty
// and comment lines; `undeclared` when it names none. A named set the
// library does not know gives a negative code.
int DeclaredCharSet(const char *text, int undeclared);

// The length of the next piece of import data: all that remains when it
// fits in `pieceSize`, else `pieceSize` bytes, cut back to whole characters
// of `charSet` when `wholeCharacters` is set (never to nothing).
std::size_t NextPieceLength(const char *data, std::size_t remaining, std::size_t pieceSize,
                            bool wholeCharacters, int charSet);

}  // namespace kq::api::definition

#endif
