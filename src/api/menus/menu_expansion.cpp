// KQExpandCharMenu: any character menu made a plain list menu on the
// client, each rule run against the server it names.
#include "api/menus/menu_expansion.h"

#include <cstring>
#include <optional>

#include "api/call_frame.h"
#include "api/server_switch.h"
#include "checks/char_menu_checks.h"
#include "checks/control_checks.h"
#include "kq/release.h"
#include "session/connections/allowed_servers.h"
#include "session/status/status_list.h"

using namespace kq;

namespace kq::api {
namespace {

// The control record a step for the menu's server runs through: the
// caller's for its own server or "@", else a switch to that server, which
// only a server the caller allowed gets (90 with the name otherwise: the
// caller's user and password never go to a server a definition named).
class StepServer {
 public:
  StepServer(SessionContext &session, KQControlStruct *caller, const char (&server)[65])
      : caller_(caller) {
    std::memcpy(server_, server, sizeof server_);
    server_[sizeof server_ - 1] = '\0';
    const std::string_view named(server_);
    if (named == std::string_view(caller->server, strnlen(caller->server, sizeof server_)) ||
        named == "@")
      return;
    if (IsAllowedServer(session, named))
      switched_.emplace(*caller, named);
    else
      refused_ = true;
  }

  // The control record, or null after adding 90 when the server is not
  // allowed.
  KQControlStruct *Choose(KQStatusList *status) {
    if (refused_) {
      KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_CANNOT_CONNECT, server_);
      return nullptr;
    }
    return switched_ ? switched_->control() : caller_;
  }

 private:
  KQControlStruct *caller_;
  char server_[65];
  bool refused_ = false;
  std::optional<ServerSwitch> switched_;
};

// Releases the menu's members and has `build` fill it again from a copy of
// them (with a status list of its own, merged after). The build's result.
template <class Build>
int RebuildFromCopy(KQCharMenuStruct *menu, KQStatusList *status, Build build) {
  KQCharMenuStruct copy{};
  if (const int copied = KQCopyCharMenuStruct(&copy, menu); copied != 0)
    return KQAddStatus(status, KQ_MESSAGE_ERROR, copied, nullptr);
  FreeKQCharMenuStruct(menu, 0);
  const int result = RunNested(status, [&](KQStatusList *inner) { return build(copy, inner); });
  FreeKQCharMenuStruct(&copy, 0);
  return result;
}

int ExpandList(SessionContext &session, KQControlStruct *control, KQCharMenuStruct *menu,
               KQStatusList *status) {
  KQCharMenuList &list = menu->u.menuList;
  for (uint32_t i = 0; i < list.numItems; ++i) {
    KQCharMenuItemDataStruct &item = list.items[i].item;
    if (item.itemType != KQ_MENU_ITEM_MENU || item.u.childMenu == nullptr) continue;
    // Nested rules run without a limit and without a count.
    const int result = ExpandCharMenuByType(session, control, 0, item.u.childMenu, nullptr, status);
    if (result != 0) return result;
  }
  return 0;
}

int ExpandQuery(SessionContext &session, KQControlStruct *control, uint32_t maximum,
                KQCharMenuStruct *menu, uint32_t *matches, KQStatusList *status) {
  KQCharMenuQueryStruct &query = menu->u.menuQuery;
  StepServer step(session, control, query.server);
  KQControlStruct *chosen = step.Choose(status);
  if (chosen == nullptr) return FirstStatusType(status);
  KQCharMenuList items{};
  const int result = RunNested(status, [&](KQStatusList *inner) {
    return ExpandQueryMenu(chosen, &query, maximum, &items, matches, inner);
  });
  if (result > KQ_MESSAGE_WARNING) {
    FreeKQCharMenuList(&items, 0);
    return result;
  }
  FreeKQCharMenuStruct(menu, 0);
  menu->menuType = KQ_CHAR_MENU_LIST;
  menu->u.menuList = items;
  return 0;
}

int ExpandSql(SessionContext &session, KQControlStruct *control, KQCharMenuStruct *menu,
              KQStatusList *status) {
  StepServer step(session, control, menu->u.menuSQL.server);
  KQControlStruct *chosen = step.Choose(status);
  if (chosen == nullptr) return FirstStatusType(status);
  const int result = ExpandSqlMenu(session, chosen, menu, status);
  return result < KQ_MESSAGE_ERROR ? 0 : result;
}

// A server-side menu: the server builds it (on the caller's server: the
// structure names no other); a query or SQL menu it returns is expanded
// once more, on the caller's server, and its outcome only reported.
int ExpandServerSide(SessionContext &session, KQControlStruct *control, KQCharMenuStruct *menu,
                     KQStatusList *status) {
  const int result =
      RebuildFromCopy(menu, status, [&](KQCharMenuStruct &copy, KQStatusList *inner) {
        return KQExpandSSMenu(control, &copy.u.menuSS, menu, inner);
      });
  if (menu->menuType == KQ_CHAR_MENU_QUERY || menu->menuType == KQ_CHAR_MENU_SQL)
    ExpandCharMenuByType(session, control, 0, menu, nullptr, status);
  return result >= KQ_MESSAGE_ERROR ? result : 0;
}

int ExpandDataDictionary(SessionContext &session, KQControlStruct *control, KQCharMenuStruct *menu,
                         KQStatusList *status) {
  StepServer step(session, control, menu->u.menuDD.server);
  KQControlStruct *chosen = step.Choose(status);
  if (chosen == nullptr) return FirstStatusType(status);
  const int result =
      RebuildFromCopy(menu, status, [&](KQCharMenuStruct &copy, KQStatusList *inner) {
        return ExpandDataDictionaryMenu(chosen, &copy, menu, inner);
      });
  return result >= KQ_MESSAGE_ERROR ? result : 0;
}

}  // namespace

