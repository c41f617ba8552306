// The search of a currency ratio set, and the ratio of one pair as a value.
#include "codecs/currency_ratio.h"

#include <cstring>

#include "codecs/value_text.h"
#include "kq/codecs.h"
#include "platform/message_numbers.h"

namespace kq::codecs {
namespace {

constexpr std::size_t kCodeLength = 3;
constexpr std::size_t kKeyLength = 2 * kCodeLength;
constexpr char kItemSeparator = '/';

bool IsCode(const char *code) {
  // Exactly three characters: a bound of four reads no further than needed to tell "EUR" (length
  // 3) from "EURO" (length 4).
  return code != nullptr && strnlen(code, kCodeLength + 1) == kCodeLength;
}

}  // namespace

const char *FindRatio(const char *set, const char *key, std::size_t *length) {
  // An item is searched only if it has at least eight characters, the six-letter key and two more.
  // The bound keeps strnlen from scanning the whole rest of the set.
  for (const char *item = set; strnlen(item, kKeyLength + 2) == kKeyLength + 2;) {
    const int order = std::memcmp(key, item, kKeyLength);
    if (order == 0) {
      const char *ratio = item + kKeyLength;
      const char *end = std::strchr(ratio, kItemSeparator);
      *length = end != nullptr ? static_cast<std::size_t>(end - ratio) : std::strlen(ratio);
      return ratio;
    }
    if (order < 0) return nullptr;  // the items sort: the pair would stand before this one
    const char *next = std::strchr(item, kItemSeparator);
    if (next == nullptr) return nullptr;
    item = next + 1;
  }
  return nullptr;
}

int CurrencyRatio(const char *set, const char *sourceCode, const char *targetCode,
                  KQValueStruct *value) {
  value->dataType = KQ_DATA_TYPE_NULL;
  if (set == nullptr || !IsCode(sourceCode) || !IsCode(targetCode)) return 0;
  // No NUL: FindRatio compares just these six bytes.
  char key[kKeyLength];
  std::memcpy(key, sourceCode, kCodeLength);
  std::memcpy(key + kCodeLength, targetCode, kCodeLength);
  std::size_t length = 0;
  const char *ratio = FindRatio(set, key, &length);
  if (ratio == nullptr) return 0;
  char *copy = CopyCountedText(ratio, length);
  if (copy == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  value->dataType = KQ_DATA_TYPE_DECIMAL;
  value->u.decimalVal = copy;
  return 0;
}

}  // namespace kq::codecs
