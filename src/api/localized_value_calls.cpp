// Reference data a client keeps for display: the server's localized
// messages (texts stored per locale and message type) and the currency
// ratio sets in force at given times, as texts from which
// KQGetCurrencyRatio reads single ratios.
#include <cstdlib>
#include <cstring>

#include "api/call_frame.h"
#include "checks/control_checks.h"
#include "kq/localized_values.h"
#include "platform/message_numbers.h"
#include "session/connections/server_records.h"
#include "session/core/record_text.h"
#include "session/core/session_context.h"
#include "session/status/status_list.h"

using namespace kq;

namespace {

// Bits of the wanted mask sent to the server, one for each output pointer the caller passed: value
// only gives 0x1, timestamp only 0x2, both 0x3.
enum WantedOutput : uint32_t { kWantValue = 0x1, kWantTimestamp = 0x2 };

// Message names "90" to "94" of message type 0 name the client's own
// time-out messages, which no server localizes.
bool IsClientTimeoutMessage(const KQLocalizedRequestStruct &request) {
  // Only exactly two characters match: "93" does; "9" fails at name[1], which is the NUL and not a
  // digit, so name[2] is never read; "945" fails at name[2].
  const char *name = request.messageName;
  return request.data.messageType == 0 && name[0] == '9' && name[1] >= '0' && name[1] <= '4' &&
         name[2] == '\0';
}

// True when the control record's server serves localized messages (its
// information says so); else 9056 is added.
bool LocalizedServer(SessionContext &session, const KQControlStruct &control,
                     KQStatusList *status) {
  // One byte beyond kServerNameLength so the copied name has room for its terminating NUL.
  char server[kServerNameLength + 1];
  CopyText(server, kServerNameLength, control.server);
  const ServerInfoRecord *info = FindServerInfo(&session, server);
  // A server with no information record is treated as one that does not localize: 9056 is added
  // either way.
  if (info != nullptr && info->localizedServer != 0) return true;
  KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NOT_LOCALIZED_SERVER, nullptr);
  return false;
}

// Null outputs are skipped; a given value is reset to an empty struct and a given timestamp to 0,
// so early returns leave nothing stale.
void ClearValue(KQValueStruct *value, KQTimestamp *timestamp) {
  if (value != nullptr) *value = KQValueStruct{};
  if (timestamp != nullptr) *timestamp = 0;
}

// Derived from which pointers are non-null, not from what they hold.
uint32_t WantedMask(const void *value, const void *timestamp) {
  return (value != nullptr ? kWantValue : 0u) | (timestamp != nullptr ? kWantTimestamp : 0u);
}

// Moves the texts of the server's counted list into the caller's list of
// text pointers. 0, or 154 (the texts stay the reply's).
int UnwrapTexts(KQCountedStringList &texts, KQTextStringList *out) {
  // An empty list returns 0 without writing *out, so the caller's list stays as it was cleared.
  if (texts.numItems == 0) return 0;
  // Only the pointer array is allocated here; the texts are handed over and each source item
  // reset, so the reply no longer refers to them.
  auto *items = static_cast<char **>(std::calloc(texts.numItems, sizeof(char *)));
  if (items == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  for (uint32_t i = 0; i < texts.numItems; ++i) {
    items[i] = texts.items[i].text;
    texts.items[i] = KQCountedString{};
  }
  *out = KQTextStringList{texts.numItems, items};
  return 0;
}

}  // namespace

