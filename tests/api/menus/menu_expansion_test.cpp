// KQExpandCharMenu over every menu type at the loopback server, with a
// second loopback server for menus that name another server: it is reached
// only when the caller allowed it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "api/admin/admin_fixture.h"
#include "crypto/password_scrambler.h"
#include "kq/menus.h"
#include "kq/release.h"
#include "menu_shape.h"
#include "session/status/message_numbers.h"
#include "support/scoped_environment.h"

namespace kq::test {
namespace {

// The call numbers under which the fake admin servers register their answers and log what they
// receive; each test pairs one with that call's argument and result types.
constexpr uint32_t kMenuFile = 45;
constexpr uint32_t kQueryMenu = 55;
constexpr uint32_t kServerInfo = 36;
constexpr uint32_t kListSQL = 59;
constexpr uint32_t kServerSideMenu = 108;
constexpr uint32_t kDataDictionaryMenu = 118;
// Menus that name this server reach the second loopback server only after AllowOther maps the name
// to that server's port; otherwise the expansion is refused.
constexpr char kOther[] = "localhost";

// The value points at the caller's text rather than copying it, so the string must outlive the
// value; the literals passed here do.
KQValueStruct Text(const char *text) {
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_CHAR;
  value.u.charVal = const_cast<char *>(text);
  return value;
}

// A menu built by the test (released at the end of its scope).
struct Menu {
  KQCharMenuStruct menu{};
  // Freeing goes through the library, so each string and child menu a test puts into a Menu must
  // be heap memory from strdup or calloc; that is why the builders below duplicate their text.
  ~Menu() { FreeKQCharMenuStruct(&menu, 0); }
};

// Label and value both come from field 8; the fake answer ignores the request, so the field ids
// only need to be valid.
KQCharMenuStruct QueryMenu(const char *server) {
  KQCharMenuStruct menu{};
  menu.menuType = KQ_CHAR_MENU_QUERY;
  std::strcpy(menu.u.menuQuery.schema, "Colours");
  std::strcpy(menu.u.menuQuery.server, server);
  menu.u.menuQuery.labelField[0] = 8;
  menu.u.menuQuery.valueField = 8;
  return menu;
}

// With label column 1 and value column 2, the fake rows (X, 1) and (Y, 2) become the shape
// "X=1,Y=2".
KQCharMenuStruct SqlMenu(const char *server, const char *text) {
  KQCharMenuStruct menu{};
  menu.menuType = KQ_CHAR_MENU_SQL;
  std::strcpy(menu.u.menuSQL.server, server);
  menu.u.menuSQL.sqlCommand = strdup(text);
  menu.u.menuSQL.labelIndex[0] = 1;
  menu.u.menuSQL.valueIndex = 2;
  return menu;
}

KQCharMenuStruct FileMenu(uint32_t location, const char *path) {
  KQCharMenuStruct menu{};
  menu.menuType = KQ_CHAR_MENU_FILE;
  menu.u.menuFile.fileLocation = location;
  menu.u.menuFile.filename = strdup(path);
  return menu;
}

class MenuExpansionTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    // The query menus' server answers two items and 9 matches.
    Answer(*admin_);
  }
  void TearDown() override {
    // The admin wrapper is built on the first-contact wrapper, which is built on other_, so they
    // are released in reverse order before the loopback server stops.
    otherAdmin_.reset();
    otherFirst_.reset();
    other_.Stop();
    AdminTest::TearDown();
  }

  // Both servers get the same fixed answers, so the expanded shape cannot tell them apart; tests
  // use Received to see which server was asked.
  void Answer(AdminServer &server) {
    server.Answer<ExpandCharMenuArgs, ExpandCharMenuResult>(
        kQueryMenu, [this](const ExpandCharMenuArgs &, ExpandCharMenuResult &reply) {
          // The items live in a member, not in the lambda, because the reply only points at them
          // and is encoded after the lambda returns; the memset clears what an earlier call left.
          std::memset(queryItems_, 0, sizeof queryItems_);
          std::strcpy(queryItems_[0].label, "Red");
          queryItems_[0].item.itemType = KQ_MENU_ITEM_VALUE;
          queryItems_[0].item.u.value = const_cast<char *>("R");
          std::strcpy(queryItems_[1].label, "Blue");
          queryItems_[1].item.itemType = KQ_MENU_ITEM_VALUE;
          queryItems_[1].item.u.value = const_cast<char *>("B");
          // The reply always has two items and a count of 9, whatever limit was asked, so a test
          // that sees 9 knows the count came from this reply.
          reply.items = KQCharMenuList{2, queryItems_};
          reply.matchCount = 9;
        });
    server.Answer<GetListSQLArgs, GetListSQLResult>(
        kListSQL, [this](const GetListSQLArgs &, GetListSQLResult &reply) {
          sqlValues_[0] = Text("X");
          sqlValues_[1] = Text("1");
          sqlValues_[2] = Text("Y");
          sqlValues_[3] = Text("2");
          // Each row points into the same value array: row 0 holds values 0 and 1, row 1 holds
          // values 2 and 3.
          sqlRows_[0] = KQValueList{2, &sqlValues_[0]};
          sqlRows_[1] = KQValueList{2, &sqlValues_[2]};
          reply.rows = KQValueListList{2, sqlRows_};
          reply.matches = 2;
        });
  }

