// The printers of the results file, on the cases that show their rules:
// wrapped lists, prefixes that stop growing, codes they do not know, and
// secrets they never show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/decode_limits.h"
#include "recording/print_admin.h"
#include "recording/print_definitions.h"
#include "recording/print_values.h"
#include "recording/print_workflow.h"
#include "recording/regular_printers.h"
#include "recording_fixture.h"
#include "support/deep_trees.h"

namespace kq::test {
namespace {

using recording::Out;
using Strings = std::vector<std::string>;

// Runs one print callback against an Out bound to a local string and returns the whole text. The
// braces end the Out before the text is returned. Unlike Written, the text is neither checked for
// a final newline nor split into lines.
template <typename Print>
std::string Printed(Print print) {
  std::string text;
  {
    Out out(&text);
    print(out);
  }
  return text;
}

// Builds a char value that points at the caller's text without copying it, so the text must
// outlive the value.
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

// The 40 ids run from 10000 to 10000 + 39 * 1111 = 53329, all five digits wide. That fixed width
// is the 5 in the fit check below.
TEST(WrappedList, BreaksBeforeTheWidthWithACommaAndTheContinuation) {
  std::vector<KQInternalId> ids;
  for (uint32_t i = 0; i < 40; ++i) ids.push_back(10000 + i * 1111);
  KQInternalIdList list{40, ids.data()};
  Strings lines = SplitLines(Printed(
      [&](Out &out) { recording::PrintInternalIdList(out, "Field Id List:", "   ", &list); }));
  ASSERT_GT(lines.size(), 3u);
  // The heading is a leading blank, the label, the count in parentheses and two blanks: 1 + 14 + 5
  // + 2 = 22 characters, which the join below strips.
  EXPECT_EQ(lines[0].rfind(" Field Id List: (40)  10000, 11111, ", 0), 0u) << lines[0];
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 78u) << i << ": " << lines[i];
    if (i + 1 < lines.size()) {
      EXPECT_EQ(lines[i].back(), ',') << i;
    }
    if (i > 0) {
      EXPECT_EQ(lines[i].rfind("   ", 0), 0u) << i;
    }
    // The next element would not have fitted on this line.
    if (i + 1 < lines.size()) {
      // A line that is not the last must be too full for one more blank and a five-digit id to
      // stay within 78 characters. This shows the printer breaks only when the next element does
      // not fit.
      EXPECT_GE(lines[i].size() + 1 + 5, 78u) << i << ": " << lines[i];
    }
    // Dropping the 22-character heading and each three-blank continuation, then adding back the
    // blank that followed the trailing comma, rebuilds the list exactly as ", "-joined ids.
    joined += i == 0 ? lines[i].substr(22) : " " + lines[i].substr(3);
  }
  std::string expected;
  for (KQInternalId id : ids) expected += (expected.empty() ? "" : ", ") + std::to_string(id);
  EXPECT_EQ(joined, expected);
}

// An 82-character label is cut to its first 81 characters and printed with no count or items. An
// empty list still prints its heading and "(0)", ending in the two blanks that would precede the
// first item.
TEST(WrappedList, ALabelTooLongIsWrittenAloneAndAnEmptyListHasItsHeading) {
  std::string label(82, 'L');
  KQInternalId one = 1;
  KQInternalIdList list{1, &one};
  EXPECT_EQ(
      Printed([&](Out &out) { recording::PrintInternalIdList(out, label.c_str(), "", &list); }),
      std::string(81, 'L') + "\n");
  KQNameList none{0, nullptr};
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintNameList(out, "Schema List:", "   ", &none); }),
            " Schema List: (0)  \n");
}

