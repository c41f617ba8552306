// The generated client stubs: the table against the version series, the
// reply records kept per stub and session, and how a stub calls.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "session/engine/call_procedure.h"
#include "session/engine_fixture.h"
#include "stubs/client_stub.h"
#include "support/python_runner.h"

namespace kq::test {
namespace {

struct ExpectedStub {
  int slot = 0;
  uint32_t procedure = 0;
  int version = 0;
  std::string args, result;
  bool direct = false;
};

// Every stub of the series, as the procedure table's own derivation gives it.
std::map<std::string, ExpectedStub> SeriesFromTheTable() {
  std::string output;
  EXPECT_EQ(
      RunPython(KQ_PYTHON,
                "import sys\nsys.path.insert(0, '" KQ_TEST_SOURCE_DIR "/../tools/procedures')\n"
                "import stub_series\n"
                "for s in stub_series.stubs():\n"
                "    print(s.name, s.slot, s.number, s.version, s.args, s.result, int(s.direct))\n",
                output),
      0)
      << output;
  std::map<std::string, ExpectedStub> series;
  std::istringstream lines(output);
  std::string name;
  ExpectedStub stub;
  while (lines >> name >> stub.slot >> stub.procedure >> stub.version >> stub.args >> stub.result >>
         stub.direct)
    series[name] = stub;
  return series;
}

TEST(StubTable, FollowsTheVersionSeries) {
  const auto series = SeriesFromTheTable();
  // The published number of stubs in each version's series.
  const std::map<int, int> perVersion = {{7, 87},   {8, 111},  {9, 116},  {10, 119}, {11, 120},
                                         {12, 135}, {13, 138}, {14, 167}, {15, 181}, {16, 181},
                                         {17, 183}, {18, 183}, {19, 183}, {20, 183}};
  std::map<int, int> counted;
  for (const auto &[name, stub] : series) ++counted[stub.version];
  EXPECT_EQ(counted, perVersion);
  EXPECT_EQ(series.size(), 2087u);

  size_t count = 0;
  const StubInfo *table = StubTable(&count);
  std::set<int> slots;
  std::set<const void *> functions;
  for (size_t i = 0; i < count; ++i) {
    const StubInfo &info = table[i];
    SCOPED_TRACE(info.name);
    auto found = series.find(info.name);
    ASSERT_NE(found, series.end());
    EXPECT_EQ(info.slot, found->second.slot);
    EXPECT_EQ(info.procedure, found->second.procedure);
    EXPECT_EQ(info.version, found->second.version);
    EXPECT_EQ(info.argumentRecord, found->second.args);
    EXPECT_EQ(info.resultRecord, found->second.result);
    EXPECT_EQ(info.direct, found->second.direct);
    EXPECT_LT(info.slot, static_cast<int>(STUB_SLOT_COUNT));
    EXPECT_TRUE(slots.insert(info.slot).second);
    EXPECT_TRUE(functions.insert(reinterpret_cast<const void *>(info.stub)).second);
    EXPECT_EQ(FindStubInfo(info.stub), &info);
    EXPECT_EQ(FindStubByProcedure(info.procedure, info.version), &info);
    EXPECT_GT(info.resultSize, 0u);
    // Records with a control record say where the time-out goes; records
    // without one (procedures 90 to 93 among them) never get it.
    EXPECT_EQ(info.timeoutOffset >= 0, (info.shape & kArgumentsHaveControl) != 0);
    EXPECT_EQ(info.resultControl != ControlLayout::kNone, (info.shape & kResultHasControl) != 0);
    EXPECT_EQ(
        info.releaseReplyControl != nullptr,
        info.resultControl == ControlLayout::kV11 || info.resultControl == ControlLayout::kCurrent);
  }
  EXPECT_EQ(FindStubInfo(ConversionErrorStub), nullptr);
  EXPECT_EQ(FindStubByProcedure(26, 10), nullptr);  // not in version 10's series
}

// The per-action results of a bulk transaction each begin with a control
// record of their own; after a call its texts go with those of the reply's
// leading one (only the arm the tag names holds one).
void FillTexts(RPCControlLocaleInfo &locale) {
  locale.locale = strdup("fr_FR");
  locale.charSet = strdup("UTF-8");
}
void FillTexts(RPCControlStruct &control) {
  control.user = strdup("Demo");
  control.password = strdup("secret");
  control.name = strdup("spare");
  FillTexts(control.localeInfo);
}
void FillTexts(RPCControlStructV11 &control) {
  FillTexts(control.localeInfo);
}

bool Released(const RPCControlLocaleInfo &locale) {
  return locale.locale == nullptr && locale.charSet == nullptr;
}
bool Released(const RPCControlStruct &control) {
  return control.user == nullptr && control.password == nullptr && control.name == nullptr &&
         Released(control.localeInfo);
}
bool Released(const RPCControlStructV11 &control) {
  return Released(control.localeInfo);
}

template <class Result, class Return>
void CheckBulkReplyRelease(ClientStub stub, void (*release)(ClientStub, void *)) {
  Return entries[4] = {};
  entries[0].actionType = 1;  // create: the entry-id result
  entries[1].actionType = 7;  // XML delete: the status-only result
  entries[2].actionType = 5;  // XML create: the XML result
  entries[3].actionType = 0;  // nothing: its bytes are no control record
  FillTexts(entries[0].u.entryId.control);
  FillTexts(entries[1].u.status.control);
  FillTexts(entries[2].u.xml.control);
  std::memset(&entries[3].u, 0x5a, sizeof entries[3].u);
  Result reply{};
  FillTexts(reply.control);
  reply.results.numItems = 4;
  reply.results.items = entries;

  release(stub, &reply);
  EXPECT_TRUE(Released(reply.control));
  EXPECT_TRUE(Released(entries[0].u.entryId.control));
  EXPECT_TRUE(Released(entries[1].u.status.control));
  EXPECT_TRUE(Released(entries[2].u.xml.control));
}

TEST(StubTable, ReleasesTheControlTextsOfEveryBulkResult) {
  {
    SCOPED_TRACE("current layout");
    CheckBulkReplyRelease<EndBulkEntryTransactionResult, BulkEntryReturn>(
        kqendbulkentrytransaction_20, FreeConvertedArgsV12);
  }
  {
    SCOPED_TRACE("version-11 layout");
    CheckBulkReplyRelease<EndBulkEntryTransactionResultV11, BulkEntryReturnV11>(
        kqendbulkentrytransaction_11, FreeConvertedArgs);
  }
}

// Where the engine finds the status list of a reply for the API log: the
// status-list member (not always the last one), the reply itself for the
// bare status lists, and nothing for the stubs whose status list it does not
// look into.
TEST(StubTable, StatusListPlaces) {
  alignas(std::max_align_t) unsigned char reply[4096] = {};
  auto place = [&reply](std::size_t offset) {
    return reinterpret_cast<KQStatusList *>(reply + offset);
  };
  struct Case {
    const char *what;
    ClientStub stub;
    KQStatusList *expected;
  };
  const Case cases[] = {
      {"get entry 20", kqgetentry_20, place(offsetof(EntryValuesResult, status))},
      {"get filter 20, before its trailing members", kqgetfilter_20,
       place(offsetof(GetFilterResult, status))},
      {"set and get, the first list", kqsetgetentry_15, place(offsetof(SetGetEntryResult, status))},
      {"create group 7, the reply itself", kqcreategroup_7, place(0)},
      {"ids by name", kqgetentryidlistbyname_12, place(offsetof(EntryIdListResult, status))},
      {"ids by name, second number", kqgetentryidlistbyname2_12, nullptr},
      {"client transaction 15, a filter status list", kqbeginclientmanagedtransaction_15, nullptr},
      {"client transaction 18", kqbeginclientmanagedtransaction_18,
       place(offsetof(XMLEntryResult, status))},
      {"multi-form list 17", kqgetlistentrywithmultischemafields_17, nullptr},
      {"task 15", kqgettask_15, FindStatusList(kqgettask_18, reply)},
      {"create task 15", kqcreatetask_15, nullptr},
      {"procedure 140", kqproc140_12, nullptr},
      {"procedure 26", kqproc26_7, nullptr},
      {"encrypted envelope", kqencryptedcall_20, nullptr},
      {"conversion refused", ConversionErrorStub, nullptr},
  };
  for (const Case &c : cases) EXPECT_EQ(FindStatusList(c.stub, reply), c.expected) << c.what;
  EXPECT_NE(FindStatusList(kqgettask_18, reply), nullptr);
}

class StubTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    server_.SetHandler(KQGETSECURITYINFO, [](const ReceivedCall &, std::vector<uint8_t> &out) {
      ServerInfoResult result{};
      return EncodeRecord((xdrproc_t)xdr_ServerInfoResult, &result, out) ? SUCCESS : SYSTEM_ERR;
    });
    client_ = rpc::ConnectDirect("127.0.0.1", server_.port(), kFastProgram, 20);
    ASSERT_NE(client_, nullptr);
    rpc::SetTimeout(client_, 10);
    GetSessionContext(&control_, nullptr);  // the session of this thread
  }
  void TearDown() override {
    rpc::DestroyClient(client_);
    EngineTest::TearDown();
  }
  // Takes the reply's texts over and releases them, as a caller would.
  static void TakeOver(xdrproc_t filter, void *reply) { xdr::FreeDecoded(filter, reply); }

