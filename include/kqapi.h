/* kqapi: client library of the workflow and request-tracking server.
 *
 * The one public header, usable from C and C++. Link with -lkqapi (CMake:
 * find_package(kqapi CONFIG) and the target kqapi::kqapi; pkg-config: kqapi).
 * The headers under kq/ declare the calls, a file per family, each call with
 * what is its own; the blocks below state what holds for a whole family.
 * What the calls demand of the structures a caller fills stands beside their
 * members (kq/wire_types.h; the control record in kq/session.h), with the
 * message number of the error otherwise; kq/codes.h names their codes.
 *
 * Memory, for every call: what a call hands to the caller lives on the
 * library's heap (KQMalloc, KQFree) and belongs to the caller from then on.
 *
 * Calls on a session (KQInitialization, KQInitializationWithLogs,
 * KQTermination, KQSet...Source, KQGetListServer, KQGetServerInfo,
 * KQGetServerCharSet, KQGetClientCharSet, KQGetApiSourceID,
 * KQSetClientManagedTransaction, KQRemoveClientManagedTransaction) take the caller's control record
 * first and a status list last.
 * - Return: the message type of the first status of the list: 0 success (or
 *   notes only), 1 warning, 2 error, 3 fatal; 4 when no status list was
 *   given, and then nothing is done. One exception: a control record that
 *   names no live session (or NULL) makes a call return 3 while its one
 *   status, 161, is an error (type 2); KQTermination then returns 0 with an
 *   empty list. The list is filled whatever the result: release it with
 *   FreeKQStatusList after every call.
 * - Ownership: a call clears its result structures and its status list when
 *   it starts, without releasing what they held, so release them before
 *   passing them again. A KQServerInfoList is released with
 *   FreeKQServerInfoList, the array of a KQServerNameList with KQFree. The
 *   session itself is the library's, from KQInitialization to KQTermination.
 * - Threads: a session may be used from several threads. Each server call
 *   holds the session's call lock from choosing its connection until it has
 *   taken the reply, so the server calls of one session run one at a time;
 *   threads that must call in parallel open a session each. Calls write into
 *   the control record (session id, operation time, the members the
 *   callbacks fill), so each thread passes its own copy of it, made after
 *   KQInitialization: every copy names the same session. KQTermination waits
 *   for a server call in progress; after it, every copy names no live
 *   session. The status list and the structures passed to a call belong to
 *   the calling thread for the length of the call.
 *
 * Connections (KQSetServerPort, KQCloseNetworkConnections): the return values
 * of the calls on a session. They do not wait for the call lock:
 * KQCloseNetworkConnections may run while another thread's server call in the
 * same session is in progress; that call then fails and the next one opens
 * new connections.
 *
 * Status lists and message texts (KQAddStatus, KQAddStatusNumber,
 * KQMergeStatusLists, KQGetMessageText, KQGetCatalogText, KQReopenCatalog,
 * KQGetSystemErrorText, KQGetErrnoText, KQFormatVersionString) need no server.
 * A status list owns its texts (FreeKQStatusList) and is used by one thread
 * at a time. A text returned as a pointer belongs to the calling thread's
 * current session, which all threads of the session share: it stays valid
 * until the next call of the same function in that session and is never
 * released by the caller. The catalogue may be reopened from any thread.
 * kq/message_numbers.h names every number the library itself reports, with
 * its text; the texts are read from the message catalogue "quillon.cat",
 * found through NLSPATH when set, else in the data folder the library was
 * installed with (share/kqapi) and beside the library.
 *
 * Heap and release functions (KQMalloc, KQCalloc, KQRealloc, KQFree,
 * FreeKQ...) may be called from any thread. FreeKQ<Type> releases a KQ<Type>
 * and everything it owns; with its flag true also the structure itself, else
 * it leaves the structure empty. NULL does nothing. Whatever a release
 * function is to free must come from this heap.
 *
 * Sessions and administration (kq/admin.h) and the workflow debugger
 * (kq/debugger.h): the return values, ownership and thread rules of the
 * calls on a session. Session variables and KQSetLogging change the session
 * without a lock: a caller that changes them while other threads use the
 * session orders the calls itself. KQCreateUser, KQDeleteUser,
 * KQCreateGroup and KQDeleteGroup take a server name instead of a control
 * record and run through a session of their own. A debugger call that waits
 * at a breakpoint holds its session's call lock meanwhile.
 *
 * Base64 (KQEncodeBase64Lines, KQDecodeBase64) needs no session and may be
 * called from any thread. It returns a message number, not a type: 0, 300
 * when memory runs out, 9015 for a missing argument; the caller releases the
 * buffer it returns with KQFree.
 *
 * XML calls (kq/xml.h) hand their work to the XML companion library, which
 * is not part of kqapi. They return 0 when the companion succeeded or warned
 * (its warning stays in the list), else what it returned; 2 with status 8953
 * while it cannot be loaded. The status list is handed on without being
 * emptied. The release calls FreeKQXML... return the companion's result, or
 * 8953. What the arguments own, and which threads may share them, is the
 * companion's rule; the parse calls of one session share its parser
 * handle. */
#ifndef KQAPI_H
#define KQAPI_H

#include "kq/admin.h"
#include "kq/applications.h"
#include "kq/codecs.h"
#include "kq/codes.h"
#include "kq/connections.h"
#include "kq/containers.h"
#include "kq/core_types.h"
#include "kq/crypto.h"
#include "kq/dates.h"
#include "kq/debugger.h"
#include "kq/definitions.h"
#include "kq/entries.h"
#include "kq/export.h"
#include "kq/export_import.h"
#include "kq/heap.h"
#include "kq/identity.h"
#include "kq/images.h"
#include "kq/localized_values.h"
#include "kq/menus.h"
#include "kq/message_numbers.h"
#include "kq/recording.h"
#include "kq/release.h"
#include "kq/server_files.h"
#include "kq/server_info.h"
#include "kq/session.h"
#include "kq/wire_types.h"
#include "kq/workflow.h"
#include "kq/xml.h"

#endif
