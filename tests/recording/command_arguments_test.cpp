// The command-file line forms of the argument types, on the cases that show
// their rules, and the masking of secrets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/decode_limits.h"
#include "recording/command_arguments.h"
#include "recording/multi_schema_arguments.h"
#include "recording/secrets.h"
#include "recording_fixture.h"
#include "support/deep_trees.h"

namespace kq::test {
namespace {

using recording::Cmd;
using Strings = std::vector<std::string>;

// Runs one write callback against a Cmd bound to a local string and returns the result one string
// per line. The inner braces end the Cmd's life before the text is read, so the checks only ever
// see what the Cmd produced while it existed.
template <typename Write>
Strings Written(Write write) {
  std::string text;
  {
    Cmd out(&text);
    write(out);
  }
  // Every command-file record ends in a newline. An empty text also passes, as when a null
  // qualifier list writes nothing at all.
  EXPECT_TRUE(text.empty() || text.back() == '\n');
  return SplitLines(text);
}

// Points the value at the caller's text rather than copying it, so the text must outlive the
// returned value. The const_cast only lets the non-const field hold a literal.
KQValueStruct CharValue(const char *text) {
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_CHAR;
  value.u.charVal = const_cast<char *>(text);
  return value;
}

KQValueStruct IntValue(int32_t number) {
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_INTEGER;
  value.u.intVal = number;
  return value;
}

// A char value writes its type 4 and then its text, with the CR and the LF each turned into a
// blank, so "a\r\nb" stays on the one line "a  b".
TEST(CommandArguments, ValuesOfEachKind) {
  KQValueStruct text = CharValue("a\r\nb");
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteTypedValue(out, &text); }),
            (Strings{"4", "a  b"}));

  // A byte value writes the list's type 1 and count 2, then each byte on its own line in
  // lower-case hex without a leading zero (0x0a gives "a"), then an empty line. The empty list
  // further down writes only its type and a count of 0, with no trailing empty line.
  unsigned char bytes[] = {0x0a, 0xff};
  KQByteList list{1, 2, bytes};
  KQValueStruct byteValue{};
  byteValue.dataType = KQ_DATA_TYPE_BYTES;
  byteValue.u.byteListVal = &list;
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteValueStruct(out, &byteValue); }),
            (Strings{"1", "2", "a", "ff", ""}));
  KQByteList empty{1, 0, nullptr};
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteByteList(out, &empty); }), (Strings{"1", "0"}));

  // A zeroed currency value, whose record pointer is null, still writes its type 12 followed by
  // one empty line.
  KQValueStruct currency{};
  currency.dataType = KQ_DATA_TYPE_CURRENCY;
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteTypedValue(out, &currency); }),
            (Strings{"12", ""}));

  KQAttachStruct attach{};
  attach.loc.locType = KQ_LOC_FILENAME;
  attach.loc.u.filename = const_cast<char *>("/tmp/a.txt");
  KQValueStruct attachment{};
  attachment.dataType = KQ_DATA_TYPE_ATTACH;
  attachment.u.attachVal = &attach;
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteTypedValue(out, &attachment); }),
            (Strings{"11", "1", "/tmp/a.txt"}));  // no line for the missing name
}

// Fields 102 and 123 are written as char type 4 with "****", even though 102 holds the integer 12.
// The mask therefore replaces both the type and the value, while field 8 keeps its text.
TEST(CommandArguments, PasswordFieldsAndSettingsAreMasked) {
  KQValueStruct secret = CharValue("hunter2");
  KQFieldValueStruct pairs[] = {{102, IntValue(12)}, {123, secret}, {8, CharValue("x")}};
  KQFieldValueList list{3, pairs};
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteFieldValueList(out, &list); }),
            (Strings{"3", "102", "4", "****", "123", "4", "****", "8", "4", "x"}));

  // The same rule holds for settings: 151 and 165 are masked, and 5 keeps integer type 2 and its
  // value 1.
  KQServerInfoStruct settings[] = {
      {151, CharValue("dso")}, {165, CharValue("a:b:pw")}, {5, IntValue(1)}};
  KQServerInfoList info{3, settings};
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteServerInfoList(out, &info); }),
            (Strings{"3", "151", "4", "****", "165", "4", "****", "5", "2", "1"}));
}

