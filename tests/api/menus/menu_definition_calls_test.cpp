// The character-menu definition calls at the loopback server: the masks
// they send, what they hand back, and the refusals and warnings that send
// nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "api/admin/admin_fixture.h"
#include "kq/menus.h"
#include "kq/release.h"
#include "menu_shape.h"
#include "platform/message_numbers.h"

namespace kq::test {
namespace {

// Procedure numbers the menu calls go out under; `Last` and `Received` look up sent records by
// them.
constexpr uint32_t kGetMenu = 16, kSetMenu = 17, kCreateMenu = 18, kDeleteMenu = 19,
                   kListMenus = 20, kMultipleMenus = 87;

// Every test can read the same single-item list menu, answered at `kGetMenu` with refresh code 2,
// change time 4242, owner "Ann" and help "help".
class MenuDefinitionTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    // `item_` is a fixture member, so the reply and `ListMenu` point at storage that lives as long
    // as the test.
    std::strcpy(item_.label, "Red");
    item_.item.itemType = KQ_MENU_ITEM_VALUE;
    item_.item.u.value = const_cast<char *>("R");
    admin_->Answer<ObjectNameArgs, GetCharMenuResult>(
        kGetMenu, [this](const ObjectNameArgs &, GetCharMenuResult &reply) {
          reply.refreshCode = 2;
          reply.changed = 4242;
          reply.menu.menuType = KQ_CHAR_MENU_LIST;
          reply.menu.u.menuList = KQCharMenuList{1, &item_};
          std::strcpy(reply.owner, "Ann");
          reply.helpText = const_cast<char *>("help");
          // 5 counts the terminating NUL of "help".
          reply.helpTextLength = 5;
        });
  }

  // `MenuShape` renders this one-item list menu as "Red=R".
  KQCharMenuStruct ListMenu() {
    KQCharMenuStruct menu{};
    menu.menuType = KQ_CHAR_MENU_LIST;
    menu.u.menuList = KQCharMenuList{1, &item_};
    return menu;
  }

  KQCharMenuItemStruct item_{};
};

TEST_F(MenuDefinitionTest, AReadAsksForThePartsPassedAndAlwaysGetsCodeAndTime) {
  unsigned code = 0;
  KQTimestamp when = 0;
  OwnedStatus bare;
  ASSERT_EQ(KQGetCharMenu(&control_, "Colours", &code, nullptr, nullptr, &when, nullptr, nullptr,
                          nullptr, nullptr, &bare),
            0)
      << Describe(bare);
  auto asked = Last<ObjectNameArgs>(kGetMenu, xdr_ObjectNameArgs);
  ASSERT_TRUE(asked && asked->ok);
  EXPECT_STREQ(asked->record.name, "Colours");
  // Asking only for code and time sends mask 0, yet both still come back filled, so they are
  // returned whatever the mask.
  EXPECT_EQ(asked->record.number, 0u);
  EXPECT_EQ(code, 2u);
  EXPECT_EQ(when, 4242);

  KQCharMenuStruct menu{};
  // Starts as "stale" so the check below shows the call overwrites the caller's buffer with the
  // owner.
  char owner[255] = "stale";
  char *help = nullptr;
  OwnedStatus full;
  ASSERT_EQ(KQGetCharMenu(&control_, "Colours", nullptr, &menu, &help, nullptr, owner, nullptr,
                          nullptr, nullptr, &full),
            0);
  asked = Last<ObjectNameArgs>(kGetMenu, xdr_ObjectNameArgs);
  // Each non-null output adds its bit: menu, help and owner here.
  EXPECT_EQ(asked->record.number,
            KQ_CHARMENU_GET_MENU | KQ_CHARMENU_GET_HELP | KQ_CHARMENU_GET_OWNER);
  EXPECT_EQ(MenuShape(menu), "Red=R");
  EXPECT_STREQ(help, "help");
  EXPECT_STREQ(owner, "Ann");
  // The returned menu and help text belong to the caller and are released here.
  FreeKQCharMenuStruct(&menu, 0);
  std::free(help);
}

TEST_F(MenuDefinitionTest, ChangesSendTheirMaskOrNothing) {
  OwnedStatus same;
  // Renaming a menu to its own name with nothing else to change returns 1 with message 54 and
  // sends no request.
  EXPECT_EQ(KQSetCharMenu(&control_, "Colours", "Colours", nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, &same),
            1);
  ASSERT_EQ(same.numItems, 1u);
  EXPECT_EQ(same.items[0].messageNum, 54);
  EXPECT_TRUE(admin_->Received(kSetMenu).empty());

  OwnedStatus renamed;
  ASSERT_EQ(KQSetCharMenu(&control_, "Colours", "Shades", nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, &renamed),
            0)
      << Describe(renamed);
  auto sent = Last<SetCharMenuArgs>(kSetMenu, xdr_SetCharMenuArgs);
  ASSERT_TRUE(sent && sent->ok);
  // Only the new name was given, so only the name bit is set.
  EXPECT_EQ(sent->record.givenMask, KQ_CHARMENU_SET_NAME);
  EXPECT_STREQ(sent->record.newName, "Shades");

  KQCharMenuStruct menu = ListMenu();
  unsigned code = 3;
  OwnedStatus changed;
  // Refresh code, menu and owner each set a bit in the mask; the last text, "t", is sent as
  // `callText` without adding a bit.
  ASSERT_EQ(KQSetCharMenu(&control_, "Colours", nullptr, &code, &menu, nullptr, "Bob", nullptr,
                          nullptr, "t", &changed),
            0);
  sent = Last<SetCharMenuArgs>(kSetMenu, xdr_SetCharMenuArgs);
  EXPECT_EQ(sent->record.givenMask,
            KQ_CHARMENU_SET_REFRESH | KQ_CHARMENU_SET_MENU | KQ_CHARMENU_SET_OWNER);
  EXPECT_EQ(sent->record.refreshCode, 3u);
  EXPECT_EQ(MenuShape(sent->record.menu), "Red=R");
  EXPECT_STREQ(sent->record.callText, "t");
}

