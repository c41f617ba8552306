// An active link's SQL and process, and the 9100 answer that sends them to
// another server, with two loopback servers: the text runs on a server the
// caller allowed (given to KQSetServerPort, or named in "ServerList"); a
// server the caller did not allow, or a malformed text, gets nothing, and
// the first server's answer is the result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "api/admin/admin_fixture.h"
#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "kq/release.h"
#include "session/status/message_numbers.h"

namespace kq::test {
namespace {

// Procedure numbers the loopback servers answer: the plain SQL list and process at the target, and
// their active-link forms at the holder (admin_).
constexpr uint32_t kListSQL = 59;
constexpr uint32_t kExecuteProcess = 61;
constexpr uint32_t kSQLForActiveLink = 116;
constexpr uint32_t kProcessForActiveLink = 117;
// The host that redirect texts name; AllowTarget maps it to the target's port.
constexpr char kTarget[] = "localhost";

// The value points at text without copying it, so the text must outlive every send or read of the
// value.
KQValueStruct TextValue(const char *text) {
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_CHAR;
  value.u.charVal = const_cast<char *>(text);
  return value;
}

// Adds a second loopback server, the target, beside the fixture's holder. The holder's 9100
// answers send the text to the target, and TargetCommand reads what arrived there.
class ActiveLinkTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    // The target is also found through the port mapper, as a server named
    // by another server would be.
    ServerOptions options;
    // Registering with rpcbind lets the client reach the target by name even when KQSetServerPort
    // was not called, which the not-allowed test relies on.
    options.register_with_rpcbind = true;
    ASSERT_TRUE(target_.Start(options)) << target_.error();
    // The admin server is built on the first-contact server, so both are made in this order and
    // torn down in reverse.
    targetFirst_ = std::make_unique<FirstContactServer>(target_, ServerPlay{});
    targetAdmin_ = std::make_unique<AdminServer>(*targetFirst_);
    // The target answers SQL with one row holding 7, and processes with 3.
    targetAdmin_->Answer<GetListSQLArgs, GetListSQLResult>(
        kListSQL, [this](const GetListSQLArgs &, GetListSQLResult &reply) {
          // The reply points at fixture members rather than locals, so the row is still alive when
          // the reply is encoded after the handler returns.
          targetValue_.dataType = KQ_DATA_TYPE_INTEGER;
          targetValue_.u.intVal = 7;
          targetRow_ = KQValueList{1, &targetValue_};
          reply.rows = KQValueListList{1, &targetRow_};
          reply.matches = 1;
        });
    targetAdmin_->Answer<ExecuteProcessArgs, ExecuteProcessResult>(
        kExecuteProcess, [](const ExecuteProcessArgs &, ExecuteProcessResult &reply) {
          reply.returnStatus = 3;
          reply.output = const_cast<char *>("hi");
          // The length 3 counts "hi" plus its NUL.
          reply.outputLength = 3;
        });
  }
  void TearDown() override {
    // The admin server goes first because it was built from *targetFirst_, and the target stops
    // only after both are gone.
    targetAdmin_.reset();
    targetFirst_.reset();
    target_.Stop();
    AdminTest::TearDown();
  }

