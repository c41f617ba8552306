// Lists of object names between the two forms they take: on the wire
// counted texts (KQCountedStringList: a length word and a text each), to and
// from callers fixed 255-byte names (KQNameList: at most 254 characters and
// the NUL each). The conversions never touch a caller's list: a reply's list
// is converted into the caller's output, a caller's list into a new counted
// list for a request.
//
// Each returns 0 or the message number of its failure, and adds no status:
// the calls add a failure as an error with an empty appended text and hand
// over the rest of their reply.
#ifndef KQ_API_DEFINITION_NAME_LISTS_H
#define KQ_API_DEFINITION_NAME_LISTS_H

#include "kq/wire_types.h"

namespace kq::api::definition {

// The longest name a 255-byte name holds.
inline constexpr uint32_t kLongestName = sizeof(KQNameType) - 1;

// Counted texts into names: `out` receives a new array (KQFree), `in` is left
// empty with every text it held released. 103 when an item's length word is
// above 254 (a name that does not fit), 154 when memory runs out: `out` is
// then empty. An empty `in` gives an empty `out` and 0.
int UnpackNameList(KQCountedStringList *in, KQNameList *out);

// Names into counted texts, each with its NUL counted in the length word:
// `out` receives new texts and a new array (ReleasePackedNameList); `in` is
// not changed. 154 when memory runs out: `out` is then empty.
int PackNameList(const KQNameList *in, KQCountedStringList *out);
void ReleasePackedNameList(KQCountedStringList *list);

}  // namespace kq::api::definition

#endif
