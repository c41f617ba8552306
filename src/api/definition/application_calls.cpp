// The definition calls of one exchange each: application states, entry ids
// by name, overlays, change and cache information for clients that cache
// definitions, and the entry points of applications.
#include <cstring>

#include "api/definition/definition_family.h"
#include "checks/container_checks.h"
#include "checks/list_checks.h"
#include "kq/applications.h"

using namespace kq;
using namespace kq::api::definition;

namespace {

// A name for a fixed 255-byte field: at most 254 characters (103).
int CheckFixedName(const char *name, KQStatusList *status) {
  // strnlen reads at most sizeof(KQNameType) bytes. A result equal to that bound means no
  // terminator was found inside it. With a size of 255, a 254-character name gives 254 and passes,
  // while a 255-character name gives 255 and fails. A null name passes.
  return name != nullptr && strnlen(name, sizeof(KQNameType)) >= sizeof(KQNameType)
             ? checks::Fail(status, KQ_ERROR_NAME_TOO_LONG)
             : 0;
}

// Returns 0 whenever the output is given. Otherwise it records KQ_ERROR_OUTPUT_MISSING, naming the
// parameter when which is given, and returns what the fail helper returns.
int MissingOutput(const void *output, KQStatusList *status, const char *which = nullptr) {
  if (output != nullptr) return 0;
  return which != nullptr ? checks::FailWithText(status, KQ_ERROR_OUTPUT_MISSING, which)
                          : checks::Fail(status, KQ_ERROR_OUTPUT_MISSING);
}

// A name into a fixed field (empty for none).
template <std::size_t N>
void PutName(char (&field)[N], const char *name) {
  // Bounded to N - 1 so the terminator always fits. With N of 255, a longer name is cut to 254
  // characters, not refused; callers run CheckFixedName first to refuse it. A null name gives
  // length 0.
  const std::size_t length = name != nullptr ? strnlen(name, N - 1) : 0;
  if (length != 0) std::memcpy(field, name, length);
  // Written in every case, so a null or empty name leaves the field holding the empty string.
  field[length] = '\0';
}

// The first four members of an overlay object, as older layouts carry it.
KQOverlayObjectStructV17 FirstMembers(const KQOverlayObjectStruct *object) {
  // A null object gives a value-initialized struct: zero numbers and null pointers.
  if (object == nullptr) return {};
  // Only name, objectType, secondName and id are carried over. Anything else in
  // KQOverlayObjectStruct is dropped.
  return {object->name, object->objectType, object->secondName, object->id};
}

// The overlay's name and number into the caller's outputs.
void TakeOverlay(const OverlayResult &reply, char *name, KQInternalId *number) {
  if (name != nullptr) {
    // A null name in the reply is written out as the empty string.
    const char *from = reply.name != nullptr ? reply.name : "";
    // At most sizeof(KQNameType) - 1 characters are copied plus a terminator, so the caller's
    // buffer must hold sizeof(KQNameType) bytes.
    const std::size_t length = strnlen(from, sizeof(KQNameType) - 1);
    std::memcpy(name, from, length);
    name[length] = '\0';
  }
  // The number is written only when the caller asked for it.
  if (number != nullptr) *number = reply.id;
}

// The entry ids of one name.
template <class Call>
int EntryIdsByName(KQControlStruct *control, const char *name, KQEntryIdList *entryIds,
                   KQStatusList *status) {
  // Cleared before the checks, so a refused call leaves an empty list, not old contents.
  if (entryIds != nullptr) ClearList(*entryIds);
  // Both entry-id calls share this body. Only the Call type, and with it the call that is made,
  // differs.
  return api::RunCall<Call>(control, status, [&](api::Frame<Call> &call) {
    // A name that is too long, or a null list, ends the call with the frame's result before
    // anything is sent.
    if (call.Checks([&] { return CheckFixedName(name, status); },
                    [&] { return MissingOutput(entryIds, status); }))
      return call.result();
    // The output check has passed by now, so the reply handler can write through entryIds without
    // testing it.
    return Exchange(
        call, [&](FixedNameArgs &request) { PutName(request.name, name); },
        [&](auto &, EntryIdListResult &reply) { Move(*entryIds, reply.entryIds); });
  });
}

}  // namespace

