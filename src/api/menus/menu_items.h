// Building list menus on the library's heap (the heap the caller releases
// them to with FreeKQCharMenuStruct). Every helper either succeeds whole or
// leaves what it was given as it was.
#ifndef KQ_API_MENUS_MENU_ITEMS_H
#define KQ_API_MENUS_MENU_ITEMS_H

#include <cstdint>
#include <string_view>

#include "kq/menus.h"

namespace kq::api {

// A new, empty list menu, or null when memory runs out.
KQCharMenuStruct *NewListMenu();
// Room for `count` items in the list (the items beyond its count are not
// set). False when memory runs out or the count is beyond any list.
bool ResizeMenuItems(KQCharMenuList *list, uint32_t count);
// Makes `item` (not yet set) a value item: the label (cut to 254 bytes) and
// its own copy of the value (cut to 255). False when memory runs out.
bool SetValueItem(KQCharMenuItemStruct *item, std::string_view label, std::string_view value);
// Makes the item a sub-menu item owning `child`, releasing its value text;
// its label stays.
void MakeSubmenuItem(KQCharMenuItemStruct *item, KQCharMenuStruct *child);
// Appends a sub-menu item with the label and a new empty list menu, growing
// the array by one item; the new child, or null when memory runs out.
KQCharMenuStruct *AppendSubmenu(KQCharMenuList *list, std::string_view label);
// Appends a value item, growing the array by one item. False when memory
// runs out.
bool AppendValue(KQCharMenuList *list, std::string_view label, std::string_view value);

}  // namespace kq::api

#endif