// The 70 bytes print in upper-case hex, two digits each, 35 bytes to a line after a 9-blank
// indent. Each of the two lines is therefore 9 + 70 characters long.
TEST(ValuePrinters, WriteEachTypeInItsForm) {
  std::vector<unsigned char> bytes(70);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
  KQByteList byteList{1, 70, bytes.data()};
  KQValueStruct byteValue{};
  byteValue.dataType = KQ_DATA_TYPE_BYTES;
  byteValue.u.byteListVal = &byteList;
  Strings lines =
      SplitLines(Printed([&](Out &out) { recording::PrintValueStruct(out, "", &byteValue); }));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Value: (bytelist) type - 1 with 70 bytes");
  EXPECT_EQ(lines[1],
            "         000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122");
  EXPECT_EQ(lines[2].size(), 9u + 70u);

  // An unknown data type prints its number inside an undefined tag instead of a value.
  KQValueStruct odd{};
  odd.dataType = 49;
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintValueStruct(out, "  ", &odd); }),
            "  Value: <undefined data type tag = 49>\n");

  // The zeroed conversion date and the empty currency list print as 0 on their own lines.
  KQCurrencyStruct currency{};
  currency.value = const_cast<char *>("");
  std::strcpy(currency.currencyCode, "EUR");
  KQValueStruct money{};
  money.dataType = KQ_DATA_TYPE_CURRENCY;
  money.u.currencyVal = &currency;
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintValueStruct(out, "", &money); }),
            "Value: (currency)\n      Value          : <null>\n      Currency Code  : EUR\n"
            "      Conversion Date: 0\n      Functional Currency List: 0 items\n");

  // With a 40-blank prefix only the list heading is indented, and the items print flush at the
  // left margin.
  KQValueStruct values[] = {IntValue(5), CharValue("x")};
  KQValueList list{2, values};
  std::string deep(40, ' ');
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintValueList(out, deep.c_str(), &list); }),
            deep + "Value List: 2 items\nValue: (integer) 5\nValue: (char) x\n");
}

// Fields 102 and 123 print "(char) ****" whatever they hold, including 123's integer 7. Field 1
// shows its text.
TEST(ValuePrinters, PasswordFieldsAreMaskedWhateverTheirValue) {
  KQFieldValueStruct pairs[] = {
      {1, CharValue("Demo")}, {102, CharValue("secret")}, {123, IntValue(7)}};
  KQFieldValueList list{3, pairs};
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintFieldValueList(out, "", &list); }),
            "Field Value List: 3 items\n"
            "   Field Value Struct:\n      Field Id: 1\n      Value: (char) Demo\n"
            "   Field Value Struct:\n      Field Id: 102\n      Value: (char) ****\n"
            "   Field Value Struct:\n      Field Id: 123\n      Value: (char) ****\n");
}

// Decoded lists indent by the blanks that lead their label, plus three; a
// state without a user writes its number alone; 50 blanks or more drop the
// indentation.
TEST(ValuePrinters, DecodedHistoriesAndDiariesIndentUnderTheirLabel) {
  // The label's six leading blanks plus three put each entry's line at nine blanks, before the
  // entry's own index. Each entry with a user prints its time and three blanks before the user's
  // name.
  KQStatusHistoryStruct states[] = {{"Demo", 1700000000}, {"", 0}, {"Ann", 1700000100}};
  KQStatusHistoryList history{3, states};
  EXPECT_EQ(
      Printed([&](Out &out) { recording::PrintStatusHistoryList(out, "      Value:", &history); }),
      "      Value: 3 stat hist items\n"
      "          0 - 1700000000   Demo\n"
      "          1 - \n"
      "          2 - 1700000100   Ann\n");
  // Each diary entry prints a line with its time and user, and then its text three blanks deeper.
  char first[] = "called back", second[] = "closed";
  KQDiaryStruct entries[] = {{"Demo", 1700000000, first}, {"Ann", 1700000100, second}};
  KQDiaryList diary{2, entries};
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintDiaryList(out, "Change Diary:", &diary); }),
            "Change Diary: 2 diary entries\n"
            "    1700000000   Demo\n"
            "       called back\n"
            "    1700000100   Ann\n"
            "       closed\n");
  // With 48 leading blanks on the label, the entries lose all indentation and keep only their own
  // leading blank, and the text lines only their four blanks.
  const std::string deep(48, ' ');
  EXPECT_EQ(
      Printed([&](Out &out) { recording::PrintDiaryList(out, (deep + "D:").c_str(), &diary); }),
      deep +
          "D: 2 diary entries\n 1700000000   Demo\n    called back\n"
          " 1700000100   Ann\n    closed\n");
  // An empty history still prints its heading with a count of 0.
  KQStatusHistoryList none{0, nullptr};
  EXPECT_EQ(Printed([&](Out &out) {
              recording::PrintStatusHistoryList(out, "Status History List:", &none);
            }),
            "Status History List: 0 stat hist items\n");
}

