// Menu files read into list menus, and locale names split for their
// localized names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/menus/locale_name.h"
#include "api/menus/menu_file.h"
#include "kq/release.h"
#include "menu_shape.h"
#include "platform/message_numbers.h"
#include "session/status/status_list.h"

namespace kq::api {
namespace {

struct FileCase {
  const char *name;
  std::string text;
  std::string shape;
  // When this is set, the reading also ends early, and the shape holds only the items read before
  // the fault.
  int error;  // the status the reading ends with, 0 for none
};

std::string Tabs(int count) {
  return std::string(static_cast<std::size_t>(count), '\t');
}

// 300 characters are more than an item keeps; label and value are each cut to 254.
const std::string kLong(300, 'L');

const FileCase kFileCases[] = {
    {"NestingByTabs", "Colours\n\tRed\\R\n\tBlue\nSizes\\S\n", "Colours{Red=R,Blue=Blue},Sizes=S",
     0},
    {"ClimbsBackToAnyOpenLevel", "A\n\tB\n\t\tC\nD\n\tE\n", "A{B{C=C}},D{E=E}", 0},
    {"TwoTabsDeeperNestOneLevel", "A\n\t\tB\n\tC\n", "A{B=B,C=C}", 0},
    {"FirstItemIndented", "# menu\n\tA\nB\n", "", KQ_ERROR_BAD_CHAR_MENU},
    {"FourteenTabsAccepted", "A\n" + Tabs(14) + "B\n", "A{B=B}", 0},
    {"FifteenTabsRefused", "A\n" + Tabs(15) + "B\nC\n", "A=A", KQ_ERROR_CHAR_MENU_TOO_DEEP},
    {"EmptyValue", "A\\\n", "A=", 0},
    {"EmptyLabel", "\\B\n", "=B", 0},
    {"OnlyTheFirstBackslashSplits", "A\\B\\X\n", "A=B\\X", 0},
    {"OnlyTabsIsAnEmptyItem", "A\n\t\t\r\n", "A{=}", 0},
    {"CommentsBlankLinesAndLineEnds", "#x\r\n\r\n\n A#b\r\r\n", " A#b= A#b", 0},
    {"LongLabelIsCutForLabelAndValue", kLong + "\n",
     std::string(254, 'L') + "=" + std::string(254, 'L'), 0},
    {"LongLineArrivesInPieces", std::string(600, 'X'),
     std::string(254, 'X') + "=" + std::string(254, 'X') + "," + std::string(72, 'X') + "=" +
         std::string(72, 'X'),
     0},
    {"TextEndsAtNul", std::string("A\n\0B\n", 5), "A=A", 0},
    {"EmptyText", "", "", 0},
};

class MenuFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(MenuFileTest, ReadsAsTheLinesSay) {
  const FileCase &c = GetParam();
  KQCharMenuStruct menu{};
  OwnedStatusList status;
  ReadMenuText(c.text, "menus/colours", &menu, &status.list);
  // Every reading leaves a list menu, even on empty text or a fault.
  EXPECT_EQ(menu.menuType, KQ_CHAR_MENU_LIST);
  EXPECT_EQ(test::MenuShape(menu), c.shape);
  if (c.error == 0) {
    EXPECT_EQ(status.list.numItems, 0u);
  } else {
    ASSERT_EQ(status.list.numItems, 1u);
    EXPECT_EQ(status.list.items[0].messageNum, c.error);
    EXPECT_EQ(status.list.items[0].messageType, KQ_MESSAGE_ERROR);
    // Only the indentation fault names the file.
    const std::string appended =
        status.list.items[0].appendedText != nullptr ? status.list.items[0].appendedText : "";
    EXPECT_EQ(appended, c.error == KQ_ERROR_BAD_CHAR_MENU ? "menus/colours" : "");
  }
  FreeKQCharMenuStruct(&menu, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, MenuFileTest, ::testing::ValuesIn(kFileCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MenuFileLineTest, ArgumentsAndTheMenuBeingBuiltAreRequired) {
  EXPECT_EQ(AddMenuFileLine("A", nullptr), KQ_ERROR_MENU_LINE_ARGUMENT);
  MenuFileReading reading;
  EXPECT_EQ(AddMenuFileLine("A", &reading), KQ_ERROR_MENU_LINE_ARGUMENT);
}

TEST(MenuFileLineTest, ItemsGrowAndReplaceEarlierContents) {
  // The menu had something before: it is released, not leaked (ASan).
  KQCharMenuStruct menu{};
  std::string text;
  // 23 items, each with a child, make the list grow past any small first size; the second reading
  // must then free them all.
  for (int i = 0; i < 23; ++i) text += "item" + std::to_string(i) + "\n\tsub\n";
  ReadMenuText(text, nullptr, &menu, nullptr);
  ASSERT_EQ(menu.u.menuList.numItems, 23u);
  EXPECT_EQ(std::string(menu.u.menuList.items[22].label), "item22");
  OwnedStatusList status;
  ReadMenuText("A\n", nullptr, &menu, &status.list);
  EXPECT_EQ(test::MenuShape(menu), "A=A");
  FreeKQCharMenuStruct(&menu, 0);
}

struct LocaleCase {
  const char *locale;
  const char *language, *country, *codeSet, *modifier;
};

TEST(SplitLocaleTest, PartsAreFoundInOrderAndNeverEmpty) {
  const LocaleCase cases[] = {
      {"en_US.UTF-8@euro", "en", "US", "UTF-8", "euro"},
      {"en.UTF-8", "en.UTF-8", nullptr, nullptr, nullptr},
      {"de_DE", "de", "DE", nullptr, nullptr},
      {"fr", "fr", nullptr, nullptr, nullptr},
      {"_US", "US", nullptr, nullptr, nullptr},
      {"de_DE.ISO-8859-1\n", "de", "DE", "ISO-8859-1\n", nullptr},
      {"", nullptr, nullptr, nullptr, nullptr},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  auto text = [](const char *part) { return std::string(part != nullptr ? part : "<none>"); };
  for (const LocaleCase &c : cases) {
    SCOPED_TRACE(text(c.locale));
    SplitLocale split;
    // The locale is split into language, then '_' country, '.' code set and '@' modifier. A '.'
    // with no country stays in the language, a leading '_' leaves "US" as the language, and a
    // trailing newline stays in the code set.
    ASSERT_EQ(SplitLocaleName(c.locale, &split), 0);
    EXPECT_EQ(text(split.language), text(c.language));
    EXPECT_EQ(text(split.country), text(c.country));
    EXPECT_EQ(text(split.codeSet), text(c.codeSet));
    EXPECT_EQ(text(split.modifier), text(c.modifier));
  }
  // A null output returns -1; empty and null locales return 0 with every part null.
  EXPECT_EQ(SplitLocaleName("en_US", nullptr), -1);
  // A locale longer than a control record's keeps its first 64 characters.
  SplitLocale split;
  const std::string longName = "xx_" + std::string(100, 'Y');
  SplitLocaleName(longName.c_str(), &split);
  // 64 characters are kept: "xx_" is 3 of them, so the country has 61 Y's.
  EXPECT_EQ(std::string(split.country), std::string(61, 'Y'));
}

}  // namespace
}  // namespace kq::api
