// Menus built from result rows: grouping by label columns, duplicates, the
// limit, folding of empty-labelled sub-menus, and the text of each type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "api/menus/menu_from_rows.h"
#include "kq/dates.h"
#include "kq/release.h"
#include "menu_shape.h"

namespace kq::api {
namespace {

// Rows of character values, owned by the test.
class Rows {
 public:
  // Each row becomes a vector of CHAR values that point at the caller's texts without copying
  // them, so those texts must outlive the object; a row of three texts gives three values in
  // column order.
  Rows(std::initializer_list<std::vector<const char *>> rows) {
    for (const auto &row : rows) {
      std::vector<KQValueStruct> values;
      for (const char *text : row) {
        KQValueStruct value{};
        value.dataType = KQ_DATA_TYPE_CHAR;
        value.u.charVal = const_cast<char *>(text);
        values.push_back(value);
      }
      values_.push_back(std::move(values));
    }
    // The lists are built in a second pass, once values_ holds every row, so each KQValueList
    // points at an inner vector that is no longer being moved by appends to values_.
    for (auto &values : values_)
      lists_.push_back(KQValueList{static_cast<uint32_t>(values.size()), values.data()});
  }
  // The returned list points into lists_, so it is only good while this object lives.
  KQValueListList list() {
    return KQValueListList{static_cast<uint32_t>(lists_.size()), lists_.data()};
  }