TEST(ValuePrinters, EntryBlocksEachOnALineOfTheirOwn) {
  // Blocks with null data print only their size, each under its own heading.
  KQEntryBlockStruct blocks[] = {{120, nullptr}, {64, nullptr}};
  KQEntryBlockList list{2, blocks};
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintEntryBlockList(out, &list); }),
            "Entry Block List: 2 items\nEntry Block:\n   Block size: 120\n"
            "Entry Block:\n   Block size: 64\n");
}

// Each kind of bulk result: an id and statuses, statuses alone, the XML
// text and statuses, and a type without a body; an appended text is written
// only when it holds something.
TEST(ValuePrinters, BulkResultsByTheirCallType) {
  // Message type 0 prints as NOTE and 2 as ERROR. The second status's empty appended text prints
  // no Appended line at all.
  char message[] = "Entry created", appended[] = "on Orders", empty[] = "";
  KQStatusStruct statuses[] = {{0, 100, message, appended}, {2, 302, message, empty}};
  // Create results print their entry id and delete results do not. The XML result prints its
  // document and an empty status list. Call type 9 prints only its call type line, not even a
  // status list.
  KQBulkEntryReturn results[4] = {};
  results[0].entryCallType = KQ_BULK_ENTRY_CREATE;
  std::strcpy(results[0].entryId, "000000000000007");
  results[0].status = KQStatusList{1, statuses};
  results[1].entryCallType = KQ_BULK_ENTRY_DELETE;
  results[1].status = KQStatusList{1, statuses + 1};
  char xml[] = "<Entry/>";
  results[2].entryCallType = KQ_BULK_ENTRY_XML_SET;
  results[2].document = xml;
  results[3].entryCallType = 9;
  KQBulkEntryReturnList list{4, results};
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintBulkEntryReturnList(out, &list); }),
            "Bulk Entry Result List : 4 items\n"
            "   Entry Call Type : 1\n"
            "      Entry id:  000000000000007\n"
            "      Status List : 1 items\n"
            "      Status Struct :\n"
            "         Message type : NOTE\n"
            "         Message number :  100\n"
            "         Message:  Entry created\n"
            "         Appended:  on Orders\n"
            "   Entry Call Type : 3\n"
            "      Status List : 1 items\n"
            "      Status Struct :\n"
            "         Message type : ERROR\n"
            "         Message number :  302\n"
            "         Message:  Entry created\n"
            "   Entry Call Type : 6\n"
            "      <Entry/>\n"
            "      Status List : 0 items\n"
            "   Entry Call Type : 9\n");
  // A null list prints nothing, not even a heading.
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintBulkEntryReturnList(out, nullptr); }), "");
}

// A result with no grouping values prints only its statistic. A grouped one prints each grouping
// value at three blanks before its statistic at six.
TEST(ValuePrinters, StatisticsWithoutGroupsWriteTheStatisticAlone) {
  KQValueStruct groups[] = {CharValue("open")};
  KQStatisticsResultStruct results[] = {{{0, nullptr}, IntValue(3)}, {{1, groups}, IntValue(4)}};
  KQStatisticsResultList list{2, results};
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintStatisticsResultList(out, "", &list); }),
            "Statistics Result List: 2 items\n      Stat Value: (integer) 3\n"
            "   Grouped by Value: (char) open\n      Stat Value: (integer) 4\n");
}

