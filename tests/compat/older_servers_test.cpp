// Calls through the call engine to loopback servers of older protocol
// versions: each group's representative calls go out in the layout of the
// server's version with their procedure unchanged (read back by the
// independent reader of call headers and, for a few requests, unpacked
// member by member with xdrlib from the protocol's member lists), their
// replies come back in the newest layout, and calls the version cannot take
// are refused with 288 without a byte on the wire.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "compat/step_tables.h"
#include "compat_fixture.h"
#include "crypto/password_scrambler.h"
#include "kq/admin.h"
#include "kq/definitions.h"
#include "kq/structure_memory.h"
#include "platform/message_numbers.h"
#include "platform/rpc_runtime.h"
#include "server/older_layouts.h"
#include "session/engine_fixture.h"
#include "support/python_runner.h"

namespace kq::test {
namespace {

// "prog vers proc" of every call record, read by the Python reader of
// record-marked call headers.
std::vector<std::string> WireHeaders(const std::vector<ReceivedCall> &calls) {
  std::string script =
      "import sys\nsys.path.insert(0, '" KQ_TEST_SOURCE_DIR "/support')\nimport rpc_wire\n";
  for (const ReceivedCall &call : calls)
    script += "h, _ = rpc_wire.parse_call(bytes.fromhex('" +
              ToHex(call.record.data(), call.record.size()) +
              "'))\nprint(h['prog'], h['vers'], h['proc'])\n";
  std::string output;
  EXPECT_EQ(RunPython(KQ_PYTHON, script, output), 0) << output;
  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Which control record leads the arguments the test unpacks.
enum class Control { kNone, kCurrent, kVersion11, kVersion7 };

// The arguments of a call unpacked with xdrlib by `members` (Python
// statements over the Unpacker `u` that print what they read), after the
// control record of the layout given; the unpacker must end exactly at the
// last byte. Returns what the statements printed.
std::string Unpacked(const ReceivedCall &call, Control control, const std::string &members) {
  std::string script =
      "import sys, warnings\nwarnings.simplefilter('ignore')\nimport xdrlib\n"
      "sys.path.insert(0, '" KQ_TEST_SOURCE_DIR
      "/support')\nimport rpc_wire\n"
      "_, arguments = rpc_wire.parse_call(bytes.fromhex('" +
      ToHex(call.record.data(), call.record.size()) + "'))\nu = xdrlib.Unpacker(arguments)\n";
  if (control == Control::kVersion11)
    script +=
        // The control record of version 11: user, password and spare name
        // are fixed 31-byte fields, printed first.
        "u.unpack_int(); u.unpack_int()\n"
        "fixed = "
        "[u.unpack_fopaque(31).rstrip(b'\\0')]\nfixed.append(u.unpack_fopaque(31).rstrip(b'\\0'))\n"
        "u.unpack_uint(); u.unpack_array(u.unpack_uint)\n"
        "fixed.append(u.unpack_fopaque(31).rstrip(b'\\0'))\nprint(*fixed)\n"
        "for _ in range(6): u.unpack_string()\n"
        "for _ in range(4): u.unpack_uint()\n"
        "assert u.unpack_uint() == 0\n"
        "u.unpack_int()\n"
        "for _ in range(4): u.unpack_uint()\n"
        "u.unpack_int(); u.unpack_uint()\n";
  if (control == Control::kVersion7)
    script +=
        // The control record of versions 7 to 10: session id, operation
        // time, user and password as fixed 31-byte fields, the locale as 16
        // fixed bytes, the client string (type, bytes), four words, a time
        // stamp, four words, transfer id, last-chunk flag.
        "u.unpack_int(); u.unpack_int(); u.unpack_fopaque(31); u.unpack_fopaque(31)\n"
        "u.unpack_fopaque(16)\n"
        "u.unpack_uint(); u.unpack_array(u.unpack_uint)\n"
        "for _ in range(4): u.unpack_uint()\n"
        "u.unpack_int()\n"
        "for _ in range(4): u.unpack_uint()\n"
        "u.unpack_int(); u.unpack_uint()\n";
  if (control == Control::kCurrent)
    script +=
        // The control record of versions 12 to 20: session id, operation
        // time, user, password, client string (type, bytes), a name, six
        // locale texts, log mask, client value, client kind, time-out,
        // request properties (none here), a time stamp, two words, option
        // word, chunk size, transfer id, last-chunk flag.
        "u.unpack_int(); u.unpack_int(); u.unpack_string(); u.unpack_string()\n"
        "u.unpack_uint(); u.unpack_array(u.unpack_uint)\n"
        "for _ in range(7): u.unpack_string()\n"
        "for _ in range(4): u.unpack_uint()\n"
        "assert u.unpack_uint() == 0\n"
        "u.unpack_int()\n"
        "for _ in range(4): u.unpack_uint()\n"
        "u.unpack_int(); u.unpack_uint()\n";
  script += members + "\nu.done()\n";
  std::string output;
  EXPECT_EQ(RunPython(KQ_PYTHON, script, output), 0) << output;
  return output;
}

class OlderServerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    for (uint32_t procedure : kServed) ServeInOlderLayouts(server_, procedure);
    // The first call finds the server's version; the calls of the test go
    // out at it.
    OwnedStatus status;
    ASSERT_TRUE(Cancel(status));
    server_.ClearCalls();
  }
  void TearDown() override {
    Release();
    EngineTest::TearDown();
  }
  virtual int Version() const = 0;
  ServerOptions ServerOptionsFor() override {
    ServerOptions options;
    options.highest_version = static_cast<uint32_t>(Version());
    return options;
  }

