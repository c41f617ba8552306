// Alerts at the loopback server: the event's seven items with their null
// values, the checks that keep an event from the server, the addresses a
// registration names (checked against getent), the users registered, and
// the count's qualifier in the oldest layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "api/admin/admin_fixture.h"
#include "api/admin/qualifier_v7.h"
#include "kq/release.h"
#include "platform/decode_limits.h"
#include "session/status/message_numbers.h"
#include "support/deep_trees.h"

namespace kq::test {
namespace {

// The procedure numbers under which AdminServer records and answers these calls; Received and Last
// look calls up by them.
constexpr uint32_t kCreateEntry = 3;
constexpr uint32_t kRegister = 102;
constexpr uint32_t kDeregister = 103;
constexpr uint32_t kListAlertUser = 104;
constexpr uint32_t kAlertCount = 115;

// gethostname is given one byte less than the buffer, so the zero-initialised last byte still ends
// the string even if the name is cut short.
std::string HostName() {
  char name[257] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// The address of the host a registration should name, as getent lists the
// host's addresses: IPv4 outside 127/8 first, then IPv6 other than ::1 and
// link-local, then IPv4 loopback, then ::1; the host name when there is none.
std::string PreferredAddress(const std::string &host) {
  // The host name is wrapped in single quotes so the shell hands it to getent as one word.
  std::string command = "getent ahosts '" + host + "'";
  FILE *pipe = popen(command.c_str(), "r");
  // If the pipe can't be opened, the host name itself is the answer, the same fallback as when
  // getent lists nothing usable.
  if (pipe == nullptr) return host;
  std::string best;
  int bestRank = 9;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream words(line);
    std::string address;
    // Only the first word of each line, the address, is read; the columns after it are ignored.
    words >> address;
    int rank;
    // No colon means IPv4: addresses starting "127." rank 2, other IPv4 addresses rank 0.
    // Addresses starting "fe80" are skipped outright rather than ranked.
    if (address.find(':') == std::string::npos)
      rank = address.rfind("127.", 0) == 0 ? 2 : 0;
    else if (address == "::1")
      rank = 3;
    else if (address.rfind("fe80", 0) == 0)
      continue;
    else
      rank = 1;
    // The strict comparison keeps the first address seen at the best rank, so getent's repeated
    // lines for one address don't change the choice.
    if (rank < bestRank) {
      bestRank = rank;
      best = address;
    }
  }
  pclose(pipe);
  // An empty best, from no output or only fe80 addresses, falls back to the host name.
  return best.empty() ? host : best;
}

class AlertTest : public AdminTest {};

TEST_F(AlertTest, AnEventCarriesItsSevenItemsWithNullsForTheTextsNotGiven) {
  // The server answers the create-entry call with a fixed id so the test can see the client copy
  // the reply into entryId.
  admin_->Answer<CreateEntryArgs, EntryIdResult>(kCreateEntry,
                                                 [](const CreateEntryArgs &, EntryIdResult &reply) {
                                                   std::strcpy(reply.entryId, "000000000000123");
                                                 });
  // entryId starts non-empty so a call that never writes it shows up.
  char entryId[16] = "stale";
  OwnedStatus status;
  ASSERT_EQ(KQCreateAlertEvent(&control_, "Bob", "Look here", 3, nullptr, nullptr, "Form", nullptr,
                               entryId, &status),
            0)
      << Describe(status);
  EXPECT_STREQ(entryId, "000000000000123");
  // Decoding what the server received checks the wire request itself, not only what the client
  // returned.
  auto sent = Last<CreateEntryArgs>(kCreateEntry, xdr_CreateEntryArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_STREQ(sent->record.form, "AlertEvents");
  // Seven items go out although only three texts and a number were given; each text passed as
  // nullptr still travels, as a null-typed item.
  ASSERT_EQ(sent->record.values.numItems, 7u);
  struct Expected {
    uint32_t field;
    uint32_t type;
    const char *text;
  };
  // One row per item in wire order, which follows the argument order, each with its field id; rows
  // with a null text are checked by type only.
  const Expected expected[] = {
      {2, KQ_DATA_TYPE_CHAR, "Bob"},        {704, KQ_DATA_TYPE_CHAR, "Look here"},
      {705, KQ_DATA_TYPE_INTEGER, nullptr}, {4, KQ_DATA_TYPE_NULL, nullptr},
      {703, KQ_DATA_TYPE_NULL, nullptr},    {701, KQ_DATA_TYPE_CHAR, "Form"},
      {702, KQ_DATA_TYPE_NULL, nullptr}};
  for (int i = 0; i < 7; ++i) {
    const KQFieldValueStruct &item = sent->record.values.items[i];
    EXPECT_EQ(item.fieldId, expected[i].field) << i;
    EXPECT_EQ(item.value.dataType, expected[i].type) << i;
    if (expected[i].text != nullptr) {
      EXPECT_STREQ(item.value.u.charVal, expected[i].text) << i;
    }
  }
  // The integer item is checked apart because the table only holds texts.
  EXPECT_EQ(sent->record.values.items[2].value.u.intVal, 3);
}

TEST_F(AlertTest, AnEventWithoutItsTextsIsRefusedAndNotRecorded) {
  OwnedStatus started;
  // Recording is started so the command log can be searched at the end for any trace of the
  // refused calls.
  ASSERT_EQ(KQStartRecording(&control_, (folder_ / "cmd.log").c_str(),
                             (folder_ / "res.log").c_str(), &started),
            0);
  struct Case {
    const char *first;
    const char *text;
    int number;
  };
  // A 255-character first text is one of the refused inputs and has its own message number.
  const std::string tooLong(255, 'u');
  // Empty and null are treated alike: both forms of a missing text give 162, both forms of a
  // missing first give 102.
  const Case cases[] = {{"Bob", "", 162},
                        {"Bob", nullptr, 162},
                        {"", "text", 102},
                        {nullptr, "text", 102},
                        {tooLong.c_str(), "text", 103}};
  // entryId is shared by all cases and set to "stale" once; every refused call must leave it
  // empty.
  char entryId[16] = "stale";
  for (const Case &c : cases) {
    OwnedStatus status;
    EXPECT_EQ(KQCreateAlertEvent(&control_, c.first, c.text, 0, nullptr, nullptr, nullptr, nullptr,
                                 entryId, &status),
              2);
    EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, c.number}}));
    EXPECT_STREQ(entryId, "");
  }
  // None of the five refusals reached the server.
  EXPECT_TRUE(admin_->Received(kCreateEntry).empty());
  OwnedStatus stopped;
  KQStopRecording(&control_, &stopped);
  FILE *file = std::fopen((folder_ / "cmd.log").c_str(), "r");
  ASSERT_NE(file, nullptr);
  char buffer[4096] = {};
  // At most 4095 bytes are read, so the search below covers only that much of the log.
  const std::size_t read = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  // The string cae must not appear in the command log, showing the refused events were not
  // recorded.
  EXPECT_EQ(std::string(buffer, read).find("cae"), std::string::npos);
}

