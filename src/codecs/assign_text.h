// The server text form of assignments: a number field K, then the fields of
// the kind K - 100 (value, field, process, arithmetic, function, DDE, SQL,
// filter API). A K below 100 is the plain value form, read only: the value
// of data type K is the rest of the text.
#ifndef KQ_CODECS_ASSIGN_TEXT_H
#define KQ_CODECS_ASSIGN_TEXT_H

#include "codecs/server_text.h"
#include "kq/wire_types.h"

namespace kq::codecs {

// 0, -3 or an error of a value or a qualifier.
int EncodeAssign(const CodecContext &context, const KQAssignStruct &assignment, TextWriter &writer);
// The whole text of an assignment (release with free); a NULL assignment or
// kind 0 gives no text and 0.
int EncodeAssignText(const CodecContext &context, const KQAssignStruct *assignment, char **text);

// Reads an assignment (its members allocated anew). On failure the
// assignment may hold what was read so far (release it with
// FreeKQAssignStruct), the session's detail text describes a malformed text,
// and the cursor stands where the fault was found. Errors: 117, 146, 194,
// 230, 233, 239, 259, 260, 300, 402 and those of values and qualifiers.
int DecodeAssign(const CodecContext &context, TextCursor &cursor, KQAssignStruct *assignment);

}  // namespace kq::codecs

#endif
