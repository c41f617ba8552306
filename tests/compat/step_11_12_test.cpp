// The step between protocols 12 and 11: which calls are converted, mapped,
// refused or left alone, what a converted record borrows and owns, and a
// protocol-11 server reached through the call engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compat/conversion_frame.h"
#include "compat/step_11_12.h"
#include "platform/xdr_runtime.h"
#include "session/core/session_context.h"
#include "session/engine_fixture.h"
#include "stubs/client_stubs.h"
#include "wire/wire_filters.h"

namespace kq::compat {
namespace {

// The converters serve exactly the records the stub table names.
TEST(Step11, ConvertersMatchTheStubTable) {
  std::size_t count = 0;
  const StepRecords *records = ConvertedAt11(&count);
  ASSERT_GT(count, 0u);
  for (std::size_t i = 0; i < count; ++i) {
    const StepRecords &r = records[i];
    SCOPED_TRACE(r.procedure);
    const StubInfo *twelve = FindStubByProcedure(r.procedure, 12);
    const StubInfo *eleven = FindStubByProcedure(r.procedure, 11);
    ASSERT_NE(twelve, nullptr);
    ASSERT_NE(eleven, nullptr);
    EXPECT_STREQ(twelve->argumentRecord, r.arguments12);
    EXPECT_STREQ(eleven->argumentRecord, r.arguments11);
    EXPECT_STREQ(eleven->resultRecord, r.result11);
    EXPECT_STREQ(twelve->resultRecord, r.result12);
  }
}

// A fixture whose session holds the records that conversion writes into; TearDown releases them
// after every test, so no test sees another's converted records.
class Step11Test : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseScratchRecords(session_); }
  SessionContext session_;
};

// Each case names the stub the context should hold afterwards. A converted call returns a record
// other than the request, a mapped or untouched call returns the request itself, and a refused
// call returns the address of the context's conversion error, which then holds 288.
TEST_F(Step11Test, EachStubConvertedMappedRefusedOrLeftAlone) {
  enum Outcome { kConverted, kSame, kRefused };
  struct Case {
    const char *what;
    ClientStub stub;
    ClientStub expected;
    Outcome outcome;
  };
  const Case cases[] = {
      {"server information", kqgetserverinfo_12, kqgetserverinfo_11, kConverted},
      {"security information", kqgetsecurityinfo_12, kqgetsecurityinfo_11, kConverted},
      {"end of session", kqendsession_12, kqendsession_11, kConverted},
      {"encrypted envelope mapped", kqencryptedcall_12, kqencryptedcall_11, kSame},
      {"procedure that version 12 added", kqserviceentry_12, kqserviceentry_12, kSame},
      {"records without a converter yet", kqgetentry_12, ConversionErrorStub, kRefused},
      {"no control record, no converter yet", kqcreateuser_12, ConversionErrorStub, kRefused},
      {"version 11 refused again below", kqgetlistrole_11, ConversionErrorStub, kRefused},
      {"version 11 converted once", kqgetserverinfo_11, kqgetserverinfo_11, kSame},
      {"another version's stub", kqgetserverinfo_13, kqgetserverinfo_13, kSame},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Zeroed and aligned for any record, so each converter reads an empty record of its own
    // layout.
    alignas(std::max_align_t) unsigned char request[1024] = {};
    CallContext context{c.stub, &session_};
    void *out = ConvertArgumentsStep(11, context, request);
    EXPECT_EQ(context.currentStub, c.expected);
    switch (c.outcome) {
      case kConverted:
        EXPECT_NE(out, static_cast<void *>(request));
        break;
      case kSame:
        EXPECT_EQ(out, static_cast<void *>(request));
        break;
      case kRefused:
        EXPECT_EQ(out, &context.conversionError);
        EXPECT_EQ(context.conversionError, 288);
        break;
    }
  }
}

// The converted request borrows the caller's lists; its control record is
// its own and is replaced, not leaked, by the next call.
TEST_F(Step11Test, ConvertedRequestBorrowsListsAndReusesItsRecord) {
  uint32_t items[] = {4, 55};
  char locale[] = "fr_FR", user[] = "Demo";
  InfoRequestArgs first{};
  first.control.user = user;
  first.control.localeInfo.locale = locale;
  first.items = KQServerInfoRequestList{2, items};
  CallContext context{kqgetserverinfo_12, &session_};
  // Stepping down to 11 swaps the context's stub for the version-11 one and returns the converted
  // record.
  auto *converted = static_cast<InfoRequestArgsV11 *>(ConvertArgumentsStep(11, context, &first));
  ASSERT_EQ(context.currentStub, kqgetserverinfo_11);
  // The item list is the caller's array itself, but the locale is a separate copy, so the caller's
  // buffer and the converted record never share that text.
  EXPECT_EQ(converted->items.items, items);
  EXPECT_STREQ(converted->control.user, "Demo");
  ASSERT_NE(converted->control.localeInfo.locale, nullptr);
  EXPECT_NE(converted->control.localeInfo.locale, locale);

  InfoRequestArgs second{};
  second.items = KQServerInfoRequestList{1, items + 1};
  CallContext again{kqgetserverinfo_12, &session_};
  // The second conversion writes into the same record. Its empty control replaces the first call's
  // locale and user rather than leaving them behind, while the item list now points one past the
  // first element of the caller's array.
  auto *reused = static_cast<InfoRequestArgsV11 *>(ConvertArgumentsStep(11, again, &second));
  EXPECT_EQ(reused, converted);
  EXPECT_EQ(reused->control.localeInfo.locale, nullptr);
  EXPECT_STREQ(reused->control.user, "");
  EXPECT_EQ(reused->items.numItems, 1u);
}

