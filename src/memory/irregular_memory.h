// The two releases whose argument or shell is their own, exported as
// FreeKQFilterActionNotifyAdvanced and FreeListKQCharMenuStruct
// (kq/release.h).
#ifndef KQ_MEMORY_IRREGULAR_MEMORY_H
#define KQ_MEMORY_IRREGULAR_MEMORY_H

#include "kq/release.h"

namespace kq::memory {

// Takes the address of the action's pointer. With the flag true the block
// goes and the pointer is cleared; with it false the texts go but the block
// keeps its pointers: the caller clears them before reuse.
void ReleaseNotifyAdvanced(KQFilterActionNotifyAdvanced **advanced, KQBoolean freeStruct);

// Releases the items of a list menu; a menu of another type is released
// whole with the flag true and left as it is with the flag false.
void ReleaseListMenuItems(KQCharMenuStruct *menu, KQBoolean freeStruct);

}  // namespace kq::memory

#endif