  // Runs a call of `stub` with `request`; on success the reply stays in
  // reply_ (newest layout) until the next call or the end of the test.
  bool Call(ClientStub stub, void *request, OwnedStatus &status) {
    Release();
    const ServerCall call = MakeCall(stub, request, status);
    CallLockHold hold;
    const bool done = CallServer(call, hold);
    replyFilter_ = done && reply_ != nullptr ? FindStubInfo(stub)->resultFilter : nullptr;
    return done;
  }
  // Releases the last reply as the exported calls do.
  void Release() {
    if (replyFilter_ != nullptr) xdr::FreeDecoded(replyFilter_, reply_);
    replyFilter_ = nullptr;
  }

  // Each representative (below) at the server's version.
  void RunRepresentatives();
  // A call that reaches the server at the next version up.
  void StepDownFromTheNextVersion();
  // A group list whose groups carry `word` as the word of version 20.
  void ExpectGroupWord(uint32_t word);
  // A group list with a password, at the server's version.
  void ExpectScrambledGroupPassword();

  static constexpr uint32_t kServed[] = {
      KQGETENTRY,
      KQMERGEENTRY,
      KQGETSCHEMA,
      KQSETSCHEMA,
      KQSETFIELD,
      KQGETFIELD,
      KQCREATEMULTIPLEFIELDS,
      KQSETFILTER,
      KQGETFILTER,
      KQDELETEFILTER,
      KQGETLISTFILTER,
      KQCREATEACTIVELINK,
      KQGETACTIVELINK,
      KQGETMULTIPLEACTIVELINKS,
      KQEXPANDCHARMENU,
      KQGETLISTCHARMENU,
      KQCREATEGROUP,
      KQGETLISTGROUP,
      KQVERIFYUSER,
      KQGETSERVERINFO,
      KQSETSERVERINFO,
      KQCREATETASK,
      KQCREATEOVERLAY,
      KQWFDSETFIELDVALUES,
      KQSIGNAL,
  };
  xdrproc_t replyFilter_ = nullptr;
};

template <int kVersion>
class ServerOfVersion : public OlderServerTest {
 protected:
  int Version() const override { return kVersion; }
};

// The representative calls of each group, with the oldest version that has
// their procedure.
struct Representative {
  const char *group;
  ClientStub stub;
  int oldest;
};
const Representative kRepresentatives[] = {
    {"entries: get", kqgetentry_20, 7},
    {"entries: merge", kqmergeentry_20, 7},
    {"forms: get", kqgetschema_20, 7},
    {"forms: change", kqsetschema_20, 7},
    {"fields: change", kqsetfield_20, 7},
    {"fields: get", kqgetfield_20, 7},
    {"fields: create several", kqcreatemultiplefields_20, 13},
    {"filters: change", kqsetfilter_20, 7},
    {"filters: get", kqgetfilter_20, 7},
    {"filters: delete", kqdeletefilter_20, 7},
    {"filters: list", kqgetlistfilter_20, 7},
    {"active links: create", kqcreateactivelink_20, 7},
    {"active links: get", kqgetactivelink_20, 7},
    {"active links: get several", kqgetmultipleactivelinks_20, 8},
    {"menus: expand", kqexpandcharmenu_20, 7},
    {"menus: list", kqgetlistcharmenu_20, 7},
    {"users: create group", kqcreategroup_20, 7},
    {"users: list groups", kqgetlistgroup_20, 7},
    {"users: verify", kqverifyuser_20, 7},
    {"server settings: get", kqgetserverinfo_20, 7},
    {"server settings: change", kqsetserverinfo_20, 7},
    {"tasks: create", kqcreatetask_20, 15},
    {"overlays: create", kqcreateoverlay_20, 17},
    {"debugger: set values", kqwfdsetfieldvalues_19, 14},
    {"session: signals", kqsignal_20, 7},
};

void OlderServerTest::RunRepresentatives() {
  const int version = Version();
  std::vector<std::string> expected;
  for (const Representative &r : kRepresentatives) {
    SCOPED_TRACE(r.group);
    const StubInfo *stub = FindStubInfo(r.stub);
    ASSERT_NE(stub, nullptr);
    Record request(Layout(stub->argumentRecord).size);
    OwnedStatus status;
    const std::size_t before = server_.Calls().size();
    const bool done = Call(r.stub, request.get(), status);
    // Version 7 refuses the procedures whose conversion has not landed yet.
    const StubInfo *newer = FindStubByProcedure(stub->procedure, 8);
    const compat::StepRow *row = version == 7 && newer != nullptr
                                     ? compat::FindStepRow(compat::Direction::kArguments, 7, *newer)
                                     : nullptr;
    if (version < r.oldest || (row != nullptr && row->action == compat::RowAction::kRefuse)) {
      EXPECT_FALSE(done);
      ASSERT_EQ(status.numItems, 1u);
      EXPECT_EQ(status.items[0].messageType, 2u);
      EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
      EXPECT_EQ(server_.Calls().size(), before) << "a refused call reached the server";
      continue;
    }
    EXPECT_TRUE(done) << (status.numItems > 0 ? status.items[0].messageNum : 0);
    expected.push_back("390620 " + std::to_string(version) + " " + std::to_string(stub->procedure));
  }
  EXPECT_EQ(WireHeaders(server_.Calls()), expected);
}

// The step down from v + 1 to v: the server refuses the call at v + 1, the
// call runs again at v from the record converted so far, and what reaches
// the server is what a call to a known version-v server sends.
void OlderServerTest::StepDownFromTheNextVersion() {
  const int version = Version();
  char form[] = "Orders";
  GetEntryArgs request{};
  request.form = form;
  OwnedStatus status;
  ASSERT_TRUE(Call(kqgetentry_20, &request, status));
  const std::vector<uint8_t> known = server_.Calls().back().arguments;

  server_.ClearCalls();
  Server()->mainClient.Close();
  Server()->mainVersion = version + 1;
  OwnedStatus again;
  ASSERT_TRUE(Call(kqgetentry_20, &request, again));
  EXPECT_EQ(Server()->mainVersion, version);
  const std::string procedure = " " + std::to_string(KQGETENTRY);
  EXPECT_EQ(WireHeaders(server_.Calls()),
            (std::vector<std::string>{"390620 " + std::to_string(version + 1) + procedure,
                                      "390620 " + std::to_string(version) + procedure}));
  ASSERT_FALSE(server_.Calls().empty());
  EXPECT_EQ(server_.Calls().back().arguments, known);
}

#define KQ_OLDER_SERVER_TEST(version)                                         \
  using ServerOfVersion##version = ServerOfVersion<version>;                  \
  TEST_F(ServerOfVersion##version, EachGroupGoesOutInItsLayout) {             \
    RunRepresentatives();                                                     \
  }                                                                           \
  TEST_F(ServerOfVersion##version, ACallAtTheNextVersionRunsAgainAtThisOne) { \
    StepDownFromTheNextVersion();                                             \
  }

KQ_OLDER_SERVER_TEST(19)
KQ_OLDER_SERVER_TEST(18)
KQ_OLDER_SERVER_TEST(17)
KQ_OLDER_SERVER_TEST(16)
KQ_OLDER_SERVER_TEST(15)
KQ_OLDER_SERVER_TEST(14)
KQ_OLDER_SERVER_TEST(13)
KQ_OLDER_SERVER_TEST(12)
KQ_OLDER_SERVER_TEST(11)
KQ_OLDER_SERVER_TEST(10)
KQ_OLDER_SERVER_TEST(9)
KQ_OLDER_SERVER_TEST(8)
KQ_OLDER_SERVER_TEST(7)

// A group created on a version-19 server: exactly the eleven members of
// its layout, the twelfth of version 20 left out.
TEST_F(ServerOfVersion19, GroupCreationCarriesExactlyItsElevenMembers) {
  char host[] = "host", code[] = "x", name[] = "Staff", eighth[] = "t8", eleventh[] = "t11";
  CreateGroupArgs request{host, code, name, 9, 2, 3, eighth, 4, 5, eleventh, 6, 77};
  OwnedStatus status;
  ASSERT_TRUE(Call(kqcreategroup_20, &request, status));
  ASSERT_EQ(server_.Calls().size(), 1u);
  EXPECT_EQ(Unpacked(server_.Calls()[0], Control::kNone,
                     "print(u.unpack_string(), u.unpack_string(), u.unpack_string(), "
                     "u.unpack_uint(), u.unpack_uint(), u.unpack_uint(), u.unpack_string(), "
                     "u.unpack_uint(), u.unpack_uint(), u.unpack_string(), u.unpack_uint())"),
            "b'host' b'x' b'Staff' 9 2 3 b't8' 4 5 b't11' 6\n");
  // The caller's request is as it was.
  EXPECT_EQ(request.arg13, 77u);
}

// A merge for a version-17 server: form, field values and merge type; the
// qualification and its option of version 18 stay behind.
TEST_F(ServerOfVersion17, MergeGoesWithoutQualification) {
  char form[] = "Orders";
  MergeEntryArgs request{};
  request.form = form;
  request.mergeType = 4;
  request.secondOption = 9;
  OwnedStatus status;
  ASSERT_TRUE(Call(kqmergeentry_20, &request, status));
  ASSERT_EQ(server_.Calls().size(), 1u);
  EXPECT_EQ(Unpacked(server_.Calls()[0], Control::kCurrent,
                     "print(u.unpack_string(), len(u.unpack_array(u.unpack_uint)), "
                     "u.unpack_uint())"),
            "b'Orders' 0 4\n");
}

// Deleting a filter on a version-14 server sends the name and the one word
// the older record has, the delete option in its place.
TEST_F(ServerOfVersion14, DeleteSendsNameAndWordOnly) {
  char name[] = "F1", object[] = "obj", spare[] = "sp";
  DeleteObjectArgs request{};
  request.name = name;
  request.deleteOption = 2;
  request.objectText = object;
  request.spareText = spare;
  OwnedStatus status;
  ASSERT_TRUE(Call(kqdeletefilter_20, &request, status));
  ASSERT_EQ(server_.Calls().size(), 1u);
  EXPECT_EQ(
      Unpacked(server_.Calls()[0], Control::kCurrent, "print(u.unpack_string(), u.unpack_uint())"),
      "b'F1' 2\n");
}

}  // namespace
}  // namespace kq::test