  // The second server, reached through the port mapper unless allowed.
  void StartOther() {
    ServerOptions options;
    // Registering with rpcbind makes the second server findable by name, so when it records no
    // calls the client refused on its own, not because the server could not be found.
    options.register_with_rpcbind = true;
    // A fatal failure here returns only from StartOther, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(other_.Start(options)) << other_.error();
    otherFirst_ = std::make_unique<FirstContactServer>(other_, ServerPlay{});
    otherAdmin_ = std::make_unique<AdminServer>(*otherFirst_);
    Answer(*otherAdmin_);
  }
  void AllowOther() {
    OwnedStatus status;
    ASSERT_EQ(KQSetServerPort(&control_, kOther, other_.port(), 0, &status), 0);
  }

  // The const_cast exists only because the library takes a non-const pointer; the first test
  // checks that the caller's menu keeps its type. A maximum of 0 and a null count are what nested
  // menus are expanded with.
  int Expand(const KQCharMenuStruct &menu, Menu &out, OwnedStatus &status, unsigned maximum = 0,
             unsigned *matches = nullptr) {
    return KQExpandCharMenu(&control_, const_cast<KQCharMenuStruct *>(&menu), maximum, &out.menu,
                            matches, &status);
  }

  KQCharMenuItemStruct queryItems_[2];
  // Set by the data-dictionary answer to the menu type the server received.
  uint32_t dictionaryType_ = 0;
  // Holds the chunk being answered, because reply.data points into it until the reply is sent.
  std::string chunk_;
  std::vector<std::string> asked_;
  char notFoundText_[16] = "no such file";
  // A one-item error list that the localized test returns for file names the server lacks;
  // notFoundText_ is a member so the text outlives the reply.
  KQStatusStruct notFound_{2, 8888, notFoundText_, nullptr};
  KQValueStruct sqlValues_[4];
  KQValueList sqlRows_[2];
  LoopbackServer other_;
  std::unique_ptr<FirstContactServer> otherFirst_;
  std::unique_ptr<AdminServer> otherAdmin_;
};