// MaskPasswordPart keeps a text without a leading "+" as it is. After a "+", a 120-character block
// or a 30-character block is replaced by "****" and the command after it is kept. "+short", too
// short for either block, becomes "+****" with nothing after it.
TEST(CommandArguments, PasswordPartsOfRemoteCommands) {
  const std::string encrypted(120, 'Q');
  const std::string scrambled = "x!y z@#$%^&*()_+-=[]{};':,./<>";
  // The scrambled case relies on this exact length, so a change to the punctuation string must
  // keep 30 characters.
  ASSERT_EQ(scrambled.size(), 30u);
  struct Case {
    std::string text, masked;
  };
  const Case cases[] = {
      {"select 1", "select 1"},
      {"+" + encrypted + "select 2", "+****select 2"},
      {"+" + scrambled + "select 3", "+****select 3"},
      {"+short", "+****"},
  };
  for (const Case &c : cases) EXPECT_EQ(recording::MaskPasswordPart(c.text.c_str()), c.masked);
  // A null text gives an empty string rather than failing.
  EXPECT_EQ(recording::MaskPasswordPart(nullptr), "");

  // A process assignment is written masked, as the process actions are.
  std::string process = "+" + scrambled + "run";
  KQAssignStruct assignment{};
  assignment.assignType = KQ_ASSIGN_PROCESS;
  assignment.u.process = process.data();
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteAssignStruct(out, &assignment); }),
            (Strings{std::to_string(KQ_ASSIGN_PROCESS), "+****run"}));
}

// An AND (operation 1) writes its own code and then each operand whole, left before right. The
// lines trace as: "1" AND; "4" relation; "1" its operator; "1" left tag; "7" field; "2" right tag;
// "2" integer type; "5" value; "3" NOT; and "0" for the NOT's null operand.
TEST(CommandArguments, QualifiersDepthFirst) {
  KQRelOpStruct relation{};
  relation.operation = 1;
  relation.left.tag = 1;
  relation.left.u.fieldId = 7;
  relation.right.tag = 2;
  relation.right.u.value = IntValue(5);
  KQQualifierStruct compare{};
  compare.operation = 4;
  compare.u.relOp = &relation;
  KQQualifierStruct negation{};
  negation.operation = 3;
  KQQualifierStruct both{};
  both.operation = 1;
  both.u.andor = {&compare, &negation};
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteQualifierStruct(out, &both); }),
            (Strings{"1", "4", "1", "1", "7", "2", "2", "5", "3", "0"}));
  // A null qualifier writes the single line "0", whereas the null list at the end of this test
  // writes nothing.
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteQualifierStruct(out, nullptr); }),
            (Strings{"0"}));

  // The list's lines are its count, then 7 lines for each relation and 2 for the negation: 1 + 7 +
  // 2 + 7 = 18.
  KQQualifierStruct three[] = {compare, negation, compare};
  KQQualifierList list{3, three};
  Strings lines = Written([&](Cmd &out) { recording::WriteQualifierList(out, &list); });
  EXPECT_EQ(lines.size(), 1u + 7u + 2u + 7u);
  EXPECT_EQ(lines[0], "3");
  EXPECT_TRUE(Written([&](Cmd &out) { recording::WriteQualifierList(out, nullptr); }).empty());
}

// A multi-form operand's value-set sub-query is the arm of tag 7; the query
// tag (53) has no arm there and writes its tag alone.
// A tree as deep as a reply can hold is written whole; one deeper, which no
// call lets through, is cut where it goes beyond with the line of an empty
// part, and a far deeper one costs no deeper recursion.
TEST(CommandArguments, TreesDeeperThanAReplyHoldsAreCutWhereTheyGoBeyond) {
  // Each case gives the number of NOT lines ("3") that lead the output and the lines expected
  // right after them.
  const size_t deepest = limits::kMaxCodingDepth;
  const struct {
    size_t levels;  // NOTs and the relation below them
    size_t nots;    // written
    Strings next;   // the lines after them
  } cases[] = {
      {deepest, deepest - 1, {"4", "1", "1", "1"}},  // the relation, its operator, a field
      {deepest + 1, deepest, {"4", "0"}},            // the relation's record left out
      {200000, deepest + 1, {"0"}},                  // a NOT's operand left out
  };
  for (const auto &c : cases) {
    ChainOwner chain{BuildChain(Chain::kNot, c.levels, 1)};
    const Strings lines =
        Written([&](Cmd &out) { recording::WriteQualifierStruct(out, chain.root); });
    // This assertion keeps the slices below from reading past the end of the lines.
    ASSERT_GE(lines.size(), c.nots + c.next.size()) << c.levels;
    EXPECT_EQ(std::count(lines.begin(), lines.begin() + c.nots, "3"), static_cast<long>(c.nots));
    EXPECT_EQ(Strings(lines.begin() + c.nots, lines.begin() + c.nots + c.next.size()), c.next)
        << c.levels;
    // Only the whole tree goes on after the checked lines, with the relation's right operand. The
    // two cut trees must end exactly where the cut line is.
    if (c.levels != deepest) {
      EXPECT_EQ(lines.size(), c.nots + c.next.size()) << c.levels;
    }
  }
  // Menus: each a list and a sub-menu deep, cut with the line of no menu.
  KQCharMenuStruct *menu = BuildMenuChain(100000);
  // Each menu costs two levels, its list and the sub-menu under it, so kMaxCodingDepth / 2 + 1
  // menus are written. For example, a depth of 10 would give 6 menus of 4 lines plus the "0" cut
  // line, 25 lines in all.
  const Strings lines = Written([&](Cmd &out) { recording::WriteCharMenuStruct(out, menu); });
  // Type, count, label, item type: four lines a menu down to the depth a
  // reply holds, then the cut.
  ASSERT_EQ(lines.size(), (limits::kMaxCodingDepth / 2 + 1) * 4 + 1);
  EXPECT_EQ(lines.back(), "0");
  FreeKQCharMenuStruct(menu, 1);
}