extern "C" {

KQ_API int KQGetListApplicationState(KQControlStruct *control, KQNameList *states,
                                     KQStatusList *status) {
  // Emptied up front, so a call that is refused leaves the caller's list empty.
  if (states != nullptr) ClearList(*states);
  return api::RunCall<calls::KQGetListApplicationState>(control, status, [&](auto &call) {
    if (call.Checks([&] { return MissingOutput(states, status); })) return call.result();
    call.Record();
    // Print gets the output's address before the exchange fills it in.
    call.Print("State Name List:", static_cast<const KQNameList *>(states));
    return Exchange(
        call, [](ControlArgs &) {},
        [&](auto &, NameListResult &reply) { MoveAs(*states, reply.names); });
  });
}

KQ_API int KQGetApplicationState(KQControlStruct *control, const char *application, char *state,
                                 KQStatusList *status) {
  // The application name must fit a fixed field, and state must be given.
  return api::RunCall<calls::KQGetApplicationState>(control, status, [&](auto &call) {
    if (call.Checks([&] { return CheckFixedName(application, status); },
                    [&] { return MissingOutput(state, status); }))
      return call.result();
    call.Record(application);
    call.Print("Current State:", static_cast<const char *>(state));
    return Exchange(
        call, [&](FixedNameArgs &request) { PutName(request.name, application); },
        [&](auto &, GetApplicationStateResult &reply) { CopyName(state, reply.state); });
  });
}

KQ_API int KQSetApplicationState(KQControlStruct *control, const char *application,
                                 const char *state, KQStatusList *status) {
  return api::RunCall<calls::KQSetApplicationState>(control, status, [&](auto &call) {
    // Both names are checked for length only. A null state passes and is sent as the empty string
    // by PutName.
    if (call.Checks([&] { return CheckFixedName(application, status); },
                    [&] { return CheckFixedName(state, status); }))
      return call.result();
    call.Record(application, state);
    // Only a request filler is given, so nothing is taken from the reply.
    return Exchange(call, [&](SetApplicationStateArgs &request) {
      PutName(request.name, application);
      PutName(request.state, state);
    });
  });
}

KQ_API int KQGetEntryIdListByName(KQControlStruct *control, const char *name,
                                  KQEntryIdList *entryIds, KQStatusList *status) {
  return EntryIdsByName<calls::KQGetEntryIdListByName>(control, name, entryIds, status);
}

KQ_API int KQGetEntryIdListByName2(KQControlStruct *control, const char *name,
                                   KQEntryIdList *entryIds, KQStatusList *status) {
  // Same body as the call above, run for the second call type.
  return EntryIdsByName<calls::KQGetEntryIdListByName2>(control, name, entryIds, status);
}

KQ_API int KQCreateOverlay(KQControlStruct *control, KQOverlayObjectStruct *object,
                           const char *text, char *overlayName, KQInternalId *number,
                           KQStatusList *status) {
  return api::RunCall<calls::KQCreateOverlay>(control, status, [&](auto &call) {
    // An overlay is made of an object: none is refused as no type that can
    // be overlaid.
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] {
                      // A null object is refused with KQ_ERROR_BAD_OVERLAY_TYPE before the object
                      // checks, which are only run on an object that is there.
                      return object == nullptr
                                 ? checks::Fail(status, KQ_ERROR_BAD_OVERLAY_TYPE)
                                 : checks::CheckOverlayObject(object, MeasureOf(call), status);
                    }))
      return call.result();
    call.Record(object, text);
    return Exchange(
        call,
        [&](CreateOverlayArgs &request) {
          // Struct assignment copies the members, so pointer members in the request still point at
          // the caller's data.
          request.object = *object;
          // The request field is a non-const char pointer, so the caller's pointer is stored with
          // its const removed.
          request.callerText = const_cast<char *>(text);
        },
        [&](auto &, OverlayResult &reply) { TakeOverlay(reply, overlayName, number); });
  });
}

KQ_API int KQCreateOverlayFromObject(KQControlStruct *control, KQOverlayObjectStruct *base,
                                     KQOverlayObjectStruct *second, const char *text,
                                     char *overlayName, KQInternalId *number,
                                     KQStatusList *status) {
  return api::RunCall<calls::KQCreateOverlayFromObject>(control, status, [&](auto &call) {
    // A null object passes here. FirstMembers then sends it as an all-zero object.
    const auto check = [&](const KQOverlayObjectStruct *object) {
      return object != nullptr ? checks::CheckOverlayObject(object, MeasureOf(call), status) : 0;
    };
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] { return check(base); }, [&] { return check(second); },
                    [&] {
                      // Types are compared only when both objects are given. Base type 1 against
                      // second type 2 fails, while a null on either side passes.
                      return base != nullptr && second != nullptr &&
                                     base->objectType != second->objectType
                                 ? checks::Fail(status, KQ_ERROR_OVERLAY_TYPES_DIFFER)
                                 : 0;
                    }))
      return call.result();
    call.Record(base, second, text);
    return Exchange(
        call,
        [&](CreateOverlayFromObjectArgs &request) {
          // Only the four members FirstMembers carries are sent for each object.
          request.first = FirstMembers(base);
          request.second = FirstMembers(second);
          request.callerText = const_cast<char *>(text);
        },
        [&](auto &, OverlayResult &reply) { TakeOverlay(reply, overlayName, number); });
  });
}

