// The local decoders of server text within the budget of a reply of the
// text's size (64 bytes a byte and the fixed allowance): each decoder's most
// amplifying input fails cleanly once it would take more, with a status
// that says so, and ordinary texts (and large ones that stay within) still
// decode.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codecs/codec_session_fixture.h"
#include "kq/codecs.h"
#include "kq/heap.h"
#include "kq/release.h"
#include "platform/decode_limits.h"
#include "platform/message_numbers.h"
#include "support/hostile_replies.h"
#include "support/inflation_bomb.h"

namespace kq::test {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

std::string Repeated(const std::string &piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// A decoder through its exported call: the result type, its statuses in
// `status`; what it decoded is released.
using Decoder = std::function<int(KQControlStruct *, const std::string &, OwnedStatus &)>;

int History(KQControlStruct *control, const std::string &text, OwnedStatus &status) {
  KQStatusHistoryList list{};
  const int type = KQDecodeStatusHistory(control, text.c_str(), &list, &status);
  FreeKQStatusHistoryList(&list, 0);
  return type;
}

int Diary(KQControlStruct *control, const std::string &text, OwnedStatus &status) {
  KQDiaryList list{};
  const int type = KQDecodeDiary(control, text.c_str(), &list, &status);
  FreeKQDiaryList(&list, 0);
  return type;
}

int Alert(KQControlStruct *control, const std::string &message, OwnedStatus &status) {
  char *text = nullptr;
  const int type = KQDecodeAlertMessage(
      control, message.data(), static_cast<unsigned int>(message.size()), nullptr, nullptr, nullptr,
      &text, nullptr, nullptr, nullptr, nullptr, nullptr, &status);
  KQFree(text);
  return type;
}

int Qualifier(KQControlStruct *control, const std::string &text, OwnedStatus &status) {
  KQQualifierStruct qualifier{};
  const int type = KQDecodeKQQualifierStruct(control, text.c_str(), &qualifier, &status);
  FreeKQQualifierStruct(&qualifier, 0);
  return type;
}

int Assignment(KQControlStruct *control, const std::string &text, OwnedStatus &status) {
  KQAssignStruct assignment{};
  const int type = KQDecodeKQAssignStruct(control, text.c_str(), &assignment, &status);
  FreeKQAssignStruct(&assignment, 0);
  return type;
}

// No status list: the result alone (300 past the budget).
int Value(KQControlStruct *, const std::string &text, OwnedStatus &) {
  std::string copy = text;
  char *cursor = copy.data();
  KQValueStruct value{};
  const int result = KQDecodeValueFromText(&cursor, &value);
  FreeKQValueStruct(&value, 0);
  return result;
}

int Ratio(KQControlStruct *control, const std::string &set, OwnedStatus &status) {
  KQValueStruct value{};
  const int type = KQGetCurrencyRatio(control, set.c_str(), "EUR", "USD", &value, &status);
  FreeKQValueStruct(&value, 0);
  return type;
}

std::string AlertEnvelope(const std::vector<uint8_t> &body) {
  const std::vector<uint8_t> message = AlertMessageAround(body);
  return std::string(message.begin(), message.end());
}

std::string Describe(const KQStatusList &status) {
  std::string text;
  for (unsigned i = 0; i < status.numItems; ++i)
    text += std::to_string(status.items[i].messageNum) + " " +
            (status.items[i].appendedText ? status.items[i].appendedText : "") + "; ";
  return text;
}

class TextBudgetTest : public CodecSession {};

TEST_F(TextBudgetTest, DecodersOfServerTextStayWithinTheReplyBudget) {
  // Status histories: an item of one byte is a record of 259 bytes.
  // Diaries: an entry of three bytes is a record of 272 and its text.
  // Alert messages: a compressed body inflates a thousandfold.
  // Qualifiers, assignments, values and ratios amplify less than 64 times
  // at their worst (attachment values of ten bytes in a value set,
  // assignments of fields of twenty bytes in a function's list, a byte
  // list, a ratio), so no size of them goes past the budget.
  const std::string attachment = "11\\0\\0\\\\0\\";
  const std::string fieldAssignment = "102\\0\\\\0\\\\1\\1\\0\\1\\1\\";
  const struct Case {
    const char *name;
    Decoder decode;
    std::string ordinary;
    std::string worst;
    int failure;  // 0: the worst input stays within and decodes
  } cases[] = {
      {"status history", History,
       "\x03"
       "1700000000\x04"
       "Demo\x03",
       std::string(kMiB, '\x03'), KQ_ERROR_OUT_OF_MEMORY},
      {"diary", Diary,
       "1000\x04"
       "Demo\x04"
       "text\x03",
       Repeated("\x04\x04\x03", 2 * kMiB / 3), KQ_ERROR_OUT_OF_MEMORY},
      {"alert message", Alert,
       "53\\1\\1700000000\\3\\7\\5\\alert\\3\\src\\4\\srv1\\4\\Form\\2\\id\\",
       AlertEnvelope(InflationBomb(64)), KQ_ERROR_OUT_OF_MEMORY},
      {"qualifier", Qualifier, "4\\1\\1\\7\\2\\4\\3\\abc\\",
       "4\\1\\1\\7\\5\\2000\\" + Repeated(attachment, 2000), 0},
      {"assignment", Assignment, "101\\2\\42\\", "105\\1\\1000\\" + Repeated(fieldAssignment, 1000),
       0},
      {"value", Value, "2\\-42\\", "9\\0\\500000\\" + std::string(1000000, 'a') + "\\", 0},
      {"currency ratio", Ratio, "EURUSD1.08/USDEUR0.92",
       "EURUSD1.08/" + Repeated("USDEUR0.92/", 100000), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    {
      OwnedStatus status;
      EXPECT_EQ(c.decode(&control_, c.ordinary, status), 0) << Describe(status);
    }
    OwnedStatus status;
    const int result = c.decode(&control_, c.worst, status);
    if (c.failure == 0) {
      EXPECT_EQ(result, 0) << Describe(status);
    } else {
      EXPECT_EQ(result, KQ_MESSAGE_ERROR);
      EXPECT_EQ(Describe(status).rfind(std::to_string(c.failure) + " text too large: decoding ", 0),
                0u)
          << Describe(status);
    }
  }
}

}  // namespace
}  // namespace kq::test