// Each level of nesting adds three blanks: the NOT's operation at 3, the inner relation's fields
// at 6, its operator at 9, and each operand's tag and value at 12.
TEST(QualifierPrinters, NestedLevelsIndentThreeBlanksEach) {
  KQValueStruct text = CharValue("abc");
  KQRelOpStruct relation{};
  relation.operation = 1;
  relation.left.tag = 1;
  relation.left.u.fieldId = 8;
  relation.right.tag = 2;
  relation.right.u.value = text;
  KQQualifierStruct inner{};
  inner.operation = 4;
  inner.u.relOp = &relation;
  KQQualifierStruct negation{};
  negation.operation = 3;
  negation.u.notQual = &inner;
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintQualifierStruct(out, "", &negation); }),
            "Qualifier Struct:\n   Operation: NOT\n"
            "   Qualifier Struct:\n      Operation: RELATIONAL OPERATION\n"
            "      Relational Operation:\n         Operation: EQUAL\n"
            "         Field, Value, or Arithmetic Struct:\n            Tag: FIELD\n"
            "            Field Id: 8\n"
            "         Field, Value, or Arithmetic Struct:\n            Tag: VALUE\n"
            "            Value: (char) abc\n");
}

// Function code 27 has no name, so the code is printed inside an undefined tag. The null argument
// list prints a count of 0.
TEST(AssignPrinters, UnknownCodesAndMissingTextsHaveTheirOwnLines) {
  KQFunctionAssignStruct function{27, {0, nullptr}};
  KQAssignStruct call{};
  call.assignType = 5;
  call.u.function = &function;
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintAssignStruct(out, "", &call); }),
            "   Assign Value: FUNCTION\n   Function:\n      Function code: "
            "<undefined function = 27>\n      Function arguments: 0 items\n");
  // The named codes are not contiguous: 51 falls between the named 50 and 58 and has no name, and
  // neither does 59.
  for (auto [code, word] : {std::pair{32u, "DATEADD"},
                            {50u, "TEMPLATE"},
                            {51u, "<undefined function = 51>"},
                            {58u, "VISIBLEROWS"},
                            {59u, "<undefined function = 59>"}}) {
    function.functionCode = code;
    EXPECT_NE(Printed([&](Out &out) {
                recording::PrintAssignStruct(out, "", &call);
              }).find(std::string("Function code: ") + word + "\n"),
              std::string::npos)
        << code;
  }

  // A null server prints as empty text while a null command prints NULL. No-match option 1 prints
  // as ERROR, and the unknown multi-match 9 prints inside an undefined tag.
  KQAssignSQLStruct sql{};
  sql.valueIndex = 2;
  sql.noMatchOption = 1;
  sql.multiMatchOption = 9;
  KQAssignStruct query{};
  query.assignType = 7;
  query.u.sql = &sql;
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintAssignStruct(out, "", &query); }),
            "   Assign Value: SQL\n      Server: \n      SQL Command: NULL\n      Value Index: 2\n"
            "      No Match Option: ERROR\n      Multi Match Option: <undefined value = 9>\n");
}

// Active-link action 11 prints its name and no body lines. The unknown filter action 13 prints its
// number inside an undefined tag, with no indentation on the struct line.
TEST(ActionPrinters, ActionsWithoutBodiesAndUnknownActions) {
  KQActiveLinkActionStruct commit{};
  commit.action = 11;
  KQActiveLinkActionList links{1, &commit};
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintActiveLinkActionList(out, "", "If", &links); }),
            "Active Link If Action List: 1 items\n   Active Link Action Struct: COMMIT CHANGES\n");
  KQFilterActionStruct odd{};
  odd.action = 13;
  KQFilterActionList filters{1, &odd};
  EXPECT_EQ(
      Printed([&](Out &out) { recording::PrintFilterActionList(out, "", "Filter If", &filters); }),
      "Filter If Action List: 1 items\nFilter Action Struct: <undefined action = 13>\n");

  // Sort entries reuse the two-number permission record as field id and order: 1 prints ASCENDING
  // and 2 DESCENDING.
  KQPermissionStruct sorts[] = {{1, 1}, {2, 2}};
  KQSortList sortList{2, sorts};
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintSortList(out, "", &sortList); }),
            "Sort List: 2 items\n   Sort Struct:\n      Field Id: 1\n      Sort Order: ASCENDING\n"
            "   Sort Struct:\n      Field Id: 2\n      Sort Order: DESCENDING\n");
}

