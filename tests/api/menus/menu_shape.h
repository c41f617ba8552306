// A list menu as one line of text, for comparing menus in tests:
// "label=value" for a value item, "label{...}" for a sub-menu, items joined
// by ",", "<none>" for a menu of type 0 and "<type N>" for other types.
#pragma once

#include <string>

#include "kq/menus.h"

namespace kq::test {

inline std::string MenuShape(const KQCharMenuStruct &menu) {
  if (menu.menuType == KQ_CHAR_MENU_NONE) return "<none>";
  if (menu.menuType != KQ_CHAR_MENU_LIST) return "<type " + std::to_string(menu.menuType) + ">";
  std::string shape;
  for (uint32_t i = 0; i < menu.u.menuList.numItems; ++i) {
    const KQCharMenuItemStruct &item = menu.u.menuList.items[i];
    if (i != 0) shape += ",";
    shape += item.label;
    if (item.item.itemType == KQ_MENU_ITEM_VALUE)
      shape += std::string("=") + (item.item.u.value != nullptr ? item.item.u.value : "<null>");
    else
      shape += "{" + MenuShape(*item.item.u.childMenu) + "}";
  }
  return shape;
}

}  // namespace kq::test