// Multi-schema field ids write a schema-name line before the number ("A", "7"). A right operand of
// tag 7 writes its tag and then the query's own lines.
TEST(CommandArguments, MultiFormValueSetQueryOfItsOwnTag) {
  KQMultiSchemaValueSetFuncQueryStruct query{};
  query.fieldId = {"B", 9};
  KQMultiSchemaRelOpStruct relation{};
  relation.operation = 1;
  relation.left.tag = 1;
  relation.left.u.fieldId = {"A", 7};
  relation.right.tag = KQ_OPERAND_VALUE_SET_QUERY;
  relation.right.u.valueSetQuery = &query;
  KQMultiSchemaQualifierStruct compare{};
  compare.operation = 4;
  compare.u.relOp = &relation;
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteMultiSchemaQualifierStruct(out, &compare); }),
            (Strings{"4", "1", "1", "A", "7", "7", "0", "B", "9", "0"}));
  // Only the tag changes here, so the same relation shows the other arm: "53" is written and
  // nothing follows it.
  relation.right.tag = KQ_OPERAND_QUERY;
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteMultiSchemaQualifierStruct(out, &compare); }),
            (Strings{"4", "1", "1", "A", "7", "53"}));
}

// The filled char limit, written with true, starts with its type and an "F" line. The zeroed limit
// written with false is the single line "T".
TEST(CommandArguments, LimitsMenusAndExportItems) {
  KQFieldLimitStruct limit{};
  limit.dataType = 4;
  limit.u.charLimits = {255, 1, 2, "Menu", const_cast<char *>("%d"), 3, 4, 5};
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteFieldLimitStruct(out, &limit, true); }),
            (Strings{"4", "F", "5", "4", "255", "1", "2", "Menu", "%d", "3"}));
  KQFieldLimitStruct none{};
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteFieldLimitStruct(out, &none, false); }),
            (Strings{"T"}));

  // A query menu writes its type 2 and schema, an empty line and a "0", and then both label field
  // ids joined by a blank on one line, "8 9". Only these first five lines are compared.
  KQCharMenuStruct menu{};
  menu.menuType = 2;
  KQCharMenuQueryStruct &query = menu.u.menuQuery;
  std::strcpy(query.schema, "Form");
  query.labelField[0] = 8;
  query.labelField[1] = 9;
  query.valueField = 1;
  Strings lines = Written([&](Cmd &out) { recording::WriteCharMenuStruct(out, &menu); });
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ((Strings{lines[0], lines[1], lines[2], lines[3], lines[4]}),
            (Strings{"2", "Form", "", "0", "8 9"}));

  // The type 0x40000005 is written as 5, so the bit above the low value is not written. Each item
  // writes its type line and then its name line, after the count.
  KQStructItemStruct items[2] = {};
  items[0].type = 0x40000005;
  std::strcpy(items[0].name, "Form");
  items[1].type = 3;
  std::strcpy(items[1].name, "Filter");
  KQStructItemList list{2, items};
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteStructItemList(out, &list); }),
            (Strings{"2", "2", "5", "Form", "3", "Filter"}));
  // A null item list writes the count line "0", unlike a null qualifier list, which writes
  // nothing.
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteStructItemList(out, nullptr); }),
            (Strings{"0"}));
}

// Each bit mask is written as its number of set bits followed by the bit numbers in ascending
// order. (1 << 23) | (1 << 1) gives "2", "1", "23". The last member, 15, is written as the plain
// number it is.
TEST(CommandArguments, SchedulesAsBitNumbers) {
  KQEscalationTmStruct time{};
  time.escalationTmType = 2;
  time.u.date = {(1 << 0) | (1 << 30), 1 << 6, (1 << 23) | (1 << 1), 15};
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteEscalationTime(out, &time); }),
            (Strings{"2", "2", "0", "30", "1", "6", "2", "1", "23", "15"}));
}

// An open-window action's polling interval is written unsigned, as every
// other count of the record is.
TEST(CommandArguments, OpenWindowPollingIntervalUnsigned) {
  // Action code 10 writes its full record of mostly empty and zero fields. The interval -1 appears
  // as 4294967295, its 32-bit unsigned value, 2^32 - 1.
  KQActiveLinkActionStruct action{};
  action.action = KQ_ACTIVE_LINK_ACTION_OPEN_WINDOW;
  action.u.openDialog.pollingInterval = -1;
  EXPECT_EQ(Written([&](Cmd &out) { recording::WriteActiveLinkActionStruct(out, &action); }),
            (Strings{"10", "", "", "", "F", "0", "0", "0", "", "0", "F", "F", "0", "0", "", "F",
                     "4294967295", "", "0"}));
}

}  // namespace
}  // namespace kq::test
