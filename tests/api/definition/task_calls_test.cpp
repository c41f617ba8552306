// Tasks and checkpoints against a loopback server that answers every task
// procedure: the requests as the independent reader finds them (masks,
// texts that travel empty), and the detail and the lists handed back.
#include <gtest/gtest.h>

#include <cstring>

#include "api/definition/definition_fixture.h"
#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"

namespace kq::test {
namespace {

// These are the procedures whose requests the first test reads back from the wire.
constexpr uint32_t kCreateTask = 184, kSetTask = 185, kCommitTask = 187, kAddObjects = 192;
// Answer fills these three reads with data; every other served procedure gets a status reply only.
constexpr uint32_t kGetTask = 194, kGetListTask = 195, kGetListCheckpoint = 196;

// Casts a typed XDR routine to the generic xdrproc_t that the encode, decode and free helpers
// take.
template <class F>
xdrproc_t Filter(F filter) {
  return reinterpret_cast<xdrproc_t>(filter);
}

class TaskCallsTest : public DefinitionWireTest {
 protected:
  void SetUp() override {
    DefinitionWireTest::SetUp();
    // Each procedure from 184 to 196 inclusive gets a handler. The lambda captures procedure by
    // value, so each handler answers as its own number.
    for (uint32_t procedure = 184; procedure <= 196; ++procedure)
      server_->Serve(procedure, [procedure](const ReceivedCall &call, std::vector<uint8_t> &out) {
        return Answer(procedure, call, out);
      });
  }

