// The candidates a server offers for forms and fields of external data
// sources (menus of data-dictionary kind list them). Their argument faults
// are found before the session is: they need no server to be told.
#include <iterator>

#include "api/call_frame.h"
#include "checks/control_checks.h"
#include "kq/menus.h"

using namespace kq;

namespace {

// Form types of external sources run from 0 to 6.
constexpr unsigned kFormTypeLimit = 7;

int Refuse(KQStatusList *status, int number) {
  return KQAddStatus(status, KQ_MESSAGE_ERROR, number, nullptr);
}

}  // namespace

extern "C" {

KQ_API int KQGetListExtSchemaCandidates(KQControlStruct *control, unsigned int formType,
                                        KQCompoundSchemaList *candidates, KQStatusList *status) {
  if (candidates != nullptr) *candidates = KQCompoundSchemaList{};
  api::Frame<calls::KQGetListExtSchemaCandidates> call(control, status);
  if (!call.TakeStatusList()) return call.result();
  if (formType >= kFormTypeLimit) return Refuse(status, KQ_ERROR_NULL_ARGUMENT);
  if (candidates == nullptr) return Refuse(status, KQ_ERROR_OUTPUT_MISSING);
  if (!call.FindSession()) return call.result();
  return api::RunBody(call, [&](auto &frame) {
    if (frame.Checks([&] { return checks::CheckControlStruct(frame.texts(), status); }))
      return frame.result();
    frame.Record(formType);
    FlagArgs *request = frame.BuildRequest();
    if (request == nullptr) return frame.result();
    request->flag = formType;
    GetListExtSchemaCandidatesResult *reply = frame.Send();
    if (reply == nullptr) return frame.result();
    *candidates = reply->schemas;
    reply->schemas = KQCompoundSchemaList{};
    return frame.MergeStatus();
  });
}

KQ_API int KQGetMultipleExtFieldCandidates(KQControlStruct *control, KQCompoundSchema *schema,
                                           KQFieldMappingList *mappings, KQFieldLimitList *limits,
                                           KQUnsignedIntList *dataTypes, KQStatusList *status) {
  if (mappings != nullptr) *mappings = KQFieldMappingList{};
  if (limits != nullptr) *limits = KQFieldLimitList{};
  if (dataTypes != nullptr) *dataTypes = KQUnsignedIntList{};
  // What the results section prints candidate by candidate (alive until the
  // call returns, when the section is written); no list names them.
  const RecordedValue recorded[] = {RecordedValue{}, Output("", mappings), Output("", limits),
                                    Output("", dataTypes)};
  const SeveralOutputs several{recorded, std::size(recorded)};
  api::Frame<calls::KQGetMultipleExtFieldCandidates> call(control, status);
  if (!call.TakeStatusList()) return call.result();
  if (schema == nullptr) return Refuse(status, KQ_ERROR_NULL_ARGUMENT);
  if (mappings == nullptr || limits == nullptr || dataTypes == nullptr)
    return Refuse(status, KQ_ERROR_OUTPUT_MISSING);
  if (!call.FindSession()) return call.result();
  return api::RunBody(call, [&](auto &frame) {
    if (frame.Checks([&] { return checks::CheckControlStruct(frame.texts(), status); }))
      return frame.result();
    frame.Record(static_cast<const KQCompoundSchema *>(schema));
    frame.FrameCore::Print(SeveralObjectsOutput(&several));
    GetMultipleExtFieldCandidatesArgs *request = frame.BuildRequest();
    if (request == nullptr) return frame.result();
    request->schema = *schema;
    GetMultipleExtFieldCandidatesResult *reply = frame.Send();
    if (reply == nullptr) return frame.result();
    *mappings = reply->mappings;
    reply->mappings = KQFieldMappingList{};
    *limits = reply->limits;
    reply->limits = KQFieldLimitList{};
    *dataTypes = reply->dataTypes;
    reply->dataTypes = KQUnsignedIntList{};
    return frame.MergeStatus();
  });
}

}  // extern "C"
