// The rules of a field's own numbers that the field calls check: its data
// type, option, create mode, the type of its limit and the set-field
// options. The calls on several fields name the field they refuse: give its
// id and it is appended ("%u") to the status.
#ifndef KQ_API_DEFINITION_FIELD_RULES_H
#define KQ_API_DEFINITION_FIELD_RULES_H

#include <cstdint>
#include <optional>

#include "kq/session.h"
#include "kq/wire_types.h"

namespace kq::api::definition {

using FieldNamed = std::optional<KQInternalId>;

// A data type a field can be created with: 2 to 43, else 110.
int CheckDataType(uint32_t dataType, KQStatusList *status, FieldNamed field = {});
// An option: 1 to 4, else 118.
int CheckFieldOption(uint32_t option, KQStatusList *status, FieldNamed field = {});
// A create mode: 1 or 2, else 119.
int CheckCreateMode(uint32_t createMode, KQStatusList *status, FieldNamed field = {});
// A limit (null passes) of no type or the field's own: else 167.
int CheckLimitType(const KQFieldLimitStruct *limit, uint32_t dataType, KQStatusList *status);
// Set-field options: bits 0x1 and 0x2 together are refused (182).
int CheckSetFieldOptions(uint32_t options, KQStatusList *status);
// The two set-field option bits as the change request's mask bits.
uint32_t SetFieldOptionBits(uint32_t options);

}  // namespace kq::api::definition

#endif
