// The fixture of the first-contact tests: a session whose server is the
// loopback server playing a platform server (FirstContactServer), with
// helpers that call KQGetServerInfo, read the procedures of the raw call
// records with the independent reader (support/rpc_wire.py) and pick out
// the calls the server understood.
#ifndef KQ_TESTS_SESSION_FIRST_CONTACT_FIXTURE_H
#define KQ_TESTS_SESSION_FIRST_CONTACT_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kq/connections.h"
#include "platform/xdr_runtime.h"
#include "server/first_contact_server.h"
#include "server/loopback_server.h"
#include "session/core/session_context.h"
#include "session/first_contact/server_info.h"
#include "session_fixture.h"
#include "support/python_runner.h"
#include "wire/wire_filters.h"

namespace kq::test {

inline constexpr uint32_t kEncryptedCall = 0x8000;

class FirstContactTest : public PrivateEnvironment {
 protected:
  void Start(const ServerPlay &play, uint32_t highestVersion = 20) {
    ServerOptions options;
    options.highest_version = highestVersion;
    options.programs = programs_;
    ASSERT_TRUE(loopback_.Start(options)) << loopback_.error();
    loopback_.ClearCalls();
    server_ = std::make_unique<FirstContactServer>(loopback_, play);
    ASSERT_NO_FATAL_FAILURE(OpenLoopbackSession(control_, loopback_.port(), "secret pw", session_));
  }
  void TearDown() override {
    CloseSession(control_);
    loopback_.Stop();
    PrivateEnvironment::TearDown();
  }

  // KQGetServerInfo for the items; the values as text (numbers in decimal).
  int GetInfo(std::vector<uint32_t> items, std::vector<std::string> &values, OwnedStatus &status) {
    KQServerInfoRequestList request{static_cast<uint32_t>(items.size()), items.data()};
    KQServerInfoList result{};
    const int type = KQGetServerInfo(&control_, &request, &result, &status);
    for (uint32_t i = 0; i < result.numItems; ++i) {
      const KQValueStruct &value = result.items[i].value;
      values.push_back(value.dataType == KQ_DATA_TYPE_CHAR && value.u.charVal != nullptr
                           ? std::string(value.u.charVal)
                           : std::to_string(value.u.intVal));
    }
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQServerInfoList), &result);
    return type;
  }

  // The procedure of every call on the wire, read from the raw call records
  // by the independent reader.
  std::vector<uint32_t> WireProcedures() {
    std::string script = "import sys\nsys.path.insert(0, '" + std::string(KQ_TEST_SOURCE_DIR) +
                         "/support')\nimport rpc_wire\nfor record in [";
    for (const ReceivedCall &call : loopback_.Calls())
      script += "'" + ToHex(call.record.data(), call.record.size()) + "',";
    script +=
        "]:\n    header, _ = rpc_wire.parse_call(bytes.fromhex(record))\n    "
        "print(header['proc'])\n";
    std::string output;
    EXPECT_EQ(RunPython(KQ_PYTHON, script, output), 0) << output;
    std::vector<uint32_t> procedures;
    std::istringstream lines(output);
    for (uint32_t procedure; lines >> procedure;) procedures.push_back(procedure);
    return procedures;
  }

  // The exchange number of every encrypted call's envelope, unpacked from
  // the raw call record by the independent reader and xdrlib (the whole
  // envelope must be consumed: counted bytes, then the number).
  std::vector<int32_t> EnvelopeExchangeNumbers() {
    std::string script =
        "import sys, warnings\nwarnings.simplefilter('ignore')\nimport xdrlib\n"
        "sys.path.insert(0, '" +
        std::string(KQ_TEST_SOURCE_DIR) + "/support')\nimport rpc_wire\nfor record in [";
    for (const ReceivedCall &call : loopback_.Calls())
      if (call.procedure & kEncryptedCall)
        script += "'" + ToHex(call.record.data(), call.record.size()) + "',";
    script +=
        "]:\n    _, arguments = rpc_wire.parse_call(bytes.fromhex(record))\n"
        "    u = xdrlib.Unpacker(arguments)\n    u.unpack_bytes()\n    number = u.unpack_int()\n"
        "    u.done()\n    print(number)\n";
    std::string output;
    EXPECT_EQ(RunPython(KQ_PYTHON, script, output), 0) << output;
    std::vector<int32_t> numbers;
    std::istringstream lines(output);
    for (int32_t number; lines >> number;) numbers.push_back(number);
    return numbers;
  }

  // The requests of a procedure the server received, encrypted or not.
  size_t RequestsOf(uint32_t procedure) {
    size_t count = 0;
    for (const ReceivedCall &call : loopback_.Calls())
      if ((call.procedure & ~kEncryptedCall) == procedure) ++count;
    return count;
  }

  std::vector<SeenCall> SeenOf(uint32_t procedure) {
    std::vector<SeenCall> calls;
    for (const SeenCall &call : server_->Seen())
      if (call.procedure == procedure) calls.push_back(call);
    return calls;
  }

  std::string Describe(const KQStatusList &status) {
    std::string text;
    for (unsigned i = 0; i < status.numItems; ++i)
      text += std::to_string(status.items[i].messageNum) + " " +
              (status.items[i].appendedText ? status.items[i].appendedText : "") + "; ";
    text += "wire:";
    for (const ReceivedCall &call : loopback_.Calls())
      text += " " + std::to_string(call.procedure) + "/" + std::to_string(call.version) + ":" +
              ToHex(call.arguments.data(), call.arguments.size());
    return text;
  }

  std::vector<uint32_t> programs_{kAdminProgram, kFastProgram, kListProgram};
  LoopbackServer loopback_;
  std::unique_ptr<FirstContactServer> server_;
  KQControlStruct control_{};
  SessionContext *session_ = nullptr;
};

}  // namespace kq::test

#endif
