/*
 * Runs the server-information request for two callers: the exported KQGetServerInfo, which takes
 * the call lock itself, and FetchServerInfo, which passes on the lock state its caller gives and
 * runs as LoadServerInfo. Both go through Fetch, which checks the control record and the item
 * list, sends the items, and moves the reply's list into the result.
 */
#include "api/server_info_calls.h"

#include "api/call_frame.h"
#include "checks/control_checks.h"
#include "checks/server_setting_checks.h"

namespace kq::api {
namespace {

template <class Call>
int Fetch(KQControlStruct *control, const KQServerInfoRequestList *items, KQServerInfoList *result,
          CallLockState lock, KQStatusList *status) {
  // Cleared before the call, so a failure leaves an empty count.
  if (result != nullptr) result->numItems = 0;
  return RunCall<Call>(control, status, lock, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] { return checks::CheckServerInfoRequestList(items, status); }))
      return call.result();
    call.Record(items);
    call.Print("", static_cast<const KQServerInfoList *>(result));
    InfoRequestArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    if (items != nullptr) request->items = *items;
    ServerInfoResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    if (result != nullptr) {
      *result = reply->info;
      // Emptied so that releasing the reply leaves the moved list to the caller.
      reply->info = KQServerInfoList{};
    }
    return call.MergeStatus();
  });
}

}  // namespace

int FetchServerInfo(KQControlStruct *control, const KQServerInfoRequestList &items,
                    KQServerInfoList &result, const CallLockState &lock, KQStatusList *status) {
  return Fetch<calls::LoadServerInfo>(control, &items, &result, lock, status);
}

}  // namespace kq::api

extern "C" {

KQ_API int KQGetServerInfo(KQControlStruct *control, const KQServerInfoRequestList *items,
                           KQServerInfoList *result, KQStatusList *status) {
  return kq::api::Fetch<kq::calls::KQGetServerInfo>(control, items, result,
                                                    kq::CallLockState::Take(), status);
}

}  // extern "C"
