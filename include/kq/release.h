/* Release functions of the structures calls hand to their callers. Each takes
 * the structure and a flag: everything the structure owns is released; then,
 * when the flag is true, the structure itself is freed, else it is left
 * empty (count 0, pointers NULL, a value of data type 0). NULL does nothing. */
#ifndef KQ_RELEASE_H
#define KQ_RELEASE_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/wire_types.h"

KQ_BEGIN_DECLS

KQ_API void FreeKQValueStruct(KQValueStruct *value, KQBoolean freeStruct);
KQ_API void FreeKQByteList(KQByteList *list, KQBoolean freeStruct);
KQ_API void FreeKQAttachStruct(KQAttachStruct *attachment, KQBoolean freeStruct);
KQ_API void FreeKQLocStruct(KQLocStruct *locator, KQBoolean freeStruct);
KQ_API void FreeKQBufStruct(KQBufStruct *buffer, KQBoolean freeStruct);
/* One routine: a field/value list and a server-information list share
 * their shape. */
KQ_API void FreeKQFieldValueList(KQFieldValueList *list, KQBoolean freeStruct);
KQ_API void FreeKQServerInfoList(KQServerInfoList *list, KQBoolean freeStruct);

KQ_END_DECLS

#endif
