// Menus from result rows: the rows of an SQL text (or any rows of values)
// turned into a nested list menu, grouped by up to five label columns.
// Nothing here talks to a server.
#ifndef KQ_API_MENUS_MENU_FROM_ROWS_H
#define KQ_API_MENUS_MENU_FROM_ROWS_H

#include <cstdint>
#include <string>

#include "kq/menus.h"

namespace kq::api {

inline constexpr int kMenuLabelColumns = 5;

// The text of a value in a menu: numbers in decimal ("%d", "%g"), texts as
// they are, times, dates and times of day (all taken as seconds since 1970)
// in the local date and time formats, currency as amount and code; every
// other type an empty text. False when a time cannot be converted.
bool FormatMenuValue(const KQValueStruct &value, std::string *text);

// Builds `menu` (overwritten, not released first) from the rows: one level
// per label column (1-based indexes; the first 0 ends the list, and a first
// index of 0 means one level of empty labels), the value from the value
// column (0: empty). Consecutive rows with equal labels share a sub-menu;
// a row whose label and value are already in its menu is skipped. Stops
// after `maximum` items (0: no limit) and stores the number of items in
// `count` (when given). Sub-menus of one empty-labelled item fold into
// value items. Returns 0, or 154 (the menu's members released, the menu
// empty) when memory runs out or a time cannot be converted.
int BuildMenuFromRows(const KQValueListList &rows, const int32_t (&labelColumns)[kMenuLabelColumns],
                      int32_t valueColumn, uint32_t maximum, KQCharMenuStruct *menu,
                      uint32_t *count);

// Folds, depth first, every sub-menu item whose child is a list menu of one
// value item with an empty label into a value item with that value.
void CollapseValueSubmenus(KQCharMenuStruct *menu);

}  // namespace kq::api

#endif
