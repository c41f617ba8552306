/*
 * Runs the field limit, character menu and structure item checks through tables of cases. Each
 * case builds an input struct, runs the check inside Checked and passes the fault numbers it
 * reports, with the case label, to ExpectFaults. Limit and CharLimit seed zeroed limits of one
 * data type, and the cases adjust only the members they test. MenuTree owns every menu and item
 * array it builds, so the raw pointers given to CheckCharMenu stay valid for the whole test. An
 * empty expected list means the input must pass with no fault.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "checks/char_menu_checks.h"
#include "checks/checks_fixture.h"
#include "checks/field_limit_checks.h"
#include "checks/struct_item_checks.h"

namespace kq::checks {
namespace {

using namespace kq::checks::test;

// Used as both ends of decimal and currency ranges, which hold plain char pointers, so a writable
// array is used instead of a string literal.
char gText[] = "1.00";

// Value-initialised, so every union member a case leaves alone is zero and only the data type
// differs between seeds.
KQFieldLimitStruct Limit(uint32_t type) {
  KQFieldLimitStruct limit{};
  limit.dataType = type;
  return limit;
}

// Menu style and match operation set to 1 make a character limit that passes, as the next test
// shows; the cases below break one member at a time from this base.
KQFieldLimitStruct CharLimit() {
  KQFieldLimitStruct limit = Limit(KQ_DATA_TYPE_CHAR);
  limit.u.charLimits.menuStyle = 1;
  limit.u.charLimits.qbeMatchOperation = 1;
  return limit;
}

// Each row pairs a limit with the fault numbers CheckFieldLimit must report, and several rows sit
// on either side of a bound to pin its exact value.
TEST(FieldLimitChecks, ByDataType) {
  struct Case {
    const char *label;
    std::function<KQFieldLimitStruct()> make;
    std::vector<int> numbers;
  };
  // Takes the seed by value and applies the setter to that copy, so each case starts fresh and no
  // case shares state with another.
  auto with = [](KQFieldLimitStruct limit, auto set) {
    set(limit);
    return limit;
  };
  const Case cases[] = {
      {"none", [] { return Limit(0); }, {}},
      {"time", [] { return Limit(KQ_DATA_TYPE_TIME); }, {}},
      {"time of day", [] { return Limit(KQ_DATA_TYPE_TIME_OF_DAY); }, {}},
      {"view", [] { return Limit(KQ_DATA_TYPE_VIEW); }, {}},
      {"integer 5 to 4",
       [&] { return with(Limit(2), [](auto &l) {
               // A low end above the high end is rejected; equal ends and a negative low end, in
               // the next two cases, both pass.
               l.u.intLimits = {5, 4};
             }); },
       {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"integer 4 to 4",
       [&] { return with(Limit(2), [](auto &l) {
               l.u.intLimits = {4, 4};
             }); },
       {}},
      {"integer -5 to 4",
       [&] { return with(Limit(2), [](auto &l) {
               l.u.intLimits = {-5, 4};
             }); },
       {}},
      {"date backwards",
       [&] { return with(Limit(13), [](auto &l) {
               // A date range whose first member is above its second, expected to fail like the
               // backward integer range.
               l.u.dateLimits = {2, 1};
             }); },
       {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"real precision -1",
       [&] { return with(Limit(3), [](auto &l) {
               // Precision -1 passes and -2 fails, so -1 is the lowest precision the real check
               // accepts.
               l.u.realLimits = {0, 1, -1};
             }); },
       {}},
      {"real precision -2",
       [&] { return with(Limit(3), [](auto &l) {
               l.u.realLimits = {0, 1, -2};
             }); },
       {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"character menu style 0",
       [&] { return with(CharLimit(), [](auto &l) { l.u.charLimits.menuStyle = 0; }); },
       {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"character full text 8",
       [&] { return with(CharLimit(), [](auto &l) { l.u.charLimits.fullTextOptions = 8; }); },
       {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"character storage 4",
       [&] { return with(CharLimit(), [](auto &l) { l.u.charLimits.storageOption = 4; }); },
       {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"diary full text 2",
       [&] { return with(Limit(5), [](auto &l) { l.u.diaryLimits.fullTextOptions = 2; }); },
       {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"diary full text 5",
       [&] { return with(Limit(5), [](auto &l) { l.u.diaryLimits.fullTextOptions = 5; }); },
       {}},
      {"enumeration kind 4",
       [&] { return with(Limit(6), [](auto &l) { l.u.enumLimits.listStyle = 4; }); },
       {KQ_ERROR_BAD_ENUM_LIMIT_KIND}},
      {"enumeration of no names",
       [&] { return with(Limit(8), [](auto &l) { l.u.enumLimits.listStyle = 1; }); },
       {KQ_ERROR_NAME_LIST_EMPTY}},
      {"enumeration of no items",
       [&] { return with(Limit(6), [](auto &l) { l.u.enumLimits.listStyle = 2; }); },
       {KQ_ERROR_NAME_LIST_EMPTY}},
      {"enumeration query without a server",
       [&] {
         // List style 3 with a schema filled in but no server, expected to be reported as a
         // missing name.
         return with(Limit(6), [](auto &l) {
           l.u.enumLimits.listStyle = 3;
           Put(l.u.enumLimits.u.queryList.schema, "F");
         });
       },
       {KQ_ERROR_NAME_MISSING}},
      {"decimal",
       [&] { return with(Limit(10), [](auto &l) {
               // Both range ends point at the same text and the third member stays 0; this is the
               // passing decimal base.
               l.u.decimalLimits = {gText, gText, 0};
             }); },
       {}},
      {"decimal without a high end",
       [&] { return with(Limit(10), [](auto &l) {
               // A null high end is rejected even though the low end is present.
               l.u.decimalLimits = {gText, nullptr, 0};
             }); },
       {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"currency precision -1",
       [&] {
         // Both ends are present, so only the precision causes the fault: unlike the real limit,
         // currency rejects -1.
         return with(Limit(12), [](auto &l) {
           l.u.currencyLimits.rangeLow = gText;
           l.u.currencyLimits.rangeHigh = gText;
           l.u.currencyLimits.precision = -1;
         });
       },
       {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"attachment",
       [&] { return with(Limit(11), [](auto &l) {
               // 2147483647 passes and 2147483648 in the next case fails, placing the size bound
               // at the signed 32-bit maximum.
               l.u.attachLimits = {2147483647u, 1, 4};
             }); },
       {}},
      {"attachment too large",
       [&] { return with(Limit(11), [](auto &l) {
               l.u.attachLimits = {2147483648u, 1, 0};
             }); },
       {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"attachment type 2",
       [&] { return with(Limit(11), [](auto &l) {
               // A second member of 2 is rejected, while 1 passes in the first attachment case.
               l.u.attachLimits = {1, 2, 0};
             }); },
       {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"table",
       [&] {
         return with(Limit(33), [](auto &l) {
           Put(l.u.tableLimits.schema, "F");
           Put(l.u.tableLimits.server, "S");
           // 9999 passes and 10000 in the next case fails, so 9999 is the largest maxRetrieve
           // allowed.
           l.u.tableLimits.maxRetrieve = 9999;
         });
       },
       {}},
      {"table of 10000 rows",
       [&] {
         return with(Limit(33), [](auto &l) {
           Put(l.u.tableLimits.schema, "F");
           Put(l.u.tableLimits.server, "S");
           l.u.tableLimits.maxRetrieve = 10000;
         });
       },
       {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"column source 5",
       [&] { return with(Limit(34), [](auto &l) { l.u.columnLimits.dataSource = 5; }); },
       {KQ_ERROR_BAD_OPTION}},
      {"column length 256",
       [&] { return with(Limit(34), [](auto &l) { l.u.columnLimits.colLength = 256; }); },
       {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"display units 2",
       [&] { return with(Limit(43), [](auto &l) { l.u.displayLimits.lengthUnits = 2; }); },
       {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"data type 1", [] { return Limit(1); }, {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"data type 9", [] { return Limit(9); }, {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"data type 35", [] { return Limit(35); }, {KQ_ERROR_BAD_FIELD_LIMIT}},
      {"data type 44", [] { return Limit(44); }, {KQ_ERROR_BAD_FIELD_LIMIT}},
  };
  for (const Case &c : cases) {
    // make runs on every pass, and the check gets a pointer to this local copy, so anything it
    // writes into the limit stays with this case.
    KQFieldLimitStruct limit = c.make();
    ExpectFaults(Checked([&](KQStatusList *s) { return CheckFieldLimit(&limit, kBytes, s); }),
                 c.numbers, c.label);
  }
}

// A passing character limit with no pattern is expected to come back with an allocated empty
// pattern; a 256-character pattern is then rejected.
TEST(FieldLimitChecks, ACharacterLimitGetsAnEmptyPattern) {
  KQFieldLimitStruct limit = CharLimit();
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckFieldLimit(&limit, kBytes, s); }), {});
  ASSERT_NE(limit.u.charLimits.pattern, nullptr);
  EXPECT_STREQ(limit.u.charLimits.pattern, "");
  // The test releases the pattern the check set, using std::free, before pointing the member at a
  // buffer it owns.
  std::free(limit.u.charLimits.pattern);
  // 256 characters of 'p', one more than a pattern may hold if 256 is to count as too long.
  std::string pattern(256, 'p');
  limit.u.charLimits.pattern = pattern.data();
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckFieldLimit(&limit, kBytes, s); }),
               {KQ_ERROR_BAD_FIELD_LIMIT});
}

// Limits, data types and ids are matched by index: a type 0 limit on a char field passes, the null
// limit is skipped, and the integer limit on a real field mismatches.
TEST(FieldLimitChecks, LimitsOfSeveralFieldsMatchTheirTypes) {
  KQFieldLimitStruct integer = Limit(KQ_DATA_TYPE_INTEGER), none = Limit(0);
  KQFieldLimitStruct *limits[] = {&none, nullptr, &integer};
  uint32_t types[] = {KQ_DATA_TYPE_CHAR, KQ_DATA_TYPE_CHAR, KQ_DATA_TYPE_REAL};
  KQInternalId ids[] = {7, 8, 9};
  KQUnsignedIntList dataTypes{3, types};
  KQInternalIdList fieldIds{3, ids};
  const Outcome outcome = Checked([&](KQStatusList *s) {
    return CheckFieldLimits(3, limits, &dataTypes, &fieldIds, kBytes, s);
  });
  ExpectFaults(outcome, {KQ_ERROR_LIMIT_OF_OTHER_TYPE});
  // The appended text is 9, the id at the same index as the mismatched limit.
  EXPECT_EQ(outcome.appended[0], "9");
  // Without the data type list no types are compared, so the same limits pass.
  ExpectFaults(Checked([&](KQStatusList *s) {
                 return CheckFieldLimits(3, limits, nullptr, &fieldIds, kBytes, s);
               }),
               {});
}

// A list menu of `items` value items, and a chain of menus `depth` levels
// below it.
struct MenuTree {
  // Held by unique_ptr so that growing the vectors moves only the owners and the menus and items
  // keep their addresses.
  std::vector<std::unique_ptr<KQCharMenuStruct>> menus;
  std::vector<std::unique_ptr<KQCharMenuItemStruct[]>> items;
  // Every value item of every menu points at this one buffer.
  char value[2] = "v";

  // Appends a type 1 menu of count items, each labelled and of item type 1 pointing at value; a
  // count of 0 gives an empty item list.
  KQCharMenuStruct *List(uint32_t count) {
    menus.push_back(std::make_unique<KQCharMenuStruct>());
    items.push_back(std::make_unique<KQCharMenuItemStruct[]>(count));
    KQCharMenuStruct *menu = menus.back().get();
    menu->menuType = 1;
    menu->u.menuList = {count, items.back().get()};
    for (uint32_t i = 0; i < count; ++i) {
      Put(items.back()[i].label, "Item");
      items.back()[i].item.itemType = 1;
      items.back()[i].item.u.value = value;
    }
    return menu;
  }
  // Builds depth + 1 menus; each level turns the single item above into type 2 pointing at the new
  // child, so Nested(15) leaves the deepest menu 15 levels below the top.
  KQCharMenuStruct *Nested(uint32_t depth) {
    KQCharMenuStruct *top = List(1);
    KQCharMenuStruct *menu = top;
    for (uint32_t level = 0; level < depth; ++level) {
      KQCharMenuStruct *child = List(1);
      menu->u.menuList.items[0].item.itemType = 2;
      menu->u.menuList.items[0].item.u.childMenu = child;
      menu = child;
    }
    return top;
  }
};

// 199 items pass and 200 fail, 15 nested levels pass and 16 fail, and an empty item list counts as
// a missing menu.
TEST(CharMenuChecks, ItemsAndDepth) {
  MenuTree tree;
  struct Case {
    const char *label;
    KQCharMenuStruct *menu;
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {"199 items", tree.List(199), {}},
      {"200 items", tree.List(200), {KQ_ERROR_TOO_MANY_MENU_ITEMS}},
      {"15 levels below the top", tree.Nested(15), {}},
      {"16 levels below the top", tree.Nested(16), {KQ_ERROR_CHAR_MENU_TOO_DEEP}},
      {"empty list", tree.List(0), {KQ_ERROR_CHAR_MENU_MISSING}},
  };
  for (const Case &c : cases)
    ExpectFaults(
        Checked([&](KQStatusList *s) { return CheckCharMenu(c.menu, false, 0, kBytes, s); }),
        c.numbers, c.label);
  // Item type 3 is rejected as a bad item type.
  KQCharMenuStruct *bad = tree.List(1);
  bad->u.menuList.items[0].item.itemType = 3;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckCharMenu(bad, false, 0, kBytes, s); }),
               {KQ_ERROR_BAD_CHAR_MENU_ITEM_TYPE});
  // With the label also cleared the expected faults become bad menu then missing name, and the bad
  // item type is no longer among them.
  bad->u.menuList.items[0].label[0] = '\0';
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckCharMenu(bad, false, 0, kBytes, s); }),
               {KQ_ERROR_BAD_CHAR_MENU, KQ_ERROR_NAME_MISSING});
  // A null menu passes when the second argument is true and is reported missing when it is false.
  ExpectFaults(Checked([](KQStatusList *s) { return CheckCharMenu(nullptr, true, 0, kBytes, s); }),
               {});
  ExpectFaults(Checked([](KQStatusList *s) { return CheckCharMenu(nullptr, false, 0, kBytes, s); }),
               {KQ_ERROR_CHAR_MENU_MISSING});
  // The depth is tested before anything else.
  ExpectFaults(Checked([](KQStatusList *s) { return CheckCharMenu(nullptr, true, 16, kBytes, s); }),
               {KQ_ERROR_CHAR_MENU_TOO_DEEP});
}

TEST(CharMenuChecks, OtherKinds) {
  char command[] = "select 1", file[] = "menu.txt";
  struct Case {
    const char *label;
    std::function<void(KQCharMenuStruct &)> set;
    std::vector<int> numbers;
  };
  // A query menu that passes: form and server named, first label field 8 and value field 9.
  auto query = [](KQCharMenuStruct &m) {
    m.menuType = 2;
    Put(m.u.menuQuery.schema, "Form");
    Put(m.u.menuQuery.server, "srv");
    m.u.menuQuery.labelField[0] = 8;
    m.u.menuQuery.valueField = 9;
  };
  const Case cases[] = {
      {"none", [](KQCharMenuStruct &m) { m.menuType = 0; }, {}},
      {"type 7", [](KQCharMenuStruct &m) { m.menuType = 7; }, {KQ_ERROR_BAD_CHAR_MENU_TYPE}},
      {"query", query, {}},
      {"query with value field 0",
       [&](KQCharMenuStruct &m) {
         query(m);
         // A value field of 0 adds a bad field id after the bad menu fault; the loop below checks
         // that the second appended text is "0".
         m.u.menuQuery.valueField = 0;
       },
       {KQ_ERROR_BAD_CHAR_MENU, KQ_ERROR_BAD_FIELD_ID}},
      {"query without a server",
       [&](KQCharMenuStruct &m) {
         query(m);
         m.u.menuQuery.server[0] = '\0';
       },
       {KQ_ERROR_BAD_CHAR_MENU}},
      {"file on the server",
       [&](KQCharMenuStruct &m) {
         m.menuType = 3;
         // Location 1 passes and 3 fails; in the unnamed case, location 2 with a null name fails
         // on the name instead.
         m.u.menuFile = {1, file};
       },
       {}},
      {"file at 3",
       [&](KQCharMenuStruct &m) {
         m.menuType = 3;
         m.u.menuFile = {3, file};
       },
       {KQ_ERROR_BAD_MENU_FILE_LOCATION}},
      {"file unnamed",
       [](KQCharMenuStruct &m) {
         m.menuType = 3;
         m.u.menuFile = {2, nullptr};
       },
       {KQ_ERROR_BAD_MENU_FILE_NAME}},
      {"SQL",
       [&](KQCharMenuStruct &m) {
         m.menuType = 4;
         Put(m.u.menuSQL.server, "srv");
         m.u.menuSQL.sqlCommand = command;
         m.u.menuSQL.labelIndex[0] = 1;
         m.u.menuSQL.valueIndex = 1;
       },
       {}},
      {"SQL without a value column",
       [&](KQCharMenuStruct &m) {
         // The same as the passing SQL case except that valueIndex stays 0.
         m.menuType = 4;
         Put(m.u.menuSQL.server, "srv");
         m.u.menuSQL.sqlCommand = command;
         m.u.menuSQL.labelIndex[0] = 1;
       },
       {KQ_ERROR_BAD_CHAR_MENU}},
      {"server side unnamed",
       [](KQCharMenuStruct &m) { m.menuType = 5; },
       {KQ_ERROR_BAD_CHAR_MENU}},
      {"forms of a server",
       [](KQCharMenuStruct &m) {
         m.menuType = 6;
         Put(m.u.menuDD.server, "srv");
         // structType 1 passes with only a server named, while 2 and 3, in the next cases, are
         // both reported as a bad menu.
         m.u.menuDD.menuData.structType = 1;
       },
       {}},
      {"fields of no form",
       [](KQCharMenuStruct &m) {
         m.menuType = 6;
         Put(m.u.menuDD.server, "srv");
         m.u.menuDD.menuData.structType = 2;
       },
       {KQ_ERROR_BAD_CHAR_MENU}},
      {"dictionary kind 3",
       [](KQCharMenuStruct &m) {
         m.menuType = 6;
         Put(m.u.menuDD.server, "srv");
         m.u.menuDD.menuData.structType = 3;
       },
       {KQ_ERROR_BAD_CHAR_MENU}},
  };
  for (const Case &c : cases) {
    // Zeroed on every pass so that nothing set by an earlier case reaches the next one.
    KQCharMenuStruct menu{};
    c.set(menu);
    const Outcome outcome =
        Checked([&](KQStatusList *s) { return CheckCharMenu(&menu, false, 0, kBytes, s); });
    ExpectFaults(outcome, c.numbers, c.label);
    // Only the case that expects a bad field id as its second fault also checks the appended id.
    if (c.numbers.size() == 2 && c.numbers[1] == KQ_ERROR_BAD_FIELD_ID) {
      EXPECT_EQ(outcome.appended[1], "0");
    }
  }
}

// For each item type, whether a one-item list passes for export and for import; a rejected type
// gives bad item then bad item type, with the type appended as decimal text.
TEST(StructItemChecks, ExportAndImportTypes) {
  struct Case {
    uint32_t type;
    bool exported;
    bool imported;
  };
  // Type 2 fails import with or without the variant bit, and the bit stays in the appended text.
  const Case cases[] = {
      {1, true, true},
      {2, true, false},
      {2 | kStructItemVariantBit, true, false},
      {4, true, false},
      {18, true, true},
      {19, false, false},
      {30, true, true},
      {103, true, false},
      {0x40000001, true, true},
      {0x40000007, false, false},
      {0x4000000C, true, true},
      {0x4000001E, true, true},
      {0, false, false},
  };
  for (const Case &c : cases) {
    KQStructItemStruct item{};
    item.type = c.type;
    Put(item.name, "Name");
    // A list holding just this one item.
    KQStructItemList list{1, &item};
    for (Transfer transfer : {Transfer::kExport, Transfer::kImport}) {
      const bool accepted = transfer == Transfer::kExport ? c.exported : c.imported;
      const Outcome outcome =
          Checked([&](KQStatusList *s) { return CheckStructItemList(&list, transfer, kBytes, s); });
      if (accepted) {
        ExpectFaults(outcome, {}, std::to_string(c.type));
      } else {
        // The type as given, its variant bit included.
        ExpectFaults(outcome, {KQ_ERROR_BAD_STRUCT_ITEM, KQ_ERROR_BAD_STRUCT_ITEM_TYPE},
                     std::to_string(c.type));
        EXPECT_EQ(outcome.appended[1], std::to_string(c.type));
      }
    }
  }
  // An accepted type with no name fails on the name, even for export.
  KQStructItemStruct unnamed{};
  unnamed.type = 1;
  KQStructItemList list{1, &unnamed};
  ExpectFaults(Checked([&](KQStatusList *s) {
                 return CheckStructItemList(&list, Transfer::kExport, kBytes, s);
               }),
               {KQ_ERROR_BAD_STRUCT_ITEM, KQ_ERROR_NAME_MISSING});
  // A null list is reported empty for export but passes for import.
  ExpectFaults(Checked([](KQStatusList *s) {
                 return CheckStructItemList(nullptr, Transfer::kExport, kBytes, s);
               }),
               {KQ_ERROR_STRUCT_ITEM_LIST_EMPTY});
  ExpectFaults(Checked([](KQStatusList *s) {
                 return CheckStructItemList(nullptr, Transfer::kImport, kBytes, s);
               }),
               {});
}

}  // namespace
}  // namespace kq::checks
