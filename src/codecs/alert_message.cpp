// KQDecodeAlertMessage: what the alert server sends a registered client.
//
// An optional envelope ("2059", the whole message's length as a 4-byte
// big-endian number, then the compressed body), then a text of fields each
// ended by a backslash: the text's length, the format (1 or 2), the
// timestamp, the source type, the priority, and counted fields (a length,
// then that many bytes and a backslash) with the alert text, source tag,
// server name, form name, object id and, in format 2, the server address.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codecs/codec_call.h"
#include "codecs/server_text.h"
#include "kq/codecs.h"
#include "platform/compression.h"
#include "platform/rpc_runtime.h"

namespace kq::codecs {
namespace {

constexpr char kEnvelopeMark[] = "2059";
constexpr std::size_t kEnvelopeBytes = 8;
constexpr uint32_t kFieldsOfFormat1 = 15;
constexpr uint32_t kFieldsOfFormat2 = 17;
// A number field's start that the conversion reads; the rest is ignored.
constexpr std::size_t kLargestNumberDigits = 24;

struct FreeDeleter {
  void operator()(char *pointer) const { std::free(pointer); }
};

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

// The fields, read in order into the outputs the caller gave; the first
// fault ends the reading with its message.
int ReadFields(const char *text, std::size_t length, int32_t format, int *const numbers[3],
               char **const texts[6]) {
  FieldReader reader(text, length);
  int32_t declared = 0;
  int32_t readFormat = 0;
  if (!reader.Number(&declared) || declared < 0 || static_cast<std::size_t>(declared) != length ||
      !reader.Number(&readFormat))
    return KQ_ERROR_BAD_ALERT_MESSAGE;
  for (int index = 0; index < 3; ++index) {
    int32_t number = 0;
    if (!reader.Number(&number)) return KQ_ERROR_BAD_ALERT_MESSAGE;
    if (numbers[index] != nullptr) *numbers[index] = number;
  }
  // Alert text, source tag, server name, form name, object id, then the
  // server address of format 2.
  const int counted = format == 2 ? 6 : 5;
  for (int index = 0; index < counted; ++index) {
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

}  // namespace

}  // namespace kq::codecs

using namespace kq;
using namespace kq::codecs;

extern "C" KQ_API int KQDecodeAlertMessage(KQControlStruct *control, const char *message,
                                           unsigned int messageLength, int *timestamp,
                                           int *sourceType, int *priority, char **alertText,
                                           char **sourceTag, char **serverName,
                                           char **serverAddress, char **formName, char **objectId,
                                           KQStatusList *status) {
  int *const numbers[3] = {timestamp, sourceType, priority};
  // In the order the text holds them.
  char **const texts[6] = {alertText, sourceTag, serverName, formName, objectId, serverAddress};
  for (int *number : numbers)
    if (number != nullptr) *number = 0;
  for (char **text : texts)
    if (text != nullptr) *text = nullptr;
  auto releaseTexts = [&] {
    for (char **text : texts) {
      if (text == nullptr) continue;
      std::free(*text);
      *text = nullptr;
    }
  };

  return RunLocalCall(control, status, KQ_ERROR_OUT_OF_MEMORY, [&](SessionContext &session) {
    auto fail = [&](int error) {
      releaseTexts();
      return KQAddStatus(status, KQ_MESSAGE_ERROR, error, nullptr);
    };
    if (message == nullptr || messageLength < kEnvelopeBytes)
      return fail(KQ_ERROR_BAD_ALERT_MESSAGE);

    const char *text = message;
    std::size_t length = messageLength;
    std::unique_ptr<char, FreeDeleter> inflated;
    if (std::memcmp(message, kEnvelopeMark, 4) == 0) {
      const auto *bytes = reinterpret_cast<const unsigned char *>(message);
      const uint32_t declared = static_cast<uint32_t>(bytes[4]) << 24 |
                                static_cast<uint32_t>(bytes[5]) << 16 |
                                static_cast<uint32_t>(bytes[6]) << 8 | bytes[7];
      if (declared != messageLength) return fail(KQ_ERROR_BAD_ALERT_MESSAGE);
      text = message + kEnvelopeBytes;
      length = messageLength - kEnvelopeBytes;
      char *body = nullptr;
      std::size_t inflatedLength = 0;
      // A body that does not inflate is read as it stands.
      if (platform::InflateBuffer(text, length, 0, &body, &inflatedLength) ==
          platform::CompressionResult::Ok) {
        inflated.reset(body);
        text = body;
        length = inflatedLength;
      }
    }

    CodecCallRecord record{CodecCall::kDecodeAlertMessage, control};
    record.text = text;
    record.textLength = length;
    RecordCodecCall(session, record);

    // The format is the field behind the first backslash.
    FieldReader start(text, length);
    int32_t format = 0;
    if (start.Number(&format)) start.Number(&format);
    const uint32_t separators = CountSeparators(text, length);
    int result = 0;
    if ((format != 1 && format != 2) ||
        separators < (format == 1 ? kFieldsOfFormat1 : kFieldsOfFormat2)) {
      result = fail(KQ_ERROR_BAD_ALERT_MESSAGE);
    } else if (const int error = ReadFields(text, length, format, numbers, texts); error != 0) {
      result = fail(error);
    }
    const AlertMessageOutputs outputs{timestamp,  sourceType,    priority, alertText, sourceTag,
                                      serverName, serverAddress, formName, objectId};
    record.alert = &outputs;
    return WriteCodecResults(session, record, result, status);
  });
}
