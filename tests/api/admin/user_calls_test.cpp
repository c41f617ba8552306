// Users, groups and roles at the loopback server: the passwords the lists
// send (protected, or as given to an old server unless the caller refuses
// that), the lists handed over, the caller's flags, impersonation (property
// 1 on the requests, its end on the server, 288 for an old server), and the
// registration calls through a session of their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "api/admin/admin_fixture.h"
#include "api/admin/list_passwords.h"
#include "api/library_settings.h"
#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "kq/release.h"
#include "session/connections/server_records.h"
#include "session/status/message_numbers.h"

namespace kq::test {
namespace {

// Drives the user, group and role calls against the loopback admin server, whose `Answer` handlers
// shape the replies and whose recorded requests `Last` decodes back into the record that went out.
// The fixture answers the group list with one group held in its own fields. `Connect` makes one
// verify-user call so the login and server records exist before a test rewrites the version they
// hold. Impersonation tests read property 1 out of each request's control record with
// `ImpersonatedIn`. The registration calls take a server address and port and do not use the
// fixture's control record.
constexpr uint32_t kVerifyUser = 32;
constexpr uint32_t kListGroup = 33;
constexpr uint32_t kListUser = 46;
constexpr uint32_t kCreateUser = 90;
constexpr uint32_t kDeleteUser = 91;
constexpr uint32_t kCreateGroup = 92;
constexpr uint32_t kDeleteGroup = 93;
constexpr uint32_t kListRole = 126;
constexpr uint32_t kImpersonatedProperty = 1;

// The impersonated user a request's control record names, or "".
std::string ImpersonatedIn(const RPCControlStruct &control) {
  // Walks every property of the control record; only a character value with field id 1 counts, so
  // a property 1 of another data type is passed over.
  for (uint32_t i = 0; i < control.properties.numItems; ++i)
    if (control.properties.items[i].fieldId == kImpersonatedProperty &&
        control.properties.items[i].value.dataType == KQ_DATA_TYPE_CHAR)
      return control.properties.items[i].value.u.charVal;
  // The empty string stands for no impersonation, which is what the tests compare against once it
  // has ended.
  return "";
}

class UserCallTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    // The handler reads `group_` and `groupName_` only when a request arrives, so filling them
    // after registering it is enough; as fixture members they outlive every reply that points into
    // them.
    admin_->Answer<GetListGroupArgs, GetListGroupResult>(
        kListGroup, [this](const GetListGroupArgs &, GetListGroupResult &reply) {
          reply.groups = KQGroupInfoList{1, &group_};
        });
    group_.groupId = 3;
    std::strcpy(groupName_, "Staff");
    group_.groupName = KQNameList{1, &groupName_};
  }

  // A call that settles the connection, so that its version is known.
  void Connect() {
    OwnedStatus status;
    KQBoolean admin = 0;
    // Only the admin flag is asked for; the two null outputs are skipped by the call.
    ASSERT_EQ(KQVerifyUser(&control_, &admin, nullptr, nullptr, &status), 0) << Describe(status);
  }

  // Storage that the group-list reply points into, kept for the fixture's whole life rather than
  // for one handler call.
  KQNameType groupName_{};
  KQGroupInfoStruct group_{};
};