int ExpandCharMenuByType(SessionContext &session, KQControlStruct *control, uint32_t maximum,
                         KQCharMenuStruct *menu, uint32_t *matches, KQStatusList *status) {
  switch (menu->menuType) {
    case KQ_CHAR_MENU_NONE:
      return 0;
    case KQ_CHAR_MENU_LIST:
      return ExpandList(session, control, menu, status);
    case KQ_CHAR_MENU_QUERY:
      return ExpandQuery(session, control, maximum, menu, matches, status);
    case KQ_CHAR_MENU_FILE: {
      const int result = ExpandFileMenu(session, control, menu, status);
      return result < KQ_MESSAGE_ERROR ? 0 : result;
    }
    case KQ_CHAR_MENU_SQL:
      return ExpandSql(session, control, menu, status);
    case KQ_CHAR_MENU_SS:
      return ExpandServerSide(session, control, menu, status);
    case KQ_CHAR_MENU_DATA_DICTIONARY:
      return ExpandDataDictionary(session, control, menu, status);
    default:
      menu->menuType = KQ_CHAR_MENU_NONE;
      return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_BAD_CHAR_MENU_TYPE, nullptr);
  }
}

}  // namespace kq::api

extern "C" {

KQ_API int KQExpandCharMenu(KQControlStruct *control, KQCharMenuStruct *menu, unsigned int maximum,
                            KQCharMenuStruct *expanded, unsigned int *matches,
                            KQStatusList *status) {
  if (expanded != nullptr) expanded->menuType = KQ_CHAR_MENU_NONE;
  return api::RunCall<calls::KQExpandCharMenu>(control, status, [&](auto &call) {
    const checks::TextMeasure measure = call.texts().measure;
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] { return checks::CheckCharMenu(menu, false, 0, measure, status); }))
      return call.result();
    if (expanded == nullptr) return 0;
    call.Record(static_cast<const KQCharMenuStruct *>(menu));
    if (!call.BuildControl(nullptr)) return call.result();
    if (const int copied = KQCopyCharMenuStruct(expanded, menu); copied != 0)
      return KQAddStatus(status, KQ_MESSAGE_ERROR, copied, nullptr);
    const int result =
        api::ExpandCharMenuByType(call.session(), control, maximum, expanded, matches, status);
    if (result > KQ_MESSAGE_WARNING) {
      FreeKQCharMenuStruct(expanded, 0);
      return result;
    }
    call.Print("", static_cast<const KQCharMenuStruct *>(expanded));
    return result;
  });
}

}  // extern "C"
