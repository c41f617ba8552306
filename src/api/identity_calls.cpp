// The calls over the session's own records: the client-managed transaction
// handle a later call names, and the source identifier. They send nothing.
#include "api/call_frame.h"
#include "checks/check_support.h"
#include "checks/control_checks.h"
#include "kq/identity.h"
#include "session/connections/server_records.h"
#include "session/identity/client_transaction.h"
#include "session/identity/source_identifier.h"
#include "session/status/status_list.h"

namespace kq::api {
namespace {

// The oldest protocol version whose servers keep client-managed
// transactions.
constexpr int32_t kFirstTransactionVersion = 18;

// The result of a step that stops at an error, else the list's first type.
int ResultOf(int step, KQStatusList *status) {
  return checks::Stops(step) ? step : FirstStatusType(status);
}

}  // namespace
}  // namespace kq::api

using namespace kq;
using namespace kq::api;

extern "C" {

KQ_API int KQSetClientManagedTransaction(KQControlStruct *control, const char *handle,
                                         KQStatusList *status) {
  return RunCall<calls::KQSetClientManagedTransaction>(control, status, [&](auto &call) {
    // A server the session has not reached counts as one of the newest version.
    if (GetServerVersion(control, ProgramKind::kMain, nullptr) < kFirstTransactionVersion)
      return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NOT_SUPPORTED_BY_SERVER, nullptr);
    const int result = checks::CheckControlStruct(call.texts(), status);
    if (checks::Stops(result)) return result;
    return ResultOf(StoreClientManagedTransactionId(handle, control, status), status);
  });
}

KQ_API int KQRemoveClientManagedTransaction(KQControlStruct *control, KQStatusList *status) {
  return RunCall<calls::KQRemoveClientManagedTransaction>(control, status, [&](auto &call) {
    const int result = checks::CheckControlStruct(call.texts(), status);
    if (checks::Stops(result)) return result;
    return ResultOf(ClearClientManagedTransactionId(control, status), status);
  });
}

KQ_API int KQGetApiSourceID(KQControlStruct *control, char **text, KQStatusList *status) {
  // The arguments are checked before the session is looked up.
  Frame<calls::KQGetApiSourceID> call(control, status);
  if (!call.TakeStatusList()) return call.result();
  if (control == nullptr || text == nullptr)
    return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NULL_ARGUMENT, nullptr);
  *text = nullptr;
  if (!call.FindSession()) return call.result();
  return RunBody(call, [&](auto &found) {
    *text = FindSourceIdentifier(found.session());
    if (*text == nullptr) return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NO_MEMORY, nullptr);
    return FirstStatusType(status);
  });
}

}  // extern "C"
