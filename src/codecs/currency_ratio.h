// Currency ratio sets: items "<source><target><ratio>" (two three-letter
// codes and a decimal text) joined by '/', in ascending order of their six
// letters.
#ifndef KQ_CODECS_CURRENCY_RATIO_H
#define KQ_CODECS_CURRENCY_RATIO_H

#include <cstddef>

#include "kq/wire_types.h"

namespace kq::codecs {

// The ratio of the pair whose six letters are `key` (not NUL-terminated):
// its text inside `set` and its length, or null. The search stops at the
// first item that sorts after the key, and at an item of fewer than eight
// characters.
const char *FindRatio(const char *set, const char *key, std::size_t *length);

// The ratio of source to target in the set, as a decimal value the caller
// releases; a NULL value when the set or a code is missing or malformed, or
// the set has no such pair. Returns 0, or 154 when memory runs out (the
// value then NULL).
int CurrencyRatio(const char *set, const char *sourceCode, const char *targetCode,
                  KQValueStruct *value);

}  // namespace kq::codecs

#endif