TEST_F(AlertTest, ARegistrationNamesThisHostsPreferredAddressAndTheServers) {
  OwnedStatus status;
  ASSERT_EQ(KQRegisterForAlerts(&control_, 6000, 5, &status), 0) << Describe(status);
  auto sent = Last<AlertRegistrationArgs>(kRegister, xdr_AlertRegistrationArgs);
  ASSERT_TRUE(sent && sent->ok);
  // The client host must equal what PreferredAddress picks from getent for this machine's name.
  EXPECT_EQ(std::string(sent->record.clientHost), PreferredAddress(HostName()));
  EXPECT_EQ(sent->record.port, 6000u);
  EXPECT_EQ(sent->record.flags, 5u);
  // The registration names the loopback server's address.
  EXPECT_STREQ(sent->record.serverAddress, "127.0.0.1");

  OwnedStatus gone;
  ASSERT_EQ(KQDeregisterForAlerts(&control_, 6000, &gone), 0) << Describe(gone);
  auto removed = Last<AlertRegistrationArgs>(kDeregister, xdr_AlertRegistrationArgs);
  ASSERT_TRUE(removed && removed->ok);
  EXPECT_EQ(std::string(removed->record.clientHost), PreferredAddress(HostName()));
  // Deregistration keeps the client host but sends flags 0 and an empty server address.
  EXPECT_EQ(removed->record.flags, 0u);
  EXPECT_STREQ(removed->record.serverAddress, "");
}

TEST_F(AlertTest, TheRegisteredUsersAreHandedOverAndRequireAnOutput) {
  // The reply points into the test's own array, so the list the client hands back is released
  // separately with FreeKQNameList.
  KQNameType names[2] = {"Ann", "Bob"};
  admin_->Answer<ControlArgs, NameStringListResult>(
      kListAlertUser, [&names](const ControlArgs &, NameStringListResult &reply) {
        reply.names = KQNameList{2, names};
      });
  KQNameList users{};
  OwnedStatus status;
  ASSERT_EQ(KQGetListAlertUser(&control_, &users, &status), 0) << Describe(status);
  ASSERT_EQ(users.numItems, 2u);
  EXPECT_STREQ(users.items[1], "Bob");
  FreeKQNameList(&users, 0);
  OwnedStatus missing;
  // A null output list is refused with status type 2 and an entry {2, 105}.
  EXPECT_EQ(KQGetListAlertUser(&control_, nullptr, &missing), 2);
  EXPECT_EQ(Entries(missing), (std::vector<std::pair<unsigned, int>>{{2, 105}}));
}