TEST_F(UserCallTest, TheGroupListSendsTheProtectedPasswordAndHandsTheGroupsOver) {
  KQGroupInfoList groups{};
  OwnedStatus status;
  ASSERT_EQ(KQGetListGroup(&control_, "Bob", "bob's pw", &groups, &status), 0) << Describe(status);
  ASSERT_EQ(groups.numItems, 1u);
  ASSERT_EQ(groups.items[0].groupName.numItems, 1u);
  EXPECT_STREQ(groups.items[0].groupName.items[0], "Staff");
  FreeKQGroupInfoList(&groups, 0);
  auto sent = Last<GetListGroupArgs>(kListGroup, xdr_GetListGroupArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_STREQ(sent->record.user, "Bob");
  ASSERT_NE(sent->record.password, nullptr);
  // For the 8-character password the sent form is 120 characters, and `Reveal` turns it back into
  // the text given, so both the form and its content are checked.
  EXPECT_EQ(std::strlen(sent->record.password), 120u);
  EXPECT_EQ(Reveal(sent->record.password), "bob's pw");

  // Without a user or password: all groups, no password at all.
  OwnedStatus again;
  // With null user and password the call still succeeds and sends a request, the user travelling
  // as the empty string.
  ASSERT_EQ(KQGetListGroup(&control_, nullptr, nullptr, &groups, &again), 0);
  FreeKQGroupInfoList(&groups, 0);
  sent = Last<GetListGroupArgs>(kListGroup, xdr_GetListGroupArgs);
  EXPECT_STREQ(sent->record.user, "");
  // A missing password travels as the null (empty) string.
  EXPECT_STREQ(sent->record.password, "");
}

TEST_F(UserCallTest, APasswordThatCannotBeProtectedIsNeverSent) {
  // 31 characters is more than the protected form takes, so both calls stop: each returns 2 and
  // reports the single status 9014 at level 2.
  const std::string tooLong(31, 'p');
  KQGroupInfoList groups{};
  KQRoleInfoList roles{};
  OwnedStatus groupStatus, roleStatus;
  EXPECT_EQ(KQGetListGroup(&control_, "Bob", tooLong.c_str(), &groups, &groupStatus), 2);
  EXPECT_EQ(KQGetListRole(&control_, "App", "Bob", tooLong.c_str(), &roles, &roleStatus), 2);
  EXPECT_EQ(Entries(groupStatus), (std::vector<std::pair<unsigned, int>>{{2, 9014}}));
  EXPECT_EQ(Entries(roleStatus), (std::vector<std::pair<unsigned, int>>{{2, 9014}}));
  // No request of either kind reached the loopback, so the refusal happens before anything is
  // sent.
  EXPECT_TRUE(admin_->Received(kListGroup).empty());
  EXPECT_TRUE(admin_->Received(kListRole).empty());
}

TEST_F(UserCallTest, AnOldServerTakesTheGroupPasswordAsGivenUnlessTheCallerRefuses) {
  // Connecting first creates the login record and the server's information record that the lines
  // below overwrite.
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The session as it would stand with a server of protocol 9, version
  // 5.1.0 build 1190: too old for the protected form.
  LoginRecord *login = session_->currentLogin[1];
  ASSERT_NE(login, nullptr);
  ServerInfoRecord *info = FindServerInfo(session_, "127.0.0.1");
  ASSERT_NE(info, nullptr);
  // With protocol 9 the form turns on the build: 5.1.0 build 1190 is the last that takes the
  // password as given, per the table in the next test.
  login->mainVersion = 9;
  const int32_t old[4] = {5, 1, 0, 1190};
  std::memcpy(info->serverVersion, old, sizeof old);

  {
    // The variable holds only inside this block; while it is set the call returns 2 with the
    // not-supported status instead of sending the password as given.
    ScopedEnv refuse("KQREFUSE_CLEAR_PASSWORDS", "1");
    KQGroupInfoList groups{};
    OwnedStatus status;
    EXPECT_EQ(KQGetListGroup(&control_, "Bob", "clear", &groups, &status), 2);
    ASSERT_EQ(status.numItems, 1u);
    EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
    EXPECT_TRUE(admin_->Received(kListGroup).empty());
  }
  // Not refused: the password goes as given (the loopback still reads the
  // newest layout).
  KQGroupInfoList groups{};
  OwnedStatus status;
  ASSERT_EQ(KQGetListGroup(&control_, "Bob", "clear", &groups, &status), 0) << Describe(status);
  FreeKQGroupInfoList(&groups, 0);
  auto sent = Last<GetListGroupArgs>(kListGroup, xdr_GetListGroupArgs);
  ASSERT_TRUE(sent && sent->ok);
  // On the old-server path the caller's text goes unchanged, so the loopback sees "clear" itself.
  EXPECT_STREQ(sent->record.password, "clear");
  // Build 1191 reads the protected form.
  info->serverVersion[3] = 1191;
  OwnedStatus protectedStatus;
  ASSERT_EQ(KQGetListGroup(&control_, "Bob", "clear", &groups, &protectedStatus), 0);
  FreeKQGroupInfoList(&groups, 0);
  sent = Last<GetListGroupArgs>(kListGroup, xdr_GetListGroupArgs);
  EXPECT_EQ(Reveal(sent->record.password), "clear");
}

TEST(ListPasswordTest, TheFormFollowsProtocolAndBuild) {
  struct Case {
    int32_t protocol;
    int32_t version[4];
    api::ListPasswordForm form;
  };
  using F = api::ListPasswordForm;
  // The cases fix the rule: protocols 20 and 10 give the protected form even at version 0.0.0
  // build 0; protocol 9 needs 5.1.0 build 1191 or later; protocol 8 needs 5.0.1 build 1190 or
  // later; and protocol 7 takes the password as given even at 9.9.9 build 9999. For example 9 with
  // 5.0.9 build 9999 stays as given, because 5.0.9 is below 5.1.0 whatever the build.
  const Case cases[] = {
      {20, {0, 0, 0, 0}, F::kProtected},
      {10, {0, 0, 0, 0}, F::kProtected},
      {9, {5, 1, 0, 1190}, F::kAsGiven},
      {9, {5, 1, 0, 1191}, F::kProtected},
      {9, {5, 1, 1, 0}, F::kProtected},
      {9, {5, 0, 9, 9999}, F::kAsGiven},
      {8, {5, 0, 1, 1189}, F::kAsGiven},
      {8, {5, 0, 1, 1190}, F::kProtected},
      {8, {6, 0, 0, 0}, F::kProtected},
      {7, {9, 9, 9, 9999}, F::kAsGiven},
      // Version numbers compare unsigned: a negative number is a large one.
      {9, {-1, 0, 0, 0}, F::kProtected},
  };
  for (const Case &c : cases) {
    // Each case's protocol and version are printed with any failure, so a wrong row can be found
    // among the eleven.
    SCOPED_TRACE(testing::Message() << c.protocol << " " << c.version[0] << "." << c.version[1]
                                    << "." << c.version[2] << " " << c.version[3]);
    EXPECT_EQ(api::GroupListPasswordForm(c.protocol, c.version), c.form);
  }
  // The comparison returns -1 when the server's version is above the one given, 0 when equal and 1
  // when below; 5.1.1 build 0 is above 5.1.0 build 1191 because the third number decides before
  // the build.
  const int32_t server[4] = {5, 1, 1, 0};
  EXPECT_EQ(api::CompareServerVersion(server, 5, 1, 0, 1191), -1);
  EXPECT_EQ(api::CompareServerVersion(server, 5, 1, 1, 0), 0);
  EXPECT_EQ(api::CompareServerVersion(server, 5, 2, 0, 0), 1);
}

TEST_F(UserCallTest, RolesGoWithTheProtectedPasswordOrANullOne) {
  // The handler captures `role` by reference, so it must outlive every role-list call here, which
  // it does as a local of the test body.
  KQRoleInfoStruct role{7, "Approver", 0};
  admin_->Answer<GetListRoleArgs, GetListRoleResult>(
      kListRole, [&role](const GetListRoleArgs &, GetListRoleResult &reply) {
        reply.roles = KQRoleInfoList{1, &role};
      });
  KQRoleInfoList roles{};
  OwnedStatus status;
  ASSERT_EQ(KQGetListRole(&control_, "App", "Bob", "rpw", &roles, &status), 0) << Describe(status);
  ASSERT_EQ(roles.numItems, 1u);
  EXPECT_STREQ(roles.items[0].roleName, "Approver");
  FreeKQRoleInfoList(&roles, 0);
  auto sent = Last<GetListRoleArgs>(kListRole, xdr_GetListRoleArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_STREQ(sent->record.name, "App");
  EXPECT_STREQ(sent->record.user, "Bob");
  // Role lists protect the password in the same way as group lists.
  EXPECT_EQ(Reveal(sent->record.password), "rpw");

  OwnedStatus again;
  ASSERT_EQ(KQGetListRole(&control_, nullptr, nullptr, nullptr, &roles, &again), 0);
  FreeKQRoleInfoList(&roles, 0);
  sent = Last<GetListRoleArgs>(kListRole, xdr_GetListRoleArgs);
  EXPECT_STREQ(sent->record.name, "");
  // A missing password travels as the null (empty) string.
  EXPECT_STREQ(sent->record.password, "");

  OwnedStatus missing;
  // A null output list makes the call return 2 with the single status 105.
  EXPECT_EQ(KQGetListRole(&control_, "App", nullptr, nullptr, nullptr, &missing), 2);
  EXPECT_EQ(Entries(missing), (std::vector<std::pair<unsigned, int>>{{2, 105}}));
}

TEST_F(UserCallTest, TheUserListChecksItsTypeAndOutput) {
  KQUserInfoList users{};
  struct Case {
    unsigned type;
    KQUserInfoList *out;
    int number;
  };
  // Type 5 with an output is refused with 235, while a null output gives 105 for both type 0 and
  // type 9.
  const Case refused[] = {{5, &users, 235}, {0, nullptr, 105}, {9, nullptr, 105}};
  for (const Case &c : refused) {
    OwnedStatus status;
    EXPECT_EQ(KQGetListUser(&control_, c.type, 0, c.out, &status), 2);
    EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, c.number}}));
  }
  // None of the refused calls sent a request.
  EXPECT_TRUE(admin_->Received(kListUser).empty());
  OwnedStatus status;
  // Type 4 with a change time is accepted, and both values reach the request unchanged.
  ASSERT_EQ(KQGetListUser(&control_, 4, 1700000000, &users, &status), 0) << Describe(status);
  FreeKQUserInfoList(&users, 0);
  auto sent = Last<GetListUserArgs>(kListUser, xdr_GetListUserArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_EQ(sent->record.listType, 4u);
  EXPECT_EQ(sent->record.changedSince, 1700000000);
}