TEST_F(MenuExpansionTest, AQueryMenuAsksItsServerWithTheCallersLimitAndCount) {
  Menu query{QueryMenu("@")}, out;
  OwnedStatus status;
  unsigned matches = 0;
  ASSERT_EQ(Expand(query.menu, out, status, 5, &matches), 0) << Describe(status);
  EXPECT_EQ(MenuShape(out.menu), "Red=R,Blue=B");
  EXPECT_EQ(matches, 9u);
  // Last decodes the most recent call of that number; ok reports whether the decoding succeeded.
  auto sent = Last<ExpandCharMenuArgs>(kQueryMenu, xdr_ExpandCharMenuArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_STREQ(sent->record.query.schema, "Colours");
  EXPECT_EQ(sent->record.maxItems, 5u);
  EXPECT_EQ(sent->record.wantMatchCount, 1u);
  // The caller's menu is left as it was.
  EXPECT_EQ(query.menu.menuType, KQ_CHAR_MENU_QUERY);
}

TEST_F(MenuExpansionTest, NestedRulesRunWithoutLimitOrCount) {
  // A list whose second item holds a list holding a query menu.
  Menu nested;
  // The tree is built with calloc and strdup so that freeing nested releases the inner list, its
  // item and the query menu with it.
  KQCharMenuStruct *query = static_cast<KQCharMenuStruct *>(std::calloc(1, sizeof *query));
  *query = QueryMenu(control_.server);
  KQCharMenuStruct *inner = static_cast<KQCharMenuStruct *>(std::calloc(1, sizeof *inner));
  inner->menuType = KQ_CHAR_MENU_LIST;
  inner->u.menuList.numItems = 1;
  inner->u.menuList.items =
      static_cast<KQCharMenuItemStruct *>(std::calloc(1, sizeof(KQCharMenuItemStruct)));
  std::strcpy(inner->u.menuList.items[0].label, "Colours");
  inner->u.menuList.items[0].item.itemType = KQ_MENU_ITEM_MENU;
  inner->u.menuList.items[0].item.u.childMenu = query;
  nested.menu.menuType = KQ_CHAR_MENU_LIST;
  nested.menu.u.menuList.numItems = 2;
  nested.menu.u.menuList.items =
      static_cast<KQCharMenuItemStruct *>(std::calloc(2, sizeof(KQCharMenuItemStruct)));
  std::strcpy(nested.menu.u.menuList.items[0].label, "Plain");
  nested.menu.u.menuList.items[0].item.itemType = KQ_MENU_ITEM_VALUE;
  nested.menu.u.menuList.items[0].item.u.value = strdup("p");
  std::strcpy(nested.menu.u.menuList.items[1].label, "More");
  nested.menu.u.menuList.items[1].item.itemType = KQ_MENU_ITEM_MENU;
  nested.menu.u.menuList.items[1].item.u.childMenu = inner;
  Menu out;
  OwnedStatus status;
  // 77 is a marker: it must come back unchanged, so the nested query does not write a count.
  unsigned matches = 77;
  ASSERT_EQ(Expand(nested.menu, out, status, 5, &matches), 0) << Describe(status);
  EXPECT_EQ(MenuShape(out.menu), "Plain=p,More{Colours{Red=R,Blue=B}}");
  EXPECT_EQ(matches, 77u);
  auto sent = Last<ExpandCharMenuArgs>(kQueryMenu, xdr_ExpandCharMenuArgs);
  ASSERT_TRUE(sent && sent->ok);
  // The caller's limit of 5 and its count request are not passed down to a query inside a list.
  EXPECT_EQ(sent->record.maxItems, 0u);
  EXPECT_EQ(sent->record.wantMatchCount, 0u);
}

TEST_F(MenuExpansionTest, AMenuOfAServerNotAllowedFailsAndThatServerSeesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartOther());
  const KQCharMenuStruct menus[] = {QueryMenu(kOther), SqlMenu(kOther, "SELECT 1")};
  for (const KQCharMenuStruct &menu : menus) {
    Menu owned{menu}, out;
    OwnedStatus status;
    // The query menu and the SQL menu both return 2 with KQ_ERROR_CANNOT_CONNECT naming the
    // server, and the output menu stays of type NONE.
    EXPECT_EQ(Expand(owned.menu, out, status), 2);
    ASSERT_GE(status.numItems, 1u);
    EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_CANNOT_CONNECT);
    EXPECT_STREQ(status.items[0].appendedText, kOther);
    EXPECT_EQ(out.menu.menuType, KQ_CHAR_MENU_NONE);
  }
  EXPECT_TRUE(other_.Calls().empty());
}

TEST_F(MenuExpansionTest, AMenuOfAnAllowedServerRunsThereUnderANewSession) {
  ASSERT_NO_FATAL_FAILURE(StartOther());
  AllowOther();
  const unsigned ownSession = control_.sessionId;
  Menu query{QueryMenu(kOther)}, out;
  OwnedStatus status;
  ASSERT_EQ(Expand(query.menu, out, status), 0) << Describe(status);
  EXPECT_EQ(MenuShape(out.menu), "Red=R,Blue=B");
  EXPECT_TRUE(admin_->Received(kQueryMenu).empty());
  ASSERT_EQ(otherAdmin_->Received(kQueryMenu).size(), 1u);
  // The request reached the second server with session id 0, so it opened a session of its own
  // there, and the caller's own session id was left unchanged.
  auto sent =
      Decode<ExpandCharMenuArgs>(otherAdmin_->Received(kQueryMenu)[0], xdr_ExpandCharMenuArgs);
  ASSERT_TRUE(sent->ok);
  EXPECT_EQ(sent->record.control.sessionId, 0);
  EXPECT_EQ(control_.sessionId, ownSession);
}

