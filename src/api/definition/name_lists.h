// Lists of object names between the two forms they take: on the wire
// counted texts (KQCountedStringList: a length word and a text each), to and
// from callers fixed 255-byte names (KQNameList: at most 254 characters and
// the NUL each). The conversions never touch a caller's list: a reply's list
// is converted into the caller's output, a caller's list into a new counted
// list for a request. The form lists of filters, escalations and active
// links hold such a list; their conversions are here too.
//
// Each returns 0 or the message number of its failure, and adds no status:
// the calls add a failure as an error with an empty appended text and hand
// over the rest of their reply.
#ifndef KQ_API_DEFINITION_NAME_LISTS_H
#define KQ_API_DEFINITION_NAME_LISTS_H

#include "kq/wire_types.h"
#include "wire/wire_records.h"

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

// The form list of a workflow object for a request: its type and, for type
// 1, the caller's names packed as PackNameList packs them, in new memory
// (ReleasePackedWorkflowConnect); `in` is not changed. A null `in` gives
// type 0 and no names. 154 when memory runs out: `out` is then type 0.
int PackWorkflowConnectNames(const KQWorkflowConnectStruct *in, WorkflowConnectWire *out);
void ReleasePackedWorkflowConnect(WorkflowConnectWire *forms);

// A reply's form list into the caller's form: its type and, for type 1, a
// new name list (FreeKQWorkflowConnectStruct releases it). `in` is left
// empty, everything it held released. 103 or 154 as UnpackNameList, the
// names then empty (and, for 154, no name list at all).
int UnpackWorkflowConnectNames(WorkflowConnectWire *in, KQWorkflowConnectStruct *out);
// Each form list of a get-several reply the same way, in a new array. Every
// element is converted, so that one faulty element costs only its own
// names; the first failure is returned. 154 when the array cannot be made:
// `out` is then empty and `in` released.
int UnpackWorkflowConnectList(WorkflowConnectWireList *in, KQWorkflowConnectList *out);

}  // namespace kq::api::definition

#endif