namespace kq::test {
namespace {

// A call that a version-17 server refuses at version 18 steps down and runs
// again from the version-18 record: the request that reaches the server is
// the one a call to a known version-17 server sends.
TEST_F(ServerOfVersion17, StepDownConvertsOnlyTheStepsLeft) {
  char form[] = "Orders";
  MergeEntryArgs request{};
  request.form = form;
  request.mergeType = 4;
  OwnedStatus status;
  ASSERT_TRUE(Call(kqmergeentry_20, &request, status));
  const std::vector<uint8_t> known = server_.Calls().back().arguments;

  server_.ClearCalls();
  Server()->mainClient.Close();
  Server()->mainVersion = 18;
  OwnedStatus again;
  ASSERT_TRUE(Call(kqmergeentry_20, &request, again));
  EXPECT_EQ(Server()->mainVersion, 17);
  ASSERT_FALSE(server_.Calls().empty());
  EXPECT_EQ(server_.Calls().back().version, 17u);
  EXPECT_EQ(server_.Calls().back().arguments, known);
}

}  // namespace
}  // namespace kq::test

namespace kq::test {
namespace {

template <class T>
T *NewItems(uint32_t count) {
  return static_cast<T *>(rpc::AllocateZeroed(count * sizeof(T)));
}

// One group "Staff" (id 3, a change group) in a group list of versions 15
// to 20, which share their memory.
void OneGroup(uint32_t, const void *, void *reply) {
  auto &groups = static_cast<GetListGroupResult *>(reply)->groups;
  groups.numItems = 1;
  groups.items = NewItems<KQGroupInfoStruct>(1);
  groups.items[0].groupId = 3;
  groups.items[0].groupType = 2;
  groups.items[0].groupName.numItems = 1;
  groups.items[0].groupName.items = NewItems<KQNameType>(1);
  std::strcpy(groups.items[0].groupName.items[0], "Staff");
}

// The word version 20 gave each group tells a server of version 18 or 19
// (all bits) from an older one (all but the lowest).
void OlderServerTest::ExpectGroupWord(uint32_t word) {
  ServeInOlderLayouts(server_, KQGETLISTGROUP, OneGroup);
  Record request(Layout(FindStubInfo(kqgetlistgroup_20)->argumentRecord).size);
  OwnedStatus status;
  ASSERT_TRUE(Call(kqgetlistgroup_20, request.get(), status));
  const auto *reply = static_cast<GetListGroupResult *>(reply_);
  ASSERT_EQ(reply->groups.numItems, 1u);
  const KQGroupInfoStruct &group = reply->groups.items[0];
  EXPECT_EQ(group.groupId, 3u);
  EXPECT_EQ(group.groupType, 2u);
  ASSERT_EQ(group.groupName.numItems, 1u);
  EXPECT_STREQ(group.groupName.items[0], "Staff");
  EXPECT_EQ(group.word6, word);
}

TEST_F(ServerOfVersion19, GroupsOfAVersion19ServerGetEveryBit) {
  ExpectGroupWord(0xFFFFFFFFu);
}
TEST_F(ServerOfVersion17, GroupsOfAnOlderServerGetAllButTheLowestBit) {
  ExpectGroupWord(0xFFFFFFFEu);
}

// Version 17 answers a user check with three one-byte flags; the caller
// reads three words of 0 or 1, and the server's warning.
TEST_F(ServerOfVersion17, UserFlagsBecomeWords) {
  ServeInOlderLayouts(server_, KQVERIFYUSER, [](uint32_t version, const void *, void *reply) {
    ASSERT_EQ(version, 17u);
    auto *answer = static_cast<VerifyUserResultV12 *>(reply);
    answer->adminFlag = 1;
    answer->customizeFlag = 2;
    answer->status.numItems = 1;
    answer->status.items = NewItems<KQStatusStruct>(1);
    answer->status.items[0] = KQStatusStruct{1, 4711, nullptr, nullptr};
  });
  Record request(Layout(FindStubInfo(kqverifyuser_20)->argumentRecord).size);
  OwnedStatus status;
  ASSERT_TRUE(Call(kqverifyuser_20, request.get(), status));
  const auto *reply = static_cast<UintTripleResult *>(reply_);
  EXPECT_EQ(reply->first, 1u);
  EXPECT_EQ(reply->second, 0u);
  EXPECT_EQ(reply->third, 1u);
  ASSERT_EQ(reply->status.numItems, 1u);
  EXPECT_EQ(reply->status.items[0].messageNum, 4711);
}

// A service action among an active link's actions reaches a version-12
// server as a warning message (96) in its place; the other actions arrive
// as they were, and the caller's list still holds the service action.
TEST_F(ServerOfVersion12, ServiceActionArrivesAsAWarningMessage) {
  struct Seen {
    uint32_t action;
    uint32_t type;
    int32_t number;
    std::string text;
  };
  static std::vector<Seen> seen;
  seen.clear();
  ServeInOlderLayouts(server_, KQCREATEACTIVELINK, [](uint32_t, const void *arguments, void *) {
    const auto *received = static_cast<const CreateActiveLinkArgsV12 *>(arguments);
    for (uint32_t i = 0; i < received->ifActions.numItems; ++i) {
      const KQActiveLinkActionStructV10 &action = received->ifActions.items[i];
      const KQMessageStruct &message = action.u.message;
      seen.push_back({action.action, message.messageType, message.messageNum,
                      action.action == 4 && message.messageText ? message.messageText : ""});
    }
  });
  KQActiveLinkActionStruct actions[3] = {};
  char first[] = "first";
  actions[0].action = 4;
  actions[0].u.message = KQMessageStruct{0, 10, first, 0};
  actions[1].action = 18;
  std::strcpy(actions[1].u.serviceAction.serviceSchema, "Service");
  actions[2].action = 11;
  CreateActiveLinkArgs request{};
  request.ifActions = KQActiveLinkActionList{3, actions};
  OwnedStatus status;
  ASSERT_TRUE(Call(kqcreateactivelink_20, &request, status));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].action, 4u);
  EXPECT_EQ(seen[0].text, "first");
  EXPECT_EQ(seen[1].action, 4u);
  EXPECT_EQ(seen[1].type, 1u);
  EXPECT_EQ(seen[1].number, 96);
  EXPECT_EQ(seen[1].text, "Capability not supported by this Quillon client");
  EXPECT_EQ(seen[2].action, 11u);
  EXPECT_EQ(actions[1].action, 18u);
  EXPECT_STREQ(actions[1].u.serviceAction.serviceSchema, "Service");
}

