// The calls on one entry of a form: read, create, change, merge, service,
// delete, and change-and-read. Each is one exchange on the fast queue;
// changes may be held back by an open bulk entry transaction (the frame's
// Send). Field/value lists are sent from a working copy (attachments read
// and compressed, passwords re-encoded); the caller's list is never changed.
#include <algorithm>
#include <cstring>
#include <optional>

#include "api/call_frame.h"
#include "api/call_inputs.h"
#include "api/entry/attachment_values.h"
#include "api/entry/bulk_queue.h"
#include "api/entry/field_value_preparation.h"
#include "api/version_gate.h"
#include "checks/control_checks.h"
#include "checks/list_checks.h"
#include "checks/qualifier_checks.h"
#include "checks/value_checks.h"
#include "kq/entries.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"
#include "session/status/status_list.h"

using namespace kq;

namespace {

using api::MeasureOf;
using api::OrEmpty;

using entry::AttachmentLimit;
using entry::OutgoingValues;

// A merge into the entry a qualifier names needs protocol 18.
constexpr int32_t kFirstMergeQualifierVersion = 18;
constexpr char kMergeQualifierText[] = "Qualification in KQMergeEntry";
// From protocol 15 on a change and a read go in one procedure.
constexpr int32_t kFirstSetGetVersion = 15;
constexpr std::size_t kEntryIdLength = sizeof(KQEntryIdType) - 1;

// Moves a reply's values to the caller's list and inflates their
// attachments. 2 when an attachment does not inflate (160 added).
int HandOverValues(KQFieldValueList &replyValues, KQFieldValueList *values, KQStatusList *status) {
  if (values == nullptr) return 0;
  *values = replyValues;
  replyValues = KQFieldValueList{};
  return entry::InflateAttachmentValues(values, status);
}

// Sends a read (or a service) and hands its values over; the reply's
// attachments are inflated.
template <class Call>
int SendAndHandOver(api::Frame<Call> &call, KQFieldValueList *values, KQStatusList *status) {
  EntryValuesResult *reply = call.Send();
  if (reply == nullptr) return call.result();
  if (HandOverValues(reply->values, values, status) >= KQ_MESSAGE_ERROR) return KQ_MESSAGE_ERROR;
  return call.MergeStatus();
}

// The checks of a change of one entry: its form; no entry id ends the call
// with 0; the id and the values. The result that ends the call, if any.
template <class Call>
std::optional<int> ChangeChecks(api::Frame<Call> &call, const char *form, KQEntryIdList *entryId,
                                KQFieldValueList *values) {
  KQStatusList *status = call.status();
  if (call.Checks([&] { return checks::CheckControlAndName(call.texts(), form, false, status); }))
    return call.result();
  if (entryId == nullptr) return 0;
  const checks::TextMeasure measure = MeasureOf(call);
  if (call.Checks([&] { return checks::CheckEntryId(entryId, false, measure, status); },
                  [&] { return checks::CheckFieldValueList(values, true, measure, status); }))
    return call.result();
  return std::nullopt;
}

// Runs a change call whose empty field/value list ends it with 0 between
// emptying the status list and finding the session.
template <class Call, class Body>
int RunChange(KQControlStruct *control, const KQFieldValueList *values, KQStatusList *status,
              Body &&body) {
  api::Frame<Call> call(control, status);
  if (!call.TakeStatusList()) return call.result();
  if (values == nullptr || values->numItems == 0) return 0;
  if (!call.FindSession()) return call.result();
  return api::RunBody(call, static_cast<Body &&>(body));
}

// The id a create or merge made, to the caller's buffer; once the call
// ended without an error, also to the session as its last entry id.
int HandOverEntryId(api::FrameCore &call, const KQEntryIdType &made, char *entryId) {
  const std::size_t length = strnlen(made, kEntryIdLength);
  if (entryId != nullptr) {
    std::memcpy(entryId, made, length);
    entryId[length] = '\0';
  }
  const int result = call.MergeStatus();
  if (result < KQ_MESSAGE_ERROR) {
    char *last = call.session().lastEntryId;
    std::memcpy(last, made, length);
    last[length] = '\0';
  }
  return result;
}

// A change and a read for servers below protocol 15: KQSetEntry with the
// set half's list, then KQGetEntry with the get half's, neither recorded.
// A change-and-read is never queued: its change goes to the server also
// while a bulk transaction is open, as it does in one procedure.
int SetThenGet(SessionContext &session, KQControlStruct *control, const char *form,
               KQEntryIdList *entryId, KQFieldValueList *values, int firstOption, int secondOption,
               KQInternalIdList *fieldIds, KQFieldValueList *readValues, KQStatusList *setStatus,
               KQStatusList *getStatus) {
  const entry::BulkTransactionPause unqueued(session);
  const bool recording = session.recordingOn;
  session.recordingOn = false;
  int result = KQSetEntry(control, form, entryId, values, firstOption, secondOption, setStatus);
  if (result < KQ_MESSAGE_ERROR)
    result = std::max(result, KQGetEntry(control, form, entryId, fieldIds, readValues, getStatus));
  session.recordingOn = recording;
  return result;
}

}  // namespace