TEST_F(MenuExpansionTest, AnSqlMenuGroupsItsRowsAndKeepsAPartBetweenNewServers) {
  ASSERT_NO_FATAL_FAILURE(StartOther());
  AllowOther();
  // Without a part, the text goes as it is and no version is asked.
  Menu plain{SqlMenu("@", "SELECT a, b")}, out;
  OwnedStatus status;
  ASSERT_EQ(Expand(plain.menu, out, status), 0) << Describe(status);
  EXPECT_EQ(MenuShape(out.menu), "X=1,Y=2");
  auto sent = Last<GetListSQLArgs>(kListSQL, xdr_GetListSQLArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_STREQ(sent->record.command, "SELECT a, b");
  // For plain text the request's number field stays 0.
  EXPECT_EQ(sent->record.number, 0u);
  // With a 120-character part, between two servers of protocol 20: as it is.
  const std::string withPart = "+" + std::string(120, 'Q') + "SELECT c";
  Menu parted{SqlMenu(kOther, withPart.c_str())}, out2;
  OwnedStatus status2;
  ASSERT_EQ(Expand(parted.menu, out2, status2), 0) << Describe(status2);
  EXPECT_EQ(MenuShape(out2.menu), "X=1,Y=2");
  ASSERT_EQ(otherAdmin_->Received(kListSQL).size(), 1u);
  auto remote = Decode<GetListSQLArgs>(otherAdmin_->Received(kListSQL)[0], xdr_GetListSQLArgs);
  ASSERT_TRUE(remote->ok);
  // The command is compared as a std::string because the record holds it as a char pointer; the
  // whole text, "+", all 120 characters and the SQL, reaches the second server unchanged.
  EXPECT_EQ(std::string(remote->record.command), withPart);
}

TEST_F(MenuExpansionTest, AShortPasswordPartIsRefusedAndNothingRuns) {
  const std::string shortPart = "+" + std::string(20, 'Q');
  Menu parted{SqlMenu("@", shortPart.c_str())}, out;
  OwnedStatus status;
  // The 20-character part is refused as KQ_ERROR_MALFORMED_TEXT before any request, so the admin
  // server logs no list call.
  EXPECT_EQ(Expand(parted.menu, out, status), 2);
  ASSERT_GE(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_MALFORMED_TEXT);
  EXPECT_TRUE(admin_->Received(kListSQL).empty());
}

TEST_F(MenuExpansionTest, AServerSideMenuComesBackAsSqlAndIsExpandedOnce) {
  admin_->Answer<ExpandSSMenuArgs, CharMenuRecord>(
      kServerSideMenu, [](const ExpandSSMenuArgs &, CharMenuRecord &reply) {
        // The server returns an SQL menu instead of items; the client expands it with a further
        // list-SQL call, which the fixture's answer turns into X=1,Y=2.
        reply.menu.menuType = KQ_CHAR_MENU_SQL;
        std::strcpy(reply.menu.u.menuSQL.server, "@");
        reply.menu.u.menuSQL.sqlCommand = const_cast<char *>("SELECT x");
        reply.menu.u.menuSQL.labelIndex[0] = 1;
        reply.menu.u.menuSQL.valueIndex = 2;
      });
  Menu serverSide, out;
  serverSide.menu.menuType = KQ_CHAR_MENU_SS;
  std::strcpy(serverSide.menu.u.menuSS.menuName, "Sizes");
  OwnedStatus status;
  ASSERT_EQ(Expand(serverSide.menu, out, status), 0) << Describe(status);
  EXPECT_EQ(MenuShape(out.menu), "X=1,Y=2");
  auto sent = Last<ExpandSSMenuArgs>(kServerSideMenu, xdr_ExpandSSMenuArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_STREQ(sent->record.menuName, "Sizes");
}

TEST_F(MenuExpansionTest, ADataDictionaryMenuIsBuiltByTheServer) {
  admin_->Answer<CharMenuRecord, CharMenuRecord>(
      kDataDictionaryMenu, [this](const CharMenuRecord &asked, CharMenuRecord &reply) {
        // The server receives the whole menu record, so the type it records shows the client sent
        // the data-dictionary menu as it was.
        dictionaryType_ = asked.menu.menuType;
        std::memset(queryItems_, 0, sizeof queryItems_);
        std::strcpy(queryItems_[0].label, "Form A");
        queryItems_[0].item.itemType = KQ_MENU_ITEM_VALUE;
        queryItems_[0].item.u.value = const_cast<char *>("A");
        reply.menu.menuType = KQ_CHAR_MENU_LIST;
        // The reply points at the member array for the same reason as in the query answer: it is
        // encoded after the lambda returns.
        reply.menu.u.menuList = KQCharMenuList{1, queryItems_};
      });
  Menu dictionary, out;
  dictionary.menu.menuType = KQ_CHAR_MENU_DATA_DICTIONARY;
  std::strcpy(dictionary.menu.u.menuDD.server, "@");
  dictionary.menu.u.menuDD.nameType = 1;
  dictionary.menu.u.menuDD.valueFormat = 1;
  dictionary.menu.u.menuDD.menuData.structType = 1;
  OwnedStatus status;
  ASSERT_EQ(Expand(dictionary.menu, out, status), 0) << Describe(status);
  EXPECT_EQ(MenuShape(out.menu), "Form A=A");
  EXPECT_EQ(dictionaryType_, KQ_CHAR_MENU_DATA_DICTIONARY);
}

// The server's expansions of server-side and data-dictionary menus take
// neither the session id nor the operation time of their replies; a query
// menu's expansion takes both.
TEST_F(MenuExpansionTest, OnlyAQueryMenusExpansionTakesTheReplysSessionId) {
  // Every answer stamps its reply with these marker ids, so the test can see whether the client
  // copied them into control_.
  auto ids = [](RPCControlStruct &control) {
    control.sessionId = 31337;
    control.operationTime = 99;
  };
  admin_->Answer<ExpandSSMenuArgs, CharMenuRecord>(
      kServerSideMenu, [&](const ExpandSSMenuArgs &, CharMenuRecord &reply) {
        ids(reply.control);
        reply.menu.menuType = KQ_CHAR_MENU_LIST;
      });
  admin_->Answer<CharMenuRecord, CharMenuRecord>(
      kDataDictionaryMenu, [&](const CharMenuRecord &, CharMenuRecord &reply) {
        ids(reply.control);
        reply.menu.menuType = KQ_CHAR_MENU_LIST;
      });
  // This replaces the fixture's query answer, so the reply carries only the marker ids and no
  // items.
  admin_->Answer<ExpandCharMenuArgs, ExpandCharMenuResult>(
      kQueryMenu,
      [&](const ExpandCharMenuArgs &, ExpandCharMenuResult &reply) { ids(reply.control); });
  Menu serverSide, dictionary, query;
  serverSide.menu.menuType = KQ_CHAR_MENU_SS;
  std::strcpy(serverSide.menu.u.menuSS.menuName, "Sizes");
  dictionary.menu.menuType = KQ_CHAR_MENU_DATA_DICTIONARY;
  std::strcpy(dictionary.menu.u.menuDD.server, "@");
  dictionary.menu.u.menuDD.nameType = 1;
  dictionary.menu.u.menuDD.valueFormat = 1;
  dictionary.menu.u.menuDD.menuData.structType = 1;
  query.menu = QueryMenu("@");
  struct Case {
    const char *name;
    // Each call builds and frees its own output Menu and captures the test's menus by reference,
    // so the cases can run twice.
    std::function<int(KQStatusList &)> call;
    bool takes;  // the reply's ids
  };
  const Case cases[] = {
      {"server-side menu, by KQExpandSSMenu",
       [&](KQStatusList &status) {
         Menu out;
         return KQExpandSSMenu(&control_, &serverSide.menu.u.menuSS, &out.menu, &status);
       },
       false},
      {"server-side menu, expanded",
       [&](KQStatusList &status) {
         Menu out;
         return KQExpandCharMenu(&control_, &serverSide.menu, 0, &out.menu, nullptr, &status);
       },
       false},
      {"data-dictionary menu",
       [&](KQStatusList &status) {
         Menu out;
         return KQExpandCharMenu(&control_, &dictionary.menu, 0, &out.menu, nullptr, &status);
       },
       false},
      {"query menu",
       [&](KQStatusList &status) {
         Menu out;
         return KQExpandCharMenu(&control_, &query.menu, 0, &out.menu, nullptr, &status);
       },
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OwnedStatus first;
    ASSERT_EQ(c.call(first), 0) << Describe(first);  // the first contact is behind us
    // Resetting the ids after the first call means a value of 31337 afterwards can only come from
    // the second reply.
    control_.sessionId = 5151;
    control_.operationTime = 77;
    OwnedStatus status;
    ASSERT_EQ(c.call(status), 0) << Describe(status);
    EXPECT_EQ(control_.sessionId, c.takes ? 31337u : 5151u);
    // The operation time is the build's of the request, unless taken.
    EXPECT_EQ(control_.operationTime == 99u, c.takes);
  }
}

TEST_F(MenuExpansionTest, AServerFileArrivesInChunksUntilAnEmptyOne) {
  // Three chunks; the third is empty and carries no last-chunk mark.
  const std::vector<std::string> chunks = {"Colours\n\tRed\\R\n", "\tBlue\nSizes\\S\n", ""};
  admin_->Answer<GetMenuFileArgs, BufferResult>(
      kMenuFile, [this, chunks](const GetMenuFileArgs &asked, BufferResult &reply) {
        // The request's transferId chooses the chunk and the reply returns it plus one. Calls 0, 1
        // and 2 receive the three chunks, and any index past the end also gets an empty chunk.
        const std::size_t index = static_cast<std::size_t>(asked.control.transferId);
        chunk_ = index < chunks.size() ? chunks[index] : "";
        reply.control.transferId = static_cast<int32_t>(index + 1);
        // An empty chunk is sent as a null pointer of length 0; that, not a last-chunk mark, ends
        // the reading, so exactly three calls are made.
        reply.data = chunk_.empty() ? nullptr : chunk_.data();
        reply.dataLength = static_cast<uint32_t>(chunk_.size());
      });
  Menu file{FileMenu(KQ_MENU_FILE_SERVER, "menus/colours")}, out;
  OwnedStatus status;
  ASSERT_EQ(Expand(file.menu, out, status), 0) << Describe(status);
  // "\tBlue" has no backslash, so its value is its label; the lines are whole in each chunk.
  EXPECT_EQ(MenuShape(out.menu), "Colours{Red=R,Blue=Blue},Sizes=S");
  EXPECT_EQ(admin_->Received(kMenuFile).size(), 3u);
}

TEST_F(MenuExpansionTest, AFaultyLineEndsTheReadingButNotTheCall) {
  admin_->Answer<GetMenuFileArgs, BufferResult>(
      kMenuFile, [this](const GetMenuFileArgs &, BufferResult &reply) {
        // An indented first line is a fault; lastChunk stops the reading after this one call.
        chunk_ = "\tIndented\n";
        reply.control.lastChunk = 1;
        reply.data = chunk_.data();
        reply.dataLength = static_cast<uint32_t>(chunk_.size());
      });
  Menu file{FileMenu(KQ_MENU_FILE_SERVER, "menus/bad")}, out;
  OwnedStatus status;
  // The fault is reported in the status, naming the file, but the call still returns 0 with an
  // empty list.
  EXPECT_EQ(Expand(file.menu, out, status), 0);
  EXPECT_EQ(MenuShape(out.menu), "");
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_BAD_CHAR_MENU);
  EXPECT_STREQ(status.items[0].appendedText, "menus/bad");
}

class LocalizedMenuTest : public MenuExpansionTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp runs, so everything that SetUp creates already sees the flag.
    play_.localizedServer = 1;
    MenuExpansionTest::SetUp();
  }
};