  CLIENT *client_ = nullptr;
};

TEST_F(StubTest, ReplyRecordsArePerStubAndReused) {
  ControlArgs args{};
  void *first = kqcancel_20(&args, client_);
  ASSERT_NE(first, nullptr);
  TakeOver((xdrproc_t)xdr_StatusResult, first);
  void *again = kqcancel_20(&args, client_);
  EXPECT_EQ(again, first);
  TakeOver((xdrproc_t)xdr_StatusResult, again);
  void *older = kqcancel_19(&args, client_);
  ASSERT_NE(older, nullptr);
  EXPECT_NE(older, first);
  TakeOver((xdrproc_t)xdr_StatusResult, older);

  // A failed call clears the record first and releases only what it decoded
  // itself: a stale pointer left by the previous caller is not followed.
  auto *stale = static_cast<StatusResult *>(first);
  stale->control.user = reinterpret_cast<char *>(0x1);
  server_.ScriptFault({FaultKind::GarbageReply, KQCANCEL, 1});
  EXPECT_EQ(kqcancel_20(&args, client_), nullptr);
  EXPECT_EQ(stale->control.user, nullptr);
  EXPECT_EQ(server_.Calls().size(), 4u);
}

TEST_F(StubTest, NoSessionOnTheThreadSendsNothing) {
  ControlArgs args{};
  void *reply = reinterpret_cast<void *>(0x1);
  std::thread([&] { reply = kqcancel_20(&args, client_); }).join();
  EXPECT_EQ(reply, nullptr);
  EXPECT_TRUE(server_.Calls().empty());
}