  // The reply of a task procedure: the request's session id, and for the
  // reads a task, a checkpoint or two tasks.
  static accept_stat Answer(uint32_t procedure, const ReceivedCall &call,
                            std::vector<uint8_t> &out) {
    RPCControlStruct control{};
    // Arguments that do not decode as a control structure are answered with GARBAGE_ARGS and no
    // reply body.
    if (!DecodeRecord(call.arguments, Filter(xdr_RPCControlStruct), &control)) return GARBAGE_ARGS;
    RPCControlStruct reply{};
    // Only the session id is carried into the reply, so the decoded control can be released right
    // after.
    reply.sessionId = control.sessionId;
    xdr::FreeDecoded(Filter(xdr_RPCControlStruct), &control);
    // One array serves as both the task's text and the checkpoint object's text. sizeof text is 12
    // (the 11 characters of "description" plus the NUL), so the counted length includes the
    // terminator.
    char text[] = "description";
    if (procedure == kGetTask) {
      KQTaskObjectInfoStruct object{1, 2, "Orders", 3, text};
      KQCheckpointInfoStruct checkpoint{};
      // The name fields are fixed-size arrays filled with strcpy, while the text travels as a
      // counted string.
      std::strcpy(checkpoint.checkpointName, "Before");
      checkpoint.objects = KQTaskObjectInfoList{1, &object};
      GetTaskResult result{};
      result.control = reply;
      result.task.taskId = 42;
      std::strcpy(result.task.taskName, "Task");
      result.task.text = KQCountedString{sizeof text, text};
      std::strcpy(result.task.name2, "Owner");
      result.task.checkpoints = KQCheckpointInfoList{1, &checkpoint};
      // An encoding failure is reported as SYSTEM_ERR instead of a partial reply.
      return EncodeRecord(Filter(xdr_GetTaskResult), &result, out) ? SUCCESS : SYSTEM_ERR;
    }
    if (procedure == kGetListTask) {
      KQTaskInfoStruct tasks[2] = {};
      std::strcpy(tasks[0].taskName, "First");
      std::strcpy(tasks[1].taskName, "Second");
      // The trailing member is value-initialised and left empty.
      GetListTaskResult result{reply, KQTaskInfoList{2, tasks}, {}};
      return EncodeRecord(Filter(xdr_GetListTaskResult), &result, out) ? SUCCESS : SYSTEM_ERR;
    }
    if (procedure == kGetListCheckpoint) {
      KQCheckpointInfoStruct checkpoint{};
      std::strcpy(checkpoint.checkpointName, "Before");
      GetListCheckpointResult result{reply, KQCheckpointInfoList{1, &checkpoint}, {}};
      return EncodeRecord(Filter(xdr_GetListCheckpointResult), &result, out) ? SUCCESS : SYSTEM_ERR;
    }
    // Every other served procedure is answered with the session id and an empty status.
    StatusResult result{reply, {}};
    return EncodeRecord(Filter(xdr_StatusResult), &result, out) ? SUCCESS : SYSTEM_ERR;
  }
};

// Looks for a substring of a request rendered as JSON text, so each expected piece must match its
// spacing and key order exactly.
bool Has(const std::string &json, const std::string &piece) {
  return json.find(piece) != std::string::npos;
}

TEST_F(TaskCallsTest, RequestsCarryTheirMasksAndEmptyTexts) {
  KQTaskObjectStruct objectItems[2] = {{"Orders", 1}, {"Parts", 2}};
  KQTaskObjectList objects{2, objectItems};
  OwnedStatus created, renamedNot, renamed, ownerOnly, committed, added, none;
  // Earlier calls are cleared so that the requests read below are only these seven.
  loopback_.ClearCalls();
  ASSERT_EQ(KQCreateTask(&control_, "Task", "text", nullptr, &objects, &created), 0)
      << Describe(created);
  ASSERT_EQ(KQSetTask(&control_, "Task", "Task", "new text", nullptr, nullptr, &renamedNot), 0);
  ASSERT_EQ(KQSetTask(&control_, "Task", "Renamed", nullptr, nullptr, nullptr, &renamed), 0);
  ASSERT_EQ(KQSetTask(&control_, "Task", "Task", nullptr, "Owner", nullptr, &ownerOnly), 0);
  ASSERT_EQ(KQCommitTask(&control_, "Task", nullptr, &committed), 0);
  ASSERT_EQ(KQAddObjects(&control_, "Task", &objects, &added), 0);
  ASSERT_EQ(KQAddObjects(&control_, "Task", nullptr, &none), 0);

  // Keeps the requests of these four procedures in the order they were made: one create, three
  // sets, one commit and two additions, seven in all.
  const std::vector<std::string> requests =
      WireRequests({kCreateTask, kSetTask, kCommitTask, kAddObjects});
  // The first request's mask of 272 is 256 plus 16.
  ASSERT_EQ(requests.size(), 7u);
  // Text 0x10 and objects 0x100.
  EXPECT_TRUE(Has(requests[0],
                  "\"mask\": 272, \"name\": \"Task\", \"objects\": [[\"Orders\", 1], "
                  "[\"Parts\", 2]]"))
      << requests[0];
  // The same name renames nothing: bit 1 clear, an empty new name; text 8.
  EXPECT_TRUE(Has(requests[1], "\"mask\": 8, \"name\": \"Task\", \"newName\": \"\""))
      << requests[1];
  // A rename alone is a change, as is an owner alone (0x20).
  EXPECT_TRUE(Has(requests[2], "\"mask\": 1, \"name\": \"Task\", \"newName\": \"Renamed\""))
      << requests[2];
  EXPECT_TRUE(Has(requests[3], "\"mask\": 32")) << requests[3];
  EXPECT_TRUE(Has(requests[3], "\"owner\": \"Owner\"")) << requests[3];
  // A commit with a null third argument still names the task and its procedure.
  EXPECT_TRUE(Has(requests[4], "\"name\": \"Task\", \"proc\": 187")) << requests[4];
  // The null argument travels as an empty text next to a zero spare field.
  EXPECT_TRUE(Has(requests[4], "\"spare\": 0, \"text\": \"\"")) << requests[4];
  EXPECT_TRUE(Has(requests[5], "\"objects\": [[\"Orders\", 1], [\"Parts\", 2]]")) << requests[5];
  // A null object list still makes the call, which carries an empty objects array.
  EXPECT_TRUE(Has(requests[6], "\"objects\": []")) << requests[6];
}

TEST_F(TaskCallsTest, TheDetailAndTheListsComeBack) {
  KQTaskDetailStruct detail{};
  OwnedStatus read;
  // The reply is the fixed task that Answer encodes, so every value checked below is one that
  // Answer put in.
  ASSERT_EQ(KQGetTask(&control_, "Task", 0, &detail, &read), 0) << Describe(read);
  EXPECT_EQ(detail.taskId, 42u);
  EXPECT_STREQ(detail.taskName, "Task");
  EXPECT_STREQ(detail.text.text, "description");
  EXPECT_STREQ(detail.name2, "Owner");
  ASSERT_EQ(detail.checkpoints.numItems, 1u);
  EXPECT_STREQ(detail.checkpoints.items[0].checkpointName, "Before");
  // The checkpoint's object list arrives with its text too: the same "description" array that
  // Answer used for the task.
  EXPECT_STREQ(detail.checkpoints.items[0].objects.items[0].text, "description");
  // The struct itself lives on the stack; this call releases what the read allocated inside it.
  FreeKQTaskDetailStruct(&detail, 0);

  KQTaskInfoList tasks{};
  OwnedStatus listed;
  // No name filter is given, and Answer's two tasks come back in their order.
  ASSERT_EQ(KQGetListTask(&control_, nullptr, 0, 0, 0, &tasks, &listed), 0);
  ASSERT_EQ(tasks.numItems, 2u);
  EXPECT_STREQ(tasks.items[1].taskName, "Second");
  FreeKQTaskInfoList(&tasks, 0);

  KQCheckpointInfoList checkpoints{};
  OwnedStatus checkpointList;
  ASSERT_EQ(KQGetListCheckpoint(&control_, "Task", 0, 0, &checkpoints, &checkpointList), 0);
  ASSERT_EQ(checkpoints.numItems, 1u);
  FreeKQCheckpointInfoList(&checkpoints, 0);
  // The lists are the caller's choice.
  OwnedStatus unasked;
  // With no list to fill, the server's two tasks have nowhere to go, and the call still returns 0.
  EXPECT_EQ(KQGetListTask(&control_, "", 0, 0, 0, nullptr, &unasked), 0);
}

}  // namespace
}  // namespace kq::test
