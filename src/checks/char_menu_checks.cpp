/*
 * Checks a character menu by dispatching on its type in CheckCharMenu. A list menu walks its
 * items, and an item that holds a sub-menu calls CheckCharMenu again with the depth raised by one,
 * so the depth test at the top bounds the recursion. Query, file, SQL, server-side and
 * data-dictionary menus are checked by flat helpers. Most faults in menu contents are reported as
 * the bad-menu error, added after whatever status a name or condition check has already added.
 */
#include "checks/char_menu_checks.h"

#include "checks/control_checks.h"
#include "checks/qualifier_checks.h"

namespace kq::checks {

namespace {

constexpr std::size_t kMenuFileNameLimit = 255;
constexpr std::size_t kMenuValueLimit = 255;

// The one error used for faulty menu contents. It gives no detail of which part failed.
int Faulty(KQStatusList *status) {
  return Fail(status, KQ_ERROR_BAD_CHAR_MENU);
}

// Requires a non-empty server name within kShortNameLimit, measured in the server's character set.
bool IsServerName(std::string_view server, const TextMeasure &measure) {
  return !server.empty() && FitsServerText(server, kShortNameLimit, measure);
}

int CheckQueryMenu(KQCharMenuQueryStruct &query, const TextMeasure &measure, KQStatusList *status) {
  // A failing form name or condition leaves two entries: its own status, then the bad-menu error.
  // A bad server adds only the bad-menu error.
  if (Stops(CheckName(Fixed(query.schema), false, measure, status)) ||
      !IsServerName(Fixed(query.server), measure) ||
      Stops(CheckQualifier(&query.qualifier, true, measure, status)))
    return Faulty(status);
  // Only the first label field id is tested. A zero there, or a zero value field, adds the
  // field-id error with 0 appended and then the bad-menu error.
  if (query.labelField[0] == 0 || query.valueField == 0) {
    FailWithNumber(status, KQ_ERROR_BAD_FIELD_ID, 0);
    return Faulty(status);
  }
  // The sample form and sample server are checked after the required parts. A fault in either
  // again adds the bad-menu error after their own status.
  if (Stops(CheckName(Fixed(query.sampleSchema), true, measure, status)) ||
      Stops(CheckShortName(Fixed(query.sampleServer), true, measure, status)))
    return Faulty(status);
  return 0;
}

int CheckFileMenu(const KQCharMenuFileStruct &file, const TextMeasure &measure,
                  KQStatusList *status) {
  // The location must be 1 or 2, and the file name must be 1 to 255 bytes as measured.
  if (file.fileLocation != 1 && file.fileLocation != 2)
    return Fail(status, KQ_ERROR_BAD_MENU_FILE_LOCATION);
  if (IsEmpty(file.filename) || !FitsServerText(file.filename, kMenuFileNameLimit, measure))
    return Fail(status, KQ_ERROR_BAD_MENU_FILE_NAME);
  return 0;
}

int CheckSqlMenu(const KQCharMenuSQLStruct &sql, const TextMeasure &measure, KQStatusList *status) {
  // All four conditions must hold. Any failure gives a single bad-menu error.
  return IsServerName(Fixed(sql.server), measure) && !IsEmpty(sql.sqlCommand) &&
                 sql.labelIndex[0] != 0 && sql.valueIndex != 0
             ? 0
             : Faulty(status);
}

int CheckDictionaryMenu(const KQCharMenuDDStruct &dictionary, const TextMeasure &measure,
                        KQStatusList *status) {
  if (!IsServerName(Fixed(dictionary.server), measure)) return Faulty(status);
  // A forms listing needs nothing beyond the server. A field listing also needs a form name of 1
  // to kNameLimit bytes. An unknown kind here is a bad menu rather than a bad menu type.
  switch (dictionary.menuData.structType) {
    case KQ_CHAR_MENU_DD_FORM:  // the forms of the server
      return 0;
    case KQ_CHAR_MENU_DD_FIELD: {  // the fields of a form
      const std::string_view form = Fixed(dictionary.menuData.u.fieldDefn.schema);
      return !form.empty() && FitsServerText(form, kNameLimit, measure) ? 0 : Faulty(status);
    }
    default:
      return Faulty(status);
  }
}

}  // namespace

int CheckCharMenu(KQCharMenuStruct *menu, bool allowEmpty, uint32_t depth,
                  const TextMeasure &measure, KQStatusList *status) {
  // The depth is tested before the null check, so a menu beyond the deepest level fails even when
  // it is absent. For example, a call at depth 16 fails as too deep.
  if (depth > kDeepestMenuLevel) return Fail(status, KQ_ERROR_CHAR_MENU_TOO_DEEP);
  // A null menu passes only when allowed. Sub-menus are checked with this set to false.
  if (menu == nullptr) return allowEmpty ? 0 : Fail(status, KQ_ERROR_CHAR_MENU_MISSING);
  switch (menu->menuType) {
    case KQ_CHAR_MENU_NONE:
      return 0;
    case KQ_CHAR_MENU_LIST:
      return CheckCharMenuItemList(&menu->u.menuList, depth, measure, status);
    case KQ_CHAR_MENU_QUERY:
      return CheckQueryMenu(menu->u.menuQuery, measure, status);
    case KQ_CHAR_MENU_FILE:
      return CheckFileMenu(menu->u.menuFile, measure, status);
    case KQ_CHAR_MENU_SQL:
      return CheckSqlMenu(menu->u.menuSQL, measure, status);
    case KQ_CHAR_MENU_SS:
      return CheckServerSideMenu(&menu->u.menuSS, measure, status);
    case KQ_CHAR_MENU_DATA_DICTIONARY:
      return CheckDictionaryMenu(menu->u.menuDD, measure, status);
    default:
      return Fail(status, KQ_ERROR_BAD_CHAR_MENU_TYPE);
  }
}

int CheckCharMenuItemList(KQCharMenuList *list, uint32_t depth, const TextMeasure &measure,
                          KQStatusList *status) {
  if (auto done = OpenList(list, false, KQ_ERROR_CHAR_MENU_MISSING, status)) return *done;
  // Checked before any item is read. A list of 199 items passes and one of 200 fails. An empty or
  // absent list fails as a missing menu.
  if (list->numItems >= kMenuItemLimit) return Fail(status, KQ_ERROR_TOO_MANY_MENU_ITEMS);
  for (uint32_t i = 0; i < list->numItems; ++i) {
    const int result = CheckCharMenuItem(&list->items[i], depth, measure, status);
    if (Stops(result)) return result;
  }
  return 0;
}

int CheckCharMenuItem(KQCharMenuItemStruct *item, uint32_t depth, const TextMeasure &measure,
                      KQStatusList *status) {
  if (item == nullptr) return Fail(status, KQ_ERROR_CHAR_MENU_MISSING);
  if (Stops(CheckName(Fixed(item->label), false, measure, status))) return Faulty(status);
  switch (item->item.itemType) {
    case KQ_MENU_ITEM_VALUE: {
      const char *value = item->item.u.value;
      // A value may be empty but not null, and may be at most 255 bytes.
      return value != nullptr && FitsServerText(value, kMenuValueLimit, measure) ? 0
                                                                                 : Faulty(status);
    }
    case KQ_MENU_ITEM_MENU:
      // A sub-menu must be present and is checked one level deeper.
      return CheckCharMenu(item->item.u.childMenu, false, depth + 1, measure, status);
    default:
      return Fail(status, KQ_ERROR_BAD_CHAR_MENU_ITEM_TYPE);
  }
}

int CheckServerSideMenu(const KQCharMenuSSStruct *menu, const TextMeasure &measure,
                        KQStatusList *status) {
  // Also reached directly for server-side menus, where a null menu is a bad menu rather than a
  // missing one.
  if (menu == nullptr) return Faulty(status);
  const std::string_view name = Fixed(menu->menuName);
  return !name.empty() && FitsServerText(name, kNameLimit, measure) ? 0 : Faulty(status);
}

}  // namespace kq::checks
