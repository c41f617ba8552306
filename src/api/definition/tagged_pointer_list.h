// The text lists of the get-several replies (help texts, change diaries, one
// per object) come as counted texts: a length word that is not 0 when the
// item holds a text, and the text. Callers get them as text lists: an array
// of text pointers, null where an object has no text.
#ifndef KQ_API_DEFINITION_TAGGED_POINTER_LIST_H
#define KQ_API_DEFINITION_TAGGED_POINTER_LIST_H

#include "kq/wire_types.h"

namespace kq::api::definition {

// Moves the texts of `in` into `out` (count and array; an item whose length
// word is 0 gives null) and leaves `in` empty. Returns 0, or 154 when the
// array cannot be made: then every text of `in` is released and `out` is
// empty. `out` owns its texts and array (FreeKQTextStringList).
int UnwrapPointerList(KQTextStringList *out, KQCountedStringList *in);

// Releases the texts and the array of a counted text list; the list itself
// too when `freeList` is set, else it is left empty. Null does nothing.
void FreeTaggedPointerList(KQCountedStringList *list, bool freeList);

}  // namespace kq::api::definition

#endif