TEST_F(AlertTest, TheCountsQualifierTravelsInTheOldestLayout) {
  // The server replies 17 while count starts at 99, so a call that doesn't write count is caught.
  admin_->Answer<GetAlertCountArgs, UintResult>(
      kAlertCount, [](const GetAlertCountArgs &, UintResult &reply) { reply.value = 17; });
  unsigned count = 99;
  OwnedStatus status;
  ASSERT_EQ(KQGetAlertCount(&control_, nullptr, &count, &status), 0) << Describe(status);
  EXPECT_EQ(count, 17u);
  auto sent = Last<GetAlertCountArgs>(kAlertCount, xdr_GetAlertCountArgs);
  ASSERT_TRUE(sent && sent->ok);
  // A null qualifier travels as operation 0.
  EXPECT_EQ(sent->record.qualifier.operation, 0u);

  // NOT (field 7 = 2), with a query value on the right-hand side elsewhere.
  KQRelOpStruct relation{};
  // The relation's left side (tag 1) is field 7 and its right side (tag 2) is the integer value 2;
  // operation 4 wraps the relation and operation 3 negates that.
  relation.operation = 1;
  relation.left.tag = 1;
  relation.left.u.fieldId = 7;
  relation.right.tag = 2;
  relation.right.u.value.dataType = KQ_DATA_TYPE_INTEGER;
  relation.right.u.value.u.intVal = 2;
  KQQualifierStruct inner{};
  inner.operation = 4;
  inner.u.relOp = &relation;
  KQQualifierStruct negation{};
  negation.operation = 3;
  negation.u.notQual = &inner;
  OwnedStatus second;
  ASSERT_EQ(KQGetAlertCount(&control_, &negation, &count, &second), 0) << Describe(second);
  sent = Last<GetAlertCountArgs>(kAlertCount, xdr_GetAlertCountArgs);
  ASSERT_TRUE(sent && sent->ok);
  ASSERT_EQ(sent->record.qualifier.operation, 3u);
  // On the wire the tree arrives in the V7 layout with the same shape: the negation holds
  // operation 4, whose relation keeps field 7 and the value 2.
  const KQQualifierStructV7 *decoded = sent->record.qualifier.u.notQual;
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(decoded->operation, 4u);
  EXPECT_EQ(decoded->u.relOp->left.u.fieldId, 7u);
  EXPECT_EQ(decoded->u.relOp->right.u.value.u.intVal, 2);

  // What the oldest layout cannot hold is refused before anything is sent.
  KQCurrencyPartStruct part{7, 1, "USD"};
  // Only the right-hand side changes, to tag 6 with a currency part; the same negation tree is
  // sent again.
  relation.right.tag = 6;
  relation.right.u.currencyField = &part;
  OwnedStatus refused;
  EXPECT_EQ(KQGetAlertCount(&control_, &negation, &count, &refused), 2);
  EXPECT_EQ(Entries(refused), (std::vector<std::pair<unsigned, int>>{{2, 288}}));
  // The refused call sets count to 0, overwriting the 17 from before.
  EXPECT_EQ(count, 0u);
  // Still two received calls, so the third was stopped before sending.
  EXPECT_EQ(admin_->Received(kAlertCount).size(), 2u);
}

// The oldest layout is built one level per level of the tree: a tree deeper
// than a request carries is refused before the builder recurses (the call's
// checks refuse it before).
TEST(OldestQualifierLayout, TreesDeeperThanARequestCarriesAreRefused) {
  // The limit itself must build, one level over must be refused, and 200000 levels is far past the
  // limit.
  const size_t deepest = limits::kMaxTreeDepth;
  for (const auto &[levels, built] : {std::pair{deepest, true}, std::pair{deepest + 1, false},
                                      std::pair{size_t{200000}, false}}) {
    // Each depth is tried both as a left-deep chain and as a chain of negations.
    for (const Chain shape : {Chain::kLeftDeep, Chain::kNot}) {
      ChainOwner chain{BuildChain(shape, levels, 7)};
      api::QualifierV7 oldest;
      // A refused tree returns KQ_ERROR_NESTED_TOO_DEEPLY; the shape and depth are printed on
      // failure.
      EXPECT_EQ(oldest.Build(chain.root), built ? 0 : KQ_ERROR_NESTED_TOO_DEEPLY)
          << ChainName(shape) << " " << levels;
    }
  }
}

}  // namespace
}  // namespace kq::test
