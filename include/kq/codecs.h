/* Local codecs: the server text form of values, qualifiers and
 * assignments, and the texts of status histories, diaries, alert messages
 * and currency ratio sets. None of these calls reaches a server. */
#ifndef KQ_CODECS_H
#define KQ_CODECS_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"
#include "kq/wire_types.h"

KQ_BEGIN_DECLS

/* One value in the server text form: its data type, then its body, written
 * at *position of `buffer` (which holds limit + 1 bytes); *position moves
 * behind what was written. Returns 0; -3 when the value does not fit (the
 * text may then hold part of it); 233 for a NULL argument or a currency
 * without a value text; 300 when memory runs out. Lengths of texts are
 * counted in the codec character set of the calling thread's current
 * session (plain bytes without one). */
KQ_API int KQEncodeValueToText(const KQValueStruct *value, int *position, int limit, char *buffer);
/* Reads one value at *cursor into `value` and moves *cursor behind it.
 * Returns 0; 110 for a data type above 43; 233 for a NULL argument; 300
 * when memory runs out; 402 for a malformed text (the cursor stands where
 * the fault was found, and the value is the null value). The value's
 * members belong to the caller (FreeKQValueStruct with FALSE). */
KQ_API int KQDecodeValueFromText(char **cursor, KQValueStruct *value);

KQ_END_DECLS

#endif
