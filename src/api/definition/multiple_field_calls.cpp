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

// OpenList's result is returned when it holds a value, which ends the check with that code. An
// empty optional means the id list may go on and gives 0.
int NoFieldIds(const KQInternalIdList *ids, KQStatusList *status) {
  if (auto done = checks::OpenList(ids, false, KQ_ERROR_ID_MISSING, status)) return *done;
  return 0;
}

// Lists of one element per field: given lists with items (and those added
// with AddEvenEmpty, empty or not) must have the id list's count, and a
// count its array (165).
class ParallelLists {
 public:
  // count is the field id list's numItems; every list added is measured against it.
  explicit ParallelLists(uint32_t count) : count_(count) {}
  // The fold calls AddOne on each list from left to right. Since the flags only ever turn true,
  // the order does not change the result.
  template <class... Lists>
  ParallelLists &Add(const Lists *...lists) {
    (AddOne(lists, false), ...);
    return *this;
  }
  // Like Add, but a given list with zero items must also match the count, so an empty list here is
  // a mismatch whenever there are fields.
  template <class... Lists>
  ParallelLists &AddEvenEmpty(const Lists *...lists) {
    (AddOne(lists, true), ...);
    return *this;
  }
  // A missing array is reported ahead of a count mismatch when both were seen.
  int Result(KQStatusList *status) const {
    if (missingArray_) return checks::Fail(status, KQ_ERROR_LIST_ARRAY_MISSING);
    return mismatch_ ? checks::Fail(status, KQ_ERROR_PARALLEL_LIST_COUNTS) : 0;
  }

 private:
  template <class List>
  void AddOne(const List *list, bool evenEmpty) {
    // Example with count 3: a list of 0 items passes through Add but is a mismatch through
    // AddEvenEmpty, and a list of 2 items is a mismatch either way. A list of 3 items with a null
    // items array sets missingArray_. A null list sets nothing in either case.
    if (list != nullptr && (evenEmpty || list->numItems > 0) && list->numItems != count_)
      mismatch_ = true;
    if (list != nullptr && list->numItems > 0 && list->items == nullptr) missingArray_ = true;
  }

  uint32_t count_;
  bool mismatch_ = false;
  bool missingArray_ = false;
};

// Each number of a required list passes `check` (with its field's id).
template <class Check>
int CheckEach(const KQUnsignedIntList *numbers, const KQInternalIdList &ids, int missingNumber,
              KQStatusList *status, Check check) {
  // A null list fails with the caller's code, e.g. KQ_ERROR_BAD_DATA_TYPE for data types. The loop
  // stops at the shorter of the two counts. A result for which checks::Stops is false lets it move
  // on to the next number.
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
  // A null list, a null items array or a null element is skipped, so only numbers actually given
  // are checked, each by value with its field's id.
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
  // Holds a reference, so the request must outlive the guard. Free runs once, in the destructor;
  // copying is deleted so a copy cannot run it a second time.
  explicit BuiltArrays(Request &request) : request_(request) {}
  ~BuiltArrays() { Free(request_); }
  BuiltArrays(const BuiltArrays &) = delete;
  BuiltArrays &operator=(const BuiltArrays &) = delete;

 private:
  Request &request_;
};

// The opening checks both calls share: a field id list with items, every
// list given parallel to it (`addLists` adds them), the control record and
// the form's name. True when the call stops.
template <class Call, class AddLists>
bool OpeningChecksStop(api::Frame<Call> &call, const char *form, const KQInternalIdList *fieldIds,
                       AddLists &&addLists) {
  KQStatusList *status = call.status();
  return call.Checks(
      [&] { return NoFieldIds(fieldIds, status); },
      [&] {
        // fieldIds is dereferenced here, so this relies on the check before it having stopped the
        // call when the id list is null.
        ParallelLists lists(fieldIds->numItems);
        addLists(lists);
        return lists.Result(status);
      },
      [&] { return checks::CheckControlAndName(call.texts(), form, false, status); });
}

// Steps 7 to 13 once the inputs are checked and recorded: the request built
// from the inputs (its arrays released however the call ends), sent, and the
// reply handed to `take`.
template <auto Build, auto Free, class Call, class Inputs, class Take>
int SendFields(api::Frame<Call> &call, const char *form, const Inputs &inputs, Take &&take) {
  auto *request = call.BuildRequest();
  if (request == nullptr) return call.result();
  request->formName = const_cast<char *>(form);
  const int built = Build(*request, inputs);
  // A nonzero code from Build becomes an error entry, and KQAddStatus' return is the call's
  // result.
  if (built != 0) return KQAddStatus(call.status(), KQ_MESSAGE_ERROR, built, nullptr);
  // Made only after Build succeeded; from here Free runs on every return, a null reply included.
  const BuiltArrays<typename api::Frame<Call>::Request, Free> arrays(*request);
  auto *reply = call.Send();
  if (reply == nullptr) return call.result();
  // take runs before MergeStatus, while the guard still holds the request's arrays.
  take(*reply);
  return call.MergeStatus();
}

}  // namespace

