// The character set an XML document declares: the encoding of the
// declaration "<?xml version=... encoding="..."?>" at its start (after
// white space), read and rewritten.
#ifndef KQ_PLATFORM_XML_DECLARATION_H
#define KQ_PLATFORM_XML_DECLARATION_H

#include <cstddef>

namespace kq::platform {

// Copies the encoding the text's declaration names into `name` (`size`
// bytes, terminated). False, with `name` emptied when `size` is not 0, when
// the text begins with no declaration, the declaration names no encoding,
// or the name does not fit.
bool FindXmlEncoding(const char *text, std::size_t length, char *name, std::size_t size);

// The text with its declaration's encoding replaced by `name`: a new text on
// the C heap (KQFree) of `*newLength` bytes and a NUL. Null when there is
// nothing to replace (no declaration naming an encoding, or one that names
// `name` already, letters compared without case) or memory runs out.
char *ReplaceXmlEncoding(const char *text, std::size_t length, const char *name,
                         std::size_t *newLength);

}  // namespace kq::platform

#endif
