/* What a server reports about itself, and the character sets spoken with it. */
#ifndef KQ_SERVER_INFO_H
#define KQ_SERVER_INFO_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"
#include "kq/wire_types.h"

KQ_BEGIN_DECLS

/* The server's information for the items asked (the control record's
 * server): tags KQ_SERVER_INFO_... of kq/codes.h, at least one (122), none
 * 0 (123) nor KQ_SERVER_INFO_DB_PASSWORD (218); other numbers are sent as
 * given. The caller owns *result and releases it with FreeKQServerInfoList.
 * Returns the message type of the first status. */
KQ_API int KQGetServerInfo(KQControlStruct *control, const KQServerInfoRequestList *items,
                           KQServerInfoList *result, KQStatusList *status);

/* The character-set name of the control record's server (or of the client,
 * as the library chose it for that server) into `name`, which has room for at
 * least 16 bytes. Returns the message type of the first status. */
KQ_API int KQGetServerCharSet(KQControlStruct *control, char *name, KQStatusList *status);
KQ_API int KQGetClientCharSet(KQControlStruct *control, char *name, KQStatusList *status);

KQ_END_DECLS

#endif
