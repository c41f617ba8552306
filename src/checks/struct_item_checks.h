// Checks of the item lists of export and import: which definitions, by type
// and name.
#ifndef KQ_CHECKS_STRUCT_ITEM_CHECKS_H
#define KQ_CHECKS_STRUCT_ITEM_CHECKS_H

#include "checks/check_support.h"
#include "kq/wire_types.h"

namespace kq::checks {

// The bit of an item type that asks for the definition without its views
// (or a similar variant); the type's kind is what remains.
inline constexpr uint32_t kStructItemVariantBit = 0x20000000u;

enum class Transfer { kExport, kImport };

// An item list: not empty (132; an import may name none), with its array
// (165); each item of a known type (133 with the type as given, then 134),
// for an import one that can be imported, and a valid name (134 after the
// name's status).
int CheckStructItemList(const KQStructItemList *list, Transfer transfer, const TextMeasure &measure,
                        KQStatusList *status);

}  // namespace kq::checks

#endif