// A field of a version-13 server: a character limit arrives with the two
// words of version 14 at 0, both names behind the time stamp in their own
// places, and the permission list twice, in two arrays.
TEST_F(ServerOfVersion13, FieldRepliesComeUpWhole) {
  ServeInOlderLayouts(server_, KQGETFIELD, [](uint32_t version, const void *, void *reply) {
    ASSERT_EQ(version, 13u);
    auto *field = static_cast<GetFieldResultV12 *>(reply);
    field->limit.dataType = 4;
    field->limit.u.charLimits.maxLength = 80;
    field->limit.u.charLimits.fullTextOptions = 3;
    field->permissions.numItems = 1;
    field->permissions.items = NewItems<KQPermissionStruct>(1);
    field->permissions.items[0] = KQPermissionStruct{12, 2};
    field->lastUpdate = 1700000000;
    std::strcpy(field->owner, "Owner");
    std::strcpy(field->lastChanger, "Changer");
  });
  Record request(Layout(FindStubInfo(kqgetfield_20)->argumentRecord).size);
  OwnedStatus status;
  ASSERT_TRUE(Call(kqgetfield_20, request.get(), status));
  const auto *field = static_cast<GetFieldResult *>(reply_);
  ASSERT_EQ(field->limit.dataType, 4u);
  EXPECT_EQ(field->limit.u.charLimits.maxLength, 80u);
  EXPECT_EQ(field->limit.u.charLimits.fullTextOptions, 3u);
  EXPECT_EQ(field->limit.u.charLimits.lengthUnits, 0u);
  EXPECT_EQ(field->limit.u.charLimits.storageOption, 0u);
  EXPECT_EQ(field->lastUpdate, 1700000000);
  EXPECT_STREQ(field->owner, "Owner");
  EXPECT_STREQ(field->lastChanger, "Changer");
  ASSERT_EQ(field->permissions.numItems, 1u);
  ASSERT_EQ(field->secondPermissions.numItems, 1u);
  EXPECT_NE(field->permissions.items, field->secondPermissions.items);
  EXPECT_EQ(field->secondPermissions.items[0].groupId, 12u);
  EXPECT_EQ(field->secondPermissions.items[0].permissions, 2u);
}

}  // namespace
}  // namespace kq::test

