// The calls on one entry of a form: read, create, change, merge, service,
// delete, and change-and-read. Each is one exchange on the fast queue;
// changes may be held back by an open bulk entry transaction (the frame's
// Send). Field/value lists are sent from a working copy (attachments read
// and compressed, passwords re-encoded); the caller's list is never changed.
#include "api/call_frame.h"
#include "api/entry/attachment_values.h"
#include "checks/control_checks.h"
#include "checks/list_checks.h"
#include "kq/entries.h"
#include "session/status/status_list.h"

using namespace kq;

namespace {

template <class T>
T OrEmpty(const T *value) {
  return value != nullptr ? *value : T{};
}

checks::TextMeasure MeasureOf(api::FrameCore &call) {
  return checks::MeasureForCall(call.session(), *call.control());
}

// Moves a reply's values to the caller's list and inflates their
// attachments. 2 when an attachment does not inflate (160 added).
int HandOverValues(KQFieldValueList &replyValues, KQFieldValueList *values, KQStatusList *status) {
  if (values == nullptr) return 0;
  *values = replyValues;
  replyValues = KQFieldValueList{};
  return entry::InflateAttachmentValues(values, status);
}

}  // namespace

extern "C" {

KQ_API int KQGetEntry(KQControlStruct *control, const char *form, KQEntryIdList *entryId,
                      KQInternalIdList *fieldIds, KQFieldValueList *values, KQStatusList *status) {
  if (values != nullptr) values->numItems = 0;
  return api::RunCall<calls::KQGetEntry>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlAndName(control, form, false, status); }))
      return call.result();
    if (entryId == nullptr) return 0;
    if (call.Checks([&] { return checks::CheckEntryId(entryId, false, MeasureOf(call), status); }))
      return call.result();
    call.Record(form, entryId, fieldIds);
    call.Print("", static_cast<const KQFieldValueList *>(values));
    GetEntryArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    *request = GetEntryArgs{request->control, const_cast<char *>(form), *entryId, OrEmpty(fieldIds),
                            values != nullptr ? 1u : 0u};
    EntryValuesResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    if (HandOverValues(reply->values, values, status) >= KQ_MESSAGE_ERROR)
      return int{KQ_MESSAGE_ERROR};
    return call.MergeStatus();
  });
}

KQ_API int KQDeleteEntry(KQControlStruct *control, const char *form, KQEntryIdList *entryId,
                         unsigned int option, KQStatusList *status) {
  return api::RunCall<calls::KQDeleteEntry>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlAndName(control, form, false, status); },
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

}  // extern "C"
