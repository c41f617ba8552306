// The server text form of qualifiers: a node is its operation, then what
// the operation needs (two nodes for AND and OR, one for NOT, a relation,
// or an id); a relation is its operator and two operands; an operand is its
// tag and its member (a field id, a value, an arithmetic node, a status
// history, a value set, a currency part, a variable, or an embedded query).
#ifndef KQ_CODECS_QUALIFIER_TEXT_H
#define KQ_CODECS_QUALIFIER_TEXT_H

#include "codecs/server_text.h"
#include "kq/wire_types.h"

namespace kq::codecs {

// A qualifier node at the top of a text: operation 0 is written as such.
// 0, -3, 142 (operation 0 below the top, or above 5) or a value's error.
int EncodeQualifier(const CodecContext &context, const KQQualifierStruct &qualifier,
                    TextWriter &writer);
// The whole text of a qualifier (release with free); a NULL qualifier or
// operation 0 gives no text and 0.
int EncodeQualifierText(const CodecContext &context, const KQQualifierStruct *qualifier,
                        char **text);

// Reads a qualifier node into `node` (its members are allocated anew). On
// failure the node holds operation 0 with nothing left allocated, the
// session's detail text describes a malformed text (402), and the cursor
// stands where the fault was found. Errors: 142, 144, 146, 148, 170, 300,
// 402 and those of values.
int DecodeQualifier(const CodecContext &context, TextCursor &cursor, KQQualifierStruct *node);

}  // namespace kq::codecs

#endif