  // The holder answers 9100 with `text` (as the first value of its first
  // row for SQL, as the output for a process), in a reply that carries
  // replyIds_ as its session id and operation time when they are set.
  void Redirect(const std::string &text) {
    // The text is kept in the fixture so the c_str() that the handlers hand out stays valid after
    // Redirect returns.
    redirect_ = text;
    // Each holder procedure answers with one status of type 2, number 9100, which marks the
    // reply's text as a redirect.
    admin_->SetStatuses(kSQLForActiveLink, {{2, 9100, ""}});
    admin_->SetStatuses(kProcessForActiveLink, {{2, 9100, ""}});
    admin_->Answer<GetListSQLForActiveLinkArgs, GetListSQLForActiveLinkResult>(
        kSQLForActiveLink,
        [this](const GetListSQLForActiveLinkArgs &, GetListSQLForActiveLinkResult &reply) {
          holderValue_ = TextValue(redirect_.c_str());
          holderRow_ = KQValueList{1, &holderValue_};
          reply.rows = KQValueListList{1, &holderRow_};
          GiveIds(reply.control);
        });
    admin_->Answer<ExecuteProcessForActiveLinkArgs, ExecuteProcessForActiveLinkResult>(
        kProcessForActiveLink,
        [this](const ExecuteProcessForActiveLinkArgs &, ExecuteProcessForActiveLinkResult &reply) {
          reply.output = const_cast<char *>(redirect_.c_str());
          // The length counts the NUL, as byte-count text travels.
          reply.outputLength = static_cast<uint32_t>(redirect_.size() + 1);
          GiveIds(reply.control);
        });
  }
  void GiveIds(RPCControlStruct &control) const {
    // A session id of 0 means no ids were set, and the reply's control record is then left as the
    // server builds it.
    if (replyIds_.first == 0) return;
    control.sessionId = replyIds_.first;
    control.operationTime = replyIds_.second;
  }

  // The target reached at its port given to KQSetServerPort, which allows
  // it; without that, through the port mapper.
  void AllowTarget() {
    OwnedStatus status;
    // Giving the port both routes the name to the target and puts it on the allowed list.
    ASSERT_EQ(KQSetServerPort(&control_, kTarget, target_.port(), 0, &status), 0);
  }

  int ListSQL(KQValueListList &rows, unsigned *matches, OwnedStatus &status) {
    // Sends fixed arguments; the redirect tests look only at the rows, the result and the status.
    return KQGetListSQLForActiveLink(&control_, "Link", 1, 2, 3, nullptr, nullptr, 10, &rows,
                                     matches, nullptr, &status);
  }

  std::string TargetCommand(uint32_t procedure) {
    const std::vector<ReceivedCall> calls = targetAdmin_->Received(procedure);
    if (calls.empty()) return "<none>";
    if (procedure == kListSQL) {
      auto sent = Decode<GetListSQLArgs>(calls.back(), xdr_GetListSQLArgs);
      return sent->ok && sent->record.command ? sent->record.command : "<bad>";
    }
    auto sent = Decode<ExecuteProcessArgs>(calls.back(), xdr_ExecuteProcessArgs);
    return sent->ok && sent->record.command ? sent->record.command : "<bad>";
  }

  LoopbackServer target_;
  std::unique_ptr<FirstContactServer> targetFirst_;
  std::unique_ptr<AdminServer> targetAdmin_;
  KQValueStruct targetValue_{};
  KQValueList targetRow_{};
  std::string redirect_;
  std::pair<int32_t, KQTimestamp> replyIds_{0, 0};
  KQValueStruct holderValue_{};
  KQValueList holderRow_{};
};

