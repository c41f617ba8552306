// The control-record builder against the loopback server: the user name,
// the locale and character sets, the password forms by protocol version,
// and when a login is reused or made anew.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "crypto/password_scrambler.h"
#include "first_contact_fixture.h"
#include "platform/charset.h"
#include "session/connections/server_records.h"
#include "session/first_contact/control_record_builder.h"

namespace kq::test {
namespace {

class ControlRecordBuilderTest : public FirstContactTest {
 protected:
  int Build(RPCControlStruct &out, OwnedStatus &status, int queue = 1) {
    return KQLoadRPCControlStruct(&control_, queue, 1, &out, &status);
  }
};

TEST_F(ControlRecordBuilderTest, UserNameFromTheCallbackOrError149) {
  ServerPlay play;
  play.policy = 2;
  Start(play);
  control_.user[0] = '\0';
  RPCControlStruct out{};
  {
    OwnedStatus status;
    EXPECT_EQ(Build(out, status), 2);
    ASSERT_EQ(status.numItems, 1u);
    EXPECT_EQ(status.items[0].messageNum, 149);
    for (LoginRecord *login : session_->logins) EXPECT_EQ(login, nullptr);
    EXPECT_TRUE(loopback_.Calls().empty());
  }
  OwnedStatus callbackStatus;
  ASSERT_EQ(KQSetUserNameSource(
                &control_, [](char *user) { std::strcpy(user, "FromCallback"); }, &callbackStatus),
            0);
  OwnedStatus status;
  EXPECT_EQ(Build(out, status), 0);
  EXPECT_STREQ(out.user, "FromCallback");
  EXPECT_STREQ(control_.user, "FromCallback");
}

// An empty locale takes the user's language, unless it names English in one
// of the usual ways; either way the locale is written back.
TEST_F(ControlRecordBuilderTest, LocaleFromTheProfileLanguage) {
  ServerPlay play;
  play.policy = 2;
  Start(play);
  struct Case {
    const char *language;
    const char *locale;
  };
  const Case cases[] = {
      {"ENU", ""},
      {"enu", ""},
      {"c", ""},
      {"C", ""},
      {"English_United States.1252", ""},
      {"en_US.UTF-8", ""},
      {"fra", "fra"},
      {"de_DE", "de_DE"},
      // The usual locales of a Linux machine without a chosen language.
      {"C.UTF-8", ""},
      {"POSIX", ""},
      {"de_DE.UTF-8", "de_DE"},
  };
  // The language is read when a session starts, as its other settings are.
  for (const Case &c : cases) {
    ScopedEnv language("LC_ALL", c.language);
    CloseSession(control_);
    ASSERT_NO_FATAL_FAILURE(OpenLoopbackSession(control_, loopback_.port(), "secret pw", session_));
    RPCControlStruct out{};
    OwnedStatus status;
    ASSERT_LE(Build(out, status), 1) << c.language;
    EXPECT_STREQ(control_.locale, c.locale) << c.language;
    EXPECT_EQ(out.localeInfo.locale == nullptr, c.locale[0] == '\0') << c.language;
  }
  // A locale given by the caller is kept.
  ScopedEnv language("LC_ALL", "fra");
  CloseSession(control_);
  ASSERT_NO_FATAL_FAILURE(OpenLoopbackSession(control_, loopback_.port(), "secret pw", session_));
  std::strcpy(control_.locale, "it_IT");
  RPCControlStruct out{};
  OwnedStatus status;
  ASSERT_LE(Build(out, status), 1);
  EXPECT_STREQ(control_.locale, "it_IT");
}

TEST(MapServerCharSetTest, UnicodeClientsReadWiderSets) {
  const std::pair<int, int> cases[] = {{16, 29}, {13, 13}, {40, 40}, {1, 0},   {2, 0},
                                       {8, 7},   {10, 9},  {31, 40}, {14, 23}, {35, 35}};
  for (const auto &[code, expected] : cases) EXPECT_EQ(MapServerCharSet(code), expected) << code;
}

// A UTF-8 client of a server whose language names SJIS speaks the wider
// Japanese set to it.
TEST_F(ControlRecordBuilderTest, ServerCharSetFromItsLanguage) {
  ServerPlay play;
  play.policy = 2;
  play.language = "ja_JP.SJIS";
  Start(play);
  std::strcpy(control_.charSet, "UTF-8");
  RPCControlStruct out{};
  OwnedStatus status;
  ASSERT_EQ(Build(out, status), 0);
  EXPECT_EQ(session_->wire.clientCharSet, platform::kCharSetUtf8);
  EXPECT_EQ(session_->wire.serverCharSet, MapServerCharSet(platform::CharSetCode("SJIS")));
  char name[16] = {};
  OwnedStatus nameStatus;
  EXPECT_EQ(KQGetServerCharSet(&control_, name, &nameStatus), 0);
  EXPECT_STREQ(name, "CP932");
}

// Every member of the built record as the builder fills it: the session's
// settings where it names them, the fixed values elsewhere.
TEST_F(ControlRecordBuilderTest, MembersOfTheBuiltRecord) {
  ServerPlay play;
  play.policy = 2;
  Start(play);
  {
    RPCControlStruct first{};
    OwnedStatus status;
    ASSERT_EQ(Build(first, status), 0);  // first contact: the login gets a session id
  }
  LoginRecord *login = session_->currentLogin[1];
  ASSERT_NE(login, nullptr);
  login->sessionId = 7001;
  control_.sessionId = 42;
  session_->logTypeMask = 0x15;
  session_->clientValue = 8;
  session_->clientKind = 4;
  struct Case {
    bool callerSessionIds, controlOption;
    int32_t sessionId;
    uint32_t optionWord;
  };
  for (const Case &c : {Case{false, false, 7001, 0}, Case{true, true, 42, 1}}) {
    session_->callerManagedSessionIds = c.callerSessionIds;
    session_->controlOption = c.controlOption;
    RPCControlStruct out;
    std::memset(&out, 0xA5, sizeof out);  // every member is written
    OwnedStatus status;
    ASSERT_EQ(Build(out, status), 0);
    EXPECT_EQ(out.sessionId, c.sessionId);
    EXPECT_EQ(static_cast<uint32_t>(out.operationTime), control_.operationTime);
    EXPECT_NEAR(static_cast<double>(out.operationTime), static_cast<double>(std::time(nullptr)),
                5.0);
    EXPECT_EQ(out.user, control_.user);
    ASSERT_NE(out.password, nullptr);
    EXPECT_EQ(std::strlen(out.password), 120u);
    EXPECT_EQ(out.clientString.type, 7u);
    EXPECT_EQ(out.name, nullptr);
    EXPECT_EQ(out.apiLogMask, 0x15u);
    EXPECT_EQ(out.clientValue, 8u);
    EXPECT_EQ(out.clientKind, 4u);
    EXPECT_EQ(out.timeout, 0u);
    EXPECT_EQ(out.properties.numItems, 0u);
    EXPECT_EQ(out.properties.items, nullptr);
    EXPECT_EQ(out.reserved13, 0);
    EXPECT_EQ(out.reserved14, 0u);
    EXPECT_EQ(out.reserved15, 0u);
    EXPECT_EQ(out.optionWord, c.optionWord);
    EXPECT_EQ(out.chunkSize, 0u);
    EXPECT_EQ(out.transferId, 0);
    EXPECT_EQ(out.lastChunk, 1);
  }
  session_->callerManagedSessionIds = false;
}

// The two character-set exports answer for their own call: statuses a
// caller's list still holds from an earlier call are dropped, not taken as
// this call's failure; without a list nothing is done (4).
TEST_F(ControlRecordBuilderTest, CharSetExportsStartFromAnEmptyList) {
  ServerPlay play;
  play.policy = 2;
  Start(play);
  std::strcpy(control_.charSet, "UTF-8");
  using Export = int (*)(KQControlStruct *, char *, KQStatusList *);
  for (Export call : {Export{KQGetServerCharSet}, Export{KQGetClientCharSet}}) {
    KQStatusList earlier{0, nullptr};
    KQAddStatus(&earlier, KQ_MESSAGE_ERROR, 91, nullptr);
    KQStatusList status = earlier;
    char name[16] = "stale";
    EXPECT_EQ(call(&control_, name, &status), 0);
    EXPECT_EQ(status.numItems, 0u);
    EXPECT_STREQ(name, "UTF-8");
    if (status.items != earlier.items) FreeKQStatusList(&status, 0);
    FreeKQStatusList(&earlier, 0);
    EXPECT_EQ(call(&control_, name, nullptr), 4);
    KQControlStruct ended{};
    EXPECT_EQ(call(&ended, name, nullptr), 4);
    OwnedStatus invalid;
    EXPECT_EQ(call(&ended, name, &invalid), 3);
  }
}

// A password that grows beyond 30 bytes in the server's set is refused
// before anything is sent with it.
TEST_F(ControlRecordBuilderTest, TranscodedPasswordLongerThan30Gives559) {
  ServerPlay play;
  play.policy = 2;
  Start(play);
  std::strcpy(control_.charSet, "ISO-8859-1");
  RPCControlStruct out{};
  {
    OwnedStatus status;
    ASSERT_EQ(Build(out, status), 0);  // first contact in a plain password
  }
  std::memset(control_.password, '\xE9', 16);  // 16 characters, 32 bytes in UTF-8
  control_.password[16] = '\0';
  OwnedStatus status;
  EXPECT_EQ(Build(out, status), 2);
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageNum, 559);
  EXPECT_STREQ(status.items[0].appendedText, "KQLoadRPCControlStruct1: TranscodePassword");
}

// Above version 11 the password travels in the 120-character form; a login
// stepped down to 11 gets the 30-character form scrambled under the
// operation time of that build.
TEST_F(ControlRecordBuilderTest, PasswordFormByProtocolVersion) {
  ServerPlay play;
  play.policy = 2;
  Start(play);
  RPCControlStruct out{};
  {
    OwnedStatus status;
    ASSERT_EQ(Build(out, status), 0);
  }
  LoginRecord *login = session_->currentLogin[1];
  ASSERT_NE(login, nullptr);
  struct Case {
    int32_t version;
    std::size_t length;
  };
  for (const Case &c : {Case{20, 120}, Case{12, 120}, Case{11, 30}, Case{7, 30}}) {
    login->mainVersion = c.version;
    OwnedStatus status;
    ASSERT_EQ(Build(out, status), 0) << c.version;
    ASSERT_NE(out.password, nullptr);
    const std::string form = out.password;
    EXPECT_EQ(form.size(), c.length) << c.version;
    EXPECT_EQ(form.find("secret"), std::string::npos) << c.version;
    if (c.length == 30) {
      char text[31];
      std::memcpy(text, form.c_str(), 31);
      crypto::UnscramblePassword(control_.operationTime, text);
      EXPECT_STREQ(text, "secret pw") << c.version;
    } else {
      // The encrypted form reads back under key A, and the login keeps it:
      // the next build of the version sends the same form.
      crypto::SecretBytes<crypto::kPasswordKeyBytes> key =
          crypto::BuiltInPasswordKey(crypto::PasswordKeyRole::A);
      KQBufStruct keyBuffer{crypto::kPasswordKeyBytes, reinterpret_cast<char *>(key.bytes)};
      char text[kProtectedPasswordSize];
      std::memcpy(text, form.c_str(), form.size() + 1);
      ASSERT_EQ(crypto::DecryptCharPasswordEx(&keyBuffer, text), 0u) << c.version;
      EXPECT_STREQ(text, "secret pw") << c.version;
      OwnedStatus again;
      ASSERT_EQ(Build(out, again), 0);
      EXPECT_EQ(form, out.password) << c.version;
    }
  }
}

// The same user, password, authentication string and server reuse their
// login; a new authentication string makes a new login and a new exchange.
TEST_F(ControlRecordBuilderTest, LoginReusedUntilTheAuthenticationStringChanges) {
  Start(ServerPlay{});
  RPCControlStruct out{};
  OwnedStatus first;
  ASSERT_EQ(Build(out, first), 0);
  const int exchanges = server_->Exchanges();
  EXPECT_EQ(exchanges, 2);  // the temporary login's and the caller's
  LoginRecord *login = session_->currentLogin[1];
  OwnedStatus again;
  ASSERT_EQ(Build(out, again), 0);
  EXPECT_EQ(session_->currentLogin[1], login);
  EXPECT_EQ(server_->Exchanges(), exchanges);

  std::strcpy(control_.authString, "domain");
  OwnedStatus changed;
  ASSERT_EQ(Build(out, changed), 0);
  EXPECT_NE(session_->currentLogin[1], login);
  EXPECT_EQ(server_->Exchanges(), exchanges + 1);
  // The client string carries the authentication string with its length.
  const std::string client(reinterpret_cast<char *>(out.clientString.bytes));
  EXPECT_EQ(client.rfind("6:domain:", 0), 0u) << client;
  EXPECT_EQ(out.clientString.numItems, client.size() + 1);
}

// The first list-queue call to a new server builds on a connection-2 login
// that is dropped once the server is known to speak version 7 or later: the
// list queue then shares connection 1.
TEST_F(ControlRecordBuilderTest, FirstListQueueBuildMovesToConnectionOne) {
  Start(ServerPlay{});
  RPCControlStruct out{};
  OwnedStatus status;
  ASSERT_EQ(Build(out, status, 2), 0) << Describe(status);
  EXPECT_EQ(session_->logins[2], nullptr);
  EXPECT_EQ(session_->currentLogin[2], nullptr);
  ASSERT_NE(session_->currentLogin[1], nullptr);
  EXPECT_STREQ(session_->currentLogin[1]->user, "Demo");
}

TEST_F(ControlRecordBuilderTest, CopyOwnsEverythingItHolds) {
  ServerPlay play;
  play.policy = 2;
  Start(play);
  std::strcpy(control_.locale, "de_DE");
  RPCControlStruct out{};
  OwnedStatus status;
  ASSERT_EQ(Build(out, status), 0);
  RPCControlStruct copy{};
  ASSERT_EQ(CopyRPCControlStruct(&copy, &out), 0);
  EXPECT_NE(copy.user, out.user);
  EXPECT_STREQ(copy.user, out.user);
  EXPECT_STREQ(copy.password, out.password);
  EXPECT_STREQ(copy.localeInfo.locale, "de_DE");
  EXPECT_NE(copy.clientString.bytes, out.clientString.bytes);
  EXPECT_EQ(copy.clientString.numItems, out.clientString.numItems);
  FreeRPCControlStruct(&copy);
  EXPECT_EQ(copy.user, nullptr);
  EXPECT_EQ(copy.clientString.bytes, nullptr);
}

}  // namespace
}  // namespace kq::test
