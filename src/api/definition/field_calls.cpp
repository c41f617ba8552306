// The calls on the fields of a form one at a time: read, change, create and
// delete a field, list a form's field ids, list field names by property
// values, read several fields and delete several.
#include "api/definition/definition_family.h"
#include "api/definition/field_rules.h"
#include "checks/field_limit_checks.h"
#include "checks/form_field_checks.h"
#include "checks/list_checks.h"
#include "checks/value_checks.h"
#include "kq/definitions.h"

using namespace kq;
using namespace kq::api::definition;

namespace {

// Refuses a null output pointer with KQ_ERROR_OUTPUT_MISSING; any non-null pointer passes with 0,
// so it can sit in a Checks list beside the other checks.
int MissingOutput(const void *output, KQStatusList *status) {
  return output == nullptr ? checks::Fail(status, KQ_ERROR_OUTPUT_MISSING) : 0;
}

}  // namespace

extern "C" {

// Bundles the seventeen output pointers and leaves the checks, the exchange and the filling of the
// outputs to ReadOne for this call.
KQ_API int KQGetField(KQControlStruct *control, const char *form, KQInternalId fieldId,
                      char *fieldName, KQFieldMappingStruct *mapping, unsigned int *dataType,
                      unsigned int *option, unsigned int *createMode, unsigned int *bitOption,
                      KQValueStruct *defaultValue, KQPermissionList *permissions,
                      KQPermissionList *fullPermissions, KQFieldLimitStruct *limit,
                      KQDisplayInstanceList *display, char **helpText, KQTimestamp *timestamp,
                      char *owner, char *lastChanged, char **changeDiary, KQPropList *properties,
                      KQStatusList *status) {
  // The pointers are given by position, so their order has to follow the declaration of
  // GetFieldOutputs.
  const GetFieldOutputs outputs{
      fieldName,    mapping,     dataType,        option,      createMode, bitOption,
      defaultValue, permissions, fullPermissions, limit,       display,    helpText,
      timestamp,    owner,       lastChanged,     changeDiary, properties};
  return ReadOne<calls::KQGetField>(control, status, outputs, form, fieldId);
}

// Every part is optional: FillParts copies the given ones into the request, and the mask it
// returns, joined with the option bits, becomes givenMask.
KQ_API int KQSetField(KQControlStruct *control, const char *form, KQInternalId fieldId,
                      const char *newName, KQFieldMappingStruct *mapping, unsigned int *option,
                      unsigned int *createMode, unsigned int *bitOption,
                      KQValueStruct *defaultValue, KQPermissionList *permissions,
                      KQFieldLimitStruct *limit, KQDisplayInstanceList *display,
                      const char *helpText, const char *owner, const char *changeDiary,
                      unsigned int setFieldOptions, KQPropList *properties, KQStatusList *status) {
  const SetFieldParts parts{newName,      mapping,     option,    createMode, bitOption,
                            defaultValue, permissions, limit,     display,    helpText,
                            owner,        changeDiary, properties};
  return api::RunCall<calls::KQSetField>(control, status, [&](auto &call) {
    // Only control and form name are checked at first, so a call that gives no part at all is
    // answered by NothingToChange before any part is validated.
    if (call.Checks([&] { return checks::CheckControlAndName(call.texts(), form, false, status); }))
      return call.result();
    // The set-field options are not a part: alone they change nothing.
    if (NothingGiven(parts)) return NothingToChange(status);
    // One measure, taken from the call, is shared by all the length-bounded checks below.
    const checks::TextMeasure measure = MeasureOf(call);
    // Option and create mode are dereferenced only when their pointers are given; the remaining
    // checks receive the pointers as they are.
    if (call.Checks(
            [&] { return checks::CheckName(newName, true, measure, status); },
            [&] { return checks::CheckFieldMapping(mapping, true, measure, status); },
            [&] { return option != nullptr ? CheckFieldOption(*option, status) : 0; },
            [&] { return createMode != nullptr ? CheckCreateMode(*createMode, status) : 0; },
            [&] {
              // Here the default value is checked against the field id alone, with no data type,
              // whereas creation also checks it against the new field's data type.
              return checks::CheckChangedDefaultValue(defaultValue, fieldId, measure, status);
            },
            [&] { return checks::CheckPermissionList(permissions, true, status); },
            [&] { return checks::CheckFieldLimit(limit, measure, status); },
            [&] { return checks::CheckDisplayInstanceList(display, true, measure, status); },
            [&] { return checks::CheckName(owner, true, measure, status); },
            [&] { return CheckSetFieldOptions(setFieldOptions, status); },
            [&] { return checks::CheckPropList(properties, true, measure, status); }))
      return call.result();
    // Record is reached only after every check has passed, so a refused call records nothing.
    call.Record(form, fieldId, newName, mapping, option, createMode, bitOption, defaultValue,
                permissions, limit, display, helpText, owner, changeDiary, setFieldOptions,
                properties);
    // Only a request filler is passed to Exchange here; no reply handler copies anything back to
    // the caller.
    return Exchange(call, [&](SetFieldArgs &request) {
      // The request's name member is a non-const char pointer, so the caller's const form name is
      // cast for it.
      request.formName = const_cast<char *>(form);
      request.id = fieldId;
      // setFieldOptions 1 adds KQ_FIELD_SET_OPTION_FLAG_1 and 2 adds KQ_FIELD_SET_OPTION_FLAG_2 to
      // the mask from FillParts; 3 never gets here because CheckSetFieldOptions refuses it.
      request.givenMask = FillParts(request, parts) | SetFieldOptionBits(setFieldOptions);
    });
  });
}

// The id pointed to by fieldId is sent as the requested id and is replaced by the id the reply
// carries; reservedId travels as request.flag.
KQ_API int KQCreateField(KQControlStruct *control, const char *form, KQInternalId *fieldId,
                         KQBoolean reservedId, const char *fieldName, KQFieldMappingStruct *mapping,
                         unsigned int dataType, unsigned int option, unsigned int createMode,
                         unsigned int bitOption, KQValueStruct *defaultValue,
                         KQPermissionList *permissions, KQFieldLimitStruct *limit,
                         KQDisplayInstanceList *display, const char *helpText, const char *owner,
                         const char *changeDiary, KQPropList *properties, KQStatusList *status) {
  const CreateFieldParts parts{fieldName, mapping,  defaultValue, permissions, limit,
                               display,   helpText, owner,        changeDiary, properties};
  return api::RunCall<calls::KQCreateField>(control, status, [&](auto &call) {
    // fieldId is refused when null in this first group, before the second group, whose
    // default-value check dereferences it.
    if (call.Checks(
            [&] { return checks::CheckControlAndName(call.texts(), form, false, status); },
            [&] { return fieldId == nullptr ? checks::Fail(status, KQ_ERROR_ID_MISSING) : 0; }))
      return call.result();
    const checks::TextMeasure measure = MeasureOf(call);
    // Unlike KQSetField, data type, option and create mode are plain values and are always
    // validated; CheckLimitType also refuses a limit that names a data type other than dataType.
    if (call.Checks(
            [&] { return checks::CheckName(fieldName, true, measure, status); },
            [&] { return checks::CheckFieldMapping(mapping, true, measure, status); },
            [&] { return CheckDataType(dataType, status); },
            [&] { return CheckFieldOption(option, status); },
            [&] { return CheckCreateMode(createMode, status); },
            [&] {
              return checks::CheckDefaultValue(defaultValue, dataType, *fieldId, measure, status);
            },
            [&] {
              return checks::CheckPermissionList(permissions,
                                                 dataType == checks::kControlFieldDataType, status);
            },
            [&] { return checks::CheckFieldLimit(limit, measure, status); },
            [&] { return CheckLimitType(limit, dataType, status); },
            [&] { return checks::CheckDisplayInstanceList(display, true, measure, status); },
            [&] { return checks::CheckName(owner, true, measure, status); },
            [&] { return checks::CheckPropListWhenGiven(properties, measure, status); }))
      return call.result();
    call.Record(form, fieldId, reservedId, fieldName, mapping, dataType, option, createMode,
                bitOption, defaultValue, permissions, limit, display, helpText, owner, changeDiary,
                properties);
    // The second lambda runs on the reply and writes the returned id through fieldId, overwriting
    // the id that was sent.
    return Exchange(
        call,
        [&](CreateFieldArgs &request) {
          request.formName = const_cast<char *>(form);
          request.id = *fieldId;
          request.flag = reservedId;
          request.dataType = dataType;
          request.option = option;
          request.createMode = createMode;
          request.bitOption = bitOption;
          FillParts(request, parts);
        },
        [&](auto &, IdResult &reply) { *fieldId = reply.id; });
  });
}

// The single-field delete; its checks and exchange live in DeleteOne.
KQ_API int KQDeleteField(KQControlStruct *control, const char *form, KQInternalId fieldId,
                         unsigned int deleteOption, KQStatusList *status) {
  return DeleteOne<calls::KQDeleteField>(control, status, form, fieldId, deleteOption);
}

KQ_API int KQDeleteMultipleFields(KQControlStruct *control, const char *form,
                                  KQInternalIdList *fieldIds, unsigned int deleteOption,
                                  KQStatusList *status) {
  return api::RunCall<calls::KQDeleteMultipleFields>(control, status, [&](auto &call) {
    // A null id list is refused with KQ_ERROR_ID_MISSING in this group, and fieldIds is
    // dereferenced for the request only after the whole group has passed.
    if (call.Checks(
            [&] { return checks::CheckControlAndName(call.texts(), form, false, status); },
            [&] { return fieldIds == nullptr ? checks::Fail(status, KQ_ERROR_ID_MISSING) : 0; },
            [&] { return checks::CheckIdList(fieldIds, status); }))
      return call.result();
    call.Record(form, fieldIds, deleteOption);
    return Exchange(call, [&](DeleteMultipleFieldsArgs &request) {
      request.formName = const_cast<char *>(form);
      request.ids = *fieldIds;
      request.deleteOption = deleteOption;
    });
  });
}

KQ_API int KQGetListField(KQControlStruct *control, const char *form, unsigned int fieldTypes,
                          KQTimestamp changedSince, KQPropList *properties,
                          KQInternalIdList *fieldIds, KQStatusList *status) {
  // The output list is cleared before any check, so this happens even when the call is refused or
  // no session is found.
  if (fieldIds != nullptr) ClearList(*fieldIds);
  return api::RunCall<calls::KQGetListField>(control, status, [&](auto &call) {
    if (call.Checks(
            [&] { return checks::CheckControlAndName(call.texts(), form, false, status); },
            [&] { return checks::CheckPropList(properties, true, MeasureOf(call), status); },
            [&] { return MissingOutput(fieldIds, status); }))
      return call.result();
    call.Record(form, fieldTypes, changedSince, properties);
    // The output list is handed to Print before the exchange has filled it.
    call.Print("Field Id List:", static_cast<const KQInternalIdList *>(fieldIds));
    // The reply handler moves the returned ids into fieldIds, which MissingOutput has already
    // refused when null.
    return Exchange(
        call,
        [&](GetListFieldArgs &request) {
          request.formName = const_cast<char *>(form);
          request.selector = fieldTypes;
          request.changedSince = changedSince;
          request.properties = OrEmpty(properties);
        },
        [&](auto &, IdListResult &reply) { Move(*fieldIds, reply.ids); });
  });
}

// Lists names for a form by property values; here the form goes into the request's name member and
// the values into its values member.
KQ_API int KQGetListNameByValues(KQControlStruct *control, const char *form, KQPropList *properties,
                                 KQNameList *names, KQStatusList *status) {
  // As in KQGetListField, the output is cleared before any check runs.
  if (names != nullptr) ClearList(*names);
  return api::RunCall<calls::KQGetListNameByValues>(control, status, [&](auto &call) {
    if (call.Checks(
            [&] { return checks::CheckControlAndName(call.texts(), form, false, status); },
            [&] { return checks::CheckPropList(properties, true, MeasureOf(call), status); },
            [&] { return MissingOutput(names, status); }))
      return call.result();
    // Record is called with no arguments here, unlike the other calls, which pass their inputs.
    call.Record();
    // The reply handler moves the returned names into names, which MissingOutput has already
    // refused when null.
    return Exchange(
        call,
        [&](GetListNameByValuesArgs &request) {
          request.name = const_cast<char *>(form);
          request.values = OrEmpty(properties);
        },
        [&](auto &, NameStringListResult &reply) { Move(*names, reply.names); });
  });
}

// Reads several fields of one form at once; the outputs decide, through WantedMask, what the
// request asks the reply to carry.
KQ_API int KQGetMultipleFields(
    KQControlStruct *control, const char *form, KQInternalIdList *fieldIds, KQBooleanList *exists,
    KQInternalIdList *ids, KQNameList *names, KQFieldMappingList *mappings,
    KQUnsignedIntList *dataTypes, KQUnsignedIntList *options, KQUnsignedIntList *createModes,
    KQUnsignedIntList *bitOptions, KQValueList *defaultValues, KQPermissionListList *permissions,
    KQPermissionListList *fullPermissions, KQFieldLimitList *limits,
    KQDisplayInstanceListList *displays, KQTextStringList *helpTexts, KQTimestampList *timestamps,
    KQNameList *owners, KQNameList *lastChanged, KQTextStringList *changeDiaries,
    KQPropListList *properties, KQStatusList *status) {
  // Nineteen output lists, exists among them, so exists is cleared with the rest even though a
  // null exists is refused further on.
  const GetMultipleFieldsOutputs outputs{
      exists,     ids,           names,       mappings,        dataTypes, options,  createModes,
      bitOptions, defaultValues, permissions, fullPermissions, limits,    displays, helpTexts,
      timestamps, owners,        lastChanged, changeDiaries,   properties};
  // ClearOutputs runs before the frame exists, so it happens even when the status list or session
  // step fails.
  ClearOutputs(outputs);
  // What the results section prints object by object (alive until the
  // call returns, when the section is written).
  const auto recorded = RecordedOutputs(fieldIds, outputs);
  // several only points at the storage of recorded, so recorded has to stay in scope while several
  // is in use.
  const SeveralOutputs several{recorded.data(), recorded.size()};
  // The exists list is refused before the session is looked up: the frame's
  // steps run one by one.
  api::Frame<calls::KQGetMultipleFields> call(control, status);
  if (!call.TakeStatusList()) return call.result();
  // This refusal returns the Fail result directly rather than call.result().
  if (exists == nullptr) return checks::Fail(status, KQ_ERROR_EXISTS_LIST_MISSING);
  // Returns before this step skip call.Leave; every return after it passes through Leave.
  if (!call.FindSession()) return call.result();
  // A bad_alloc thrown by the checks, the exchange or HandOver becomes an out-of-memory status,
  // and that return still goes through Leave.
  try {
    // Unlike KQDeleteMultipleFields, a null fieldIds gets no error of its own here; CheckIdList
    // and OrEmpty receive it as it is.
    if (call.Checks([&] { return checks::CheckControlAndName(call.texts(), form, false, status); },
                    [&] { return checks::CheckIdList(fieldIds, status); }))
      return call.Leave(call.result());
    call.Record(form, fieldIds);
    // The qualified name calls FrameCore's Print directly, not any Print declared on the frame
    // type itself.
    call.FrameCore::Print(SeveralObjectsOutput(&several));
    return call.Leave(Exchange(
        call,
        [&](IdListArgs &request) {
          request.formName = const_cast<char *>(form);
          request.ids = OrEmpty(fieldIds);
          // wantedMask is derived from outputs, so which output lists the caller passed shapes the
          // request.
          request.wantedMask = WantedMask(outputs);
        },
        [&](auto &request, GetMultipleFieldsResult &reply) {
          // HandOver receives the request as well as the reply, together with the outputs and the
          // status list.
          HandOver(request, reply, outputs, status);
        }));
  } catch (const std::bad_alloc &) {
    // The value KQAddStatus returns becomes the call's result after passing through Leave.
    return call.Leave(KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr));
  }
}

}  // extern "C"