// Without a 9100 status, the holder's rows, matches and returned command reach the caller
// unchanged. The command is the caller's to free with KQFree.
TEST_F(ActiveLinkTest, WithoutARedirectTheHoldersRowsAndCommandAreHandedOver) {
  admin_->Answer<GetListSQLForActiveLinkArgs, GetListSQLForActiveLinkResult>(
      kSQLForActiveLink,
      [this](const GetListSQLForActiveLinkArgs &, GetListSQLForActiveLinkResult &reply) {
        holderValue_ = TextValue("row");
        holderRow_ = KQValueList{1, &holderValue_};
        reply.rows = KQValueListList{1, &holderRow_};
        reply.matches = 5;
        reply.returnedCommand = const_cast<char *>("SELECT x");
        reply.returnedCommandLength = 9;
      });
  KQValueListList rows{};
  unsigned matches = 0;
  char *command = nullptr;
  KQFieldValueStruct item{536870913, TextValue("v")};
  KQFieldValueList values{1, &item};
  OwnedStatus status;
  // The arguments 4, -5 and 99 are checked below to arrive on the wire as given.
  ASSERT_EQ(KQGetListSQLForActiveLink(&control_, "Link", 4, -5, 99, &values, nullptr, 10, &rows,
                                      &matches, &command, &status),
            0)
      << Describe(status);
  ASSERT_EQ(rows.numItems, 1u);
  EXPECT_STREQ(rows.items[0].items[0].u.charVal, "row");
  EXPECT_EQ(matches, 5u);
  ASSERT_NE(command, nullptr);
  EXPECT_STREQ(command, "SELECT x");
  KQFree(command);
  FreeKQValueListList(&rows, 0);
  auto sent = Last<GetListSQLForActiveLinkArgs>(kSQLForActiveLink, xdr_GetListSQLForActiveLinkArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_STREQ(sent->record.activeLink, "Link");
  EXPECT_EQ(sent->record.firstNumber, 4u);
  EXPECT_EQ(sent->record.secondNumber, -5);
  EXPECT_EQ(sent->record.time, 99);
  EXPECT_EQ(sent->record.firstValues.numItems, 1u);
  EXPECT_EQ(sent->record.secondValues.numItems, 0u);
  EXPECT_EQ(sent->record.maxRows, 10u);
  // With both matches and command asked for, the request's wanted field is 3; the process call
  // that asks for neither sends 0.
  EXPECT_EQ(sent->record.wanted, 3u);
  OwnedStatus missing;
  // Leaving out the rows output is refused with result 2, and the status holds only entry 105.
  EXPECT_EQ(KQGetListSQLForActiveLink(&control_, "Link", 1, 0, 0, nullptr, nullptr, 0, nullptr,
                                      nullptr, nullptr, &missing),
            2);
  EXPECT_EQ(Entries(missing), (std::vector<std::pair<unsigned, int>>{{2, 105}}));
}

TEST_F(ActiveLinkTest, ARedirectToAnAllowedServerRunsTheTextThere) {
  // Allowing must come first; otherwise the redirect is refused, as in the not-allowed test.
  AllowTarget();
  // The text is "9\localhost SELECT 1": a 9, a backslash, the server name, a space, then the
  // command the target receives.
  Redirect(std::string("9\\") + kTarget + " SELECT 1");
  KQValueListList rows{};
  unsigned matches = 0;
  OwnedStatus status;
  ASSERT_EQ(ListSQL(rows, &matches, status), 0) << Describe(status);
  ASSERT_EQ(rows.numItems, 1u);
  // The 7 comes only from the target's answer, so these rows are the target's, not the holder's.
  EXPECT_EQ(rows.items[0].items[0].u.intVal, 7);
  EXPECT_EQ(matches, 1u);
  FreeKQValueListList(&rows, 0);
  // The holder's answer is not merged: no 9100.
  for (unsigned i = 0; i < status.numItems; ++i) EXPECT_NE(status.items[i].messageNum, 9100);
  EXPECT_EQ(TargetCommand(kListSQL), "SELECT 1");
  // No password part: no server-information call at the target.
  for (const SeenCall &call : targetFirst_->Seen())
    if (call.procedure == 36) {
      EXPECT_TRUE(call.user == "x") << call.user;
    }
}

// A redirect, followed or not, leaves the caller's session id as it was and
// takes no operation time from the holder's reply; an answer that is no
// redirect brings the holder's.
TEST_F(ActiveLinkTest, OnlyAnAnswerThatIsNoRedirectTakesTheHoldersSessionId) {
  AllowTarget();
  struct Case {
    const char *name;
    const char *redirect;  // null: no redirect
    bool process;
    bool takes;  // the reply's ids
  };
  const std::string followed = std::string("9\\") + kTarget + " SELECT 1";
  const Case cases[] = {
      {"SQL, redirected", followed.c_str(), false, false},
      {"process, redirected", followed.c_str(), true, false},
      {"SQL, redirect not followed", "9\\nowhere.example x", false, false},
      {"SQL, answered", nullptr, false, true},
      {"process, answered", nullptr, true, true},
  };
  // Distinctive ids carried by the holder's replies: a taken session id reads 31337, and a taken
  // operation time reads 99.
  replyIds_ = {31337, 99};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The answered cases still install the handlers, with an empty text, and then clear the 9100
    // statuses so the reply is a plain answer.
    Redirect(c.redirect != nullptr ? c.redirect : "");
    if (c.redirect == nullptr) {
      admin_->SetStatuses(kSQLForActiveLink, {});
      admin_->SetStatuses(kProcessForActiveLink, {});
    }
    auto call = [&](OwnedStatus &status) {
      if (c.process) {
        char *output = nullptr;
        const int result = KQExecuteProcessForActiveLink(
            &control_, "Link", 1, 0, 0, 0, nullptr, nullptr, nullptr, &output, nullptr, &status);
        KQFree(output);
        return result;
      }
      KQValueListList rows{};
      const int result = ListSQL(rows, nullptr, status);
      FreeKQValueListList(&rows, 0);
      return result;
    };
    OwnedStatus first;
    call(first);  // the first contact with either server is behind us
    // These values are set after the first call and carried by no reply, so any change seen
    // afterwards comes from the second call.
    control_.sessionId = 5151;
    control_.operationTime = 77;
    OwnedStatus status;
    call(status);
    // For example, a followed redirect keeps 5151, while an answered call ends with 31337.
    EXPECT_EQ(control_.sessionId, c.takes ? 31337u : 5151u) << Describe(status);
    // The operation time is the build's of the request, unless taken.
    EXPECT_EQ(control_.operationTime == 99u, c.takes);
  }
}

