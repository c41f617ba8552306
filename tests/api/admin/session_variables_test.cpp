// The session variables without a server: every number of the table set and
// read back, the values each refuses, the read-only and ignored numbers,
// the texts cut to their room, the client identity, and the recorded forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "kqapi.h"
#include "session/core/session_context.h"
#include "session/session_fixture.h"
#include "session/status/message_numbers.h"

namespace kq::test {
namespace {

// Builds an integer-typed value; Unsigned and Text below do the same for their types.
KQValueStruct Integer(int32_t number) {
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_INTEGER;
  value.u.intVal = number;
  return value;
}

KQValueStruct Unsigned(uint32_t number) {
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_ULONG;
  value.u.ulongVal = number;
  return value;
}

KQValueStruct Text(const char *text) {
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_CHAR;
  // const is cast away only to fit the union field, and every use in this file passes the value to
  // a set call.
  value.u.charVal = const_cast<char *>(text);
  return value;
}

class SessionVariableTest : public PrivateEnvironment {
 protected:
  void SetUp() override {
    PrivateEnvironment::SetUp();
    std::strcpy(control_.user, "Demo");
    std::strcpy(control_.server, "127.0.0.1");
    OwnedStatus status;
    ASSERT_LE(KQInitialization(&control_, &status), 1);
    session_ = static_cast<SessionContext *>(control_.session);
  }
  // The session is closed before the private environment is torn down.
  void TearDown() override {
    CloseSession(control_);
    PrivateEnvironment::TearDown();
  }

  int Set(uint32_t id, const KQValueStruct &value, OwnedStatus &status) {
    return KQSetSessionVariable(&control_, id, &value, &status);
  }
  // Reads the variable; a text read is kept in `text` and released.
  int Get(uint32_t id, KQValueStruct &value, std::string *text = nullptr) {
    OwnedStatus status;
    value = KQValueStruct{};
    const int result = KQGetSessionVariable(&control_, id, &value, &status);
    EXPECT_EQ(status.numItems, 0u);
    if (value.dataType == KQ_DATA_TYPE_CHAR && result == 0) {
      if (text != nullptr && value.u.charVal != nullptr) *text = value.u.charVal;
      KQFree(value.u.charVal);
      value.u.charVal = nullptr;
    }
    return result;
  }

