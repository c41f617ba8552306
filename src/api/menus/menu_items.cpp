/*
 * Builds list menus with the C heap (calloc, malloc, free) and grows item arrays with GrowArray.
 * Value items carry their own copies of the value text, and sub-menu items own their child list
 * menus.
 */
#include "api/menus/menu_items.h"

#include <cstdlib>
#include <cstring>

#include "api/menus/menu_file.h"
#include "kq/release.h"
#include "memory/grow_array.h"

namespace kq::api {

KQCharMenuStruct *NewListMenu() {
  // calloc zeroes the menu, so it starts with no items and a null array.
  auto *menu = static_cast<KQCharMenuStruct *>(std::calloc(1, sizeof(KQCharMenuStruct)));
  if (menu != nullptr) menu->menuType = KQ_CHAR_MENU_LIST;
  return menu;
}

bool ResizeMenuItems(KQCharMenuList *list, uint32_t count) {
  // Working on a local copy leaves list->items as it was when GrowArray fails. A count of 0 is
  // refused.
  void *items = list->items;
  if (count == 0 || !GrowArray(&items, sizeof(KQCharMenuItemStruct), count)) return false;
  list->items = static_cast<KQCharMenuItemStruct *>(items);
  return true;
}

bool SetValueItem(KQCharMenuItemStruct *item, std::string_view label, std::string_view value) {
  value = value.substr(0, kMenuValueLimit);
  char *text = static_cast<char *>(std::malloc(value.size() + 1));
  if (text == nullptr) return false;
  std::memcpy(text, value.data(), value.size());
  text[value.size()] = '\0';
  label = label.substr(0, kMenuLabelLimit);
  std::memset(item->label, 0, sizeof item->label);
  std::memcpy(item->label, label.data(), label.size());
  item->item.itemType = KQ_MENU_ITEM_VALUE;
  item->item.u.value = text;
  return true;
}

void MakeSubmenuItem(KQCharMenuItemStruct *item, KQCharMenuStruct *child) {
  // Only a value item's text is released; a child already held by a sub-menu item is not.
  if (item->item.itemType == KQ_MENU_ITEM_VALUE) std::free(item->item.u.value);
  item->item.itemType = KQ_MENU_ITEM_MENU;
  item->item.u.childMenu = child;
}

KQCharMenuStruct *AppendSubmenu(KQCharMenuList *list, std::string_view label) {
  KQCharMenuStruct *child = NewListMenu();
  if (child == nullptr) return nullptr;
  if (!ResizeMenuItems(list, list->numItems + 1)) {
    std::free(child);
    return nullptr;
  }
  KQCharMenuItemStruct &item = list->items[list->numItems++];
  // Zeroing the item first leaves the label terminated after the copied bytes.
  item = KQCharMenuItemStruct{};
  label = label.substr(0, kMenuLabelLimit);
  std::memcpy(item.label, label.data(), label.size());
  item.item.itemType = KQ_MENU_ITEM_MENU;
  item.item.u.childMenu = child;
  return child;
}

bool AppendValue(KQCharMenuList *list, std::string_view label, std::string_view value) {
  if (!ResizeMenuItems(list, list->numItems + 1)) return false;
  // When the copy fails, the array stays grown by one slot but the count is unchanged.
  if (!SetValueItem(&list->items[list->numItems], label, value)) return false;
  ++list->numItems;
  return true;
}

}  // namespace kq::api
