// The list of forms with their aliases for servers of version 7, which lack
// the procedure: the version-8 request is served on the client by the form
// list call, and every form gets an empty alias.
//
// EmulateGetListSchemaWithAlias stands where the version-7 stub would be
// (the request step puts it in the call's cell). It runs inside the call
// engine, under the session's call lock, and makes the exported form-list
// call with the control record of the call being made; that call takes the
// call lock again (the lock admits its holder) and goes through the engine
// and the version steps on its own. Its reply is the session's record of
// the version-8 reply (owned by the session, cleared at the next emulated
// call): on success the form names and the request's session id and
// operation time; on failure the nested call's statuses. AddEmptyAliases
// then gives it one empty alias per form on the step up to version 8.
#ifndef KQ_COMPAT_LIST_SCHEMA_EMULATION_H
#define KQ_COMPAT_LIST_SCHEMA_EMULATION_H

#include <rpc/rpc.h>

namespace kq::compat {

// A stub's shape: the version-8 request (GetListSchemaWithAliasArgsV8) and
// a handle it does not use. Null when there is no running call to serve or
// no memory for the reply record.
void *EmulateGetListSchemaWithAlias(void *arguments, CLIENT *client);

// Completes the emulated reply (GetListSchemaWithAliasResultV8): an alias
// list of as many empty entries (length 0, no text) as it has form names.
// 0, or 154 when memory runs out.
int AddEmptyAliases(void *reply);

}  // namespace kq::compat

#endif