namespace kq::test {
namespace {

// A group list for a version-11 server, read member by member with xdrlib:
// the control record with its three fixed fields, then the user of the
// 255-byte array cut to 30 bytes at a character, then the password text.
TEST_F(ServerOfVersion11, GroupListCarriesTheOlderControlRecord) {
  std::string euros;
  for (int i = 0; i < 85; ++i) euros += "\xe2\x82\xac";
  char user[] = "Demo", password[] = "pw", listed[] = "secret";
  GetListGroupArgs request{};
  request.control.user = user;
  request.control.password = password;
  std::memcpy(request.user, euros.data(), sizeof request.user);
  request.password = listed;
  OwnedStatus status;
  ASSERT_TRUE(Call(kqgetlistgroup_20, &request, status));
  ASSERT_EQ(server_.Calls().size(), 1u);
  EXPECT_EQ(Unpacked(server_.Calls()[0], Control::kVersion11,
                     "print(u.unpack_fopaque(31).rstrip(b'\\0').decode(), u.unpack_string())"),
            "b'Demo' b'pw' b''\n" + euros.substr(0, 30) + " b'secret'\n");
}

// The group list's password reaches a server of version 9, and of 8, which
// takes the same record, in the 30-character scrambled form under the
// control record's operation time (read with xdrlib behind the older
// control record, then unscrambled under that time); the caller's text
// stays as it was.
void OlderServerTest::ExpectScrambledGroupPassword() {
  constexpr uint32_t kOperationTime = 1700000123;
  char listed[] = "secret";
  GetListGroupArgs request{};
  request.control.operationTime = static_cast<KQTimestamp>(kOperationTime);
  std::strcpy(request.user, "Staff");
  request.password = listed;
  OwnedStatus status;
  ASSERT_TRUE(Call(kqgetlistgroup_20, &request, status));
  ASSERT_EQ(server_.Calls().size(), 1u);
  EXPECT_EQ(WireHeaders(server_.Calls()),
            std::vector<std::string>{"390620 " + std::to_string(Version()) + " 33"});
  const std::string line =
      Unpacked(server_.Calls()[0], Control::kVersion7,
               "print(u.unpack_fopaque(31).rstrip(b'\\0').decode(), u.unpack_string().hex())");
  ASSERT_EQ(line.substr(0, 6), "Staff ");
  const std::string form = FromHex(line.substr(6, line.size() - 7));
  ASSERT_EQ(form.size(), 30u);
  EXPECT_EQ(form.find("secret"), std::string::npos);
  char back[64] = {};
  std::memcpy(back, form.data(), form.size());
  crypto::UnscramblePassword(kOperationTime, back);
  EXPECT_STREQ(back, "secret");
  EXPECT_STREQ(request.password, "secret");
}

// Signals without arguments reach a version-8 server as their codes alone
// (read with xdrlib); a signal with an argument is refused before a byte
// goes out.
TEST_F(ServerOfVersion8, SignalsGoAsTheirCodesAlone) {
  char empty[] = "", reload[] = "reload";
  KQSignalStruct items[] = {{1, nullptr}, {4, empty}, {7, nullptr}};
  SignalArgs request{};
  request.signals = KQSignalList{3, items};
  OwnedStatus status;
  ASSERT_TRUE(Call(kqsignal_20, &request, status));
  ASSERT_EQ(server_.Calls().size(), 1u);
  EXPECT_EQ(WireHeaders(server_.Calls()), std::vector<std::string>{"390620 8 100"});
  EXPECT_EQ(Unpacked(server_.Calls()[0], Control::kVersion7, "print(u.unpack_array(u.unpack_int))"),
            "[1, 4, 7]\n");

  items[1].filename = reload;
  OwnedStatus refused;
  EXPECT_FALSE(Call(kqsignal_20, &request, refused));
  ASSERT_EQ(refused.numItems, 1u);
  EXPECT_EQ(refused.items[0].messageType, 2u);
  EXPECT_EQ(refused.items[0].messageNum, KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  EXPECT_EQ(server_.Calls().size(), 1u) << "a refused call reached the server";
}

TEST_F(ServerOfVersion9, GroupListPasswordGoesScrambled) {
  ExpectScrambledGroupPassword();
}
TEST_F(ServerOfVersion8, GroupListPasswordGoesScrambled) {
  ExpectScrambledGroupPassword();
}

// A protected password that does not decrypt ends the call before a byte
// goes out.
TEST_F(ServerOfVersion11, PasswordThatDoesNotDecryptPutsNothingOnTheWire) {
  std::string password(120, 'A');
  GetEntryArgs request{};
  request.control.password = password.data();
  OwnedStatus status;
  EXPECT_FALSE(Call(kqgetentry_20, &request, status));
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageType, 2u);
  EXPECT_NE(status.items[0].messageNum, 0);
  EXPECT_TRUE(server_.Calls().empty());
}

}  // namespace
}  // namespace kq::test