TEST_F(UserCallTest, TheFlagsComeFromTheLowBytesAndBitsEightAndNine) {
  admin_->Answer<ControlArgs, UintTripleResult>(kVerifyUser,
                                                [](const ControlArgs &, UintTripleResult &reply) {
                                                  // 0x101 sets bits 0 and 8, 0x1 only bit 0 and 0x301
                                                  // bits 0, 8 and 9; all three words are non-zero, so
                                                  // the one expected 0 must come from an output whose
                                                  // bit is clear.
                                                  reply.first = 0x101;
                                                  reply.second = 0x1;
                                                  reply.third = 0x301;
                                                });
  KQBoolean flags[7];
  // Every output starts at 9, so one the call leaves unwritten would show as 9 rather than pass as
  // 0 or 1.
  std::memset(flags, 9, sizeof flags);
  OwnedStatus status;
  ASSERT_EQ(KQVerifyUser2(&control_, &flags[0], &flags[1], &flags[2], &flags[3], &flags[4],
                          &flags[5], &flags[6], &status),
            0)
      << Describe(status);
  const KQBoolean expected[7] = {1, 1, 1, 1, 0, 1, 1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(flags[i], expected[i]) << i;
  // Outputs not given are skipped.
  KQBoolean customize = 9;
  OwnedStatus second;
  // The first two outputs are null here; only the third is written, and it comes back 1.
  ASSERT_EQ(KQVerifyUser(&control_, nullptr, nullptr, &customize, &second), 0);
  EXPECT_EQ(customize, 1);
}

TEST_F(UserCallTest, AnImpersonationRidesEveryRequestAndEndsWithItsServerSession) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The session id is kept to show that ending the impersonation leaves the caller's own session
  // in place.
  const uint32_t before = control_.sessionId;
  OwnedStatus status;
  ASSERT_EQ(KQSetImpersonatedUser(&control_, "Other", &status), 0);
  // Connecting again after setting the impersonation gives a request that carries the impersonated
  // user.
  ASSERT_NO_FATAL_FAILURE(Connect());
  auto sent = Last<ControlArgs>(kVerifyUser, xdr_ControlArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_EQ(ImpersonatedIn(sent->record.control), "Other");

  // Passing null ends the impersonation, and the server ends the session it kept for "Other", as
  // its ended-session list shows.
  ASSERT_EQ(KQSetImpersonatedUser(&control_, nullptr, &status), 0) << Describe(status);
  bool ended = false;
  for (const auto &[user, id] : server_->EndedSessions())
    if (user == "Other") ended = true;
  EXPECT_TRUE(ended);
  EXPECT_EQ(control_.sessionId, before);
  ASSERT_NO_FATAL_FAILURE(Connect());
  sent = Last<ControlArgs>(kVerifyUser, xdr_ControlArgs);
  // After the end, requests carry no property 1.
  EXPECT_EQ(ImpersonatedIn(sent->record.control), "");
  // Nothing under way: nothing to end, nothing sent.
  const size_t endings = server_->EndedSessions().size();
  // An empty name with no impersonation under way returns 0 and ends nothing.
  EXPECT_EQ(KQSetImpersonatedUser(&control_, "", &status), 0);
  EXPECT_EQ(server_->EndedSessions().size(), endings);
}

TEST_F(UserCallTest, TheEndOfTheSessionEndsAnImpersonationStillInForce) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  OwnedStatus status;
  ASSERT_EQ(KQSetImpersonatedUser(&control_, "Other", &status), 0);
  ASSERT_NO_FATAL_FAILURE(Connect());
  // Closing the caller's session while "Other" is still impersonated also ends the server session
  // kept for "Other".
  CloseSession(control_);
  bool ended = false;
  for (const auto &[user, id] : server_->EndedSessions())
    if (user == "Other") ended = true;
  EXPECT_TRUE(ended);
}

