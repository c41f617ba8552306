// Checks of character menus, down to their nested sub-menus.
#ifndef KQ_CHECKS_CHAR_MENU_CHECKS_H
#define KQ_CHECKS_CHAR_MENU_CHECKS_H

#include "checks/check_support.h"
#include "kq/wire_types.h"

namespace kq::checks {

// The deepest sub-menu level: the top menu (depth 0) and 15 levels below.
inline constexpr uint32_t kDeepestMenuLevel = 15;
// A list menu holds fewer items than this (357).
inline constexpr uint32_t kMenuItemLimit = 200;

// A menu at the depth (the calls start at 0): 321 beyond the deepest level,
// before anything else; 112 when missing and not allowed; 206 for an
// unknown type; 130, 131, 208, 209 and 357 for faulty contents (130 after
// the status of a name or condition).
int CheckCharMenu(KQCharMenuStruct *menu, bool allowEmpty, uint32_t depth,
                  const TextMeasure &measure, KQStatusList *status);
int CheckCharMenuItemList(KQCharMenuList *list, uint32_t depth, const TextMeasure &measure,
                          KQStatusList *status);
int CheckCharMenuItem(KQCharMenuItemStruct *item, uint32_t depth, const TextMeasure &measure,
                      KQStatusList *status);
// A server-side menu (also what the expansion of one takes): a name of 1
// to 254 bytes (130).
int CheckServerSideMenu(const KQCharMenuSSStruct *menu, const TextMeasure &measure,
                        KQStatusList *status);

}  // namespace kq::checks

#endif