 private:
  std::vector<std::vector<KQValueStruct>> values_;
  std::vector<KQValueList> lists_;
};

// labels holds column numbers counted from 1, ended by the first 0; value is the value column;
// maximum 0 lists every row while 1 stops after one item; count is the number of value items the
// builder reports.
struct RowsCase {
  const char *name;
  Rows rows;
  // Entries the initializer leaves out are zero, and a zero ends the label columns.
  int32_t labels[kMenuLabelColumns];
  int32_t value;
  uint32_t maximum;
  std::string shape;
  uint32_t count;
};

// Traced from the cases: a row merges into a sub-menu only with the item just before it, so X, Y,
// X gives two X sub-menus; a repeated label and value is dropped even when not adjacent, while the
// same label with another value stays; an empty second label folds its one-item sub-menu into the
// parent; a column past the row's end reads as empty, giving "A="; no rows give a menu of type
// none and a count of 0.
RowsCase kRowsCases[] = {
    {"OrderedRowsGroup",
     {{"X", "1"}, {"X", "2"}, {"Y", "3"}},
     {1, 2},
     2,
     0,
     "X{1=1,2=2},Y{3=3}",
     3},
    {"OnlyTheLastItemIsCompared",
     {{"X", "1"}, {"Y", "3"}, {"X", "2"}},
     {1, 2},
     2,
     0,
     "X{1=1},Y{3=3},X{2=2}",
     3},
    {"DuplicatesCountOnce", {{"A", "1"}, {"A", "1"}}, {1}, 2, 0, "A=1", 1},
    {"SameLabelOtherValueStays",
     {{"A", "1"}, {"B", "2"}, {"A", "2"}, {"A", "1"}},
     {1},
     2,
     0,
     "A=1,B=2,A=2",
     3},
    {"MaximumStopsAfterItsItems", {{"A", "1"}, {"B", "2"}}, {1}, 2, 1, "A=1", 1},
    {"NoLabelColumnsGiveEmptyLabels", {{"v1"}, {"v2"}}, {0, 0, 0, 0, 0}, 1, 0, "=v1,=v2", 2},
    {"EmptyDeeperLabelsFold", {{"X", "", "x"}, {"Y", "", "y"}}, {1, 2}, 3, 0, "X=x,Y=y", 2},
    {"LabelsEndAtTheFirstZeroColumn", {{"A", "B", "C"}}, {1, 0, 2}, 3, 0, "A=C", 1},
    {"ColumnsBeyondTheRowAreEmpty", {{"A"}}, {1, 4}, 9, 0, "A=", 1},
    {"OneLevelLabelledByColumnOne", {{"a", "1"}, {"b", "2"}}, {1, 0, 0, 0, 0}, 2, 0, "a=1,b=2", 2},
    {"FiveLevels", {{"1", "2", "3", "4", "5", "v"}}, {1, 2, 3, 4, 5}, 6, 0, "1{2{3{4{5=v}}}}", 1},
    {"NoRows", {}, {1}, 1, 0, "<none>", 0},
};

// Cases are passed by pointer because a copied Rows would keep lists_ pointing at the original
// object's values.
class MenuFromRowsTest : public ::testing::TestWithParam<RowsCase *> {};

TEST_P(MenuFromRowsTest, BuildsTheNestedMenu) {
  RowsCase &c = *GetParam();
  KQCharMenuStruct menu;
  // The byte fill makes any field the builder leaves unset show up as garbage in the shape.
  std::memset(&menu, 0x5a, sizeof menu);  // overwritten, not released
  // 77 is not a count any case expects, so a count left unwritten fails.
  uint32_t count = 77;
  ASSERT_EQ(BuildMenuFromRows(c.rows.list(), c.labels, c.value, c.maximum, &menu, &count), 0);
  EXPECT_EQ(test::MenuShape(menu), c.shape);
  EXPECT_EQ(count, c.count);
  FreeKQCharMenuStruct(&menu, 0);
}

std::vector<RowsCase *> AllRowsCases() {
  std::vector<RowsCase *> all;
  for (RowsCase &c : kRowsCases) all.push_back(&c);
  return all;
}

INSTANTIATE_TEST_SUITE_P(Rows, MenuFromRowsTest, ::testing::ValuesIn(AllRowsCases()),
                         [](const auto &info) { return std::string(info.param->name); });

// A 300-character label is cut to 254 characters and a 300-character value to 255; both rows still
// share one sub-menu because their cut labels are equal, so the child holds the items labelled "1"
// and "2".
TEST(MenuFromRowsTest, LongLabelsAndValuesAreCutAndStillGroup) {
  const std::string label(300, 'L'), value(300, 'V');
  Rows rows{{label.c_str(), "1", value.c_str()}, {label.c_str(), "2", value.c_str()}};
  const int32_t labels[kMenuLabelColumns] = {1, 2};
  KQCharMenuStruct menu;
  // A null count pointer is accepted, so the count output is optional.
  ASSERT_EQ(BuildMenuFromRows(rows.list(), labels, 3, 0, &menu, nullptr), 0);
  ASSERT_EQ(menu.u.menuList.numItems, 1u);
  EXPECT_EQ(std::strlen(menu.u.menuList.items[0].label), 254u);
  const KQCharMenuStruct &child = *menu.u.menuList.items[0].item.u.childMenu;
  ASSERT_EQ(child.u.menuList.numItems, 2u);
  EXPECT_EQ(std::strlen(child.u.menuList.items[1].item.u.value), 255u);
  FreeKQCharMenuStruct(&menu, 0);
}

// TZ is set to UTC so localtime_r gives the same broken-down time on every machine; the expected
// texts come from the library's own formatters, so what is tested is which format each type gets.
TEST(MenuValueTextTest, EachTypeHasItsText) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  KQCurrencyStruct currency{};
  currency.value = const_cast<char *>("12.50");
  std::memcpy(currency.currencyCode, "EUR", 4);
  char decimal[] = "3.25";
  struct Case {
    KQValueStruct value;
    std::string text;
  };
  auto value = [](uint32_t type) {
    KQValueStruct v{};
    v.dataType = type;
    return v;
  };
  std::vector<Case> cases;
  KQValueStruct v = value(KQ_DATA_TYPE_INTEGER);
  v.u.intVal = -42;
  cases.push_back({v, "-42"});
  v = value(KQ_DATA_TYPE_ENUM);
  v.u.enumVal = 3;
  cases.push_back({v, "3"});
  v = value(KQ_DATA_TYPE_REAL);
  v.u.realVal = 0.1;
  cases.push_back({v, "0.1"});
  v = value(KQ_DATA_TYPE_DECIMAL);
  v.u.decimalVal = decimal;
  cases.push_back({v, "3.25"});
  v = value(KQ_DATA_TYPE_CHAR);
  // A CHAR value with a null text, like a CURRENCY value without its record and the NULL, BITMASK
  // and ULONG types, gives empty text.
  cases.push_back({v, ""});
  v = value(KQ_DATA_TYPE_CURRENCY);
  v.u.currencyVal = &currency;
  cases.push_back({v, "12.50 EUR"});
  cases.push_back({value(KQ_DATA_TYPE_CURRENCY), ""});
  cases.push_back({value(KQ_DATA_TYPE_NULL), ""});
  cases.push_back({value(KQ_DATA_TYPE_BITMASK), ""});
  cases.push_back({value(KQ_DATA_TYPE_ULONG), ""});
  // Times in the library's own date and time formats.
  const time_t when = 86400 * 365;
  struct tm local {};
  localtime_r(&when, &local);
  char expected[256];
  // The same count of seconds, 365 days after the epoch, is given as a time, a date and a time of
  // day, each expected in its own format.
  v = value(KQ_DATA_TYPE_TIME);
  v.u.timeVal = static_cast<KQTimestamp>(when);
  KQFormatDateTime(expected, 255, &local);
  cases.push_back({v, expected});
  v = value(KQ_DATA_TYPE_DATE);
  v.u.dateVal = static_cast<int32_t>(when);
  KQFormatDate(expected, 255, &local);
  cases.push_back({v, expected});
  v = value(KQ_DATA_TYPE_TIME_OF_DAY);
  v.u.timeOfDayVal = static_cast<int32_t>(when);
  KQFormatTime(expected, 255, &local);
  cases.push_back({v, expected});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value.dataType);
    // The output starts as "stale", so a type whose text is left unwritten fails the comparison.
    std::string text = "stale";
    ASSERT_TRUE(FormatMenuValue(c.value, &text));
    EXPECT_EQ(text, c.text);
  }
}

// A folds because its only child has an empty label; B keeps its sub-menu because the
// empty-labelled item has a sibling, shown as "=b1"; C keeps its sub-menu because its one child is
// labelled.
TEST(CollapseTest, OnlyOneEmptyLabelledValueFolds) {
  Rows rows{{"A", "", "a"}, {"B", "", "b1"}, {"B", "x", "b2"}, {"C", "y", "c"}};
  const int32_t labels[kMenuLabelColumns] = {1, 2};
  KQCharMenuStruct menu;
  ASSERT_EQ(BuildMenuFromRows(rows.list(), labels, 3, 0, &menu, nullptr), 0);
  EXPECT_EQ(test::MenuShape(menu), "A=a,B{=b1,x=b2},C{y=c}");
  FreeKQCharMenuStruct(&menu, 0);
}

}  // namespace
}  // namespace kq::api
