/*
 * Value checks for field definitions, each returning 0 when the value is accepted and otherwise
 * the result of reporting an error number into the status list. Refuse adds the named field
 * through FailWithNumber only when one is given. SetFieldOptionBits turns the two accepted
 * set-field option bits into request flags.
 */
#include "api/definition/field_rules.h"

#include "checks/check_support.h"
#include "session/status/message_numbers.h"

namespace kq::api::definition {

namespace {

constexpr uint32_t kFirstFieldDataType = 2;
constexpr uint32_t kLastFieldDataType = 43;
constexpr uint32_t kSetFieldOptionFirst = 0x1;
constexpr uint32_t kSetFieldOptionSecond = 0x2;

int Refuse(KQStatusList *status, int number, FieldNamed field) {
  return field ? checks::FailWithNumber(status, number, *field) : checks::Fail(status, number);
}

}  // namespace

int CheckDataType(uint32_t dataType, KQStatusList *status, FieldNamed field) {
  // Both bounds are inclusive: 2 and 43 pass, while 1 and 44 are refused.
  const bool valid = dataType >= kFirstFieldDataType && dataType <= kLastFieldDataType;
  return valid ? 0 : Refuse(status, KQ_ERROR_BAD_DATA_TYPE, field);
}

int CheckFieldOption(uint32_t option, KQStatusList *status, FieldNamed field) {
  return option >= 1 && option <= 4 ? 0 : Refuse(status, KQ_ERROR_BAD_OPTION, field);
}

int CheckCreateMode(uint32_t createMode, KQStatusList *status, FieldNamed field) {
  return createMode == 1 || createMode == 2 ? 0 : Refuse(status, KQ_ERROR_BAD_CREATE_MODE, field);
}

int CheckLimitType(const KQFieldLimitStruct *limit, uint32_t dataType, KQStatusList *status) {
  // A limit with data type 0 fits any field; otherwise it must name the field's own data type.
  if (limit == nullptr || limit->dataType == 0 || limit->dataType == dataType) return 0;
  return checks::Fail(status, KQ_ERROR_LIMIT_OF_OTHER_TYPE);
}

int CheckSetFieldOptions(uint32_t options, KQStatusList *status) {
  const uint32_t both = kSetFieldOptionFirst | kSetFieldOptionSecond;
  // Either bit alone passes; 3 carries both and is refused, and any other bits are ignored.
  return (options & both) == both ? checks::Fail(status, KQ_ERROR_SET_FIELD_OPTIONS_CONFLICT) : 0;
}

uint32_t SetFieldOptionBits(uint32_t options) {
  return ((options & kSetFieldOptionFirst) != 0 ? KQ_FIELD_SET_OPTION_FLAG_1 : 0u) |
         ((options & kSetFieldOptionSecond) != 0 ? KQ_FIELD_SET_OPTION_FLAG_2 : 0u);
}

}  // namespace kq::api::definition