KQ_API int KQGetObjectChangeTimes(KQControlStruct *control, KQObjectChangeTimesList *changeTimes,
                                  KQStatusList *status) {
  // Reset before the checks so a failed call leaves an empty list.
  if (changeTimes != nullptr) *changeTimes = KQObjectChangeTimesList{};
  return api::RunCall<calls::KQGetObjectChangeTimes>(control, status, [&](auto &call) {
    // A null changeTimes is not refused here; the reply is simply not taken.
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); }))
      return call.result();
    call.Record();
    call.Print("", static_cast<const KQObjectChangeTimesList *>(changeTimes));
    return Exchange(
        call, [](ControlArgs &) {},
        [&](auto &, GetObjectChangeTimesResult &reply) {
          if (changeTimes != nullptr) Move(*changeTimes, reply.changeTimes);
        });
  });
}

KQ_API int KQGetCacheEvent(KQControlStruct *control, KQInternalIdList *eventIds,
                           unsigned int option, KQInternalIdList *events, unsigned int *count,
                           KQStatusList *status) {
  // Both outputs are reset first, so a refused call reports no events and a count of 0.
  if (events != nullptr) *events = KQInternalIdList{};
  if (count != nullptr) *count = 0;
  return api::RunCall<calls::KQGetCacheEvent>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] { return checks::CheckIdList(eventIds, status); }))
      return call.result();
    call.Record(eventIds, option);
    call.Print("", static_cast<const KQInternalIdList *>(events));
    call.Print("", static_cast<const unsigned int *>(count));
    // Events not asked for stay in the reply, which the frame releases.
    return Exchange(
        call,
        [&](GetCacheEventArgs &request) {
          request.eventIds = OrEmpty(eventIds);
          // The option travels in the request's number field.
          request.number = option;
        },
        [&](auto &, GetCacheEventResult &reply) {
          if (events != nullptr) Move(*events, reply.eventIds);
          // The count comes from the reply's number field.
          if (count != nullptr) *count = reply.number;
        });
  });
}

KQ_API int KQValidateFormCache(KQControlStruct *control, const char *form,
                               KQTimestamp formCacheTime, KQTimestamp activeLinkCacheTime,
                               KQTimestamp menuCacheTime, KQTimestamp *formChanged,
                               int *activeLinkCount, int *changedActiveLinkCount,
                               KQNameList *changedMenus, KQTimestamp *groupsChanged,
                               KQTimestamp *userChanged, KQNameList *changedGuides,
                               KQStatusList *status) {
  // Every given output is zeroed or emptied before the checks, so after a refused call each reads
  // 0 or an empty list.
  for (KQTimestamp *time : {formChanged, groupsChanged, userChanged})
    if (time != nullptr) *time = 0;
  for (int *number : {activeLinkCount, changedActiveLinkCount})
    if (number != nullptr) *number = 0;
  for (KQNameList *names : {changedMenus, changedGuides})
    if (names != nullptr) ClearList(*names);
  return api::RunCall<calls::KQValidateFormCache>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); }))
      return call.result();
    // Only the inputs are recorded. The outputs follow as printed results.
    call.Record(form, formCacheTime, activeLinkCacheTime, menuCacheTime);
    call.Print("Form Last Changed:", static_cast<const KQTimestamp *>(formChanged));
    call.Print("Number Active Links:", static_cast<const int *>(activeLinkCount));
    call.Print("Number Changed Active Links:", static_cast<const int *>(changedActiveLinkCount));
    call.Print("Changed Menu List:", static_cast<const KQNameList *>(changedMenus));
    call.Print("Groups Last Changed:", static_cast<const KQTimestamp *>(groupsChanged));
    call.Print("User Last Changed:", static_cast<const KQTimestamp *>(userChanged));
    call.Print("Changed Guide List:", static_cast<const KQNameList *>(changedGuides));
    return Exchange(
        call,
        [&](ValidateFormCacheArgs &request) {
          // The form name goes in with its const removed, because the request field is non-const.
          request.formName = const_cast<char *>(form);
          // The three cache times map to first, second and third in this order. Swapping them
          // would compare each time against the wrong cache.
          request.firstCacheTime = formCacheTime;
          request.secondCacheTime = activeLinkCacheTime;
          request.thirdCacheTime = menuCacheTime;
        },
        [&](auto &, ValidateFormCacheResult &reply) {
          if (formChanged != nullptr) *formChanged = reply.formChanged;
          if (activeLinkCount != nullptr) *activeLinkCount = reply.activeLinkCount;
          if (changedActiveLinkCount != nullptr)
            *changedActiveLinkCount = reply.changedActiveLinkCount;
          if (groupsChanged != nullptr) *groupsChanged = reply.groupsChanged;
          if (userChanged != nullptr) *userChanged = reply.userChanged;
          // Lists not asked for stay in the reply, which the frame releases.
          if (changedMenus != nullptr) TakeNames(reply.changedMenus, changedMenus, status);
          if (changedGuides != nullptr) TakeNames(reply.changedGuides, changedGuides, status);
        });
  });
}