TEST_F(ActiveLinkTest, ARedirectToAServerNotAllowedSendsNothingAnywhere) {
  // Without AllowTarget the target is reachable only through the port mapper, which is not enough
  // to be allowed.
  Redirect(std::string("9\\") + kTarget + " SELECT 1");
  KQValueListList rows{};
  OwnedStatus status;
  // The result is 2 and the only status is the holder's 9100, while the target received no call of
  // any kind.
  EXPECT_EQ(ListSQL(rows, nullptr, status), 2);
  EXPECT_EQ(rows.numItems, 0u);
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageNum, 9100);
  EXPECT_TRUE(target_.Calls().empty());

  int returnStatus = 0;
  char *output = nullptr;
  OwnedStatus process;
  EXPECT_EQ(KQExecuteProcessForActiveLink(&control_, "Link", 1, 0, 0, 0, nullptr, nullptr,
                                          &returnStatus, &output, nullptr, &process),
            2);
  // Output stays null: nothing from the holder's redirect text is handed to the caller.
  EXPECT_EQ(output, nullptr);
  EXPECT_TRUE(target_.Calls().empty());
}

TEST_F(ActiveLinkTest, AServerInTheServerListIsAllowed) {
  // ServerList names servers separated by backslash-zero and ends with a doubled one. The target
  // is the second name, so a list with other names still allows it.
  WriteConfig({std::string("ServerList=other\\0") + kTarget + "\\0\\0"});
  // Here '|' separates the server from the command instead of a space, and the target still
  // receives "SELECT 2".
  Redirect(std::string("9\\") + kTarget + "|SELECT 2");
  KQValueListList rows{};
  OwnedStatus status;
  ASSERT_EQ(ListSQL(rows, nullptr, status), 0) << Describe(status);
  FreeKQValueListList(&rows, 0);
  EXPECT_EQ(TargetCommand(kListSQL), "SELECT 2");
}