extern "C" {

KQ_API int KQGetLocalizedValue(KQControlStruct *control, KQLocalizedRequestStruct *request,
                               KQValueStruct *value, KQTimestamp *timestamp, KQStatusList *status) {
  return api::RunCall<calls::KQGetLocalizedValue>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); }))
      return call.result();
    // Checked only after the control checks, so a bad control record is reported first.
    if (request == nullptr) return int{KQ_RETURN_NO_STATUS_LIST};
    call.Record(request, value, timestamp);
    call.Print("Localized ", static_cast<const KQValueStruct *>(value));
    call.Print("Timestamp:", static_cast<const KQTimestamp *>(timestamp));
    GetLocalizedValueArgs *args = call.BuildRequest();
    if (args == nullptr) return call.result();
    // 9056 is already in the status list; the outputs are emptied before returning.
    if (!LocalizedServer(call.session(), *control, status)) {
      ClearValue(value, timestamp);
      return int{KQ_MESSAGE_ERROR};
    }
    // Answered locally with empty outputs and 0; nothing is sent to the server.
    if (IsClientTimeoutMessage(*request)) {
      ClearValue(value, timestamp);
      return 0;
    }
    args->request = *request;
    // Cleared before sending so a failed Send still leaves empty outputs.
    ClearValue(value, timestamp);
    args->wantedMask = WantedMask(value, timestamp);
    GetLocalizedValueResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    // The reply's value is moved to the caller and reset in the reply, leaving the caller as its
    // only holder.
    if (value != nullptr) {
      *value = reply->value;
      reply->value = KQValueStruct{};
    }
    if (timestamp != nullptr) *timestamp = reply->timestamp;
    return call.MergeStatus();
  });
}

KQ_API int KQGetMultipleLocalizedValues(KQControlStruct *control, KQLocalizedRequestList *requests,
                                        KQValueList *values, KQTimestampList *timestamps,
                                        KQStatusList *status) {
  // Unlike the single call, a null request list or status list is refused before the call frame
  // runs and before the outputs are cleared.
  if (requests == nullptr || status == nullptr) return KQ_RETURN_NO_STATUS_LIST;
  // Cleared here, so every return before a reply arrives leaves both outputs empty.
  if (values != nullptr) *values = KQValueList{};
  if (timestamps != nullptr) *timestamps = KQTimestampList{};
  return api::RunCall<calls::KQGetMultipleLocalizedValues>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] { return checks::CheckListArray(requests, status); }))
      return call.result();
    call.Record(requests, values, timestamps);
    call.Print("", static_cast<const KQLocalizedRequestList *>(requests));
    call.Print("", static_cast<const KQValueList *>(values));
    call.Print("", static_cast<const KQTimestampList *>(timestamps));
    GetMultipleLocalizedValuesArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    // No clearing needed here: both outputs were emptied before the frame ran.
    if (!LocalizedServer(call.session(), *control, status)) return int{KQ_MESSAGE_ERROR};
    request->requests = *requests;
    request->wantedMask = WantedMask(values, timestamps);
    GetMultipleLocalizedValuesResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    // Each list is moved to the caller and reset in the reply, as in the single call.
    if (values != nullptr) {
      *values = reply->values;
      reply->values = KQValueList{};
    }
    if (timestamps != nullptr) {
      *timestamps = reply->timestamps;
      reply->timestamps = KQTimestampList{};
    }
    return call.MergeStatus();
  });
}

KQ_API int KQGetMultipleCurrencyRatioSets(KQControlStruct *control, KQTimestampList *times,
                                          KQTextStringList *ratioSets, KQStatusList *status) {
  // Cleared before the frame, so every early return leaves an empty list.
  if (ratioSets != nullptr) *ratioSets = KQTextStringList{};
  return api::RunCall<calls::KQGetMultipleCurrencyRatioSets>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] { return checks::CheckListArray(times, status); }))
      return call.result();
    call.Record(times);
    call.Print("", static_cast<const KQTextStringList *>(ratioSets));
    GetMultipleCurrencyRatioSetsArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    // A null times list leaves request->times as BuildRequest left it.
    if (times != nullptr) request->times = *times;
    ObjectNameListResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    // Out of memory adds 154 and leaves ratioSets empty, yet the call still returns the merged
    // status.
    if (ratioSets != nullptr && UnwrapTexts(reply->names, ratioSets) != 0)
      KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
    return call.MergeStatus();
  });
}

}  // extern "C"