extern "C" {

// Steps in order: the opening checks, then reservedIds required, then the per-field checks, then
// Record and SendFields.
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
    const bool stop = OpeningChecksStop(call, form, fieldIds, [&](ParallelLists &lists) {
      // The five lists added with AddEvenEmpty must have one element per field even when empty.
      // The rest are held to the count only when they have items.
      lists.AddEvenEmpty(reservedIds, dataTypes, options, createModes, bitOptions)
          .Add(fieldNames, mappings, defaultValues, permissions, limits, displays, helpTexts,
               owners, changeDiaries, properties);
    });
    // || short-circuits, so the reservedIds check runs only when the opening checks passed.
    if (stop || call.Checks([&] {
          return reservedIds == nullptr ? checks::Fail(status, KQ_ERROR_RESERVED_ID_FLAGS_MISSING)
                                        : 0;
        }))
      return call.result();
    const checks::TextMeasure measure = MeasureOf(call);
    // fieldIds has passed NoFieldIds by here, so the reference binds to a real list.
    const KQInternalIdList &ids = *fieldIds;
    if (call.Checks(
            [&] { return checks::CheckFieldNames(fieldNames, measure, status); },
            [&] { return checks::CheckFieldMappingArray(mappings, false, measure, status); },
            [&] {
              // dataTypes is also passed to the default value, permission and limit checks below.
              return CheckEach(dataTypes, ids, KQ_ERROR_BAD_DATA_TYPE, status, CheckDataType);
            },
            [&] { return CheckEach(options, ids, KQ_ERROR_BAD_OPTION, status, CheckFieldOption); },
            [&] {
              // The next check refuses a null bitOptions list with KQ_ERROR_BAD_OPTION, the code a
              // bad option number also gets.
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
    // Record runs only once every check above has passed.
    call.Record(form, fieldIds, reservedIds, fieldNames, mappings, dataTypes, options, createModes,
                bitOptions, defaultValues, permissions, limits, displays, helpTexts, owners,
                changeDiaries, properties);
    // The caller's id list takes the ids the server gave; the array the
    // caller passed stays the caller's.
    return SendFields<BuildCreateMultipleFields, FreeMultipleFieldsRequest>(
        call, form, inputs, [&](auto &reply) { Move(*fieldIds, reply.ids); });
  });
}

// Unlike create, every list here goes through Add, so an empty list is not held to the id count.
// Options, create modes and bit options are lists of pointers, and no data types are given.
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
    if (OpeningChecksStop(call, form, fieldIds, [&](ParallelLists &lists) {
          lists.Add(newNames, mappings, options, createModes, bitOptions, defaultValues,
                    permissions, limits, displays, helpTexts, owners, changeDiaries,
                    setFieldOptions, properties);
        }))
      return call.result();
    // The set-field options alone change nothing.
    const bool nothing = newNames == nullptr && mappings == nullptr && options == nullptr &&
                         createModes == nullptr && bitOptions == nullptr &&
                         defaultValues == nullptr && permissions == nullptr && limits == nullptr &&
                         displays == nullptr && helpTexts == nullptr && owners == nullptr &&
                         changeDiaries == nullptr && properties == nullptr;
    // Tested before the per-field checks, so a call with nothing to change runs none of them.
    if (nothing) return NothingToChange(status);
    const checks::TextMeasure measure = MeasureOf(call);
    const KQInternalIdList &ids = *fieldIds;
    if (call.Checks(
            [&] { return checks::CheckFieldNames(newNames, measure, status); },
            [&] { return checks::CheckFieldMappingPointers(mappings, true, measure, status); },
            [&] { return CheckEachGiven(options, ids, status, CheckFieldOption); },
            [&] { return CheckEachGiven(createModes, ids, status, CheckCreateMode); },
            [&] {
              // Passes nullptr where KQCreateMultipleFields passes dataTypes, as a change takes no
              // data type list.
              return checks::CheckDefaultValues(defaultValues, nullptr, &ids, measure, status);
            },
            [&] { return checks::CheckPermissionLists(permissions, nullptr, status); },
            [&] { return checks::CheckFieldLimits(limits, nullptr, &ids, measure, status); },
            [&] { return checks::CheckDisplayInstanceLists(displays, measure, status); },
            [&] { return checks::CheckFieldNames(owners, measure, status); },
            [&] {
              // The last check requires the fieldStatus output list.
              return fieldStatus == nullptr
                         ? checks::Fail(status, KQ_ERROR_FIELD_STATUS_OUTPUT_MISSING)
                         : 0;
            }))
      return call.result();
    // Cleared only after every check has passed, so a refused call leaves fieldStatus as the
    // caller gave it.
    ClearList(*fieldStatus);
    call.Record(form, fieldIds, newNames, mappings, options, createModes, bitOptions, defaultValues,
                permissions, limits, displays, helpTexts, owners, changeDiaries, setFieldOptions,
                properties);
    // The reply's per-field statuses are moved into fieldStatus.
    return SendFields<BuildSetMultipleFields, FreeSetMultipleFieldsRequest>(
        call, form, inputs, [&](auto &reply) { Move(*fieldStatus, reply.fieldStatus); });
  });
}

}  // extern "C"