TEST_F(Step11Test, EndSessionUserCutAtACharacter) {
  EndSessionArgs args{};
  std::string user;
  // Ninety euro signs make 270 bytes; copying only sizeof args.user of them leaves the array
  // unterminated.
  for (int i = 0; i < 90; ++i) user += "\xe2\x82\xac";    // three bytes each
  std::memcpy(args.user, user.data(), sizeof args.user);  // fills the array, no terminator
  args.sessionId = 7003;
  CallContext context{kqendsession_12, &session_};
  auto *converted = static_cast<EndSessionArgsV11 *>(ConvertArgumentsStep(11, context, &args));
  ASSERT_EQ(context.currentStub, kqendsession_11);
  // The converted user keeps ten whole euro signs, 30 bytes, so the cut never falls inside a
  // three-byte character.
  EXPECT_EQ(std::string(converted->user), user.substr(0, 30));
  EXPECT_EQ(converted->sessionId, 7003);
}

TEST_F(Step11Test, RepliesComeUpInTheNewerLayout) {
  ServerInfoResultV11 reply{};
  // Every byte of the version-11 user is 'u'. Seeing 31 of them above a terminator afterwards
  // shows that the whole array is copied and then ended.
  std::memset(reply.control.user, 'u', sizeof reply.control.user);  // no terminator
  reply.control.sessionId = 7000;
  KQServerInfoStruct item{};
  reply.info = KQServerInfoList{1, &item};
  CallContext context{kqgetserverinfo_11, &session_};
  auto *converted = static_cast<ServerInfoResult *>(ConvertResultStep(12, context, &reply));
  ASSERT_EQ(context.currentStub, kqgetserverinfo_12);
  EXPECT_EQ(converted->control.sessionId, 7000);
  EXPECT_EQ(std::string(converted->control.user), std::string(31, 'u'));
  // The info list is borrowed, not copied.
  EXPECT_EQ(converted->info.items, &item);
  // With the stub now at version 12, the status list is found at the reply's status member.
  EXPECT_EQ(FindStatusList(context.currentStub, converted), &converted->status);

  // Replies without a control record keep their layout and stub.
  KQStatusList bare{0, nullptr};
  CallContext user{kqcreateuser_11, &session_};
  // The bare status list is both the reply and its status, so it is returned as it is.
  EXPECT_EQ(ConvertResultStep(12, user, &bare), &bare);
  EXPECT_EQ(user.currentStub, kqcreateuser_11);
}

// Through the call engine against a server that speaks version 11 at most.
class Version11ServerTest : public test::EngineTest {
  test::ServerOptions ServerOptionsFor() override {
    test::ServerOptions options;
    // The test server accepts nothing above version 11, so the engine must step each call down to
    // it.
    options.highest_version = 11;
    return options;
  }
};

TEST_F(Version11ServerTest, ConvertedCallsGoOutAndOthersAreRefusedUnsent) {
  test::OwnedStatus status;
  // On failure, the first status message number is printed, or 0 if there is none.
  ASSERT_TRUE(Cancel(status)) << (status.numItems ? status.items[0].messageNum : 0);
  std::vector<test::ReceivedCall> calls = server_.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().version, 11u);
  ControlArgsV11 sent{};
  // The last call the server received must decode as version-11 control arguments.
  EXPECT_TRUE(test::DecodeRecord(calls.back().arguments,
                                 reinterpret_cast<xdrproc_t>(xdr_ControlArgsV11), &sent));
  // The engine wrote the time-out where the version-11 layout holds it.
  EXPECT_EQ(sent.control.timeout, 30u);
  // Releases what decoding allocated inside sent.
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_ControlArgsV11), &sent);

  // A procedure whose records this step cannot convert yet: one 288, and
  // nothing reaches the server.
  server_.ClearCalls();
  GetEntryArgs request{};
  test::OwnedStatus refused;
  const ServerCall call = MakeCall(kqgetentry_20, &request, refused);
  {
    CallLockHold hold;
    // The hold lasts only for this block. The refusal is reported through the call's own status
    // list, not through a server reply.
    EXPECT_FALSE(CallServer(call, hold));
  }
  ASSERT_EQ(refused.numItems, 1u);
  // A single message of type 2, number 288, and an empty call log prove the request was stopped
  // before sending.
  EXPECT_EQ(refused.items[0].messageType, 2u);
  EXPECT_EQ(refused.items[0].messageNum, 288);
  EXPECT_TRUE(server_.Calls().empty());
}

}  // namespace
}  // namespace kq::compat