TEST_F(LocalizedMenuTest, LocalizedNamesAreTriedFirstAndOnlyTheLastTryReports) {
  // The server has only the plain file: the localized tries fail quietly.
  admin_->Answer<GetMenuFileArgs, BufferResult>(
      kMenuFile, [this](const GetMenuFileArgs &asked, BufferResult &reply) {
        asked_.push_back(asked.fileName != nullptr ? asked.fileName : "");
        reply.control.lastChunk = 1;
        // Any name other than the plain "colours" gets the not-found status, so each localized try
        // fails before the plain name is read.
        if (asked_.back() != "colours") {
          reply.status = KQStatusList{1, &notFound_};
          return;
        }
        chunk_ = "Red\n";
        reply.data = chunk_.data();
        reply.dataLength = static_cast<uint32_t>(chunk_.size());
      });
  const struct {
    const char *locale;
    std::vector<std::string> tried;
  } cases[] = {
      {"de_DE", {"colours.de_DE", "colours.de", "colours"}},
      {"fr", {"colours.fr", "colours"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.locale);
    asked_.clear();
    std::strcpy(control_.locale, c.locale);
    Menu file{FileMenu(KQ_MENU_FILE_SERVER, "colours")}, out;
    OwnedStatus status;
    ASSERT_EQ(Expand(file.menu, out, status), 0) << Describe(status);
    EXPECT_EQ(asked_, c.tried);
    EXPECT_EQ(MenuShape(out.menu), "Red=Red");
    // The failed localized tries leave nothing in the status; only the last try would report.
    EXPECT_EQ(status.numItems, 0u);
  }
}

// Menu files on this client: only from under the menu folder.
class LocalMenuFileTest : public MenuExpansionTest {
 protected:
  void SetUp() override {
    MenuExpansionTest::SetUp();
    // The tree is root/menus/colours, which is readable, and root/secret outside the folder,
    // reached again through the link root/menus/link.
    char pattern[] = "/tmp/kqmenusXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_EQ(mkdir((root_ + "/menus").c_str(), 0700), 0);
    std::ofstream(root_ + "/menus/colours") << "Red\\R\n";
    std::ofstream(root_ + "/secret") << "Password\n";
    ASSERT_EQ(symlink((root_ + "/secret").c_str(), (root_ + "/menus/link").c_str()), 0);
    // KQMENU_FOLDER points at root/menus, the only place client menu files may be read from.
    folder_ = std::make_unique<ScopedEnvironment>("KQMENU_FOLDER", (root_ + "/menus").c_str());
  }
  void TearDown() override {
    // The environment is restored first; files are unlinked before the directories because rmdir
    // removes only empty ones.
    folder_.reset();
    for (const char *name : {"/menus/colours", "/menus/link", "/secret"})
      unlink((root_ + name).c_str());
    rmdir((root_ + "/menus").c_str());
    rmdir(root_.c_str());
    MenuExpansionTest::TearDown();
  }

  std::string root_;
  std::unique_ptr<ScopedEnvironment> folder_;
};

TEST_F(LocalMenuFileTest, OnlyNamesInsideTheFolderAreRead) {
  struct Case {
    std::string path;
    std::string shape;  // empty: refused with 67
  };
  const Case cases[] = {
      {"colours", "Red=R"},
      {root_ + "/menus/colours", "Red=R"},
      {"./../menus/colours", "Red=R"},
      {"../secret", ""},
      {root_ + "/secret", ""},
      {"link", ""},
      {"missing", ""},
      {".", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    Menu file{FileMenu(KQ_MENU_FILE_CLIENT, c.path.c_str())}, out;
    OwnedStatus status;
    if (!c.shape.empty()) {
      EXPECT_EQ(Expand(file.menu, out, status), 0) << Describe(status);
      EXPECT_EQ(MenuShape(out.menu), c.shape);
      continue;
    }
    EXPECT_EQ(Expand(file.menu, out, status), 2);
    ASSERT_EQ(status.numItems, 1u);
    EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_MENU_FILE_NOT_OPENED);
    const std::string appended = status.items[0].appendedText;
    // The refusal text ends with the name exactly as the caller gave it.
    EXPECT_EQ(appended.substr(appended.size() - c.path.size()), c.path);
    EXPECT_EQ(out.menu.menuType, KQ_CHAR_MENU_NONE);
  }
  // Client menu files never go to the server, refused or not.
  EXPECT_TRUE(admin_->Received(kMenuFile).empty());
}

// A menu file larger than the MenuFileLimit setting (default 16 MiB;
// environment or configuration) is refused with 67 and its size, unread
// (a menu file becomes a list in memory many times its size).
TEST_F(LocalMenuFileTest, FilesAboveTheLimitAreRefusedWithTheirSize) {
  struct Case {
    const char *what;
    off_t size;
    const char *environment;    // KQMENU_FILE_LIMIT, or unset
    const char *configuration;  // a MenuFileLimit line, or none
    std::string refusal;        // empty: read
  };
  const Case cases[] = {
      {"35 MB under the default", 35000000, nullptr, nullptr,
       "File too large (35000000 bytes, limit 16777216) : big"},
      {"the default's size itself", 16777216, nullptr, nullptr, ""},
      {"a limit from the environment", 2001, "2000", "MenuFileLimit=5000",
       "File too large (2001 bytes, limit 2000) : big"},
      {"a limit from the configuration", 2001, nullptr, "MenuFileLimit=2000",
       "File too large (2001 bytes, limit 2000) : big"},
      {"a limit that is no number keeps the default", 2001, "lots", nullptr, ""},
  };
  const std::string big = root_ + "/menus/big";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // An empty list writes a configuration without a MenuFileLimit line.
    WriteConfig(c.configuration != nullptr ? std::vector<std::string>{c.configuration}
                                           : std::vector<std::string>{});
    ScopedEnvironment limit("KQMENU_FILE_LIMIT", c.environment);
    { std::ofstream(big, std::ios::trunc) << "Red\\R\n"; }
    // Only the size matters; the text stops being read at the first NUL byte, as the file tests
    // show.
    ASSERT_EQ(truncate(big.c_str(), c.size), 0);  // the rest reads as NUL bytes
    Menu file{FileMenu(KQ_MENU_FILE_CLIENT, "big")}, out;
    OwnedStatus status;
    if (c.refusal.empty()) {
      EXPECT_EQ(Expand(file.menu, out, status), 0) << Describe(status);
      continue;
    }
    EXPECT_EQ(Expand(file.menu, out, status), 2);
    ASSERT_EQ(status.numItems, 1u);
    EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_MENU_FILE_NOT_OPENED);
    EXPECT_EQ(std::string(status.items[0].appendedText), c.refusal);
    EXPECT_EQ(out.menu.menuType, KQ_CHAR_MENU_NONE);
  }
  unlink(big.c_str());
}

