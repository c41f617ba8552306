// The character-menu definitions: read, change, create and delete one
// menu, list the menus, read several at once. Each is its row of the
// definition family (parts in tools/definitions/definition_parts.py).
#include <cstring>

#include "api/definition/definition_family.h"
#include "checks/char_menu_checks.h"
#include "checks/list_checks.h"
#include "checks/value_checks.h"
#include "kq/menus.h"

using namespace kq;
using namespace kq::api::definition;

namespace {

// Refresh codes run from 1 to 3.
int CheckRefreshCode(const unsigned int *code, KQStatusList *status) {
  // A null code means not given and passes; 0 or 4 adds KQ_ERROR_BAD_REFRESH_CODE, 1 to 3 pass.
  return code != nullptr && (*code < 1 || *code > 3)
             ? checks::Fail(status, KQ_ERROR_BAD_REFRESH_CODE)
             : 0;
}

}  // namespace

extern "C" {

KQ_API int KQGetCharMenu(KQControlStruct *control, const char *name, unsigned int *refreshCode,
                         KQCharMenuStruct *menu, char **helpText, KQTimestamp *timestamp,
                         char *owner, char *lastChanged, char **changeDiary, KQPropList *properties,
                         KQStatusList *status) {
  // Aggregate initialization: this order is the order of GetCharMenuOutputs' members, so the
  // pointers land in their members only as long as the two orders agree.
  const GetCharMenuOutputs outputs{refreshCode, menu,        helpText,    timestamp,
                                   owner,       lastChanged, changeDiary, properties};
  // The name is the key of the single menu read.
  return ReadOne<calls::KQGetCharMenu>(control, status, outputs, name);
}

KQ_API int KQSetCharMenu(KQControlStruct *control, const char *name, const char *newName,
                         unsigned int *refreshCode, KQCharMenuStruct *menu, const char *helpText,
                         const char *owner, const char *changeDiary, KQPropList *properties,
                         const char *objectText, KQStatusList *status) {
  // Each pointer is null when the caller does not change that part; FillParts turns the given ones
  // into bits of the given mask.
  const SetCharMenuParts parts{refreshCode, menu, helpText, owner, changeDiary, properties};
  return api::RunCall<calls::KQSetCharMenu>(control, status, [&](auto &call) {
    // The control record, both names and the refresh code are checked before anything else, so the
    // checks of the menu's parts only run on a well-formed call.
    if (call.Checks(
            [&] { return checks::CheckControlAndNames(call.texts(), name, newName, status); },
            [&] { return CheckRefreshCode(refreshCode, status); }))
      return call.result();
    // A new name renames only when it is not the menu's own.
    const bool renames = !checks::IsEmpty(newName) && std::strcmp(newName, name) != 0;
    // Nothing to send: for example newName equal to name and every part null returns
    // NothingToChange without contacting the server.
    if (!renames && NothingGiven(parts)) return NothingToChange(status);
    // Taken from the call once the control checks passed; the part checks below all use it.
    const checks::TextMeasure measure = MeasureOf(call);
    if (call.Checks([&] { return checks::CheckCharMenu(menu, true, 0, measure, status); },
                    [&] { return checks::CheckName(owner, true, measure, status); },
                    [&] { return checks::CheckPropList(properties, true, measure, status); }))
      return call.result();
    call.Record(name, newName, refreshCode, menu, helpText, owner, changeDiary, properties,
                objectText, static_cast<const char *>(nullptr));
    return Exchange(call, [&](SetCharMenuArgs &request) {
      request.name = const_cast<char *>(name);
      // The given mask comes from the parts alone; the name bit is added only for a real rename,
      // so a newName equal to name is never sent.
      request.givenMask = FillParts(request, parts);
      if (renames) {
        request.newName = const_cast<char *>(newName);
        request.givenMask |= KQ_CHARMENU_SET_NAME;
      }
      // objectText travels as the request's call text.
      request.callText = const_cast<char *>(objectText);
    });
  });
}

// The refresh code is a value here, not optional, so taking its address makes the check apply
// every time: a create needs a code from 1 to 3.
KQ_API int KQCreateCharMenu(KQControlStruct *control, const char *name, unsigned int refreshCode,
                            KQCharMenuStruct *menu, const char *helpText, const char *owner,
                            const char *changeDiary, KQPropList *properties, const char *objectText,
                            KQStatusList *status) {
  const CreateCharMenuParts parts{menu, helpText, owner, changeDiary, properties};
  return api::RunCall<calls::KQCreateCharMenu>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlAndName(call.texts(), name, false, status); },
                    [&] { return CheckRefreshCode(&refreshCode, status); }))
      return call.result();
    const checks::TextMeasure measure = MeasureOf(call);
    if (call.Checks([&] { return checks::CheckCharMenu(menu, false, 0, measure, status); },
                    [&] { return checks::CheckName(owner, true, measure, status); },
                    [&] { return checks::CheckPropListWhenGiven(properties, measure, status); }))
      return call.result();
    call.Record(name, refreshCode, menu, helpText, owner, changeDiary, properties, objectText,
                static_cast<const char *>(nullptr));
    return Exchange(call, [&](CreateCharMenuArgs &request) {
      request.name = const_cast<char *>(name);
      request.refreshCode = refreshCode;
      // The mask FillParts returns is not used here: the create request carries no given mask.
      FillParts(request, parts);
      request.callText = const_cast<char *>(objectText);
    });
  });
}

