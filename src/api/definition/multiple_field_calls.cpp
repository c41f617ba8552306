// Creating and changing several fields of a form in one exchange. The caller
// gives one list per part, each parallel to the field id list; every list
// given must have one element per field (486).
#include "api/definition/definition_family.h"
#include "api/definition/field_rules.h"
#include "api/definition/multiple_fields_request.h"
#include "checks/field_limit_checks.h"
#include "checks/form_field_checks.h"
#include "checks/value_checks.h"
#include "kq/definitions.h"

using namespace kq;
using namespace kq::api::definition;

namespace {

int NoFieldIds(const KQInternalIdList *ids, KQStatusList *status) {
  if (auto done = checks::OpenList(ids, false, KQ_ERROR_ID_MISSING, status)) return *done;
  return 0;
}

// A list of one element per field: given lists (with items, unless
// `evenEmpty`) must have the id list's count, and a count its array (165).
class ParallelLists {
 public:
  explicit ParallelLists(uint32_t count) : count_(count) {}
  template <class List>
  ParallelLists &Add(const List *list, bool evenEmpty = false) {
    if (list != nullptr && (evenEmpty || list->numItems > 0) && list->numItems != count_)
      mismatch_ = true;
    if (list != nullptr && list->numItems > 0 && list->items == nullptr) missingArray_ = true;
    return *this;
  }
  int Result(KQStatusList *status) const {
    if (missingArray_) return checks::Fail(status, KQ_ERROR_LIST_ARRAY_MISSING);
    return mismatch_ ? checks::Fail(status, KQ_ERROR_PARALLEL_LIST_COUNTS) : 0;
  }

 private:
  uint32_t count_;
  bool mismatch_ = false;
  bool missingArray_ = false;
};

// Each number of a required list passes `check` (with its field's id).
template <class Check>
int CheckEach(const KQUnsignedIntList *numbers, const KQInternalIdList &ids, int missingNumber,
              KQStatusList *status, Check check) {
  if (numbers == nullptr) return checks::Fail(status, missingNumber);
  for (uint32_t i = 0; i < numbers->numItems && i < ids.numItems; ++i) {
    const int result = check(numbers->items[i], status, FieldNamed{ids.items[i]});
    if (checks::Stops(result)) return result;
  }
  return 0;
}

// Each number given of an optional list passes `check` (with its field's id).
template <class Check>
int CheckEachGiven(const KQUnsignedIntPtrList *numbers, const KQInternalIdList &ids,
                   KQStatusList *status, Check check) {
  for (uint32_t i = 0; numbers != nullptr && i < numbers->numItems && i < ids.numItems; ++i) {
    if (numbers->items == nullptr || numbers->items[i] == nullptr) continue;
    const int result = check(*numbers->items[i], status, FieldNamed{ids.items[i]});
    if (checks::Stops(result)) return result;
  }
  return 0;
}

// Releases a request's arrays however the call ends.
template <class Request, void (*Free)(Request &)>
class BuiltArrays {
 public:
  explicit BuiltArrays(Request &request) : request_(request) {}
  ~BuiltArrays() { Free(request_); }
  BuiltArrays(const BuiltArrays &) = delete;
  BuiltArrays &operator=(const BuiltArrays &) = delete;

 private:
  Request &request_;
};

}  // namespace