TEST_F(StubTest, DirectStubsAreNeverRefusedOrEncrypted) {
  ServerRecord *server = Server();
  ServerInfoRecord *info = AddServerInfo(session_, "127.0.0.1");
  ASSERT_NE(info, nullptr);
  info->requestSizeLimit = 1;
  LoginRecord *login = AddLoginRecord(session_, control_, 1);
  ASSERT_NE(login, nullptr);
  login->encrypt = 1;
  login->serverKey.keyMaterial = static_cast<uint8_t *>(std::malloc(1));
  login->serverKey.keyLength = 1;
  CallAttemptState attempt;
  attempt.session = session_;
  attempt.server = server;
  attempt.requestSizeLimit = info->requestSizeLimit;
  attempt.login = login;
  ScopedCallAttempt running(attempt);

  ControlArgs args{};
  EXPECT_EQ(kqcancel_20(&args, client_), nullptr);
  EXPECT_TRUE(attempt.requestTooLarge);
  EXPECT_TRUE(server_.Calls().empty());

  InfoRequestArgs request{};
  void *reply = kqgetsecurityinfo_20(&request, client_);
  ASSERT_NE(reply, nullptr);
  TakeOver((xdrproc_t)xdr_ServerInfoResult, reply);
  ASSERT_EQ(server_.Calls().size(), 1u);
  EXPECT_EQ(server_.Calls()[0].procedure, KQGETSECURITYINFO);
}

}  // namespace
}  // namespace kq::test
