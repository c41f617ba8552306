// Which value data types the oldest protocol versions know: the checks by
// which the steps down to versions 8 and 7 refuse a call that carries a
// value of a type such a server cannot read (status 283).
#ifndef KQ_COMPAT_DATA_TYPE_CHECKS_H
#define KQ_COMPAT_DATA_TYPE_CHECKS_H

#include <cstdint>

#include "kq/wire_types.h"

namespace kq::compat {

// False for currency, date, time of day (12 to 14), 37, view (42) and
// display (43); true for every other value.
bool IsDataTypeKnownToV7(uint32_t dataType);
// False for currency, date and time of day (12 to 14); true otherwise.
bool IsDataTypeKnownToV8(uint32_t dataType);

// True when the list is missing or every item's value passes the check of
// the version; stops at the first item that fails.
bool AreFieldValuesKnownToV7(const KQFieldValueList *values);
bool AreFieldValuesKnownToV8(const KQFieldValueList *values);

}  // namespace kq::compat

#endif