// Mechanism 99 prints as CROSS-REFERENCE and is followed by its cross-reference field line. Field
// list type 2 prints as LIST, and the 30 wrapped ids continue on lines of ten blanks, the
// one-blank prefix plus nine.
TEST(ActionPrinters, ANotifyFieldListContinuesNineBlanksDeeper) {
  std::vector<KQInternalId> ids(30, 1234567);
  KQFilterActionNotify notify{};
  notify.notifyMechanism = 99;
  notify.notifyMechanismXRef = 536870913;
  notify.fieldIdListType = 2;
  notify.fieldIdList = {30, ids.data()};
  Strings lines =
      SplitLines(Printed([&](Out &out) { recording::PrintFilterActionNotify(out, " ", &notify); }));
  ASSERT_GT(lines.size(), 12u);
  EXPECT_EQ(lines[7], "    Mechanism: CROSS-REFERENCE");
  EXPECT_EQ(lines[8], "       Cross reference field id: 536870913");
  EXPECT_EQ(lines[9], "    Field Id List: LIST");
  EXPECT_EQ(lines[10].rfind("  "
                            "      Field List: (30)  1234567, ",
                            0),
            0u)
      << lines[10];
  EXPECT_EQ(lines[11].rfind("          1234567,", 0), 0u) << lines[11];
}

// A public name of a code set in the header the build generates: the name
// after the set's prefix, its value and the printed name noted beside it
// (empty when the name is made from the printed name).
struct PublicName {
  // The public name with the set's prefix removed.
  std::string suffix;
  uint32_t value;
  // The text between the quotes of the comment after the value, or empty when there is none.
  std::string note;
};

// Reads the generated header line by line and keeps each "#define" of the prefix whose value is
// digits followed by u. An optional comment may follow with the quoted printed name. Lines that do
// not match are skipped, so an unreadable header yields no names, and the count checks of the
// caller then fail.
std::vector<PublicName> PublicNames(const std::string &prefix) {
  std::ifstream header(KQ_GENERATED_CODES_HEADER);
  const std::regex define("#define " + prefix + R"re((\w+) (\d+)u(?: /\* "(.*)" \*/)?)re");
  std::vector<PublicName> names;
  std::smatch match;
  for (std::string line; std::getline(header, line);)
    if (std::regex_match(line, match, define))
      names.push_back({match[1], static_cast<uint32_t>(std::stoul(match[2])), match[3]});
  return names;
}

