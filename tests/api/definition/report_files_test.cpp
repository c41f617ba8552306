// The report references of active-link texts: which report lines give an
// upload or give a reference up, the numbers new references get, the texts
// sent, and the caller's texts back in place on every path.
#include "api/definition/report_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/definition_text_inputs.h"
#include "session/status/message_numbers.h"
#include "support/counting_allocator.h"

namespace kq::test {
namespace {

using api::definition::ReportFiles;
using api::definition::ReportReference;

// A report line: its items in the order given, each "\x01<n>=<value>".
std::string Line(std::vector<std::pair<int, std::string>> items) {
  // The leading newline is part of what marks a report line: the first table case, whose text
  // starts directly with "Report: ", is sent unchanged and gives no reference. For example,
  // Line({{21, "2"}, {22, "a.rpt"}}) gives a newline, then "Report: ", then \x01 21=2 and \x01
  // 22=a.rpt.
  std::string line = "\nReport: ";
  // Each "\x01" is joined to the digits at run time, so the hex escape cannot swallow the item
  // number's digits.
  for (const auto &[number, value] : items) line += "\x01" + std::to_string(number) + "=" + value;
  return line;
}

// One action (macro or open window) over a text the test owns.
struct Action {
  // The body writes this->text because the parameter of the same name shadows the member and has
  // already been moved from. The action's pointer goes into the member's buffer. Types other than
  // 1 and 10 leave both pointer fields zero.
  Action(uint32_t type, std::string text) : text(std::move(text)) {
    action.action = type;
    if (type == 1) action.u.macro.macroText = this->text.data();
    if (type == 10) action.u.openDialog.reportString = this->text.data();
  }
  // Reads the pointer back from the action. After Rewrite it shows whichever buffer the action now
  // points at; after Restore it shows whether the caller's own buffer is back.
  char *Text() {
    return action.action == 1 ? action.u.macro.macroText : action.u.openDialog.reportString;
  }
  std::string text;
  KQActiveLinkActionStruct action{};
};

// One expected reference. A give-up carries the number from its marker and an empty file; an
// upload carries its new number and the file name as it is opened.
struct Found {
  ReportReference::Kind kind;
  uint32_t number;
  std::string file;
};

// Macros (type 1) upload the file in item 22 when item 21 is 2 and item 30 is absent or not above
// 0. Open windows (type 10) upload only when item 30 is given as 0. Item 30 above 0 together with
// a "!n!" marker gives reference n up and removes the marker.
TEST(ReportFiles, LinesGiveUploadsAndGiveUpsAsThePartsOfTheirItemsSay) {
  // The name has 300 characters. The expected reference keeps only the first 255 for opening,
  // while the text sent carries all 300 after its marker.
  const std::string longName(300, 'n');
  // The table's literals end right after each \x01 because a hex escape runs on through every hex
  // digit. "\x0121" would not be read as \x01 followed by 21.
  const struct {
    const char *what;
    uint32_t type;
    std::string text;
    std::vector<Found> found;
    std::string sent;
  } cases[] = {
      {"no newline before the report line",
       1,
       "Report: \x01"
       "21=2\x01"
       "22=a.rpt",
       {},
       "Report: \x01"
       "21=2\x01"
       "22=a.rpt"},
      {"a macro's client file without item 30",
       1,
       "x" + Line({{21, "2"}, {22, " a.rpt"}}),
       {{ReportReference::kUpload, 1, "a.rpt"}},
       "x" + Line({{21, "2"}, {22, " !1!a.rpt"}})},
      {"a macro's item 21 of 1",
       1,
       "x" + Line({{21, "1"}, {22, "a.rpt"}}),
       {},
       "x" + Line({{21, "1"}, {22, "a.rpt"}})},
      {"an open window without item 30",
       10,
       "x" + Line({{21, "2"}, {22, "a.rpt"}}),
       {},
       "x" + Line({{21, "2"}, {22, "a.rpt"}})},
      {"an open window with item 30 of 0",
       10,
       "x" + Line({{30, "0"}, {21, "2"}, {22, "a.rpt"}}),
       {{ReportReference::kUpload, 1, "a.rpt"}},
       "x" + Line({{30, "0"}, {21, "2"}, {22, "!1!a.rpt"}})},
      {"a reference given up",
       1,
       "x" + Line({{30, "1"}, {21, "2"}, {22, "!12!a.rpt"}}),
       {{ReportReference::kGiveUp, 12, ""}},
       "x" + Line({{30, "1"}, {21, "2"}, {22, "a.rpt"}})},
      {"a reference kept raises the numbers",
       1,
       "x" + Line({{30, "0"}, {21, "2"}, {22, "!5!b.rpt"}}) + Line({{21, "2"}, {22, "c.rpt"}}),
       {{ReportReference::kUpload, 6, "c.rpt"}},
       "x" + Line({{30, "0"}, {21, "2"}, {22, "!5!b.rpt"}}) + Line({{21, "2"}, {22, "!6!c.rpt"}})},
      {"references 3 and 7 and two client files",
       1,
       "x" + Line({{30, "-1"}, {21, "2"}, {22, "!3!p.rpt"}}) + Line({{21, "2"}, {22, "q.rpt"}}) +
           Line({{21, "2"}, {22, "!7!r.rpt"}}) + Line({{21, "2"}, {22, "s.rpt"}}),
       {{ReportReference::kUpload, 8, "s.rpt"}, {ReportReference::kUpload, 9, "q.rpt"}},
       "x" + Line({{30, "-1"}, {21, "2"}, {22, "!3!p.rpt"}}) + Line({{21, "2"}, {22, "!9!q.rpt"}}) +
           Line({{21, "2"}, {22, "!7!r.rpt"}}) + Line({{21, "2"}, {22, "!8!s.rpt"}})},
      {"a long name is cut for opening only",
       1,
       "x" + Line({{21, "2"}, {22, longName}}),
       {{ReportReference::kUpload, 1, longName.substr(0, 255)}},
       "x" + Line({{21, "2"}, {22, "!1!" + longName}})},
  };
  for (const auto &c : cases) {
    Action action(c.type, c.text);
    char *callers = action.Text();
    KQActiveLinkActionList list{1, &action.action};
    ReportFiles reports;
    // Every table case returns 0, including the lines that are not recognised.
    ASSERT_EQ(reports.Rewrite(&list, nullptr), 0) << c.what;
    // The sent text puts "!n!" before the file name and keeps what comes before it: the value "
    // a.rpt" becomes " !1!a.rpt", while the reference's file is "a.rpt". New numbers start above
    // the highest kept marker and are handed out from the last line back: with 3 and 7 kept, s.rpt
    // on the last line gets 8 and q.rpt before it gets 9.
    EXPECT_EQ(std::string(action.Text()), c.sent) << c.what;
    // The sizes are compared first so the indexing below stays within both vectors.
    ASSERT_EQ(reports.references().size(), c.found.size()) << c.what;
    for (size_t i = 0; i < c.found.size(); ++i) {
      EXPECT_EQ(reports.references()[i].kind, c.found[i].kind) << c.what;
      EXPECT_EQ(reports.references()[i].number, c.found[i].number) << c.what;
      EXPECT_EQ(reports.references()[i].file, c.found[i].file) << c.what;
    }
    // Restore is what puts the caller's buffer back. Both the pointer and the bytes are then
    // compared with what the case started from.
    reports.Restore();
    EXPECT_EQ(action.Text(), callers) << c.what;
    // Equal bytes show that the caller's buffer was never written; the sent text lived elsewhere.
    EXPECT_EQ(std::string(action.Text()), c.text) << c.what;
  }
}

// Two texts in two lists: the file found last (in the else list) gets the
// lowest new number; a failed allocation leaves the caller's texts as they
// were and nothing behind.
TEST(ReportFiles, EveryFailedAllocationGivesTheCallersTextsBack) {
  // The macro goes in the if list and the open window in the else list. The window uploads because
  // its item 30 is 0.
  const std::string first = "a" + Line({{21, "2"}, {22, "one.rpt"}});
  const std::string second = "b" + Line({{30, "0"}, {21, "2"}, {22, "two.rpt"}});
  // Whatever Rewrite returns, the scope handed to the body must count nothing live when the body
  // ends.
  ForEachAllocationFailure([&](CountingAllocatorScope &scope) {
    Action macro(1, first), window(10, second);
    char *callers[] = {macro.Text(), window.Text()};
    KQActiveLinkActionList ifList{1, &macro.action}, elseList{1, &window.action};
    {
      // The inner block destroys the ReportFiles before the checks that follow it. Those checks
      // therefore see the state its destruction leaves, with no Restore called.
      ReportFiles reports;
      const int result = reports.Rewrite(&ifList, &elseList);
      // An allocation failure must come back as KQ_ERROR_OUT_OF_MEMORY and as nothing else.
      ASSERT_TRUE(result == 0 || result == KQ_ERROR_OUT_OF_MEMORY);
      if (result == 0) {
        // The else list's file gets number 1 and the if list's file gets 2.
        EXPECT_EQ(std::string(window.Text()),
                  "b" + Line({{30, "0"}, {21, "2"}, {22, "!1!two.rpt"}}));
        EXPECT_EQ(std::string(macro.Text()), "a" + Line({{21, "2"}, {22, "!2!one.rpt"}}));
      } else {
        // On failure, the caller's pointers are already back in place before the ReportFiles is
        // destroyed.
        EXPECT_EQ(macro.Text(), callers[0]);
        EXPECT_EQ(window.Text(), callers[1]);
      }
    }
    // After destruction, the caller's pointers are back on the success path too, although Restore
    // was never called.
    EXPECT_EQ(macro.Text(), callers[0]);
    EXPECT_EQ(window.Text(), callers[1]);
    // Every allocation made during the body has been released.
    EXPECT_EQ(scope.live(), 0u);
  });
}

// Each input must make fuzz::ReportLinesInput return true. The first input is built with an
// explicit length of 14 so that its leading NUL byte is kept, which the constructor taking only a
// pointer would treat as the end. The length 14 also stops one byte short of the 15 bytes in the
// joined literals.
TEST(ReportFiles, FuzzInputsGiveTheTextsBack) {
  // Report lines cut short, markers without their end, items past the line.
  for (const std::string &input : {std::string("\x00\nReport: \x01"
                                               "22=!",
                                               14),
                                   std::string("\x03\nReport: \x01"
                                               "30=1\x01"
                                               "21=2\x01"
                                               "22=!99999999999!x"),
                                   std::string("\x40\nReport: \x01"
                                               "21=2\x01"
                                               "22=\nReport: \x01"
                                               "22=a\x01"
                                               "30=0"),
                                   std::string("\x01\nReport: \x01"
                                               "21=2\x01"
                                               "22=!0!a")})
    EXPECT_TRUE(
        fuzz::ReportLinesInput(reinterpret_cast<const uint8_t *>(input.data()), input.size()));
}

}  // namespace
}  // namespace kq::test
