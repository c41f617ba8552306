// The steps of a character menu's expansion on the client: each rule of a
// menu runs against the server it names (when the caller allowed it), and
// the menu becomes a list menu in place. Every step returns 0 or a message
// type of 2 or more, with its statuses in the caller's list.
#ifndef KQ_API_MENUS_MENU_EXPANSION_H
#define KQ_API_MENUS_MENU_EXPANSION_H

#include <cstdint>

#include "api/chunked_reply.h"
#include "kq/menus.h"

namespace kq {
struct SessionContext;
}

namespace kq::api {

// Expands `menu` in place (see KQExpandCharMenu): list menus item by item,
// query, SQL, server-side and data-dictionary menus at their server, file
// menus from the server or the menu folder.
int ExpandCharMenuByType(SessionContext &session, KQControlStruct *control, uint32_t maximum,
                         KQCharMenuStruct *menu, uint32_t *matches, KQStatusList *status);

// The server asks: the items of a query menu, at most `maximum` (0: all),
// moved into `items` (the caller's then).
int ExpandQueryMenu(KQControlStruct *control, KQCharMenuQueryStruct *query, uint32_t maximum,
                    KQCharMenuList *items, uint32_t *matches, KQStatusList *status);
// The menu the server builds for a data-dictionary menu, into `out`.
int ExpandDataDictionaryMenu(KQControlStruct *control, KQCharMenuStruct *menu,
                             KQCharMenuStruct *out, KQStatusList *status);
// The text of a menu file on the server, gathered from its chunks into
// `text` (empty for an empty file).
int GetServerMenuFile(KQControlStruct *control, const char *path, GatheredBytes *text,
                      KQStatusList *status);

// A file menu read from the server or from the menu folder (localized
// names first when the server serves them).
int ExpandFileMenu(SessionContext &session, KQControlStruct *control, KQCharMenuStruct *menu,
                   KQStatusList *status);
// An SQL menu: its text (with its password part in the form the SQL
// server reads) run on the server of `control`, the rows made a menu.
int ExpandSqlMenu(SessionContext &session, KQControlStruct *control, KQCharMenuStruct *menu,
                  KQStatusList *status);

// Runs an exported call that empties the status list it is given on a list
// of its own and then merges its statuses into `status`, so that what the
// expansion reported before stays (and is not lost unreleased).
template <class Run>
int RunNested(KQStatusList *status, Run run) {
  KQStatusList inner{0, nullptr};
  const int result = run(&inner);
  KQMergeStatusLists(status, &inner, status);
  return result;
}

}  // namespace kq::api

#endif
