#include "checks/check_support.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "kq/session.h"
#include "platform/charset.h"
#include "session/status/status_list.h"

namespace kq::checks {

int Fail(KQStatusList *status, int number) {
  return AddStatus(status, KQ_MESSAGE_ERROR, number, nullptr);
}

bool NestedTooDeeply(const KQStatusList *status) {
  // The newest of the errors stands first.
  return status != nullptr && status->numItems > 0 && status->items != nullptr &&
         status->items[0].messageNum == KQ_ERROR_NESTED_TOO_DEEPLY;
}

int FailWithText(KQStatusList *status, int number, const char *text) {
  return AddStatus(status, KQ_MESSAGE_ERROR, number, text);
}

int FailWithNumber(KQStatusList *status, int number, std::uint32_t value) {
  return AddStatusNumber(status, KQ_MESSAGE_ERROR, number, value);
}

namespace {

// Texts up to this size are converted on the stack; the names and short
// texts most checks measure fit.
constexpr std::size_t kStackConversionBytes = 1024;

struct FreeDelete {
  void operator()(char *bytes) const { std::free(bytes); }
};

}  // namespace

std::size_t GetServerTextLength(std::string_view text, const TextMeasure &measure) {
  if (measure.clientSet == measure.serverSet) return text.size();
  const std::size_t size = platform::ConversionBufferSize(text.size());
  char stackBuffer[kStackConversionBytes];
  std::unique_ptr<char, FreeDelete> heapBuffer;
  char *buffer = stackBuffer;
  if (size > sizeof stackBuffer) {
    heapBuffer.reset(static_cast<char *>(std::malloc(size)));
    // Without room to convert, the text measures as long as it could grow:
    // it then fails its limit rather than passing unmeasured.
    if (heapBuffer == nullptr) return size;
    buffer = heapBuffer.get();
  }
  std::size_t converted = 0;
  if (!platform::ConvertText(text.data(), text.size(), measure.clientSet, measure.serverSet, buffer,
                             size, &converted))
    converted = 0;
  // The measured text may be a password.
  OPENSSL_cleanse(buffer, std::min(size, converted + 1));
  return std::max(converted, text.size());
}

bool FitsServerText(std::string_view text, std::size_t limit, const TextMeasure &measure) {
  // The measure is never below the text's own length.
  return text.size() <= limit && GetServerTextLength(text, measure) <= limit;
}

int FillMissingText(char **text, KQStatusList *status) {
  if (*text != nullptr) return 0;
  *text = static_cast<char *>(std::calloc(1, 1));
  return *text != nullptr ? 0 : Fail(status, KQ_ERROR_OUT_OF_MEMORY);
}

}  // namespace kq::checks