extern "C" {

KQ_API int KQGetEntry(KQControlStruct *control, const char *form, KQEntryIdList *entryId,
                      KQInternalIdList *fieldIds, KQFieldValueList *values, KQStatusList *status) {
  if (values != nullptr) values->numItems = 0;
  return api::RunCall<calls::KQGetEntry>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlAndName(call.texts(), form, false, status); }))
      return call.result();
    if (entryId == nullptr) return 0;
    if (call.Checks([&] { return checks::CheckEntryId(entryId, false, MeasureOf(call), status); },
                    [&] { return checks::CheckIdList(fieldIds, status); }))
      return call.result();
    call.Record(form, entryId, fieldIds);
    call.Print("", static_cast<const KQFieldValueList *>(values));
    GetEntryArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    *request = GetEntryArgs{request->control, const_cast<char *>(form), *entryId, OrEmpty(fieldIds),
                            values != nullptr ? 1u : 0u};
    return SendAndHandOver(call, values, status);
  });
}

KQ_API int KQDeleteEntry(KQControlStruct *control, const char *form, KQEntryIdList *entryId,
                         unsigned int option, KQStatusList *status) {
  return api::RunCall<calls::KQDeleteEntry>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlAndName(call.texts(), form, false, status); },
                    [&] { return checks::CheckEntryId(entryId, false, MeasureOf(call), status); }))
      return call.result();
    call.Record(form, entryId, option);
    DeleteEntryArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    *request = DeleteEntryArgs{request->control, const_cast<char *>(form), *entryId, option};
    if (call.Send() == nullptr) return call.result();
    return call.MergeStatus();
  });
}

KQ_API int KQSetEntry(KQControlStruct *control, const char *form, KQEntryIdList *entryId,
                      KQFieldValueList *values, int firstOption, int secondOption,
                      KQStatusList *status) {
  return RunChange<calls::KQSetEntry>(control, values, status, [&](auto &call) {
    if (std::optional<int> ended = ChangeChecks(call, form, entryId, values)) return *ended;
    call.Record(form, entryId, values, firstOption, secondOption);
    SetEntryArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    OutgoingValues outgoing;
    if (call.Stops(
            outgoing.Prepare(call.session(), *control, values, AttachmentLimit::kServers, status)))
      return call.result();
    *request = SetEntryArgs{request->control, const_cast<char *>(form),
                            *entryId,         outgoing.sent(),
                            firstOption,      static_cast<uint32_t>(secondOption)};
    if (call.Send() == nullptr) return call.result();
    return call.MergeStatus();
  });
}

KQ_API int KQCreateEntry(KQControlStruct *control, const char *form, KQFieldValueList *values,
                         char *entryId, KQStatusList *status) {
  if (entryId != nullptr) entryId[0] = '\0';
  return api::RunCall<calls::KQCreateEntry>(control, status, [&](auto &call) {
    if (call.Checks(
            [&] { return checks::CheckControlAndName(call.texts(), form, false, status); },
            [&] { return checks::CheckFieldValueList(values, true, MeasureOf(call), status); }))
      return call.result();
    call.Record(form, values);
    call.Print("Entry id:", static_cast<const char *>(entryId));
    CreateEntryArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    OutgoingValues outgoing;
    if (call.Stops(
            outgoing.Prepare(call.session(), *control, values, AttachmentLimit::kServers, status)))
      return call.result();
    *request = CreateEntryArgs{request->control, const_cast<char *>(form), outgoing.sent()};
    EntryIdResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    return HandOverEntryId(call, reply->entryId, entryId);
  });
}

KQ_API int KQMergeEntry(KQControlStruct *control, const char *form, KQFieldValueList *values,
                        unsigned int mergeOption, KQQualifierStruct *qualifier,
                        unsigned int multipleMatchOption, char *entryId, KQStatusList *status) {
  if (entryId != nullptr) entryId[0] = '\0';
  return api::RunCall<calls::KQMergeEntry>(control, status, [&](auto &call) {
    api::VersionGate gate(control, kFirstMergeQualifierVersion, kMergeQualifierText);
    const bool qualified = qualifier != nullptr && qualifier->operation != 0;
    if (qualified) {
      if (call.Stops(gate.BeforeChecks(status))) return call.result();
      if (multipleMatchOption > 1 &&
          call.Stops(KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NULL_ARGUMENT, nullptr)))
        return call.result();
    }
    const checks::TextMeasure measure = MeasureOf(call);
    if (call.Checks([&] { return checks::CheckControlAndName(call.texts(), form, false, status); },
                    [&] { return checks::CheckFieldValueList(values, false, measure, status); },
                    [&] { return checks::CheckQualifier(qualifier, true, measure, status); }))
      return call.result();
    call.Record(form, values, mergeOption, qualifier, multipleMatchOption);
    call.Print("Entry id:", static_cast<const char *>(entryId));
    MergeEntryArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    if (qualified && call.Stops(gate.AfterConnect(call.session(), status))) return call.result();
    OutgoingValues outgoing;
    if (call.Stops(
            outgoing.Prepare(call.session(), *control, values, AttachmentLimit::kServers, status)))
      return call.result();
    *request = MergeEntryArgs{request->control, const_cast<char *>(form), outgoing.sent(),
                              mergeOption,      OrEmpty(qualifier),       multipleMatchOption};
    EntryIdResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    return HandOverEntryId(call, reply->entryId, entryId);
  });
}

