/* What the requests tell a server about their client beyond the control
 * record: the client machine's source identifier and the client-managed
 * transaction under way with the server. None of these calls reaches a
 * server.
 *
 * The source identifier names the client machine. It is made once per
 * machine and kept across processes in the configuration value
 * "apiSourceID", encrypted; every request carries it.
 *
 * A client-managed transaction is kept open by a server of protocol version
 * 18 or later; while the session holds its handle for a server, every
 * request to that server carries it. */
#ifndef KQ_IDENTITY_H
#define KQ_IDENTITY_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"

KQ_BEGIN_DECLS

/* A copy of the session's source identifier (empty when none could be made
 * or stored) into *text, which the caller releases with KQFree. Returns the
 * message type: 2 with 233 without a control record or output, 2 with 300
 * when memory runs out. */
KQ_API int KQGetApiSourceID(KQControlStruct *control, char **text, KQStatusList *status);

/* Keeps the transaction handle (at most 128 characters; a longer one is
 * refused with 103) for the control record's server, also one the session
 * has not reached yet. 288 for a server below protocol version 18. */
KQ_API int KQSetClientManagedTransaction(KQControlStruct *control, const char *handle,
                                         KQStatusList *status);
/* Forgets the handle kept for the control record's server. */
KQ_API int KQRemoveClientManagedTransaction(KQControlStruct *control, KQStatusList *status);

KQ_END_DECLS

#endif
