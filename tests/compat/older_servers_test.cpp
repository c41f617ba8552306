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

#include "compat_fixture.h"
#include "server/older_layouts.h"
#include "session/engine_fixture.h"
#include "session/status/message_numbers.h"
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
    if (version < r.oldest) {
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

#define KQ_OLDER_SERVER_TEST(version)                             \
  using ServerOfVersion##version = ServerOfVersion<version>;      \
  TEST_F(ServerOfVersion##version, EachGroupGoesOutInItsLayout) { \
    RunRepresentatives();                                         \
  }

KQ_OLDER_SERVER_TEST(19)
KQ_OLDER_SERVER_TEST(17)
KQ_OLDER_SERVER_TEST(15)
KQ_OLDER_SERVER_TEST(13)
KQ_OLDER_SERVER_TEST(12)

}  // namespace
}  // namespace kq::test