TEST_F(ActiveLinkTest, APasswordPartBetweenServersOfOneGenerationTravelsUnchanged) {
  AllowTarget();
  // The password part is encrypted with the built-in role-A key; the target must receive it byte
  // for byte.
  crypto::SecretBytes<crypto::kPasswordKeyBytes> key =
      crypto::BuiltInPasswordKey(crypto::PasswordKeyRole::A);
  KQBufStruct buffer{crypto::kPasswordKeyBytes, reinterpret_cast<char *>(key.bytes)};
  char form[crypto::kEncryptedFormLength + 1] = {};
  ASSERT_EQ(crypto::EncryptCharPasswordEx("remote", &buffer, form), 0);
  // The command is '+', then the encrypted form, then "echo ok".
  const std::string command = std::string("+") + form + "echo ok";
  Redirect(std::string("9\\") + kTarget + " " + command);
  int returnStatus = 0;
  char *output = nullptr;
  // Starts non-null, pointing at returnStatus, so the check below shows the call sets it to null.
  char *returned = reinterpret_cast<char *>(&returnStatus);
  OwnedStatus status;
  ASSERT_EQ(KQExecuteProcessForActiveLink(&control_, "Link", 1, 0, 0, 0, nullptr, nullptr,
                                          &returnStatus, &output, &returned, &status),
            0)
      << Describe(status);
  EXPECT_EQ(returnStatus, 3);
  ASSERT_NE(output, nullptr);
  EXPECT_STREQ(output, "hi");
  KQFree(output);
  EXPECT_EQ(returned, nullptr);
  // The target receives the whole command unchanged, password part included.
  EXPECT_EQ(TargetCommand(kExecuteProcess), command);
}

TEST_F(ActiveLinkTest, MalformedRedirectionsAreRefusedWithTheHoldersAnswer) {
  AllowTarget();
  // The texts: a wrong prefix "99", no command after the server, no prefix at all, and a '+' part
  // too short to be an encrypted form.
  const std::string texts[] = {"99\\localhost x", "9\\localhost", "localhost x",
                               std::string("9\\") + kTarget + " +short"};
  for (const std::string &text : texts) {
    SCOPED_TRACE(text);
    Redirect(text);
    KQValueListList rows{};
    OwnedStatus status;
    // Each is refused with 2 and a malformed-text status.
    EXPECT_EQ(ListSQL(rows, nullptr, status), 2);
    bool malformed = false, redirect = false;
    for (unsigned i = 0; i < status.numItems; ++i) {
      malformed |= status.items[i].messageNum == KQ_ERROR_MALFORMED_TEXT;
      redirect |= status.items[i].messageNum == 9100;
    }
    EXPECT_TRUE(malformed);
    // A text that names an allowed server but holds a short part is refused
    // after the target answered who it is; nothing is run there.
    EXPECT_EQ(redirect, text.find('+') == std::string::npos);
  }
  // None of the texts reached the target's SQL procedure.
  EXPECT_TRUE(targetAdmin_->Received(kListSQL).empty());
}

TEST_F(ActiveLinkTest, PasswordValuesOfTheProcessTravelProtected) {
  // The value of field 102 must arrive altered while field 7's arrives as given.
  KQFieldValueStruct items[] = {{102, TextValue("clear")}, {7, TextValue("plain")}};
  KQFieldValueList values{2, items};
  OwnedStatus status;
  ASSERT_EQ(KQExecuteProcessForActiveLink(&control_, "Link", 1, 2, 3, 4, nullptr, &values, nullptr,
                                          nullptr, nullptr, &status),
            0)
      << Describe(status);
  auto sent = Last<ExecuteProcessForActiveLinkArgs>(kProcessForActiveLink,
                                                    xdr_ExecuteProcessForActiveLinkArgs);
  ASSERT_TRUE(sent && sent->ok);
  // No outputs are asked for here, so wanted is 0.
  EXPECT_EQ(sent->record.wanted, 0u);
  ASSERT_EQ(sent->record.secondValues.numItems, 2u);
  EXPECT_STRNE(sent->record.secondValues.items[0].value.u.charVal, "clear");
  EXPECT_STREQ(sent->record.secondValues.items[1].value.u.charVal, "plain");
  // The caller's own item still reads "clear", so the change is not made in the caller's array.
  EXPECT_STREQ(items[0].value.u.charVal, "clear");
}

}  // namespace
}  // namespace kq::test