namespace kq::test {
namespace {

// A filter for a version-7 server attached to three forms, one of whose
// names version 7 cannot hold: it is sent with the other two and the call
// ends with a warning naming the one left out. A filter whose own name does
// not fit puts no byte on the wire.
TEST_F(ServerOfVersion7, FormsLeftOutOfAFilterAreReported) {
  static std::vector<std::string> received;
  received.clear();
  ServeInOlderLayouts(server_, KQSETFILTER, [](uint32_t version, const void *arguments, void *) {
    ASSERT_EQ(version, 7u);
    const KQAccessNameList *forms =
        static_cast<const SetFilterArgsV7 *>(arguments)->forms.u.schemaList;
    for (uint32_t i = 0; forms != nullptr && i < forms->numItems; ++i)
      received.emplace_back(forms->items[i]);
  });
  std::string names[] = {"Orders", std::string(31, 'l'), "Items"};
  KQCountedString counted[3];
  for (int i = 0; i < 3; ++i)
    counted[i] = {static_cast<uint32_t>(names[i].size() + 1), names[i].data()};
  KQCountedStringList forms{3, counted};
  char name[] = "Filter";
  SetFilterArgs request{};
  request.name = name;
  request.forms.type = 1;
  request.forms.u.schemaList = &forms;
  OwnedStatus status;
  ASSERT_TRUE(Call(kqsetfilter_20, &request, status));
  EXPECT_EQ(received, (std::vector<std::string>{"Orders", "Items"}));
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageType, 1u);
  EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  ASSERT_NE(status.items[0].appendedText, nullptr);
  EXPECT_EQ(std::string(status.items[0].appendedText), names[1]);