TEST_F(MenuExpansionTest, TheServerSideCallTakesItsMenuAndNeedsOne) {
  OwnedStatus status;
  KQCharMenuStruct out{};
  // With no menu the call fails with 2 and KQ_ERROR_CHAR_MENU_MISSING.
  EXPECT_EQ(KQExpandSSMenu(&control_, nullptr, &out, &status), 2);
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_CHAR_MENU_MISSING);
  KQCharMenuSSStruct menu{};
  std::strcpy(menu.menuName, "Sizes");
  OwnedStatus none;
  // With a menu but no output pointer, the call returns 0 and sends nothing to the server.
  EXPECT_EQ(KQExpandSSMenu(&control_, &menu, nullptr, &none), 0);
  EXPECT_TRUE(admin_->Received(kServerSideMenu).empty());
}

}  // namespace
}  // namespace kq::test

namespace kq::test {
namespace {

constexpr uint32_t kSchemaCandidates = 106, kFieldCandidates = 107;

TEST_F(MenuExpansionTest, CandidateCallsFindTheirFaultsBeforeTheSession) {
  // A zeroed control has no session or server, so these checks show the argument faults are found
  // before any contact.
  KQControlStruct noSession{};
  KQCompoundSchemaList forms{};
  OwnedStatus typeFault;
  // A type of 7 is refused with KQ_ERROR_NULL_ARGUMENT, while 6 passes that check and then fails
  // with 3 for lack of a server.
  EXPECT_EQ(KQGetListExtSchemaCandidates(&noSession, 7, &forms, &typeFault), 2);
  ASSERT_EQ(typeFault.numItems, 1u);
  EXPECT_EQ(typeFault.items[0].messageNum, KQ_ERROR_NULL_ARGUMENT);
  KQCompoundSchema schema{};
  KQFieldMappingList mappings{};
  KQFieldLimitList limits{};
  OwnedStatus outputFault;
  EXPECT_EQ(KQGetMultipleExtFieldCandidates(&noSession, &schema, &mappings, &limits, nullptr,
                                            &outputFault),
            2);
  ASSERT_EQ(outputFault.numItems, 1u);
  EXPECT_EQ(outputFault.items[0].messageNum, KQ_ERROR_OUTPUT_MISSING);
  OwnedStatus noServer;
  EXPECT_EQ(KQGetListExtSchemaCandidates(&noSession, 6, &forms, &noServer), 3);
}

TEST_F(MenuExpansionTest, CandidatesComeBackFromTheServer) {
  unsigned types[] = {4, 2};
  admin_->Answer<GetMultipleExtFieldCandidatesArgs, GetMultipleExtFieldCandidatesResult>(
      kFieldCandidates,
      [&](const GetMultipleExtFieldCandidatesArgs &, GetMultipleExtFieldCandidatesResult &reply) {
        // The types array is a local of the test, captured by reference, so it outlives the reply
        // that points at it.
        reply.dataTypes = KQUnsignedIntList{2, types};
      });
  KQCompoundSchemaList forms{};
  OwnedStatus status;
  ASSERT_EQ(KQGetListExtSchemaCandidates(&control_, 3, &forms, &status), 0) << Describe(status);
  auto asked = Last<FlagArgs>(kSchemaCandidates, xdr_FlagArgs);
  ASSERT_TRUE(asked && asked->ok);
  // The type argument of 3 reaches the server as the flag of the request.
  EXPECT_EQ(asked->record.flag, 3u);
  FreeKQCompoundSchemaList(&forms, 0);
  KQCompoundSchema schema{};
  KQFieldMappingList mappings{};
  KQFieldLimitList limits{};
  KQUnsignedIntList dataTypes{};
  OwnedStatus fields;
  ASSERT_EQ(
      KQGetMultipleExtFieldCandidates(&control_, &schema, &mappings, &limits, &dataTypes, &fields),
      0)
      << Describe(fields);
  ASSERT_EQ(dataTypes.numItems, 2u);
  EXPECT_EQ(dataTypes.items[0], 4u);
  FreeKQUnsignedIntList(&dataTypes, 0);
  FreeKQFieldMappingList(&mappings, 0);
  FreeKQFieldLimitList(&limits, 0);
}

}  // namespace
}  // namespace kq::test