KQ_API int KQServiceEntry(KQControlStruct *control, const char *form, KQEntryIdList *entryId,
                          KQFieldValueList *values, KQInternalIdList *outputFieldIds,
                          KQFieldValueList *outputValues, KQStatusList *status) {
  if (outputValues != nullptr) outputValues->numItems = 0;
  return api::RunCall<calls::KQServiceEntry>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlAndName(call.texts(), form, false, status); }))
      return call.result();
    // An entry id goes only when it is good; a missing or faulty one is no
    // error: no id goes, and its check leaves no status behind. A count
    // without its parts is the caller's fault, though, as in every list.
    if (call.Checks([&] { return checks::CheckListArray(entryId, status); })) return call.result();
    const checks::TextMeasure measure = MeasureOf(call);
    KQEntryIdList sentId{0, nullptr};
    if (entryId != nullptr && entryId->numItems != 0) {
      if (checks::CheckEntryId(entryId, false, measure, status) == 0)
        sentId = *entryId;
      else
        FreeKQStatusList(status, 0);
    }
    if (call.Checks([&] { return checks::CheckFieldValueList(values, true, measure, status); },
                    [&] { return checks::CheckIdList(outputFieldIds, status); }))
      return call.result();
    call.Record(form, entryId, values, outputFieldIds);
    call.Print("", static_cast<const KQFieldValueList *>(outputValues));
    ServiceEntryArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    OutgoingValues outgoing;
    if (call.Stops(
            outgoing.Prepare(call.session(), *control, values, AttachmentLimit::kNone, status)))
      return call.result();
    *request = ServiceEntryArgs{
        request->control, const_cast<char *>(form), sentId,
        outgoing.sent(),  OrEmpty(outputFieldIds),  outputValues != nullptr ? 1u : 0u};
    return SendAndHandOver(call, outputValues, status);
  });
}

KQ_API int KQSetGetEntry(KQControlStruct *control, const char *form, KQEntryIdList *entryId,
                         KQFieldValueList *values, int firstOption, int secondOption,
                         KQInternalIdList *fieldIds, KQFieldValueList *readValues,
                         KQStatusList *setStatus, KQStatusList *getStatus) {
  if (setStatus == nullptr || getStatus == nullptr) return KQ_RETURN_NO_STATUS_LIST;
  EmptyStatusList(getStatus);
  // The set half's list is the frame's: its checks and the server's
  // statuses of the change go there.
  api::Frame<calls::KQSetGetEntry> call(control, setStatus);
  if (!call.TakeStatusList()) return call.result();
  if (values == nullptr || values->numItems == 0) return 0;
  if (readValues != nullptr) readValues->numItems = 0;
  if (!call.FindSession()) return call.result();
  return api::RunBody(call, [&](auto &) {
    KQStatusList *status = setStatus;
    if (std::optional<int> ended = ChangeChecks(call, form, entryId, values)) return *ended;
    if (call.Checks([&] { return checks::CheckIdList(fieldIds, status); })) return call.result();
    call.Record(form, entryId, values, firstOption, secondOption, fieldIds);
    // The section shows the statuses of each half under its own heading.
    call.Print("seStatus", static_cast<const KQStatusList *>(setStatus));
    call.Print("geStatus", static_cast<const KQStatusList *>(getStatus));
    SetGetEntryArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    SessionContext &session = call.session();
    int result = 0;
    if (api::NegotiatedVersion(session) < kFirstSetGetVersion) {
      result = SetThenGet(session, control, form, entryId, values, firstOption, secondOption,
                          fieldIds, readValues, setStatus, getStatus);
      if (result >= KQ_MESSAGE_ERROR) return result;
      SaveSessionId(control, Queue::kFast);
    } else {
      OutgoingValues outgoing;
      if (call.Stops(outgoing.Prepare(session, *control, values, AttachmentLimit::kNone, status)))
        return call.result();
      *request = SetGetEntryArgs{request->control,  const_cast<char *>(form),
                                 *entryId,          outgoing.sent(),
                                 firstOption,       static_cast<uint32_t>(secondOption),
                                 OrEmpty(fieldIds), readValues != nullptr ? 1u : 0u};
      SetGetEntryResult *reply = call.Send();
      if (reply == nullptr) return call.result();
      if (HandOverValues(reply->values, readValues, getStatus) >= KQ_MESSAGE_ERROR)
        return int{KQ_MESSAGE_ERROR};
      KQMergeStatusLists(&reply->getStatus, getStatus, getStatus);
      call.MergeStatus();
    }
    return std::max(FirstStatusType(setStatus), FirstStatusType(getStatus));
  });
}

}  // extern "C"
