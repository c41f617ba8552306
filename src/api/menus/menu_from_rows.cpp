/*
 * Turns rows of values into a nested list menu. BuildMenuFromRows formats each row's label and
 * value columns with FormatMenuValue. It then walks or extends the menu one level per label column
 * with Descend and appends a value item unless SeenItems already holds that pair in that menu.
 * Afterwards CollapseValueSubmenus folds sub-menus that hold a single unlabelled value. Any
 * failure releases the partly built menu.
 */
#include "api/menus/menu_from_rows.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "api/menus/menu_file.h"
#include "api/menus/menu_items.h"
#include "kq/dates.h"
#include "kq/release.h"
#include "platform/message_numbers.h"

namespace kq::api {
namespace {

constexpr int kDateTextSize = 255;

bool FormatTime(int64_t seconds, int (*format)(char *, int, const struct tm *), std::string *text) {
  const time_t when = static_cast<time_t>(seconds);
  struct tm local {};
  if (localtime_r(&when, &local) == nullptr) return false;
  char buffer[kDateTextSize + 1] = {};
  // The buffer is zeroed and is one byte longer than the size given, so the text is always
  // terminated.
  format(buffer, kDateTextSize, &local);
  text->assign(buffer);
  return true;
}

// The value's text at the 1-based column, or empty when the row is shorter.
bool ColumnText(const KQValueList &row, int32_t column, std::string *text) {
  text->clear();
  // Column 0, a negative column or one past the row's end gives an empty text and still succeeds:
  // a row of 3 values read at column 4 gives "".
  if (column <= 0 || static_cast<uint32_t>(column) > row.numItems || row.items == nullptr)
    return true;
  return FormatMenuValue(row.items[column - 1], text);
}

// Keeps the (label, value) pairs of each last-level menu, so that a row
// already there is found without scanning the menu.
class SeenItems {
 public:
  // False when the pair was there; throws std::bad_alloc.
  bool Add(const KQCharMenuStruct *menu, std::string_view label, std::string_view value) {
    // The NUL between label and value keeps pairs apart, so ("ab","c") and ("a","bc") are
    // different keys.
    std::string key(label);
    key.push_back('\0');
    key.append(value);
    return seen_[menu].insert(std::move(key)).second;
  }

