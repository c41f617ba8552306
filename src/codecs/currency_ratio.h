// Currency ratio sets: items "<source><target><ratio>" (two three-letter
// codes and a decimal text) joined by '/', in ascending order of their six
// letters.
#ifndef KQ_CODECS_CURRENCY_RATIO_H
#define KQ_CODECS_CURRENCY_RATIO_H

#include <cstddef>

namespace kq::codecs {

// The ratio of the pair whose six letters are `key` (not NUL-terminated):
// its text inside `set` and its length, or null. The search stops at the
// first item that sorts after the key, and at an item of fewer than eight
// characters.
const char *FindRatio(const char *set, const char *key, std::size_t *length);

}  // namespace kq::codecs

#endif
