// The calls on the views of a form: read, change, create and delete one
// view, list a form's view ids and read several views at once.
#include "api/definition/definition_family.h"
#include "checks/list_checks.h"
#include "checks/value_checks.h"
#include "kq/definitions.h"

using namespace kq;
using namespace kq::api::definition;

extern "C" {

KQ_API int KQGetVUI(KQControlStruct *control, const char *form, KQInternalId viewId, char *name,
                    char *locale, unsigned int *vuiType, KQPropList *displayProperties,
                    char **helpText, KQTimestamp *timestamp, char *owner, char *lastChanged,
                    char **changeDiary, KQPropList *properties, KQStatusList *status) {
  const GetVUIOutputs outputs{name,      locale, vuiType,     displayProperties, helpText,
                              timestamp, owner,  lastChanged, changeDiary,       properties};
  // The ten output pointers travel as one bundle, which ReadOne gets together with the form and
  // view id.
  return ReadOne<calls::KQGetVUI>(control, status, outputs, form, viewId);
}

KQ_API int KQSetVUI(KQControlStruct *control, const char *form, KQInternalId viewId,
                    const char *newName, const char *locale, unsigned int *vuiType,
                    KQPropList *displayProperties, const char *helpText, const char *owner,
                    const char *changeDiary, KQPropList *properties, KQStatusList *status) {
  // Every changeable part, `newName` included, goes into the bundle that decides whether anything
  // is given and what the mask holds.
  const SetVUIParts parts{newName,  locale, vuiType,     displayProperties,
                          helpText, owner,  changeDiary, properties};
  return api::RunCall<calls::KQSetVUI>(control, status, [&](auto &call) {
    // The form is checked with the control record first, before the change-of-nothing test.
    if (call.Checks([&] { return checks::CheckControlAndName(call.texts(), form, false, status); }))
      return call.result();
    // Example: with all eight parts null the call ends with NothingToChange and nothing is sent; a
    // non-null `vuiType` pointer alone counts as a change.
    if (NothingGiven(parts)) return NothingToChange(status);
    const checks::TextMeasure measure = MeasureOf(call);
    // Each text part may be empty; they are checked in this order and the first failure ends the
    // call. Help text and change diary are not checked.
    if (call.Checks([&] { return checks::CheckName(newName, true, measure, status); },
                    [&] { return checks::CheckShortName(locale, true, measure, status); },
                    [&] { return checks::CheckPropList(displayProperties, true, measure, status); },
                    [&] { return checks::CheckName(owner, true, measure, status); },
                    [&] { return checks::CheckPropList(properties, true, measure, status); }))
      return call.result();
    // Recorded only once every check has passed, with each argument as given.
    call.Record(form, viewId, newName, locale, vuiType, displayProperties, helpText, owner,
                changeDiary, properties);
    return Exchange(call, [&](SetVUIArgs &request) {
      request.formName = const_cast<char *>(form);
      request.id = viewId;
      // The mask FillParts returns tells the server which parts to change.
      request.givenMask = FillParts(request, parts);
    });
  });
}

KQ_API int KQCreateVUI(KQControlStruct *control, const char *form, KQInternalId *viewId,
                       const char *name, const char *locale, unsigned int vuiType,
                       KQPropList *displayProperties, const char *helpText, const char *owner,
                       const char *changeDiary, KQPropList *properties, KQStatusList *status) {
  const CreateVUIParts parts{name,  locale,      displayProperties, helpText,
                             owner, changeDiary, properties};
  return api::RunCall<calls::KQCreateVUI>(control, status, [&](auto &call) {
    // A null `viewId` is refused together with the control check, since the id is both read into
    // the request and written back from the reply.
    if (call.Checks(
            [&] { return checks::CheckControlAndName(call.texts(), form, false, status); },
            [&] { return viewId == nullptr ? checks::Fail(status, KQ_ERROR_ID_MISSING) : 0; }))
      return call.result();
    const checks::TextMeasure measure = MeasureOf(call);
    // The same checks as KQSetVUI, except that the property list goes through
    // CheckPropListWhenGiven.
    if (call.Checks([&] { return checks::CheckName(name, true, measure, status); },
                    [&] { return checks::CheckShortName(locale, true, measure, status); },
                    [&] { return checks::CheckPropList(displayProperties, true, measure, status); },
                    [&] { return checks::CheckName(owner, true, measure, status); },
                    [&] { return checks::CheckPropListWhenGiven(properties, measure, status); }))
      return call.result();
    call.Record(form, viewId, name, locale, vuiType, displayProperties, helpText, owner,
                changeDiary, properties);
    // The id pointer is handed to Print before the exchange, which later writes the reply's id
    // through it.
    call.Print("VUI Id:", static_cast<const KQInternalId *>(viewId));
    return Exchange(
        call,
        [&](CreateVUIArgs &request) {
          request.formName = const_cast<char *>(form);
          // The caller's id is sent as given and then replaced by the id in the reply; on a create
          // the mask from FillParts is not used.
          request.id = *viewId;
          request.vuiType = vuiType;
          FillParts(request, parts);
        },
        [&](auto &, IdResult &reply) { *viewId = reply.id; });
  });
}

KQ_API int KQDeleteVUI(KQControlStruct *control, const char *form, KQInternalId viewId,
                       KQStatusList *status) {
  return DeleteOne<calls::KQDeleteVUI>(control, status, form, viewId);
}

KQ_API int KQGetListVUI(KQControlStruct *control, const char *form, KQTimestamp changedSince,
                        KQPropList *properties, KQInternalIdList *viewIds, KQStatusList *status) {
  // Cleared before any check, so an early failure leaves an empty list.
  if (viewIds != nullptr) ClearList(*viewIds);
  return api::RunCall<calls::KQGetListVUI>(control, status, [&](auto &call) {
    if (call.Checks(
            [&] {
              // The form may be left out here, and the checker is also told whether an output list
              // was given.
              return checks::CheckControlAndOptionalName(call.texts(), form, viewIds == nullptr,
                                                         status);
            },
            [&] { return checks::CheckPropList(properties, true, MeasureOf(call), status); }))
      return call.result();
    call.Record(form, changedSince, properties);
    call.Print("VUI Id List:", static_cast<const KQInternalIdList *>(viewIds));
    return Exchange(
        call,
        [&](GetListVUIArgs &request) {
          request.formName = const_cast<char *>(form);
          request.changedSince = changedSince;
          request.properties = OrEmpty(properties);
        },
        [&](auto &, IdListResult &reply) { Move(*viewIds, reply.ids); });
  });
}

KQ_API int KQGetMultipleVUIs(KQControlStruct *control, const char *form, KQInternalIdList *viewIds,
                             KQTimestamp changedSince, KQBooleanList *exists, KQInternalIdList *ids,
                             KQNameList *names, KQLocaleList *locales, KQUnsignedIntList *vuiTypes,
                             KQPropListList *displayProperties, KQTextStringList *helpTexts,
                             KQTimestampList *timestamps, KQNameList *owners,
                             KQNameList *lastChanged, KQTextStringList *changeDiaries,
                             KQPropListList *properties, KQStatusList *status) {
  const GetMultipleVUIsOutputs outputs{
      exists,    ids,        names,  locales,     vuiTypes,      displayProperties,
      helpTexts, timestamps, owners, lastChanged, changeDiaries, properties};
  // Every output list is emptied first, before the checks, so a refused call leaves them all
  // empty.
  ClearOutputs(outputs);
  // What the results section prints object by object (alive until the
  // call returns, when the section is written).
  const auto recorded = RecordedOutputs(viewIds, outputs);
  // Borrows the array held in `recorded`, which is why `recorded` is a named local that lives
  // until RunCall returns.
  const SeveralOutputs several{recorded.data(), recorded.size()};
  return api::RunCall<calls::KQGetMultipleVUIs>(control, status, [&](auto &call) {
    // Only the control record and the id list are checked before recording; the form is looked at
    // later.
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] { return checks::CheckIdList(viewIds, status); }))
      return call.result();
    call.Record(form, viewIds, changedSince);
    // The base's Print is named explicitly; it takes the several-objects description rather than a
    // label and a pointer.
    call.FrameCore::Print(SeveralObjectsOutput(&several));
    // These steps are done by hand rather than through Exchange, so that the form check can sit
    // between building and filling the request.
    auto *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    // The form name is looked at only once the control record is built: a
    // call without one still connects and logs in first.
    if (form == nullptr) return checks::Fail(status, KQ_ERROR_NULL_ARGUMENT);
    request->formName = const_cast<char *>(form);
    request->ids = OrEmpty(viewIds);
    // Only the outputs the caller passed are asked for.
    request->wantedMask = WantedMask(outputs);
    request->changedSince = changedSince;
    auto *reply = call.Send();
    if (reply == nullptr) return call.result();
    // HandOver gets the request as well as the reply, and fills the caller's outputs from them.
    HandOver(*request, *reply, outputs, status);
    // The call's result comes from MergeStatus, not from HandOver.
    return call.MergeStatus();
  });
}

}  // extern "C"