 private:
  std::unordered_map<const KQCharMenuStruct *, std::unordered_set<std::string>> seen_;
};

// The menu at the row's last level: the last item of each level is reused
// when its label is the row's label there, else a new sub-menu is opened.
KQCharMenuStruct *Descend(KQCharMenuStruct *menu, const std::string *labels, int levels) {
  for (int k = 0; k + 1 < levels && menu != nullptr; ++k) {
    KQCharMenuList &list = menu->u.menuList;
    const std::string_view label = std::string_view(labels[k]).substr(0, kMenuLabelLimit);
    if (list.numItems != 0) {
      KQCharMenuItemStruct &last = list.items[list.numItems - 1];
      // Only the last item is reused, so only consecutive rows share a sub-menu. Rows labelled A,
      // B, A give two sub-menus named A.
      if (last.item.itemType == KQ_MENU_ITEM_MENU && std::string_view(last.label) == label) {
        menu = last.item.u.childMenu;
        continue;
      }
    }
    menu = AppendSubmenu(&list, label);
  }
  return menu;
}

int LabelLevels(const int32_t (&columns)[kMenuLabelColumns]) {
  int levels = 0;
  while (levels < kMenuLabelColumns && columns[levels] != 0) ++levels;
  // Counting stops at the first 0. Columns {2,0,3,…} give one level, and {0,…} also give one
  // level, whose labels are all empty.
  return levels == 0 ? 1 : levels;
}

int Fail(KQCharMenuStruct *menu) {
  FreeKQCharMenuStruct(menu, 0);
  return KQ_ERROR_OUT_OF_MEMORY;
}

}  // namespace

bool FormatMenuValue(const KQValueStruct &value, std::string *text) {
  char number[64];
  switch (value.dataType) {
    case KQ_DATA_TYPE_INTEGER:
    case KQ_DATA_TYPE_ENUM:
      std::snprintf(number, sizeof number, "%d", value.u.intVal);
      text->assign(number);
      return true;
    case KQ_DATA_TYPE_REAL:
      std::snprintf(number, sizeof number, "%g", value.u.realVal);
      text->assign(number);
      return true;
    case KQ_DATA_TYPE_CHAR:
    case KQ_DATA_TYPE_DIARY:
    case KQ_DATA_TYPE_DECIMAL:
      // A null text is shown as empty.
      text->assign(value.u.charVal != nullptr ? value.u.charVal : "");
      return true;
    case KQ_DATA_TYPE_TIME:
      return FormatTime(value.u.timeVal, KQFormatDateTime, text);
    case KQ_DATA_TYPE_DATE:
      return FormatTime(value.u.dateVal, KQFormatDate, text);
    case KQ_DATA_TYPE_TIME_OF_DAY:
      return FormatTime(value.u.timeOfDayVal, KQFormatTime, text);
    case KQ_DATA_TYPE_CURRENCY: {
      const KQCurrencyStruct *currency = value.u.currencyVal;
      text->clear();
      if (currency != nullptr) {
        text->assign(currency->value != nullptr ? currency->value : "");
        text->push_back(' ');
        // The code array may fill its whole size with no NUL, so strnlen bounds it. An amount
        // "12.50" with code "EUR" gives "12.50 EUR".
        text->append(currency->currencyCode,
                     strnlen(currency->currencyCode, sizeof currency->currencyCode));
      }
      return true;
    }
    default:
      text->clear();
      return true;
  }
}

int BuildMenuFromRows(const KQValueListList &rows, const int32_t (&labelColumns)[kMenuLabelColumns],
                      int32_t valueColumn, uint32_t maximum, KQCharMenuStruct *menu,
                      uint32_t *count) {
  *menu = KQCharMenuStruct{};
  menu->menuType = KQ_CHAR_MENU_LIST;
  if (count != nullptr) *count = 0;
  // No rows gives a menu of type none, a count of 0 and success.
  if (rows.numItems == 0 || rows.items == nullptr) {
    menu->menuType = KQ_CHAR_MENU_NONE;
    return 0;
  }
  const int levels = LabelLevels(labelColumns);
  uint32_t items = 0;
  try {
    SeenItems seen;
    std::string labels[kMenuLabelColumns];
    std::string value;
    for (uint32_t r = 0; r < rows.numItems; ++r) {
      const KQValueList &row = rows.items[r];
      for (int k = 0; k < levels; ++k)
        if (!ColumnText(row, labelColumns[k], &labels[k])) return Fail(menu);
      if (!ColumnText(row, valueColumn, &value)) return Fail(menu);
      KQCharMenuStruct *last = Descend(menu, labels, levels);
      if (last == nullptr) return Fail(menu);
      const std::string_view label =
          std::string_view(labels[levels - 1]).substr(0, kMenuLabelLimit);
      const std::string_view shown = std::string_view(value).substr(0, kMenuValueLimit);
      // Skipped duplicates count toward neither the items nor the maximum.
      if (!seen.Add(last, label, shown)) continue;
      if (!AppendValue(&last->u.menuList, label, shown)) return Fail(menu);
      // With a maximum of 0 the count, which starts at 1 here, never equals it, so there is no
      // limit. With a maximum of 3 the loop stops after the third appended item.
      if (++items == maximum) break;
    }
  } catch (const std::bad_alloc &) {
    return Fail(menu);
  }
  // The count stored is the number of items appended before folding.
  CollapseValueSubmenus(menu);
  if (count != nullptr) *count = items;
  return 0;
}

void CollapseValueSubmenus(KQCharMenuStruct *menu) {
  if (menu == nullptr || menu->menuType != KQ_CHAR_MENU_LIST) return;
  KQCharMenuList &list = menu->u.menuList;
  for (uint32_t i = 0; i < list.numItems; ++i) {
    KQCharMenuItemDataStruct &item = list.items[i].item;
    if (item.itemType != KQ_MENU_ITEM_MENU) continue;
    KQCharMenuStruct *child = item.u.childMenu;
    // Folding the child first lets a chain of single-value sub-menus reduce from the bottom up.
    CollapseValueSubmenus(child);
    if (child == nullptr || child->menuType != KQ_CHAR_MENU_LIST || child->u.menuList.numItems != 1)
      continue;
    KQCharMenuItemStruct &only = child->u.menuList.items[0];
    if (only.item.itemType != KQ_MENU_ITEM_VALUE || only.label[0] != '\0') continue;
    item.itemType = KQ_MENU_ITEM_VALUE;
    // The value pointer moves to the parent item, which keeps its own label. Nulling the child's
    // copy means freeing the child does not release the moved text.
    item.u.value = only.item.u.value;
    only.item.u.value = nullptr;
    FreeKQCharMenuStruct(child, 1);
  }
}

}  // namespace kq::api