TEST_F(MenuDefinitionTest, RefreshCodesAndMissingMenusAreRefused) {
  KQCharMenuStruct menu = ListMenu();
  // These cases refuse refresh codes 0 and 4, while 1 and 3 are sent.
  unsigned bad = 4;
  struct Case {
    const char *what;
    std::function<int(KQStatusList *)> call;
    int number;
  };
  const Case cases[] = {
      {"set code 4",
       [&](KQStatusList *s) {
         return KQSetCharMenu(&control_, "M", nullptr, &bad, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, s);
       },
       KQ_ERROR_BAD_REFRESH_CODE},
      {"create code 0",
       [&](KQStatusList *s) {
         return KQCreateCharMenu(&control_, "M", 0, &menu, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, s);
       },
       KQ_ERROR_BAD_REFRESH_CODE},
      {"create code 4",
       [&](KQStatusList *s) {
         return KQCreateCharMenu(&control_, "M", 4, &menu, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, s);
       },
       KQ_ERROR_BAD_REFRESH_CODE},
      {"create without menu",
       [&](KQStatusList *s) {
         return KQCreateCharMenu(&control_, "M", 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, s);
       },
       KQ_ERROR_CHAR_MENU_MISSING},
      {"list without output",
       [&](KQStatusList *s) {
         return KQGetListCharMenu(&control_, 0, nullptr, nullptr, nullptr, nullptr, s);
       },
       KQ_ERROR_OUTPUT_MISSING},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OwnedStatus status;
    // Each refusal returns 2 and puts its error first in the status list.
    EXPECT_EQ(c.call(&status), 2);
    ASSERT_GE(status.numItems, 1u);
    EXPECT_EQ(status.items[0].messageNum, c.number);
  }
  // None of the refused calls reached the server.
  EXPECT_TRUE(admin_->Procedures().empty());
  OwnedStatus created;
  // The same menu with code 1 goes through, showing the refusals above came from the code and the
  // missing menu alone.
  ASSERT_EQ(KQCreateCharMenu(&control_, "M", 1, &menu, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &created),
            0)
      << Describe(created);
  auto sent = Last<CreateCharMenuArgs>(kCreateMenu, xdr_CreateCharMenuArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_EQ(sent->record.refreshCode, 1u);
  EXPECT_EQ(MenuShape(sent->record.menu), "Red=R");
}

TEST_F(MenuDefinitionTest, ListsDeletesAndSeveralMenus) {
  char first[] = "Colours", second[] = "Sizes";
  // Counts include the NUL: "Colours" has 7 characters, so 8; "Sizes" has 5, so 6.
  KQCountedString counted[] = {{8, first}, {6, second}};
  admin_->Answer<GetListCharMenuArgs, ObjectNameListResult>(
      kListMenus, [&](const GetListCharMenuArgs &, ObjectNameListResult &reply) {
        reply.names = KQCountedStringList{2, counted};
      });
  KQNameList names{};
  OwnedStatus listed;
  ASSERT_EQ(KQGetListCharMenu(&control_, 5, nullptr, nullptr, nullptr, &names, &listed), 0)
      << Describe(listed);
  ASSERT_EQ(names.numItems, 2u);
  EXPECT_STREQ(names.items[1], "Sizes");
  FreeKQNameList(&names, 0);

  OwnedStatus gone;
  // The delete option and reason text are sent unchanged.
  ASSERT_EQ(KQDeleteCharMenu(&control_, "Colours", 2, "why", &gone), 0);
  auto deleted = Last<DeleteObjectArgs>(kDeleteMenu, xdr_DeleteObjectArgs);
  ASSERT_TRUE(deleted && deleted->ok);
  EXPECT_EQ(deleted->record.deleteOption, 2u);
  EXPECT_STREQ(deleted->record.objectText, "why");

  KQCharMenuStruct served = ListMenu();
  KQCountedString help[] = {{5, const_cast<char *>("help")}};
  admin_->Answer<GetMultipleObjectsArgs, GetMultipleCharMenusResult>(
      kMultipleMenus, [&](const GetMultipleObjectsArgs &, GetMultipleCharMenusResult &reply) {
        reply.menus = KQCharMenuStructList{1, &served};
        reply.helpTexts = KQCountedStringList{1, help};
      });
  KQCharMenuStructList menus{};
  KQTextStringList helps{};
  OwnedStatus several;
  // Only the menus and help-text outputs are passed, so the wanted mask carries just those two
  // bits.
  ASSERT_EQ(KQGetMultipleCharMenus(&control_, 0, nullptr, nullptr, nullptr, nullptr, &menus, &helps,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, &several),
            0)
      << Describe(several);
  auto asked = Last<GetMultipleObjectsArgs>(kMultipleMenus, xdr_GetMultipleObjectsArgs);
  ASSERT_TRUE(asked && asked->ok);
  EXPECT_EQ(asked->record.wantedMask, KQ_CHARMENU_MULTIPLE_MENUS | KQ_CHARMENU_MULTIPLE_HELP);
  ASSERT_EQ(menus.numItems, 1u);
  EXPECT_EQ(MenuShape(menus.items[0]), "Red=R");
  ASSERT_EQ(helps.numItems, 1u);
  EXPECT_STREQ(helps.items[0], "help");
  // The returned lists belong to the caller and are released with their items.
  FreeKQCharMenuStructList(&menus, 0);
  FreeKQTextStringList(&helps, 0);
}

}  // namespace
}  // namespace kq::test
