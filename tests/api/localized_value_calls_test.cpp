// Localized values and currency ratio sets against the loopback server,
// which answers them from small tables: what is asked of a server that
// localizes and of one that does not, the client's own time-out messages,
// and ratio sets in the order of their times.
#include <gtest/gtest.h>

#include <mutex>

#include "kq/localized_values.h"
#include "kq/release.h"
#include "platform/message_numbers.h"
#include "session/first_contact_fixture.h"

namespace kq::test {
namespace {

// Procedure numbers the handlers below are registered under; a client call is answered by a
// handler only when it goes out under the same number.
constexpr uint32_t kLocalizedValueProcedure = 99;
constexpr uint32_t kLocalizedValuesProcedure = 114;
constexpr uint32_t kRatioSetsProcedure = 123;

// Each handler records every message name and wanted mask it is asked for under `mutex_`, so a
// test can prove what the client sent or that it sent nothing.
class LocalizedValueTest : public FirstContactTest {
 protected:
  // `localized_` is read here, after construction, so a subclass constructor that changes it
  // decides what the server reports about localizing.
  void SetUp() override {
    FirstContactTest::SetUp();
    ServerPlay play;
    play.localizedServer = localized_;
    ASSERT_NO_FATAL_FAILURE(Start(play));
    server_->Serve(kLocalizedValueProcedure,
                   TypedHandler<GetLocalizedValueArgs, GetLocalizedValueResult>(
                       reinterpret_cast<xdrproc_t>(xdr_GetLocalizedValueArgs),
                       reinterpret_cast<xdrproc_t>(xdr_GetLocalizedValueResult),
                       [this](const ReceivedCall &, const GetLocalizedValueArgs &args,
                              GetLocalizedValueResult &result) {
                         // The mask shows which outputs the client wanted; the test expects 3 when
                         // value and timestamp are both passed and 0 when neither is.
                         Asked(args.request.messageName, args.wantedMask);
                         result.control.sessionId = args.control.sessionId;
                         result.value.dataType = KQ_DATA_TYPE_CHAR;
                         // The fixed text and time are what `ValuesOfALocalizingServer` checks on
                         // the client side.
                         result.value.u.charVal = const_cast<char *>("Bonjour");
                         result.timestamp = 1700000000;
                       }));
    server_->Serve(kLocalizedValuesProcedure,
                   TypedHandler<GetMultipleLocalizedValuesArgs, GetMultipleLocalizedValuesResult>(
                       reinterpret_cast<xdrproc_t>(xdr_GetMultipleLocalizedValuesArgs),
                       reinterpret_cast<xdrproc_t>(xdr_GetMultipleLocalizedValuesResult),
                       [this](const ReceivedCall &, const GetMultipleLocalizedValuesArgs &args,
                              GetMultipleLocalizedValuesResult &result) {
                         result.control.sessionId = args.control.sessionId;
                         // Request i is answered with integer 100 + i and time 1000 + i, so the
                         // second request comes back as 101. The answers live in `values_` and
                         // `times_`, which outlive the handler.
                         for (uint32_t i = 0; i < args.requests.numItems; ++i) {
                           Asked(args.requests.items[i].messageName, args.wantedMask);
                           values_[i].dataType = KQ_DATA_TYPE_INTEGER;
                           values_[i].u.intVal = static_cast<int>(100 + i);
                           times_[i] = 1000 + i;
                         }
                         result.values = KQValueList{args.requests.numItems, values_};
                         result.timestamps = KQTimestampList{args.requests.numItems, times_};
                       }));
    server_->Serve(
        kRatioSetsProcedure,
        TypedHandler<GetMultipleCurrencyRatioSetsArgs, ObjectNameListResult>(
            reinterpret_cast<xdrproc_t>(xdr_GetMultipleCurrencyRatioSetsArgs),
            reinterpret_cast<xdrproc_t>(xdr_ObjectNameListResult),
            [this](const ReceivedCall &, const GetMultipleCurrencyRatioSetsArgs &args,
                   ObjectNameListResult &result) {
              result.control.sessionId = args.control.sessionId;
              // Cleared so the reply holds only this call's texts; keeping them in a member keeps
              // each `c_str()` valid after the handler returns.
              ratioTexts_.clear();
              for (uint32_t i = 0; i < args.times.numItems; ++i)
                ratioTexts_.push_back("ratios at " + std::to_string(args.times.items[i]));
              for (size_t i = 0; i < ratioTexts_.size(); ++i)
                ratios_[i] = KQCountedString{static_cast<uint32_t>(ratioTexts_[i].size() + 1),
                                             const_cast<char *>(ratioTexts_[i].c_str())};
              // The names keep the order the times arrived in, so the client is shown not to sort
              // them.
              result.names =
                  KQCountedStringList{static_cast<uint32_t>(ratioTexts_.size()), ratios_};
            }));
  }

  // Handlers and the test body both touch `asked_`, so both go through the lock; `asked()` hands
  // back a copy.
  void Asked(const char *name, uint32_t mask) {
    std::lock_guard<std::mutex> hold(mutex_);
    asked_.emplace_back(name, mask);
  }
  std::vector<std::pair<std::string, uint32_t>> asked() {
    std::lock_guard<std::mutex> hold(mutex_);
    return asked_;
  }

