/*
 * Turns menu-file text into a nested list menu. ReadMenuText resets the target to a list menu and
 * feeds the text to AddMenuFileLine one piece at a time, stopping at the first piece that fails.
 * AddMenuFileLine reads the leading tabs as a level and uses the MenuFileReading to find the list
 * menu open at that level. When a line goes deeper, the last item above it becomes a sub-menu.
 */
#include "api/menus/menu_file.h"

#include <algorithm>

#include "api/menus/menu_items.h"
#include "kq/release.h"
#include "kq/session.h"
#include "platform/message_numbers.h"

namespace kq::api {
namespace {

// Item arrays of a menu file grow five items at a time.
constexpr uint32_t kItemStep = 5;

bool AppendValueItem(KQCharMenuList &list, std::string_view label, std::string_view value) {
  // Capacity stays at the next multiple of five, so the array grows only when the count reaches
  // one: from 0 to 5 slots, then from 5 to 10.
  if (list.numItems % kItemStep == 0 && !ResizeMenuItems(&list, list.numItems + kItemStep))
    return false;
  if (!SetValueItem(&list.items[list.numItems], label, value)) return false;
  ++list.numItems;
  return true;
}

// Releasing the level-0 menu releases every sub-menu hanging from its items too, so no entry of
// open may be used afterwards.
int OutOfMemory(MenuFileReading *reading) {
  FreeKQCharMenuStruct(reading->open[0], 0);
  return KQ_ERROR_OUT_OF_MEMORY;
}

}  // namespace

int AddMenuFileLine(std::string_view line, MenuFileReading *reading) {
  if (reading == nullptr || reading->open[0] == nullptr) return KQ_ERROR_MENU_LINE_ARGUMENT;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.empty() || line.front() == '#') return 0;
  // A line of tabs only keeps its depth and becomes an item with an empty label. A '#' after tabs
  // starts an item, not a comment.
  const std::size_t tabs = line.find_first_not_of('\t');
  const std::size_t depth = tabs == std::string_view::npos ? line.size() : tabs;
  line.remove_prefix(depth);
  if (depth >= 1 && reading->open[0]->u.menuList.numItems == 0) return KQ_ERROR_BAD_CHAR_MENU;
  if (depth >= kMenuFileLevels) return KQ_ERROR_CHAR_MENU_TOO_DEEP;
  uint32_t &level = reading->depth;
  if (depth > level) {
    KQCharMenuList &parent = reading->open[level]->u.menuList;
    if (parent.numItems == 0) return KQ_ERROR_BAD_CHAR_MENU;
    KQCharMenuStruct *child = NewListMenu();
    if (child == nullptr) return OutOfMemory(reading);
    // The parent's last item gives up its value text for the child, so "A\x" followed by a tabbed
    // "B" leaves A with no value.
    MakeSubmenuItem(&parent.items[parent.numItems - 1], child);
    reading->open[++level] = child;
  } else {
    // The list menu opened earlier at this level takes the item; deeper entries of open stay until
    // a new child replaces them.
    level = static_cast<uint32_t>(depth);
  }
  const std::size_t mark = line.find('\\');
  const std::string_view label = line.substr(0, mark).substr(0, kMenuLabelLimit);
  // Only the first backslash splits: "a\b\c" gives the label "a" and the value "b\c". Without a
  // backslash, the value is the label already cut to 254 bytes.
  const std::string_view value = mark == std::string_view::npos ? label : line.substr(mark + 1);
  if (!AppendValueItem(reading->open[level]->u.menuList, label, value)) return OutOfMemory(reading);
  return 0;
}

void ReadMenuText(std::string_view text, const char *path, KQCharMenuStruct *menu,
                  KQStatusList *status) {
  FreeKQCharMenuStruct(menu, 0);
  menu->menuType = KQ_CHAR_MENU_LIST;
  text = text.substr(0, text.find('\0'));
  MenuFileReading reading;
  reading.open[0] = menu;
  while (!text.empty()) {
    // A piece ends after its line end or at the piece limit, whichever
    // comes first, as a line reader with a buffer of that size reads it.
    std::size_t length = text.substr(0, kMenuFileLinePiece).find('\n');
    // The line end is looked for in the first 528 bytes only. A 528-byte line plus its '\n' is
    // read as that piece and then a lone "\n", which is skipped as empty.
    length =
        length == std::string_view::npos ? std::min(text.size(), kMenuFileLinePiece) : length + 1;
    const int failed = AddMenuFileLine(text.substr(0, length), &reading);
    if (failed != 0) {
      KQAddStatus(status, KQ_MESSAGE_ERROR, failed,
                  failed == KQ_ERROR_BAD_CHAR_MENU && path != nullptr ? path : "");
      return;
    }
    text.remove_prefix(length);
  }
}

}  // namespace kq::api