// The name a printed name makes: upper case, every run of characters other
// than letters and digits one underscore, none at either end.
std::string NameOf(const std::string &printed) {
  std::string name;
  for (char c : printed) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  // A trailing blank, as in the name printed for 285, would otherwise leave a final underscore.
  if (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// kq/codes.h names exactly the tags the results file names, each by the
// name it prints (or with that name beside it), as many as the recorder's
// tables hold.
TEST(AdminPrinters, TheHeaderNamesEveryTagTheResultsFileNames) {
  // This assertion pins at build time two values the header must give. TagsNamesAndSecrets prints
  // 4 as VERSION and relies on the first of them.
  static_assert(KQ_SERVER_INFO_VERSION == 4 && KQ_SERVER_STATISTIC_NUMBER_API_REQUESTS == 12);
  struct CodeSet {
    const char *prefix;
    const char *(*printed)(uint32_t);
    size_t count;
  };
  // The counts are how many distinct values each set's names must cover. The check accepts either
  // a derived name or the noted one for each value.
  for (const CodeSet &set : {CodeSet{"KQ_SERVER_INFO_", recording::ServerInfoName, 282},
                             CodeSet{"KQ_SERVER_STATISTIC_", recording::ServerStatisticName, 65}}) {
    SCOPED_TRACE(set.prefix);
    std::set<uint32_t> named;
    for (const PublicName &name : PublicNames(set.prefix)) {
      const char *printed = set.printed(name.value);
      ASSERT_NE(printed, nullptr) << name.suffix;
      if (name.note.empty())
        EXPECT_EQ(NameOf(printed), name.suffix);
      else
        EXPECT_EQ(printed, name.note) << name.suffix;
      // A second name for a value already seen fails here, so each value is named once.
      EXPECT_TRUE(named.insert(name.value).second) << name.value;
    }
    EXPECT_EQ(named.size(), set.count);
    // The scan of tags 0 to 1023 checks the other direction: the printer names exactly the tags
    // the header defines, no more and no fewer.
    for (uint32_t tag = 0; tag < 1024; ++tag)
      EXPECT_EQ(set.printed(tag) != nullptr, named.count(tag) == 1) << tag;
  }
}

// SQL and process texts show their commands, never the password part a
// leading "+" brings, wherever they print.
TEST(WorkflowPrinters, CommandTextsShowNoPasswordPart) {
  const std::string scrambled = "x!y z@#$%^&*()_+-=[]{};':,./<>";
  std::string text = "+" + scrambled + "select 1";
  char *command = text.data();
  KQAssignStruct process{};
  process.assignType = KQ_ASSIGN_PROCESS;
  process.u.process = command;
  KQAssignSQLStruct assignSql{};
  assignSql.sqlCommand = command;
  KQAssignStruct sqlAssignment{};
  sqlAssignment.assignType = KQ_ASSIGN_SQL;
  sqlAssignment.u.sql = &assignSql;
  KQFilterActionStruct filterProcess{};
  filterProcess.action = KQ_FILTER_ACTION_PROCESS;
  filterProcess.u.process = command;
  KQFilterActionStruct filterSql{};
  filterSql.action = KQ_FILTER_ACTION_SQL;
  filterSql.u.sqlCommand.command = command;
  KQActiveLinkActionStruct linkProcess{};
  linkProcess.action = KQ_ACTIVE_LINK_ACTION_PROCESS;
  linkProcess.u.process = command;
  KQCharMenuSQLStruct menuSql{};
  menuSql.sqlCommand = command;
  // These six printers are the places a command text is printed: process and SQL assignments,
  // filter process and SQL actions, an active-link process and a SQL menu. Each gets the same
  // text, with its 30-character password block.
  const std::function<void(Out &)> printers[] = {
      [&](Out &out) { recording::PrintAssignStruct(out, "", &process); },
      [&](Out &out) { recording::PrintAssignStruct(out, "", &sqlAssignment); },
      [&](Out &out) { recording::PrintFilterActionStruct(out, "", &filterProcess); },
      [&](Out &out) { recording::PrintFilterActionStruct(out, "", &filterSql); },
      [&](Out &out) { recording::PrintActiveLinkActionStruct(out, "", &linkProcess); },
      [&](Out &out) { recording::PrintCharMenuSQLStruct(out, "", &menuSql); },
  };
  int index = 0;
  for (const auto &print : printers) {
    // Traces the printer's position in the list, so a failure names which printer leaked.
    SCOPED_TRACE(index++);
    const std::string printed = Printed(print);
    EXPECT_NE(printed.find("+****select 1"), std::string::npos) << printed;
    EXPECT_EQ(printed.find(scrambled), std::string::npos) << printed;
  }
}

TEST(AdminPrinters, TagsNamesAndSecrets) {
  // Setting 262 has no name, 10 prints as DB PASSWORD with its text masked, and 4 prints as
  // VERSION with its text shown.
  KQServerInfoStruct items[] = {
      {262, IntValue(1)}, {10, CharValue("dbsecret")}, {4, CharValue("7.1")}};
  KQServerInfoList list{3, items};
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintServerInfoList(out, &list); }),
            "Server Info List: 3 items\n"
            "   Server Info Struct: <undefined operation = 262>\n      Value: (integer) 1\n"
            "   Server Info Struct: DB PASSWORD\n      Value: (char) ****\n"
            "   Server Info Struct: VERSION\n      Value: (char) 7.1\n");
  // Statistics print under the same "Server Info List" heading as settings, with statistic 1 named
  // START TIME.
  KQServerInfoStruct statistic{1, IntValue(5)};
  KQServerInfoList statistics{1, &statistic};
  EXPECT_EQ(
      Printed([&](Out &out) { recording::PrintServerStatisticsList(out, &statistics); }),
      "Server Info List: 1 items\n   Server Info Struct: START TIME\n      Value: (integer) 5\n");
  EXPECT_STREQ(recording::ServerInfoName(285),
               "MAXIMUM NUMBER OF CONCURRENT CLIENT MANAGED TRANSACTIONS ");

  // Option 2 prints as STOPWORD LIST, its values nested nine blanks deep.
  KQValueStruct words[] = {CharValue("a"), CharValue("an"), CharValue("the")};
  KQFullTextInfoStruct stop{};
  stop.optionTag = 2;
  stop.u.valueList = {3, words};
  KQFullTextInfoList fullText{1, &stop};
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintFullTextInfoList(out, &fullText); }),
            "FullText Info List: 1 items\n   FullText Info Struct: STOPWORD LIST\n"
            "      Value List: 3 items\n         Value: (char) a\n         Value: (char) an\n"
            "         Value: (char) the\n");

  // An empty change-times list prints nothing, unlike the empty history, which prints its heading.
  KQObjectChangeTimesList none{0, nullptr};
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintObjectChangeTimesList(out, &none); }), "");

  // Group type 3 prints inside an undefined tag. The names print as a wrapped list whose label
  // gets the list's own leading blank after the six-blank prefix.
  KQNameType names[2] = {"Admin", "Sub"};
  KQGroupInfoStruct group{};
  group.groupId = 3;
  group.groupType = 3;
  group.groupName = {2, names};
  KQGroupInfoList groups{1, &group};
  EXPECT_EQ(
      Printed([&](Out &out) { recording::PrintGroupInfoList(out, &groups); }),
      "Group Info List: 1 items\n   Group Info Struct:\n      Group id: 3\n"
      "      Group type: <undefined group type = 3>\n       Group name(s): (2)  Admin, Sub\n");
}