class OldServerUserTest : public AdminTest {
 protected:
  // Set in the constructor so the highest protocol of 11 is in place before SetUp runs.
  OldServerUserTest() { highestVersion_ = 11; }
};

TEST_F(OldServerUserTest, ImpersonationNeedsProtocolTwelve) {
  // The version is known once the session has met the server.
  uint32_t item = 4;
  KQServerInfoRequestList items{1, &item};
  KQServerInfoList info{};
  OwnedStatus first;
  // A result of 0 or 1 means the call reached the server, and only then is its protocol known.
  ASSERT_LE(KQGetServerInfo(&control_, &items, &info, &first), 1) << Describe(first);
  FreeKQServerInfoList(&info, 0);
  OwnedStatus status;
  // With protocol 11 the impersonation is refused: the call returns 2 with the single status 288.
  EXPECT_EQ(KQSetImpersonatedUser(&control_, "Other", &status), 2);
  EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, 288}}));
}

class RegistrationTest : public AdminTest {
 protected:
  int port() { return loopback_.port(); }
  std::string LocalHost() {
    // A 257-byte buffer with gethostname given one byte less keeps the last byte zero, so the name
    // stays terminated even if it is cut.
    char name[257] = {};
    gethostname(name, sizeof name - 1);
    return name;
  }
};