  // 1 makes the loopback server report that it localizes; `UnlocalizedServerTest` sets 0.
  int32_t localized_ = 1;
  std::mutex mutex_;
  std::vector<std::pair<std::string, uint32_t>> asked_;
  KQValueStruct values_[8]{};
  KQTimestamp times_[8]{};
  std::vector<std::string> ratioTexts_;
  KQCountedString ratios_[8]{};
};

KQLocalizedRequestStruct Request(const char *name, uint32_t type) {
  KQLocalizedRequestStruct request{};
  // Copying at most size − 1 bytes into the zeroed request leaves the last byte NUL, so a long
  // name is cut off but still terminated.
  std::strncpy(request.messageName, name, sizeof request.messageName - 1);
  request.data.messageType = type;
  return request;
}

TEST_F(LocalizedValueTest, ValuesOfALocalizingServer) {
  // The client's own time-out messages are never asked for.
  KQLocalizedRequestStruct timeout = Request("93", 0);
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_INTEGER;
  KQTimestamp timestamp = 5;
  OwnedStatus status;
  // Message "93" is answered by the client itself: success, the value set to the null type and the
  // timestamp to 0, with nothing asked of the server.
  EXPECT_EQ(KQGetLocalizedValue(&control_, &timeout, &value, &timestamp, &status), 0);
  EXPECT_EQ(value.dataType, uint32_t{KQ_DATA_TYPE_NULL});
  EXPECT_EQ(timestamp, 0);
  EXPECT_TRUE(asked().empty());

  KQLocalizedRequestStruct other = Request("95", 0);
  OwnedStatus asked95;
  ASSERT_EQ(KQGetLocalizedValue(&control_, &other, &value, &timestamp, &asked95), 0)
      << Describe(asked95);
  EXPECT_STREQ(value.u.charVal, "Bonjour");
  EXPECT_EQ(timestamp, 1700000000);
  FreeKQValueStruct(&value, false);

  OwnedStatus bare;
  // Passing neither value nor timestamp still sends the request, this time with mask 0.
  EXPECT_EQ(KQGetLocalizedValue(&control_, &other, nullptr, nullptr, &bare), 0);
  EXPECT_EQ(asked(), (std::vector<std::pair<std::string, uint32_t>>{{"95", 3}, {"95", 0}}));

  OwnedStatus noRequest;
  // Without a request the call returns 4 and adds no status entry.
  EXPECT_EQ(KQGetLocalizedValue(&control_, nullptr, nullptr, nullptr, &noRequest), 4);
  EXPECT_EQ(noRequest.numItems, 0u);

  KQLocalizedRequestStruct requests[] = {Request("first", 1), Request("second", 2)};
  KQLocalizedRequestList list{2, requests};
  KQValueList values{};
  OwnedStatus several;
  // Only values are asked for here, with timestamps null, so the last recorded mask is 1.
  ASSERT_EQ(KQGetMultipleLocalizedValues(&control_, &list, &values, nullptr, &several), 0);
  ASSERT_EQ(values.numItems, 2u);
  EXPECT_EQ(values.items[1].u.intVal, 101);
  EXPECT_EQ(asked().back(), (std::pair<std::string, uint32_t>{"second", 1}));
  FreeKQValueList(&values, false);
}

TEST_F(LocalizedValueTest, RatioSetsComeInTheOrderOfTheirTimes) {
  // Deliberately out of order, so a reply in sorted order would fail the checks below.
  KQTimestamp times[] = {300, 100, 200};
  KQTimestampList timeList{3, times};
  KQTextStringList sets{};
  OwnedStatus status;
  ASSERT_EQ(KQGetMultipleCurrencyRatioSets(&control_, &timeList, &sets, &status), 0)
      << Describe(status);
  ASSERT_EQ(sets.numItems, 3u);
  EXPECT_STREQ(sets.items[0], "ratios at 300");
  EXPECT_STREQ(sets.items[1], "ratios at 100");
  EXPECT_STREQ(sets.items[2], "ratios at 200");
  FreeKQTextStringList(&sets, false);
}

class UnlocalizedServerTest : public LocalizedValueTest {
 protected:
  // Runs before `SetUp`, so `Start` sees a server that does not localize.
  UnlocalizedServerTest() { localized_ = 0; }
};

TEST_F(UnlocalizedServerTest, BothValueCallsFailWith9056AndSendNothing) {
  KQLocalizedRequestStruct request = Request("95", 0);
  KQValueStruct value{};
  KQTimestamp timestamp = 5;
  OwnedStatus status;
  // Both calls return 2 with the not-localized error, clear the timestamp and leave the value list
  // empty, and the empty `asked()` shows no request went out.
  EXPECT_EQ(KQGetLocalizedValue(&control_, &request, &value, &timestamp, &status), 2);
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_NOT_LOCALIZED_SERVER);
  EXPECT_EQ(timestamp, 0);

  KQLocalizedRequestList list{1, &request};
  KQValueList values{};
  KQTimestampList times{};
  OwnedStatus several;
  EXPECT_EQ(KQGetMultipleLocalizedValues(&control_, &list, &values, &times, &several), 2);
  ASSERT_EQ(several.numItems, 1u);
  EXPECT_EQ(several.items[0].messageNum, KQ_ERROR_NOT_LOCALIZED_SERVER);
  EXPECT_EQ(values.numItems, 0u);
  EXPECT_TRUE(asked().empty());
}

}  // namespace
}  // namespace kq::test
