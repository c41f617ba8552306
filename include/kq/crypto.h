/* Base64 coding (RFC 4648, standard alphabet) offered to applications. */
#ifndef KQ_CRYPTO_H
#define KQ_CRYPTO_H

#include <stdint.h>
#include "kq/export.h"

KQ_BEGIN_DECLS

/* Decodes a NUL-terminated base64 text, passing over every character outside
 * the alphabet (line breaks, blanks, "="). *bytes receives a zero-filled buffer
 * from the library's heap holding the decoded bytes and at least one zero byte
 * after them; *count the number of decoded bytes. The caller releases the
 * buffer with KQFree. Returns 0, or 300 when memory runs out (then *bytes is
 * NULL and *count 0), or 9015 when bytes or count is NULL. */
KQ_API uint32_t KQDecodeBase64(const char *text, unsigned char **bytes, int32_t *count);

/* Encodes count bytes in lines of 76 characters (57 bytes), each line ended by
 * a line feed, the last one too; no bytes give an empty text. *text receives
 * a NUL-terminated text from the library's heap, released with KQFree.
 * Returns 0, 300 when memory runs out (then *text is NULL), or 9015 when text
 * is NULL or bytes is NULL with a count above 0. */
KQ_API uint32_t KQEncodeBase64Lines(const unsigned char *bytes, uint32_t count, char **text);

KQ_END_DECLS

#endif