  server_.ClearCalls();
  std::string longName(31, 'f');
  request.name = longName.data();
  OwnedStatus refused;
  EXPECT_FALSE(Call(kqsetfilter_20, &request, refused));
  ASSERT_EQ(refused.numItems, 1u);
  EXPECT_EQ(refused.items[0].messageNum, KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  EXPECT_TRUE(server_.Calls().empty());
}

}  // namespace
}  // namespace kq::test

namespace kq::test {
namespace {

// Two forms of a version-7 form list; the reply's control record carries a
// session id of the server's own, a new one for every list (777 first),
// and a time of its own.
int32_t lastSessionId = 0;
void TwoForms(uint32_t version, const void *, void *reply) {
  ASSERT_EQ(version, 7u);
  auto *list = static_cast<AccessNameListResultV7 *>(reply);
  list->control.sessionId = ++lastSessionId;
  list->control.operationTime = 5;
  list->names.numItems = 2;
  list->names.items = NewItems<KQAccessNameType>(2);
  std::strcpy(list->names.items[0], "Orders");
  std::strcpy(list->names.items[1], "Staff");
}

// The form list with aliases, which version 7 lacks, is served by the form
// list call made inside the running call (which holds the call lock): the
// server sees only form lists of version 7, the caller gets the same names
// as the form list gives and one empty alias each, and the control record
// keeps the session id and time of the request it made (the session id of
// the first list), not those of the list made for it.
TEST_F(ServerOfVersion7, FormListWithAliasesIsServedByTheFormList) {
  lastSessionId = 776;
  ServeInOlderLayouts(server_, KQGETLISTSCHEMA, TwoForms);
  KQNameList listed{};
  OwnedStatus status;
  ASSERT_EQ(KQGetListSchema(&control_, 0, 0, nullptr, nullptr, nullptr, &listed, &status), 0);
  ASSERT_EQ(listed.numItems, 2u);
  server_.ClearCalls();

  ASSERT_EQ(control_.sessionId, 777);
  KQNameList names{}, aliases{};
  OwnedStatus aliasStatus;
  ASSERT_EQ(KQGetListSchemaWithAlias(&control_, 0, 0, "Ord", nullptr, nullptr, nullptr, &names,
                                     &aliases, &aliasStatus),
            0);
  EXPECT_EQ(aliasStatus.numItems, 0u);
  ASSERT_EQ(names.numItems, listed.numItems);
  for (uint32_t i = 0; i < names.numItems; ++i) EXPECT_STREQ(names.items[i], listed.items[i]);
  ASSERT_EQ(aliases.numItems, names.numItems);
  for (uint32_t i = 0; i < aliases.numItems; ++i) EXPECT_STREQ(aliases.items[i], "");
  EXPECT_EQ(lastSessionId, 778);
  EXPECT_EQ(control_.sessionId, 777);
  EXPECT_NE(control_.operationTime, 5);
  EXPECT_EQ(WireHeaders(server_.Calls()), std::vector<std::string>{"390620 7 11"});
  FreeKQNameList(&listed, 0);
  FreeKQNameList(&names, 0);
  FreeKQNameList(&aliases, 0);
}

// A failing form list ends the emulated call with its statuses: the
// server's error, and a connection the server drops (the inner call's
// handle goes while the outer call still holds it); the session goes on.
TEST_F(ServerOfVersion7, FormListWithAliasesReturnsTheFormListsFailure) {
  ServeInOlderLayouts(server_, KQGETLISTSCHEMA, [](uint32_t, const void *, void *reply) {
    auto *list = static_cast<AccessNameListResultV7 *>(reply);
    list->status.numItems = 1;
    list->status.items = NewItems<KQStatusStruct>(1);
    list->status.items[0] = KQStatusStruct{2, 4711, nullptr, nullptr};
  });
  KQNameList names{}, aliases{};
  OwnedStatus status;
  EXPECT_EQ(KQGetListSchemaWithAlias(&control_, 0, 0, nullptr, nullptr, nullptr, nullptr, &names,
                                     &aliases, &status),
            2);
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageNum, 4711);
  EXPECT_EQ(names.numItems, 0u);
  EXPECT_EQ(aliases.numItems, 0u);

