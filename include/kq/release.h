/* Release and deep copy of the public structures.
 *
 * Release: FreeKQ<type>(structure, freeStruct) releases everything the
 * structure owns (texts, arrays, pointed-to records), then the structure
 * itself when freeStruct is true (only its low byte counts). With
 * freeStruct false the structure is left as an empty shell that may be
 * filled or released again: lists with count 0 and no array, unions with
 * tag 0, released pointers NULL. A few releases leave a released pointer
 * or count in place with the flag false; the caller must not use that
 * member again and clears it before reuse:
 *   FreeKQQualifierList, FreeKQReferenceTypeList and
 *   FreeKQContainerOwnerObjListList keep count and array pointer;
 *   FreeKQFieldValueOrArithStruct keeps the operand's tag and what it holds
 *   in place (field id, status history, variable);
 *   FreeKQFilterActionNotifyAdvanced keeps the block's text pointers.
 * FreeKQFilterActionNotifyAdvanced takes the address of the pointer to the
 * block and sets it NULL when it frees the block. The items of the pointer
 * lists of records (values, permission lists, field limits, display
 * instance lists) are released but stay the caller's records. NULL, at any
 * level, means nothing to release. No release reports anything.
 *
 * Copy: KQCopy<type>(destination, source) gives the destination its own
 * heap memory for everything the source owns; the destination's earlier
 * contents are overwritten, not released. Returns 0; 300 when memory runs
 * out (everything the copy allocated is released and the destination reads
 * empty); 131 or 206 for a character-menu item or menu of an unknown kind;
 * 233 when a copy that needs both structures gets a NULL one. A NULL source
 * empties the destination of the list copies and of the menu, action,
 * limit, archive, currency, reference, support-file and workflow-connection
 * copies; KQCopyInternalIdList changes nothing when either pointer is NULL.
 * Name lists get room in steps of 10 items, id lists in steps of 100 and
 * structure-item lists in steps of 10 (the Exact copies: exactly their
 * count).
 *
 * Every structure comes from, and goes back to, the heap of KQMalloc and
 * KQFree. The functions keep no state and take no lock; a structure must not
 * change while it is copied or released. */
#ifndef KQ_RELEASE_H
#define KQ_RELEASE_H

#include "kq/structure_memory.h"

#endif
