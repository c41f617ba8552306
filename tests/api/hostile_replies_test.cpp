// Hostile replies against a small server, in the clear and encrypted: list
// elements that take four bytes on the wire and a large record in memory, a
// text that claims 2 GiB and is fed at full speed, and inflation bombs in an
// entry block and an alert text. Each ends in an error status, and the
// process's resident memory at its highest stays within the bound the
// library holds a reply to: 64 bytes a byte received plus 16 MiB for
// decoding it, ReplyLimit for the bytes it brings, InflateLimit for what
// inflating produces.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq/codecs.h"
#include "kq/entries.h"
#include "kq/menus.h"
#include "kq/release.h"
#include "platform/decode_limits.h"
#include "platform/message_numbers.h"
#include "session/first_contact_fixture.h"
#include "stubs/client_stubs.h"
#include "support/hostile_replies.h"
#include "support/inflation_bomb.h"
#include "support/resident_peak.h"

namespace kq::test {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kReplyLimit = 64 * kMiB;
constexpr uint64_t kInflateLimit = 32 * kMiB;
// The bound of decoding a reply of n bytes.
constexpr uint64_t DecodingBound(uint64_t n) {
  return limits::kReplyMemoryPerByte * n + limits::kReplyMemoryAllowance;
}
// Besides the client's decoding, the process holds the in-process server's
// copies of a reply (its results, the reply, the record, the encrypted
// envelope) and a little the measurement cannot tell apart.
constexpr uint64_t kServerCopies = 8;
constexpr uint64_t kSlack = 24 * kMiB;

std::string AppendedTexts(const KQStatusList &status) {
  std::string texts;
  for (unsigned i = 0; i < status.numItems; ++i)
    if (status.items[i].appendedText != nullptr) texts += status.items[i].appendedText;
  return texts;
}

class HostileReplyTest : public FirstContactTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    FirstContactTest::SetUp();
    play_.policy = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(play_));
  }
  bool Encrypted() const { return GetParam() != 2; }

  int CallForms(KQStatusList &status) {
    KQCompoundSchemaList forms{};
    const int type = KQGetListExtSchemaCandidates(&control_, 1, &forms, &status);
    EXPECT_EQ(forms.numItems, 0u);
    FreeKQCompoundSchemaList(&forms, 0);
    return type;
  }

  // The settings are read when the session starts.
  ScopedEnv replyLimit_{"KQREPLY_LIMIT", std::to_string(kReplyLimit).c_str()};
  ScopedEnv inflateLimit_{"KQINFLATE_LIMIT", std::to_string(kInflateLimit).c_str()};
  ServerPlay play_{};
};