KQ_API int KQGetMultipleEntryPoints(
    KQControlStruct *control, KQTimestamp changedSince, KQNameList *names,
    KQContainerTypeList *types, const char *name, unsigned int *firstNumber,
    unsigned int secondNumber, KQNameList *entryPointNameList,
    KQUnsignedIntList *entryPointTypeList, KQTextStringList *displayLabels, KQNameList *ownerApps,
    KQTextStringList *ownerAppLabels, KQPermissionListList *permissions,
    KQContainerOwnerObjListList *ownerObjects, KQTextStringList *descriptions,
    KQReferenceListList *references, KQTextStringList *helpTexts, KQTimestampList *timestamps,
    KQPropListList *properties, KQStatusList *status) {
  // Both required outputs are looked at before anything else.
  if (status != nullptr && (entryPointNameList == nullptr || entryPointTypeList == nullptr)) {
    // This early test runs only when there is a status list to write into. With status null, this
    // block is skipped.
    EmptyStatusList(status);
    // With entryPointNameList null, the call returns KQ_MESSAGE_ERROR, and if both are null only
    // that one is reported. With only entryPointTypeList null, the result is what its
    // MissingOutput returns.
    return MissingOutput(entryPointNameList, status, "entryPointNameList") != 0
               ? KQ_MESSAGE_ERROR
               : MissingOutput(entryPointTypeList, status, "entryPointTypeList");
  }
  // Positional, in GetMultipleEntryPointsOutputs order.
  const GetMultipleEntryPointsOutputs outputs{
      entryPointNameList, entryPointTypeList, displayLabels, ownerApps, ownerAppLabels, permissions,
      ownerObjects,       descriptions,       references,    helpTexts, timestamps,     properties};
  // The outputs are cleared before the checks, as in the other calls.
  ClearOutputs(outputs);
  // What the results section prints entry point by entry point (alive until
  // the call returns, when the section is written).
  const auto recorded = RecordedOutputs(names, outputs);
  // several holds only the data pointer and size of recorded. recorded must not be resized or
  // moved before the call returns.
  const SeveralOutputs several{recorded.data(), recorded.size()};
  return api::RunCall<calls::KQGetMultipleEntryPoints>(control, status, [&](auto &call) {
    if (call.Checks(
            [&] { return checks::CheckControlStruct(call.texts(), status); },
            [&] { return checks::CheckNameListWhenGiven(names, true, MeasureOf(call), status); },
            [&] { return checks::CheckListArray(types, status); }))
      return call.result();
    call.Record(changedSince, names, types, name, firstNumber, secondNumber);
    // The call is qualified so the FrameCore overload that takes a SeveralObjectsOutput is chosen.
    call.FrameCore::Print(SeveralObjectsOutput(&several));
    return Exchange(
        call,
        [&](GetMultipleEntryPointsArgs &request) {
          // The mask is built from the outputs that were given, so the server is told which lists
          // to fill.
          request.wanted = WantedMask(outputs);
          request.time = changedSince;
          request.names = OrEmpty(names);
          request.numbers = OrEmpty(types);
          PutName(request.name, name);
          // A null firstNumber is sent as 0. secondNumber is always sent as given.
          request.firstNumber = firstNumber != nullptr ? *firstNumber : 0;
          request.secondNumber = secondNumber;
        },
        [&](auto &request, auto &reply) { HandOver(request, reply, outputs, status); });
  });
}

}  // extern "C"
