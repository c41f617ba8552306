#include "compat/list_schema_emulation.h"

#include <cstring>

#include "compat/conversion_frame.h"
#include "kq/definitions.h"
#include "kq/session.h"
#include "kq/structure_memory.h"
#include "platform/message_numbers.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "session/core/session_seams.h"
#include "session/engine/call_procedure.h"
#include "session/status/status_list.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"

namespace kq::compat {
namespace {

constexpr uint32_t kProcedure = 101;  // the form list with aliases
// The reply record is the session's, under the oldest version, which no
// step leads to.
constexpr ScratchKey kReplyKey{Direction::kResults, 7, kProcedure};

using Reply = GetListSchemaWithAliasResultV8;
using Request = GetListSchemaWithAliasArgsV8;

// What a reply record still holds when it is reused: the chain up takes
// over all of a reply it converts, so this is what a failed call left.
void ReleaseReply(void *record, const void *) {
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_GetListSchemaWithAliasResultV8), record);
}

// The reply carries the request's session id and operation time; its
// control record holds no text, so nothing of the request's is shared.
void CopyControlValues(const RPCControlStructV7 &from, RPCControlStructV7 &to) {
  to = from;
  to.clientString = KQByteList{};
}

}  // namespace

void *EmulateGetListSchemaWithAlias(void *arguments, CLIENT *) {
  SessionContext *session = CallingSession();
  KQControlStruct *control = CallingControl();
  if (session == nullptr || control == nullptr || arguments == nullptr) return nullptr;
  auto *reply = static_cast<Reply *>(
      ScratchRecord(*session, kReplyKey, sizeof(Reply), {ReleaseReply, nullptr}));
  if (reply == nullptr) return nullptr;
  auto &request = *static_cast<Request *>(arguments);

  KQNameList names{};
  KQStatusList status{};
  const SessionSeams &seams = CurrentSessionSeams();
  const int result = seams.listForms(control, request.changedSince, request.number, request.name,
                                     &request.ids, nullptr, &names, &status);
  if (result < KQ_MESSAGE_ERROR) {
    CopyControlValues(request.control, reply->control);
    if (const int failed = seams.packNameList(&names, &reply->formNames))
      AddStatus(&reply->status, KQ_MESSAGE_ERROR, failed, nullptr);
  } else {
    MergeStatusLists(&reply->status, &status, &reply->status);
  }
  FreeKQNameList(&names, 0);
  FreeKQStatusList(&status, 0);
  return reply;
}

int AddEmptyAliases(void *record) {
  auto &reply = *static_cast<Reply *>(record);
  reply.aliasNames = KQCountedStringList{};
  if (reply.formNames.numItems == 0) return 0;
  auto *aliases = rpc::AllocateZeroedArray<KQCountedString>(reply.formNames.numItems);
  if (aliases == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  reply.aliasNames = KQCountedStringList{reply.formNames.numItems, aliases};
  return 0;
}

}  // namespace kq::compat