  server_.ScriptFault(Fault{FaultKind::DropConnection, KQGETLISTSCHEMA, 2});
  OwnedStatus dropped;
  EXPECT_EQ(KQGetListSchemaWithAlias(&control_, 0, 0, nullptr, nullptr, nullptr, nullptr, &names,
                                     &aliases, &dropped),
            2);
  ASSERT_GE(dropped.numItems, 1u);
  EXPECT_EQ(dropped.items[0].messageType, 2u);
  EXPECT_EQ(names.numItems, 0u);
  OwnedStatus after;
  EXPECT_TRUE(Cancel(after));
}

// The "+" texts of the SQL list and of a process reach a version-7 server
// with their password part made from the session user's password under the
// number that follows it (30 blanks without a password); a text without the
// part goes as it is, a part too short for its number puts nothing on the
// wire, and the caller's text never changes.
TEST_F(ServerOfVersion7, PasswordPartsOfSqlAndProcessTexts) {
  static std::vector<std::string> seen;
  seen.clear();
  ServeInOlderLayouts(server_, KQGETLISTSQL, [](uint32_t, const void *arguments, void *) {
    seen.push_back(static_cast<const GetListSQLArgsV7 *>(arguments)->command);
  });
  ServeInOlderLayouts(server_, KQEXECUTEPROCESS, [](uint32_t, const void *arguments, void *) {
    seen.push_back(static_cast<const ExecuteProcessArgsV7 *>(arguments)->command);
  });
  const std::string part(30, 'x');
  struct Case {
    const char *name;
    bool process;
    const char *password;
    std::string text;
    std::string expected;  // "" when nothing may reach the server
  };
  const Case cases[] = {
      {"SQL with a password", false, "secret", "+" + part + "4711 select 1", "secret"},
      {"process with a password", true, "secret", "+" + part + "17 run", "secret"},
      {"SQL without a password", false, "", "+" + part + "4711 select 1",
       "+" + std::string(30, ' ') + "4711 select 1"},
      {"plain SQL", false, "secret", "select 2", "select 2"},
      {"twenty characters", false, "secret", "+" + std::string(19, 'x'), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::strcpy(control_.password, c.password);
    seen.clear();
    const std::string before = c.text;
    OwnedStatus status;
    int result;
    if (c.process) {
      result = KQExecuteProcess(&control_, c.text.c_str(), nullptr, nullptr, &status);
    } else {
      KQValueListList rows{};
      unsigned matches = 0;
      result = KQGetListSQL(&control_, c.text.c_str(), 10, &rows, &matches, &status);
      FreeKQValueListList(&rows, 0);
    }
    EXPECT_EQ(c.text, before);
    if (c.expected.empty()) {
      EXPECT_EQ(result, 2);
      ASSERT_EQ(status.numItems, 1u);
      EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_OUT_OF_MEMORY);
      EXPECT_TRUE(seen.empty());
      continue;
    }
    EXPECT_EQ(result, 0);
    ASSERT_EQ(seen.size(), 1u);
    if (c.expected != c.password) {
      EXPECT_EQ(seen[0], c.expected);
      continue;
    }
    // The server unscrambles the part under the number after it.
    ASSERT_EQ(seen[0].size(), c.text.size());
    EXPECT_EQ(seen[0].substr(31), c.text.substr(31));
    char read[31] = {};
    std::memcpy(read, seen[0].data() + 1, 30);
    crypto::UnscramblePassword(static_cast<uint32_t>(std::stoul(c.text.substr(31))), read);
    EXPECT_STREQ(read, c.password);
  }
}

}  // namespace
}  // namespace kq::test
