/* Support files: files a server keeps for a definition (the report files of
 * active links among them), named by a file type (0 or 1, else 296), the
 * owning object's name, a second id and a file id. They travel in chunks of
 * the session's chunk size (session variable 1) between the server and a
 * stream the caller opened and owns: the library reads or writes it but
 * never opens or closes it.
 *
 * Every call takes the control record first and the status list last and
 * returns the message type of the first status (0 success, 1 warning, 2
 * error, 3 no valid session, 4 no status list). */
#ifndef KQ_SERVER_FILES_H
#define KQ_SERVER_FILES_H

#include <stdio.h>

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"
#include "kq/wire_types.h"

KQ_BEGIN_DECLS

/* Downloads the file into `stream` where it stands (NULL: the server sends
 * no bytes, the time stamp and statuses still come back). A write that
 * does not complete ends the call with 301 and the system's reason; what
 * was written stays. `timestamp` (may be NULL) receives the file's time. */
KQ_API int KQGetSupportFile(KQControlStruct *control, unsigned int fileType, const char *name,
                            KQInternalId objectId, KQInternalId fileId, FILE *stream,
                            KQTimestamp *timestamp, KQStatusList *status);

/* Uploads the whole of `stream` (from its start; it must hold at least one
 * byte, else 295). A stream that ends before the size it had when the call
 * began ends the call with 316: a file is never stored cut short. */
KQ_API int KQSetSupportFile(KQControlStruct *control, unsigned int fileType, const char *name,
                            KQInternalId objectId, KQInternalId fileId, FILE *stream,
                            KQStatusList *status);
/* The same as KQSetSupportFile. */
KQ_API int KQCreateSupportFile(KQControlStruct *control, unsigned int fileType, const char *name,
                               KQInternalId objectId, KQInternalId fileId, FILE *stream,
                               KQStatusList *status);

KQ_API int KQDeleteSupportFile(KQControlStruct *control, unsigned int fileType, const char *name,
                               KQInternalId objectId, KQInternalId fileId, KQStatusList *status);

/* The file ids of the object's files changed since the time (0: all), in a
 * list the caller releases with FreeKQInternalIdList. */
KQ_API int KQGetListSupportFile(KQControlStruct *control, unsigned int fileType, const char *name,
                                KQInternalId objectId, KQTimestamp changedSince,
                                KQInternalIdList *fileIds, KQStatusList *status);

KQ_END_DECLS

#endif