TEST_P(HostileReplyTest, EndInAnErrorWithinTheirBounds) {
  const std::vector<uint8_t> bomb = InflationBomb(1000);  // about 1 MB, 1000 MiB inflated
  ASSERT_LT(bomb.size(), 2 * kMiB);
  // First contact done, so that its memory is not the hostile reply's.
  {
    OwnedStatus status;
    server_->Serve(KQGETLISTEXTSCHEMACANDIDATES,
                   [](const ReceivedCall &, std::vector<uint8_t> &results) {
                     results = RegularFormsResults(1);
                     return SUCCESS;
                   });
    KQCompoundSchemaList forms{};
    ASSERT_EQ(KQGetListExtSchemaCandidates(&control_, 1, &forms, &status), 0) << Describe(status);
    FreeKQCompoundSchemaList(&forms, 0);
  }

  enum class Kind { kElements, kEndlessText, kEntryBlock, kAlertText };
  struct Case {
    const char *name;
    Kind kind;
    uint32_t replyBytes;  // of the elements' reply
    int message;
    const char *appended;  // held by the appended texts, or null
    uint64_t bound;
  };
  const Case cases[] = {
      {"1 MB of 4-byte elements", Kind::kElements, 1 << 20, KQ_ERROR_RPC_CALL_FAILED,
       "reply too large", DecodingBound(kMiB) + kServerCopies * kMiB + kSlack},
      {"4 MB of 4-byte elements", Kind::kElements, 4 << 20, KQ_ERROR_RPC_CALL_FAILED,
       "reply too large", DecodingBound(4 * kMiB) + kServerCopies * 4 * kMiB + kSlack},
      // A text is received into a block that doubles as its bytes arrive.
      {"a 2 GiB text fed at full speed", Kind::kEndlessText, 0, KQ_ERROR_RPC_CALL_FAILED,
       "(ReplyLimit)", 3 * kReplyLimit + kSlack},
      // The inflated block doubles as it grows up to the limit.
      {"a 1 MB bomb in an entry block", Kind::kEntryBlock, 0, KQ_ERROR_INFLATION_FAILED, nullptr,
       3 * kInflateLimit + kServerCopies * bomb.size() + kSlack},
      {"a 1 MB bomb in an alert text", Kind::kAlertText, 0, KQ_ERROR_BAD_ALERT_MESSAGE, nullptr,
       3 * kInflateLimit + kSlack},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    switch (c.kind) {
      case Kind::kElements:
        server_->Serve(KQGETLISTEXTSCHEMACANDIDATES,
                       [&c](const ReceivedCall &, std::vector<uint8_t> &results) {
                         results = RegularFormsResults((c.replyBytes - 40) / 4);
                         return SUCCESS;
                       });
        break;
      case Kind::kEndlessText:
        loopback_.ScriptFault(EndlessTextFault(Encrypted()));
        break;
      case Kind::kEntryBlock:
        server_->Serve(KQGETLISTENTRYBLOCKS,
                       [&bomb](const ReceivedCall &, std::vector<uint8_t> &results) {
                         results = EntryBlockResults(bomb);
                         return SUCCESS;
                       });
        break;
      case Kind::kAlertText:
        break;
    }
    const std::vector<uint8_t> alert = AlertMessageAround(bomb);

    OwnedStatus status;
    int type = 0;
    ResidentPeak peak;
    switch (c.kind) {
      case Kind::kElements:
      case Kind::kEndlessText:
        type = CallForms(status);
        break;
      case Kind::kEntryBlock: {
        KQEntryBlockList blocks{};
        OwnedStatus listed;
        ASSERT_EQ(KQGetListEntryBlocks(&control_, "Orders", nullptr, nullptr, nullptr, 0, 0, 0, 0,
                                       &blocks, nullptr, nullptr, &listed),
                  0)
            << Describe(listed);
        KQEntryListFieldValueList entries{};
        type = KQGetEntryBlock(&blocks, 0, &entries, &status);
        EXPECT_EQ(entries.numItems, 0u);
        FreeKQEntryListFieldValueList(&entries, 0);
        FreeKQEntryBlockList(&blocks, 0);
        break;
      }
      case Kind::kAlertText: {
        char *text = nullptr;
        type = KQDecodeAlertMessage(&control_, reinterpret_cast<const char *>(alert.data()),
                                    static_cast<unsigned>(alert.size()), nullptr, nullptr, nullptr,
                                    &text, nullptr, nullptr, nullptr, nullptr, nullptr, &status);
        EXPECT_EQ(text, nullptr);
        break;
      }
    }
    const uint64_t growth = peak.growth();
    EXPECT_EQ(type, KQ_MESSAGE_ERROR) << Describe(status);
    ASSERT_GE(status.numItems, 1u);
    EXPECT_EQ(status.items[0].messageNum, c.message) << Describe(status);
    if (c.appended != nullptr) {
      EXPECT_NE(AppendedTexts(status).find(c.appended), std::string::npos) << Describe(status);
    }
    if (peak.available()) {
      EXPECT_LE(growth, c.bound) << "resident memory grew by " << growth / kMiB << " MiB";
    }
    loopback_.ClearFaults();
  }
}

INSTANTIATE_TEST_SUITE_P(Policies, HostileReplyTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return info.param == 2 ? "Clear" : "Encrypted";
                         });

}  // namespace
}  // namespace kq::test