KQ_API int KQDeleteCharMenu(KQControlStruct *control, const char *name, int deleteOption,
                            const char *objectText, KQStatusList *status) {
  // The cast keeps the bits: a negative option such as -1 reaches the request as 4294967295.
  return DeleteOne<calls::KQDeleteCharMenu>(control, status, name,
                                            static_cast<uint32_t>(deleteOption), objectText);
}

KQ_API int KQGetListCharMenu(KQControlStruct *control, KQTimestamp changedSince,
                             KQNameList *firstNames, KQNameList *secondNames,
                             KQPropList *properties, KQNameList *names, KQStatusList *status) {
  // Cleared before the frame, so a failure leaves an empty name list.
  if (names != nullptr) ClearList(*names);
  return api::RunCall<calls::KQGetListCharMenu>(control, status, [&](auto &call) {
    // Read through a lambda, so call.texts() is consulted only when a check that needs the measure
    // runs.
    const auto measure = [&] { return call.texts().measure; };
    if (call.Checks(
            [&] { return checks::CheckControlStruct(call.texts(), status); },
            [&] { return checks::CheckNameList(firstNames, true, measure(), status); },
            [&] { return checks::CheckNameList(secondNames, true, measure(), status); },
            [&] { return checks::CheckPropList(properties, true, measure(), status); },
            [&] { return names == nullptr ? checks::Fail(status, KQ_ERROR_OUTPUT_MISSING) : 0; }))
      return call.result();
    call.Record(changedSince);
    call.Print("Character Menu List:", static_cast<const KQNameList *>(names));
    return Exchange(
        call,
        [&](GetListCharMenuArgs &request) {
          request.changedSince = changedSince;
          // Null filters are sent as empty lists.
          request.firstNames = OrEmpty(firstNames);
          request.secondNames = OrEmpty(secondNames);
          request.properties = OrEmpty(properties);
        },
        [&](auto &, ObjectNameListResult &reply) { TakeNames(reply.names, names, status); });
  });
}

KQ_API int KQGetMultipleCharMenus(KQControlStruct *control, KQTimestamp changedSince,
                                  KQNameList *names, KQBooleanList *exists, KQNameList *menuNames,
                                  KQUnsignedIntList *refreshCodes, KQCharMenuStructList *menus,
                                  KQTextStringList *helpTexts, KQTimestampList *timestamps,
                                  KQNameList *owners, KQNameList *lastChanged,
                                  KQTextStringList *changeDiaries, KQPropListList *properties,
                                  KQStatusList *status) {
  // All ten outputs travel as one struct; its member order matches these initializers.
  const GetMultipleCharMenusOutputs outputs{exists,        menuNames,  refreshCodes, menus,
                                            helpTexts,     timestamps, owners,       lastChanged,
                                            changeDiaries, properties};
  // changedSince and names select the menus read; names may name several at once.
  return ReadSeveral<calls::KQGetMultipleCharMenus>(control, status, outputs, changedSince, names);
}

}  // extern "C"
