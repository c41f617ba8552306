// Menu files: a plain text with one menu item per line, whose leading tabs
// give its nesting. A line is "label\value" or "label" (the label is then
// the value too); empty lines and lines that start with '#' are ignored.
// The text comes from a server or a local file and is read as hostile:
// every count is bounded by the menu's limits below, never by the text.
#ifndef KQ_API_MENUS_MENU_FILE_H
#define KQ_API_MENUS_MENU_FILE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kq/wire_types.h"

namespace kq::api {

// Nesting levels a menu file may use: 0 (the menu itself) to 14.
inline constexpr uint32_t kMenuFileLevels = 15;
// The longest piece of a line read at once; a longer line is read as
// several lines of this length.
inline constexpr std::size_t kMenuFileLinePiece = 528;
// The longest label and value of an item (the rest is cut off).
inline constexpr std::size_t kMenuLabelLimit = 254;
inline constexpr std::size_t kMenuValueLimit = 255;

// Where the reading of one file stands; fresh for every file. `open[0]` is
// the menu being built, `open[L]` the list menu last opened at level L,
// `depth` the level of the menu that took the last item. The menus belong
// to the menu at level 0.
struct MenuFileReading {
  uint32_t depth = 0;
  KQCharMenuStruct *open[kMenuFileLevels] = {};
};

// Adds the item of one line (its line end, if any, is dropped) to the menu
// `reading` builds, which must be a list menu. Returns 0; 326 when an
// argument is missing; 130 for an indented line where no item could hold it;
// 321 for more than 14 leading tabs; 154 when memory runs out (then the
// whole menu has been released and its type is 0; the reading must stop).
// A line more than one level deeper than the last item goes one level
// deeper only.
int AddMenuFileLine(std::string_view line, MenuFileReading *reading);

// Reads a whole menu text into `menu`, which is made an empty list menu
// first (its earlier contents are released). The text ends at its first
// NUL. The first line that cannot be added ends the reading: its number is
// added to `status` as an error (130 with `path` as appended text) and the
// items read so far stay (none after 154).
void ReadMenuText(std::string_view text, const char *path, KQCharMenuStruct *menu,
                  KQStatusList *status);

}  // namespace kq::api

#endif