TEST(DefinitionPrinters, MenusLimitsArchivesAndReferences) {
  // Item type 1 prints its value, and item type 2 prints its whole child menu three blanks deeper
  // than the item.
  KQCharMenuItemStruct leaf{};
  std::strcpy(leaf.label, "leaf");
  leaf.item.itemType = 1;
  leaf.item.u.value = const_cast<char *>("v");
  KQCharMenuStruct child{};
  child.menuType = 1;
  child.u.menuList = {1, &leaf};
  KQCharMenuItemStruct branch{};
  std::strcpy(branch.label, "branch");
  branch.item.itemType = 2;
  branch.item.u.childMenu = &child;
  KQCharMenuStruct menu{};
  menu.menuType = 1;
  menu.u.menuList = {1, &branch};
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintCharMenuStruct(out, "", &menu); }),
            "Char Menu Struct:\n   Type of Menu: LIST\n   Character Menu List: 1 items\n"
            "   Char Menu Item Struct:\n      Label: branch\n      Type : 2\n"
            "      Char Menu Struct:\n         Type of Menu: LIST\n"
            "         Character Menu List: 1 items\n         Char Menu Item Struct:\n"
            "            Label: leaf\n            Type : 1\n            Value: v\n");

  // The 30 names of 31 characters each must wrap. These lines may run to 270 characters past the
  // three-blank prefix, far wider than the 78 of the id lists, and they continue at nine blanks.
  std::vector<KQNameType> values(30);
  for (auto &name : values) std::strcpy(name, "a-fairly-long-enumeration-value");
  KQFieldLimitStruct limit{};
  limit.dataType = 6;
  limit.u.enumLimits.listStyle = 1;
  limit.u.enumLimits.u.regularList = {30, values.data()};
  Strings lines =
      SplitLines(Printed([&](Out &out) { recording::PrintFieldLimitStruct(out, "   ", &limit); }));
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[0], "   Field Limit Struct: ENUMERATED");
  EXPECT_EQ(lines[1].rfind("    "
                           "   Enum values: (30)  a-fairly",
                           0),
            0u)
      << lines[1];
  EXPECT_LE(lines[1].size(), 270u + 3u);
  EXPECT_EQ(lines[2].rfind("         a-fairly", 0), 0u) << lines[2];

  // Limit type 34 prints as COLUMN with its four numbers one to a line.
  KQFieldLimitStruct column{};
  column.dataType = 34;
  column.u.columnLimits = {536870913, 8, 1, 20};
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintFieldLimitStruct(out, " ", &column); }),
            " Field Limit Struct: COLUMN\n    Parent Table Field Id: 536870913\n"
            "    Data Field Id: 8\n    Data Source: 1\n    Length to Display: 20\n");
  // Real limits print their range with six decimals and their precision as a whole number.
  KQFieldLimitStruct real{};
  real.dataType = 3;
  real.u.realLimits = {-1.5, 2.25, 2};
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintFieldLimitStruct(out, "", &real); }),
            "Field Limit Struct: REAL\n   Low Range : -1.500000\n   High Range: 2.250000\n"
            "   Precision: 2\n");

  // The enumerated limit is reused with type 99, which prints only the undefined heading; the body
  // it still holds is never printed.
  limit.dataType = 99;
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintFieldLimitStruct(out, "", &limit); }),
            "Field Limit Struct: <undefined datatype = 99>\n");

  // A zeroed archive prints only its type, 0.
  KQArchiveInfoStruct archive{};
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintArchiveInfoStruct(out, "", &archive); }),
            "Archive Struct:\n   Type: 0\n");

  KQReferenceStruct reference{};
  reference.label = const_cast<char *>("l");
  reference.description = const_cast<char *>("d");
  reference.type = 5;
  reference.reference.dataType = 2;
  EXPECT_EQ(Printed([&](Out &out) { recording::PrintReferenceStruct(out, "", &reference); }),
            "Container Reference Struct:\n   Label: l\n   Description: d\n   Type: 5\n"
            "   Data Type: 2\n");
}