extern "C" {

KQ_API int KQCreateMultipleFields(
    KQControlStruct *control, const char *form, KQInternalIdList *fieldIds,
    KQBooleanList *reservedIds, KQNamePtrList *fieldNames, KQFieldMappingList *mappings,
    KQUnsignedIntList *dataTypes, KQUnsignedIntList *options, KQUnsignedIntList *createModes,
    KQUnsignedIntList *bitOptions, KQValuePtrList *defaultValues,
    KQPermissionListPtrList *permissions, KQFieldLimitPtrList *limits,
    KQDisplayInstanceListPtrList *displays, KQTextStringList *helpTexts, KQNamePtrList *owners,
    KQTextStringList *changeDiaries, KQPropListList *properties, KQStatusList *status) {
  const CreateMultipleFieldsInputs inputs{fieldIds,      reservedIds, fieldNames,    mappings,
                                          dataTypes,     options,     createModes,   bitOptions,
                                          defaultValues, permissions, limits,        displays,
                                          helpTexts,     owners,      changeDiaries, properties};
  return api::RunCall<calls::KQCreateMultipleFields>(control, status, [&](auto &call) {
    if (call.Checks([&] { return NoFieldIds(fieldIds, status); },
                    [&] {
                      return ParallelLists(fieldIds->numItems)
                          .Add(reservedIds, true)
                          .Add(dataTypes, true)
                          .Add(options, true)
                          .Add(createModes, true)
                          .Add(bitOptions, true)
                          .Add(fieldNames)
                          .Add(mappings)
                          .Add(defaultValues)
                          .Add(permissions)
                          .Add(limits)
                          .Add(displays)
                          .Add(helpTexts)
                          .Add(owners)
                          .Add(changeDiaries)
                          .Add(properties)
                          .Result(status);
                    },
                    [&] { return checks::CheckControlAndName(control, form, false, status); },
                    [&] {
                      return reservedIds == nullptr
                                 ? checks::Fail(status, KQ_ERROR_RESERVED_ID_FLAGS_MISSING)
                                 : 0;
                    }))
      return call.result();
    const checks::TextMeasure measure = MeasureOf(call);
    const KQInternalIdList &ids = *fieldIds;
    if (call.Checks(
            [&] { return checks::CheckFieldNames(fieldNames, measure, status); },
            [&] { return checks::CheckFieldMappingArray(mappings, false, measure, status); },
            [&] {
              return CheckEach(dataTypes, ids, KQ_ERROR_BAD_DATA_TYPE, status, CheckDataType);
            },
            [&] { return CheckEach(options, ids, KQ_ERROR_BAD_OPTION, status, CheckFieldOption); },
            [&] {
              return CheckEach(createModes, ids, KQ_ERROR_BAD_CREATE_MODE, status, CheckCreateMode);
            },
            [&] { return bitOptions == nullptr ? checks::Fail(status, KQ_ERROR_BAD_OPTION) : 0; },
            [&] {
              return checks::CheckDefaultValues(defaultValues, dataTypes, &ids, measure, status);
            },
            [&] { return checks::CheckPermissionLists(permissions, dataTypes, status); },
            [&] { return checks::CheckFieldLimits(limits, dataTypes, &ids, measure, status); },
            [&] { return checks::CheckDisplayInstanceLists(displays, measure, status); },
            [&] { return checks::CheckFieldNames(owners, measure, status); }))
      return call.result();
    call.Record(form, fieldIds, reservedIds, fieldNames, mappings, dataTypes, options, createModes,
                bitOptions, defaultValues, permissions, limits, displays, helpTexts, owners,
                changeDiaries, properties);
    auto *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    request->formName = const_cast<char *>(form);
    const int built = BuildCreateMultipleFields(*request, inputs);
    if (built != 0) return KQAddStatus(status, KQ_MESSAGE_ERROR, built, nullptr);
    const BuiltArrays<CreateMultipleFieldsArgs, FreeMultipleFieldsRequest> arrays(*request);
    auto *reply = call.Send();
    if (reply == nullptr) return call.result();
    // The caller's id list takes the ids the server gave; the array the
    // caller passed stays the caller's.
    Move(*fieldIds, reply->ids);
    return call.MergeStatus();
  });
}

KQ_API int KQSetMultipleFields(KQControlStruct *control, const char *form,
                               KQInternalIdList *fieldIds, KQNamePtrList *newNames,
                               KQFieldMappingPtrList *mappings, KQUnsignedIntPtrList *options,
                               KQUnsignedIntPtrList *createModes, KQUnsignedIntPtrList *bitOptions,
                               KQValuePtrList *defaultValues, KQPermissionListPtrList *permissions,
                               KQFieldLimitPtrList *limits, KQDisplayInstanceListPtrList *displays,
                               KQTextStringList *helpTexts, KQNamePtrList *owners,
                               KQTextStringList *changeDiaries, KQUnsignedIntList *setFieldOptions,
                               KQPropListList *properties, KQStatusListList *fieldStatus,
                               KQStatusList *status) {
  const SetMultipleFieldsInputs inputs{fieldIds,      newNames,        mappings,      options,
                                       createModes,   bitOptions,      defaultValues, permissions,
                                       limits,        displays,        helpTexts,     owners,
                                       changeDiaries, setFieldOptions, properties};
  return api::RunCall<calls::KQSetMultipleFields>(control, status, [&](auto &call) {
    if (call.Checks([&] { return NoFieldIds(fieldIds, status); },
                    [&] {
                      return ParallelLists(fieldIds->numItems)
                          .Add(newNames)
                          .Add(mappings)
                          .Add(options)
                          .Add(createModes)
                          .Add(bitOptions)
                          .Add(defaultValues)
                          .Add(permissions)
                          .Add(limits)
                          .Add(displays)
                          .Add(helpTexts)
                          .Add(owners)
                          .Add(changeDiaries)
                          .Add(setFieldOptions)
                          .Add(properties)
                          .Result(status);
                    },
                    [&] { return checks::CheckControlAndName(control, form, false, status); }))
      return call.result();
    // The set-field options alone change nothing.
    const bool nothing = newNames == nullptr && mappings == nullptr && options == nullptr &&
                         createModes == nullptr && bitOptions == nullptr &&
                         defaultValues == nullptr && permissions == nullptr && limits == nullptr &&
                         displays == nullptr && helpTexts == nullptr && owners == nullptr &&
                         changeDiaries == nullptr && properties == nullptr;
    if (nothing) return NothingToChange(status);
    const checks::TextMeasure measure = MeasureOf(call);
    const KQInternalIdList &ids = *fieldIds;
    if (call.Checks(
            [&] { return checks::CheckFieldNames(newNames, measure, status); },
            [&] { return checks::CheckFieldMappingPointers(mappings, true, measure, status); },
            [&] { return CheckEachGiven(options, ids, status, CheckFieldOption); },
            [&] { return CheckEachGiven(createModes, ids, status, CheckCreateMode); },
            [&] {
              return checks::CheckDefaultValues(defaultValues, nullptr, &ids, measure, status);
            },
            [&] { return checks::CheckPermissionLists(permissions, nullptr, status); },
            [&] { return checks::CheckFieldLimits(limits, nullptr, &ids, measure, status); },
            [&] { return checks::CheckDisplayInstanceLists(displays, measure, status); },
            [&] { return checks::CheckFieldNames(owners, measure, status); },
            [&] {
              return fieldStatus == nullptr
                         ? checks::Fail(status, KQ_ERROR_FIELD_STATUS_OUTPUT_MISSING)
                         : 0;
            }))
      return call.result();
    ClearList(*fieldStatus);
    call.Record(form, fieldIds, newNames, mappings, options, createModes, bitOptions, defaultValues,
                permissions, limits, displays, helpTexts, owners, changeDiaries, setFieldOptions,
                properties);
    auto *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    request->formName = const_cast<char *>(form);
    const int built = BuildSetMultipleFields(*request, inputs);
    if (built != 0) return KQAddStatus(status, KQ_MESSAGE_ERROR, built, nullptr);
    const BuiltArrays<SetMultipleFieldsArgs, FreeSetMultipleFieldsRequest> arrays(*request);
    auto *reply = call.Send();
    if (reply == nullptr) return call.result();
    Move(*fieldStatus, reply->fieldStatus);
    return call.MergeStatus();
  });
}

}  // extern "C"
