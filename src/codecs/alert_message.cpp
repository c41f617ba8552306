// The reading of alert messages: the envelope and the fields of the text.
#include "codecs/alert_message.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codecs/server_text.h"
#include "kq/codecs.h"
#include "platform/compression.h"
#include "platform/reply_budget.h"
#include "platform/rpc_runtime.h"

namespace kq::codecs {
namespace {

constexpr char kEnvelopeMark[] = "2059";
constexpr std::size_t kEnvelopeBytes = 8;
constexpr uint32_t kFieldsOfFormat1 = 15;
constexpr uint32_t kFieldsOfFormat2 = 17;
// A number field's start that the conversion reads; the rest is ignored.
constexpr std::size_t kLargestNumberDigits = 24;

// A reader over the fields of [position, end): the text need not end in a
// NUL.
class FieldReader {
 public:
  FieldReader(const char *text, std::size_t length) : position_(text), end_(text + length) {}

  const char *FieldEnd() const {
    return static_cast<const char *>(
        std::memchr(position_, kSeparator, static_cast<std::size_t>(end_ - position_)));
  }

  bool Number(int32_t *value) {
    const char *end = FieldEnd();
    if (end == nullptr) return false;
    char digits[kLargestNumberDigits + 1] = {};
    const std::size_t length = static_cast<std::size_t>(end - position_);
    std::memcpy(digits, position_, length < kLargestNumberDigits ? length : kLargestNumberDigits);
    *value = ConvertSigned(digits);
    position_ = end + 1;
    return true;
  }

  // A length field, then exactly that many bytes and a backslash.
  bool Counted(const char **bytes, std::size_t *length) {
    int32_t count = 0;
    if (!Number(&count) || count < 0 || count >= end_ - position_ || position_[count] != kSeparator)
      return false;
    *bytes = position_;
    *length = static_cast<std::size_t>(count);
    position_ += count + 1;
    return true;
  }

 private:
  const char *position_;
  const char *end_;
};

uint32_t CountSeparators(const char *text, std::size_t length) {
  uint32_t count = 0;
  for (std::size_t index = 0; index < length; ++index) count += text[index] == kSeparator;
  return count;
}

}  // namespace

int UnwrapAlertMessage(const char *message, std::size_t length, AlertText *out) {
  out->text = message;
  out->length = length;
  if (message == nullptr || length < kEnvelopeBytes) return KQ_ERROR_BAD_ALERT_MESSAGE;
  if (std::memcmp(message, kEnvelopeMark, 4) != 0) return 0;
  const auto *bytes = reinterpret_cast<const unsigned char *>(message);
  const uint32_t declared = static_cast<uint32_t>(bytes[4]) << 24 |
                            static_cast<uint32_t>(bytes[5]) << 16 |
                            static_cast<uint32_t>(bytes[6]) << 8 | bytes[7];
  if (declared != length) return KQ_ERROR_BAD_ALERT_MESSAGE;
  out->text = message + kEnvelopeBytes;
  out->length = length - kEnvelopeBytes;
  // Decoding under a budget, the body may take what the budget has left.
  rpc::ReplyBudget *budget = rpc::ChargingBudget();
  const uint64_t left = budget != nullptr ? budget->memory_left() : 0;
  const std::size_t cap =
      budget != nullptr ? static_cast<std::size_t>(std::max<uint64_t>(left, 1)) : 0;
  char *body = nullptr;
  std::size_t inflatedLength = 0;
  const platform::CompressionResult inflated =
      platform::InflateBuffer(out->text, out->length, cap, &body, &inflatedLength);
  if (inflated == platform::CompressionResult::Ok) {
    out->inflated.reset(body);
    if (!rpc::ChargeDecodeAllocation(inflatedLength + 1)) return KQ_ERROR_OUT_OF_MEMORY;
    out->text = body;
    out->length = inflatedLength;
  } else if (inflated == platform::CompressionResult::TooLarge && budget != nullptr &&
             platform::InflateBound(cap) < platform::InflateBound(0)) {
    // The budget, not the inflation limit, stopped it: the body would have
    // taken more than is left.
    rpc::ChargeDecodeAllocation(platform::InflateBound(cap) + 1);
    return KQ_ERROR_OUT_OF_MEMORY;
  }
  return 0;
}

int ReadAlertFields(const char *text, std::size_t length, int *const numbers[kAlertNumbers],
                    char **const texts[kAlertTexts]) {
  // The format is the field behind the first backslash; it tells how many
  // fields there must be at least.
  FieldReader start(text, length);
  int32_t format = 0;
  if (start.Number(&format)) start.Number(&format);
  const uint32_t separators = CountSeparators(text, length);
  if ((format != 1 && format != 2) ||
      separators < (format == 1 ? kFieldsOfFormat1 : kFieldsOfFormat2))
    return KQ_ERROR_BAD_ALERT_MESSAGE;

  FieldReader reader(text, length);
  int32_t declared = 0;
  int32_t readFormat = 0;
  if (!reader.Number(&declared) || declared < 0 || static_cast<std::size_t>(declared) != length ||
      !reader.Number(&readFormat))
    return KQ_ERROR_BAD_ALERT_MESSAGE;
  for (std::size_t index = 0; index < kAlertNumbers; ++index) {
    int32_t number = 0;
    if (!reader.Number(&number)) return KQ_ERROR_BAD_ALERT_MESSAGE;
    if (numbers[index] != nullptr) *numbers[index] = number;
  }
  // Alert text, source tag, server name, form name, object id, then the
  // server address of format 2.
  const std::size_t counted = format == 2 ? kAlertTexts : kAlertTexts - 1;
  for (std::size_t index = 0; index < counted; ++index) {
    const char *bytes = nullptr;
    std::size_t size = 0;
    if (!reader.Counted(&bytes, &size)) return KQ_ERROR_BAD_ALERT_MESSAGE;
    char **out = texts[index];
    if (out == nullptr) continue;
    *out = static_cast<char *>(rpc::AllocateZeroed(size + 1));
    if (*out == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
    std::memcpy(*out, bytes, size);
  }
  return 0;
}

}  // namespace kq::codecs