// A tree as deep as a reply can hold prints whole; below that, one line says
// the tree goes deeper, and a far deeper one costs no deeper recursion.
TEST(TreePrinters, PartsDeeperThanAReplyHoldsAreOneLineThatSaysSo) {
  // At exactly kMaxCodingDepth the tree prints with no marker. One level deeper, the marker
  // appears once and the relation's heading still prints. At 200000, printing stops before the
  // relation is reached.
  const size_t deepest = limits::kMaxCodingDepth;
  for (const auto &[levels, cut] :
       {std::pair{deepest, false}, std::pair{deepest + 1, true}, std::pair{size_t{200000}, true}}) {
    ChainOwner chain{BuildChain(Chain::kNot, levels, 1)};
    const std::string text =
        Printed([&](Out &out) { recording::PrintQualifierStruct(out, "", chain.root); });
    const Strings lines = SplitLines(text);
    // The marker appears only once per tree, so printing stops at the cut instead of marking each
    // level below it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "<nested too deeply>"), cut ? 1 : 0) << levels;
    EXPECT_EQ(text.find("RELATIONAL OPERATION") != std::string::npos, levels <= deepest + 1)
        << levels;
  }
  // Menus a reply could not hold: each is a list and a sub-menu deep.
  KQCharMenuStruct *menu = BuildMenuChain(100000);
  const Strings lines =
      SplitLines(Printed([&](Out &out) { recording::PrintCharMenuStruct(out, "", menu); }));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "<nested too deeply>"), 1);
  FreeKQCharMenuStruct(menu, 1);
}

}  // namespace
}  // namespace kq::test
