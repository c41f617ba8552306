// KQGetCurrencyRatio and the search of a currency ratio set.
#include "codecs/currency_ratio.h"

#include <cstring>

#include "codecs/codec_call.h"
#include "codecs/value_text.h"
#include "kq/codecs.h"

namespace kq::codecs {
namespace {

constexpr std::size_t kCodeLength = 3;
constexpr std::size_t kKeyLength = 2 * kCodeLength;
constexpr char kItemSeparator = '/';

bool IsCode(const char *code) {
  return code != nullptr && strnlen(code, kCodeLength + 1) == kCodeLength;
}

}  // namespace

const char *FindRatio(const char *set, const char *key, std::size_t *length) {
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

}  // namespace kq::codecs

using namespace kq;
using namespace kq::codecs;

extern "C" KQ_API int KQGetCurrencyRatio(KQControlStruct *control, const char *ratioSet,
                                         const char *sourceCode, const char *targetCode,
                                         KQValueStruct *value, KQStatusList *status) {
  if (value != nullptr) value->dataType = KQ_DATA_TYPE_NULL;
  return RunLocalCall(control, status, KQ_ERROR_OUT_OF_MEMORY, [&](SessionContext &session) {
    if (value == nullptr)
      return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_MISSING_RESULT_ARGUMENT, nullptr);
    CodecCallRecord record{CodecCall::kGetCurrencyRatio, control};
    record.text = ratioSet;
    record.sourceCode = sourceCode;
    record.targetCode = targetCode;
    RecordCodecCall(session, record);
    record.value = value;
    int result = 0;
    if (ratioSet != nullptr && IsCode(sourceCode) && IsCode(targetCode)) {
      char key[kKeyLength];
      std::memcpy(key, sourceCode, kCodeLength);
      std::memcpy(key + kCodeLength, targetCode, kCodeLength);
      std::size_t length = 0;
      if (const char *ratio = FindRatio(ratioSet, key, &length); ratio != nullptr) {
        char *copy = CopyCountedText(ratio, length);
        if (copy == nullptr) {
          result = KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
        } else {
          value->dataType = KQ_DATA_TYPE_DECIMAL;
          value->u.decimalVal = copy;
        }
      }
    }
    return WriteCodecResults(session, record, result, status);
  });
}