TEST_F(RegistrationTest, CreateUserReachesTheServerAtItsPortAsTheTemporaryUser) {
  uint32_t idItems[] = {3, 4};
  KQInternalIdList ids{2, idItems};
  const unsigned numbers[4] = {1, 2, 3, 4};
  OwnedStatus status;
  ASSERT_EQ(KQCreateUser("127.0.0.1", port(), "t1", "NewUser", "t3", nullptr, &ids, 77, numbers,
                         "t5", nullptr, "t7", &status),
            0)
      << Describe(status);
  auto sent = Last<CreateUserArgs>(kCreateUser, xdr_CreateUserArgs);
  ASSERT_TRUE(sent && sent->ok);
  // The host name sent is the local one cut to its first 64 characters.
  EXPECT_EQ(std::string(sent->record.hostName), LocalHost().substr(0, 64));
  EXPECT_STREQ(sent->record.arg3, "t1");
  EXPECT_STREQ(sent->record.name, "NewUser");
  EXPECT_STREQ(sent->record.arg5, "t3");
  // Null string arguments travel as empty strings, as with the list passwords.
  EXPECT_STREQ(sent->record.arg6, "");
  // The arguments land in order: 77 in arg8, the two ids in arg7, and "t5" and "t7" in arg10 and
  // arg12; the four numbers are not checked.
  EXPECT_EQ(sent->record.arg8, 77u);
  ASSERT_EQ(sent->record.arg7.numItems, 2u);
  EXPECT_EQ(sent->record.arg7.items[1], 4u);
  EXPECT_STREQ(sent->record.arg10, "t5");
  EXPECT_STREQ(sent->record.arg11, "");
  EXPECT_STREQ(sent->record.arg12, "t7");
}