  KQControlStruct control_{};
  SessionContext *session_ = nullptr;
};

// Each number is set and read back. Byte-sized variables keep their low 8 bits, so 0x1FF reads as
// 0xFF and 0x102 as 2. Reads are compared through ulongVal, so the integer -3 is expected as its
// 32-bit pattern.
TEST_F(SessionVariableTest, NumbersAreReadBackAsTheTableKeepsThem) {
  struct Case {
    uint32_t id;
    KQValueStruct set;
    uint32_t readType;
    uint32_t readNumber;
  };
  const Case cases[] = {
      {KQ_SESS_RPC_RESPONSE_SIZE, Integer(4096), KQ_DATA_TYPE_INTEGER, 4096},
      {KQ_SESS_NORMAL_TIMEOUT, Integer(7), KQ_DATA_TYPE_INTEGER, 7},
      {KQ_SESS_LONG_TIMEOUT, Integer(70), KQ_DATA_TYPE_INTEGER, 70},
      {KQ_SESS_XLONG_TIMEOUT, Integer(700), KQ_DATA_TYPE_INTEGER, 700},
      {KQ_SESS_RPC_PROGRAM, Unsigned(390620), KQ_DATA_TYPE_ULONG, 390620},
      // Bytes keep their low 8 bits.
      {KQ_SESS_CALLER_SESSION_ID, Integer(0x1FF), KQ_DATA_TYPE_INTEGER, 0xFF},
      {KQ_SESS_CALLER_SESSION_ID, Integer(0), KQ_DATA_TYPE_INTEGER, 0},
      {KQ_SESS_CLIENT_KIND, Integer(9), KQ_DATA_TYPE_INTEGER, 9},
      {KQ_SESS_CLIENT_VALUE, Integer(-3), KQ_DATA_TYPE_INTEGER, static_cast<uint32_t>(-3)},
      {KQ_SESS_CONTROL_OPTION, Integer(1), KQ_DATA_TYPE_INTEGER, 1},
      {KQ_SESS_PROPERTY_VALUE, Integer(42), KQ_DATA_TYPE_INTEGER, 42},
      {KQ_SESS_SERVER_INFO_RETRY, Integer(0x102), KQ_DATA_TYPE_INTEGER, 2},
      {KQ_SESS_LAST_COUNT, Integer(12), KQ_DATA_TYPE_INTEGER, 12},
      {KQ_SESS_RPC_PROGRAM_SET, Integer(1), KQ_DATA_TYPE_INTEGER, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    OwnedStatus status;
    ASSERT_EQ(Set(c.id, c.set, status), 0);
    EXPECT_EQ(status.numItems, 0u);
    KQValueStruct value;
    ASSERT_EQ(Get(c.id, value), 0);
    EXPECT_EQ(value.dataType, c.readType);
    EXPECT_EQ(value.u.ulongVal, c.readNumber);
  }
  // What the requests are built from.
  EXPECT_EQ(session_->normalTimeout, 7);
  EXPECT_EQ(session_->fixedProgram, 390620u);
  EXPECT_EQ(session_->controlOption, 1);
  EXPECT_EQ(session_->propertyValue, 42);
}

// Each refusal returns 2 and adds no status entry. The normal time-out takes only an integer and
// the RPC program only an unsigned. The control option takes only 0 or 1, the overlay group and
// client address only text, and the caller's pointer only the unsigned type. The log names and the
// last id are read-only, and 0, 15, 1954 and 1964 are unknown.
TEST_F(SessionVariableTest, WrongTypesReadOnlyAndUnknownNumbersAreRefusedWithoutAStatus) {
  struct Case {
    uint32_t id;
    KQValueStruct value;
  };
  const Case cases[] = {
      {KQ_SESS_NORMAL_TIMEOUT, Unsigned(7)},
      {KQ_SESS_RPC_PROGRAM, Integer(390620)},
      {KQ_SESS_CONTROL_OPTION, Integer(2)},
      {KQ_SESS_CONTROL_OPTION, Integer(-1)},
      {KQ_SESS_OVERLAY_GROUP, Integer(1)},
      {KQ_SESS_USER_POINTER, Integer(1)},
      {KQ_SESS_CLIENT_ADDRESS, Unsigned(1)},
      {KQ_SESS_COMMAND_LOG_NAME, Text("file")},
      {KQ_SESS_RESULT_LOG_NAME, Text("file")},
      {KQ_SESS_LAST_ID, Text("000000000000001")},
      {0, Integer(1)},
      {15, Integer(1)},
      {1954, Integer(1)},
      {1964, Integer(1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    OwnedStatus status;
    EXPECT_EQ(Set(c.id, c.value, status), 2);
    EXPECT_EQ(status.numItems, 0u);
  }
  OwnedStatus status;
  // A null value is refused as well, and none of the refusals changed the control option from its
  // starting 0.
  EXPECT_EQ(KQSetSessionVariable(&control_, KQ_SESS_NORMAL_TIMEOUT, nullptr, &status), 2);
  EXPECT_EQ(session_->controlOption, 0);
  // Reading an unknown number fails with 2, and so does reading the ignored number, which can only
  // be set.
  for (uint32_t unknown : {0u, 15u, 1954u, 1964u, uint32_t{KQ_SESS_IGNORED}}) {
    KQValueStruct value;
    EXPECT_EQ(Get(unknown, value), 2) << unknown;
  }
}

// Setting the ignored number succeeds for an integer, a text, an unsigned, an all-default value
// and even a null value pointer.
TEST_F(SessionVariableTest, TheIgnoredNumberTakesAnyValueAndChangesNothing) {
  for (const KQValueStruct &value : {Integer(5), Text("x"), Unsigned(1), KQValueStruct{}}) {
    OwnedStatus status;
    EXPECT_EQ(Set(KQ_SESS_IGNORED, value, status), 0);
  }
  OwnedStatus status;
  EXPECT_EQ(KQSetSessionVariable(&control_, KQ_SESS_IGNORED, nullptr, &status), 0);
}

// The overlay group and its alias share one text, as do the second group and its alias. A
// 300-character group set under one number reads back as 254 characters under the other.
TEST_F(SessionVariableTest, OverlayGroupsAreOneTextUnderTwoNumbersCutTo254) {
  const std::string group(300, 'g');
  OwnedStatus status;
  ASSERT_EQ(Set(KQ_SESS_OVERLAY_GROUP, Text(group.c_str()), status), 0);
  ASSERT_EQ(Set(KQ_SESS_OVERLAY_GROUP_2_ALIAS, Text("second"), status), 0);
  KQValueStruct value;
  std::string text;
  ASSERT_EQ(Get(KQ_SESS_OVERLAY_GROUP_ALIAS, value, &text), 0);
  EXPECT_EQ(value.dataType, KQ_DATA_TYPE_CHAR);
  EXPECT_EQ(text, group.substr(0, 254));
  ASSERT_EQ(Get(KQ_SESS_OVERLAY_GROUP_2, value, &text), 0);
  EXPECT_EQ(text, "second");
  // NULL empties the group: no property is sent for it.
  ASSERT_EQ(Set(KQ_SESS_OVERLAY_GROUP, Text(nullptr), status), 0);
  // After a null text, the group reads back empty and the session's field starts with a
  // terminator.
  ASSERT_EQ(Get(KQ_SESS_OVERLAY_GROUP, value, &text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(session_->overlayGroup1[0], '\0');
}

// The text set for the client address is kept cut from 200 to 128 characters. A later null text
// leaves clientAddress as it was but reads back empty, so the value read follows the source
// identifier.
TEST_F(SessionVariableTest, TheClientIdentityIsAddressAndSourceIdentifierCutTo128) {
  const std::string identity(200, 'c');
  OwnedStatus status;
  ASSERT_EQ(Set(KQ_SESS_CLIENT_ADDRESS, Text(identity.c_str()), status), 0);
  EXPECT_EQ(std::string(session_->clientAddress), identity.substr(0, 128));
  KQValueStruct value;
  std::string text;
  ASSERT_EQ(Get(KQ_SESS_CLIENT_ADDRESS, value, &text), 0);
  EXPECT_EQ(text, identity.substr(0, 128));
  // NULL forgets the source identifier only.
  ASSERT_EQ(Set(KQ_SESS_CLIENT_ADDRESS, Text(nullptr), status), 0);
  ASSERT_EQ(Get(KQ_SESS_CLIENT_ADDRESS, value, &text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(std::string(session_->clientAddress), identity.substr(0, 128));
}

// The pointer's bytes go into the union under the unsigned type and come back under the pointer
// type with the same bytes, so a pointer wider than 32 bits is kept whole.
TEST_F(SessionVariableTest, TheCallersPointerIsKeptWhole) {
  int anchor = 0;
  void *pointer = &anchor;
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_ULONG;
  std::memcpy(&value.u, &pointer, sizeof pointer);
  OwnedStatus status;
  ASSERT_EQ(Set(KQ_SESS_USER_POINTER, value, status), 0);
  KQValueStruct read;
  ASSERT_EQ(Get(KQ_SESS_USER_POINTER, read), 0);
  EXPECT_EQ(read.dataType, KQ_DATA_TYPE_POINTER);
  void *back = nullptr;
  std::memcpy(&back, &read.u, sizeof back);
  EXPECT_EQ(back, pointer);
}

TEST_F(SessionVariableTest, ReadOnlyTextsReadAsTheSessionHoldsThem) {
  KQValueStruct value;
  // No recording: no file names.
  ASSERT_EQ(KQGetSessionVariable(&control_, KQ_SESS_COMMAND_LOG_NAME, &value, nullptr), 4);
  OwnedStatus status;
  // charVal is first pointed at value itself, so the expected null shows that the call wrote it.
  value.u.charVal = reinterpret_cast<char *>(&value);
  ASSERT_EQ(KQGetSessionVariable(&control_, KQ_SESS_COMMAND_LOG_NAME, &value, &status), 0);
  EXPECT_EQ(value.dataType, KQ_DATA_TYPE_CHAR);
  EXPECT_EQ(value.u.charVal, nullptr);
  // The 16 bytes copied are the 15 digits and their terminator.
  std::memcpy(session_->lastEntryId, "000000000000042", 16);
  std::string text;
  ASSERT_EQ(Get(KQ_SESS_LAST_ID, value, &text), 0);
  EXPECT_EQ(text, "000000000000042");
}

// A control block with no session gives 3 with one status entry. A null status list gives 4, and
// KQSetLogging follows the same rule.
TEST_F(SessionVariableTest, NoSessionGivesThreeAndNoListFour) {
  KQControlStruct stranger{};
  OwnedStatus status;
  KQValueStruct value = Integer(1);
  EXPECT_EQ(KQSetSessionVariable(&stranger, KQ_SESS_NORMAL_TIMEOUT, &value, &status), 3);
  EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, 161}}));
  EXPECT_EQ(KQSetSessionVariable(&control_, KQ_SESS_NORMAL_TIMEOUT, &value, nullptr), 4);
  EXPECT_EQ(KQSetLogging(&control_, 1, 1, stdout, nullptr), 4);
}

// Each refused configuration call returns 2 with exactly one entry,
// KQ_ERROR_BAD_SESSION_CONFIGURATION, whose appended text is the number. 10 reads but cannot be
// set, 11 reads, and 14 and 1962 can be set. 0, 1955 and 1963 refuse a set, and 1957 and 15 refuse
// a read.
TEST_F(SessionVariableTest, ConfigurationTakesItsSubsetAndRecordsEveryCall) {
  const std::string commands = (folder_ / "cmd.log").string();
  const std::string results = (folder_ / "res.log").string();
  OwnedStatus started;
  ASSERT_EQ(KQStartRecording(&control_, commands.c_str(), results.c_str(), &started), 0);

  struct Case {
    uint32_t id;
    bool set;
    int result;
  };
  const Case cases[] = {{10, true, 2},   {10, false, 0},  {11, false, 0},   {0, true, 2},
                        {1955, true, 2}, {1963, true, 2}, {1957, false, 2}, {14, true, 0},
                        {1962, true, 0}, {15, false, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    OwnedStatus status;
    // 1962 takes a text; every other case passes the integer 3, which a read overwrites.
    KQValueStruct value = c.id == 1962 ? Text("group") : Integer(3);
    const int result = c.set ? KQSetSessionConfiguration(&control_, c.id, &value, &status)
                             : KQGetSessionConfiguration(&control_, c.id, &value, &status);
    EXPECT_EQ(result, c.result);
    if (c.result == 2) {
      ASSERT_EQ(status.numItems, 1u);
      EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_BAD_SESSION_CONFIGURATION);
      EXPECT_STREQ(status.items[0].appendedText, std::to_string(c.id).c_str());
    }
    // A text read belongs to the caller and is freed here.
    if (!c.set && value.dataType == KQ_DATA_TYPE_CHAR) KQFree(value.u.charVal);
  }
  OwnedStatus stopped;
  // Recording is stopped before the command file is read.
  KQStopRecording(&control_, &stopped);
  std::ifstream file(commands);
  std::stringstream text;
  text << file.rdbuf();
  // The cases hold six set calls, refused ones included, and each leaves one "ssc" entry in the
  // command recording while reads leave none.
  std::size_t sets = 0;
  for (std::size_t at = text.str().find("ssc"); at != std::string::npos;
       at = text.str().find("ssc", at + 1))
    ++sets;
  EXPECT_EQ(sets, 6u) << text.str();
}

TEST_F(SessionVariableTest, LoggingIsKeptForTheRequestsAndTheErrorTextIsANewBuffer) {
  OwnedStatus status;
  // The logging mask, options and stream are stored on the session as given.
  ASSERT_EQ(KQSetLogging(&control_, 0x10, 3, stderr, &status), 0);
  EXPECT_EQ(session_->logTypeMask, 0x10u);
  EXPECT_EQ(session_->logOptions, 3u);
  EXPECT_EQ(session_->logStream, stderr);

  // A one-entry catalog gives message 161 a known text; the text comes back as a new buffer that
  // the caller frees with KQFree.
  WriteCatalog({{1, {{161, "No such session"}}}});
  char *text = KQGetTextForErrorMessage(161);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "No such session");
  KQFree(text);
}

}  // namespace
}  // namespace kq::test
