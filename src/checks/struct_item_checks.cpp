/*
 * Validates the definition lists that export and import carry. OpenList first settles an absent or
 * empty list, then each item is walked in order: its type, with the variant bit masked off, must
 * fall in a known range and, on import, must not be export-only, and its name must pass CheckName.
 * The first faulty item stops the walk.
 */
#include "checks/struct_item_checks.h"

#include "checks/control_checks.h"

namespace kq::checks {

namespace {

struct TypeRange {
  uint32_t first;
  uint32_t last;
};

// The definition types export and import know.
constexpr TypeRange kStructItemTypes[] = {
    {1, 18},
    {30, 30},
    {103, 103},
    {0x40000001, 0x40000001},
    {0x40000005, 0x40000006},
    {0x40000008, 0x4000000A},
    {0x4000000C, 0x40000012},
    {0x4000001E, 0x4000001E},
};

// The ranges are inclusive and scanned in order. A type such as 0x40000007 lies between two ranges
// and is refused.
bool IsKnownType(uint32_t type) {
  for (const TypeRange &range : kStructItemTypes)
    if (type >= range.first && type <= range.last) return true;
  return false;
}

// Types that are exported but never imported on their own.
bool IsExportOnly(uint32_t type) {
  return type == 2 || type == 4 || type == 103;
}

// Adds two statuses in order. The first is the bad-type entry, carrying the type exactly as given,
// variant bit included. The second is the bad-item entry, and Fail's result for it is returned.
int RefuseType(uint32_t type, KQStatusList *status) {
  FailWithNumber(status, KQ_ERROR_BAD_STRUCT_ITEM_TYPE, type);
  return Fail(status, KQ_ERROR_BAD_STRUCT_ITEM);
}

}  // namespace

int CheckStructItemList(const KQStructItemList *list, Transfer transfer, const TextMeasure &measure,
                        KQStatusList *status) {
  const bool import = transfer == Transfer::kImport;
  if (auto done = OpenList(list, import, KQ_ERROR_STRUCT_ITEM_LIST_EMPTY, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i) {
    const KQStructItemStruct &item = list->items[i];
    const uint32_t kind = item.type & ~kStructItemVariantBit;
    // The variant bit is removed before both tests, so a variant of a known, importable kind
    // passes like the kind itself.
    if (!IsKnownType(kind) || (import && IsExportOnly(kind))) return RefuseType(item.type, status);
    if (Stops(CheckName(Fixed(item.name), false, measure, status)))
      return Fail(status, KQ_ERROR_BAD_STRUCT_ITEM);
  }
  return 0;
}

}  // namespace kq::checks