TEST_F(RegistrationTest, TheHostNameIsTheCallersToSet) {
  // A name copied into the global override replaces the local host name in the request.
  std::strcpy(KQHostNameOverride, "client.example");
  // The server answers delete-group with one status at level 1, so the call returns 1 and passes
  // that status on.
  admin_->SetStatuses(kDeleteGroup, {{1, 51, "kept"}});
  OwnedStatus status;
  EXPECT_EQ(KQDeleteGroup("127.0.0.1", port(), "x", "OldGroup", &status), 1) << Describe(status);
  // The override is cleared right after the call, before any assertion can end the test, so later
  // tests send the real host name.
  KQHostNameOverride[0] = '\0';
  EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{1, 51}}));
  auto sent = Last<UserOrGroupNameArgs>(kDeleteGroup, xdr_UserOrGroupNameArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_STREQ(sent->record.hostName, "client.example");
  EXPECT_STREQ(sent->record.arg3, "x");
  EXPECT_STREQ(sent->record.name, "OldGroup");
  OwnedStatus again;
  // A null third argument travels as the empty string.
  EXPECT_EQ(KQDeleteUser("127.0.0.1", port(), nullptr, "Gone", &again), 0) << Describe(again);
  auto removed = Last<UserOrGroupNameArgs>(kDeleteUser, xdr_UserOrGroupNameArgs);
  ASSERT_TRUE(removed && removed->ok);
  EXPECT_STREQ(removed->record.arg3, "");
  EXPECT_STREQ(removed->record.name, "Gone");
}

TEST_F(RegistrationTest, TheSettingsComeFromTheEnvironmentTheConfigurationOrTheirDefaults) {
  char user[api::kTemporaryUserSize];
  api::TemporaryUserName(user);
  // With neither environment nor configuration, the temporary user is "AccessUser" and clear
  // passwords are not refused.
  EXPECT_STREQ(user, "AccessUser");
  EXPECT_FALSE(api::RefuseClearPasswords());
  // Configuration values replace both defaults.
  WriteConfig({"AdminTemporaryUser=FromConfig", "RefuseClearPasswords=1"});
  api::TemporaryUserName(user);
  EXPECT_STREQ(user, "FromConfig");
  EXPECT_TRUE(api::RefuseClearPasswords());
  {
    // The environment beats the configuration for both settings: a 300-character name comes back
    // cut to 254 characters, and "0" turns refusing off although the configuration says 1.
    ScopedEnv name("KQADMIN_TEMPORARY_USER", std::string(300, 'u').c_str());
    ScopedEnv refuse("KQREFUSE_CLEAR_PASSWORDS", "0");
    api::TemporaryUserName(user);
    EXPECT_EQ(std::string(user), std::string(254, 'u'));
    EXPECT_FALSE(api::RefuseClearPasswords());
  }
  // Once the variables go out of scope, the configuration's value is back.
  api::TemporaryUserName(user);
  EXPECT_STREQ(user, "FromConfig");
}

TEST_F(RegistrationTest, GroupsCarryEveryMemberAndAnUnreachableServerFails) {
  OwnedStatus status;
  ASSERT_EQ(KQCreateGroup("127.0.0.1", port(), "t1", "Team", 1001, 2, 3, "text", 4, 5, "more", 1002,
                          6, &status),
            0)
      << Describe(status);
  auto sent = Last<CreateGroupArgs>(kCreateGroup, xdr_CreateGroupArgs);
  ASSERT_TRUE(sent && sent->ok);
  // Each numeric and text argument lands in its own field of the request.
  EXPECT_EQ(sent->record.groupId, 1001u);
  EXPECT_EQ(sent->record.groupType, 2u);
  EXPECT_EQ(sent->record.arg7, 3u);
  EXPECT_STREQ(sent->record.arg8, "text");
  EXPECT_EQ(sent->record.arg10, 5u);
  EXPECT_STREQ(sent->record.arg11, "more");
  EXPECT_EQ(sent->record.arg12, 1002u);
  EXPECT_EQ(sent->record.arg13, 6u);

  // A port nothing listens on.
  const int closed = port();
  loopback_.Stop();
  OwnedStatus failed;
  EXPECT_EQ(KQCreateGroup("127.0.0.1", closed, "t1", "Team", 1, 1, 0, nullptr, 0, 0, nullptr, 0, 0,
                          &failed),
            2);
  // Only that at least one status was reported is checked.
  EXPECT_GE(failed.numItems, 1u);
  OwnedStatus unnamed;
  // A null server name gives 2 with the single status 150.
  EXPECT_EQ(KQDeleteUser(nullptr, closed, nullptr, "x", &unnamed), 2);
  EXPECT_EQ(Entries(unnamed), (std::vector<std::pair<unsigned, int>>{{2, 150}}));
  // With no status list the call returns 4 instead of 2.
  EXPECT_EQ(KQDeleteUser("127.0.0.1", closed, nullptr, "x", nullptr), 4);
}

}  // namespace
}  // namespace kq::test
