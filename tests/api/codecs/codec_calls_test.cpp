// The codec calls over the call frame, as a recorded session shows them: the
// record each writes (under the name of the call without a character set),
// the output its results section prints, the decoders of status histories
// and diaries with a section and no record, and the calls that end before
// their record (a missing output, nothing to code, a failed check).
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kqapi.h"
#include "recording/recording_fixture.h"

namespace kq::test {
namespace {

using Strings = std::vector<std::string>;

// Opens an API session for the test's scope: the user, server and character set are copied into
// the control record, initialization runs in the constructor and termination in the destructor,
// each with its own status list. A constructor cannot use ASSERT, so the initialization result is
// kept for the test to check.
struct Session {
  Session() {
    std::strcpy(control.user, "Demo");
    std::strcpy(control.server, "localhost");
    std::strcpy(control.charSet, "UTF-8");
    OwnedStatus status;
    result = KQInitialization(&control, &status);
  }
  ~Session() {
    OwnedStatus status;
    // Termination's result and status are not checked; the destructor only closes the session the
    // constructor opened.
    KQTermination(&control, &status);
  }
  // Value-initialised before the constructor body runs, so the character fields start zeroed
  // before the copies fill them.
  KQControlStruct control{};
  int result = 0;
};

// The lines a call adds to the single recording file: its record, then its
// results section, up to the empty line that ends it.
Strings Added(const Strings &before, const Strings &after) {
  // Relies on the file only growing between the two reads: the first before.size() lines are
  // skipped and the rest returned. Example: 10 lines before and 25 after give the last 15.
  return Strings(after.begin() + static_cast<long>(before.size()), after.end());
}

// Builds the expected results section: a blank line, the indented "<name> results" heading, the
// return code, the output lines, an empty status list and the closing blank line. With no outputs
// and the default code it has five lines.
Strings Section(const char *name, const Strings &outputs = {}, const char *code = "OK") {
  Strings lines{"", std::string("   ") + name + " results", std::string("Return Code: ") + code};
  lines.insert(lines.end(), outputs.begin(), outputs.end());
  lines.push_back("Status List: 0 items");
  lines.push_back("");
  return lines;
}

// Builds the expected record: the call's name between two "#" lines, the short command word, then
// one line per recorded input.
Strings Record(const char *name, const char *command, const Strings &lines = {}) {
  Strings record{"#", std::string("# ") + name, "#", command};
  record.insert(record.end(), lines.begin(), lines.end());
  return record;
}

// Takes the first list by value so it can append to its own copy and return it.
Strings Join(Strings first, const Strings &second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// An alert message in its compressed envelope: "2059", the whole length
// (big-endian), the zlib body.
std::string AlertEnvelope(const std::string &text) {
  // compressBound gives the largest size the zlib body can take; compress writes the actual size
  // back into size, which the resize then keeps.
  uLongf size = compressBound(text.size());
  std::string body(size, '\0');
  compress(reinterpret_cast<Bytef *>(body.data()), &size,
           reinterpret_cast<const Bytef *>(text.data()), text.size());
  body.resize(size);
  // The length covers the whole message: the four characters of "2059", the four length bytes and
  // the body. A 40-byte body gives 48, pushed as the bytes 0, 0, 0, 48.
  const uint32_t length = static_cast<uint32_t>(8 + body.size());
  std::string message = "2059";
  // Shifts of 24, 16, 8 and 0 emit the most significant byte first; the char cast keeps the low
  // eight bits of each.
  for (int shift : {24, 16, 8, 0}) message.push_back(static_cast<char>(length >> shift));
  return message + body;
}

// Format 1: length, format, time, source type, priority, then the counted
// texts (alert text, source tag, server, form, object id).
constexpr char kAlertText[] = "52\\1\\1700000000\\3\\7\\4\\Text\\3\\src\\4\\srv1\\4\\Form\\2\\42\\";

TEST_F(RecordingTest, CodecCallsRecordTheirInputsAndPrintTheirOutputs) {
  SetFlags("16");
  Session session;
  // Initialization results of 0 and 1 let the test go on; anything higher stops it, since every
  // case needs the open session.
  ASSERT_LE(session.result, 1);
  KQControlStruct *control = &session.control;

  // One integer value 5 is shared by the relation's right operand and the assignment, so both
  // encoders see the same number.
  KQValueStruct number{};
  number.dataType = KQ_DATA_TYPE_INTEGER;
  number.u.intVal = 5;
  KQRelOpStruct relation{};
  relation.operation = 1;  // =
  relation.left.tag = 1;   // a field
  relation.left.u.fieldId = 7;
  relation.right.tag = 2;  // a value
  relation.right.u.value = number;
  KQQualifierStruct qualifier{};
  qualifier.operation = 4;  // a relation
  qualifier.u.relOp = &relation;
  KQAssignStruct assignment{};
  assignment.assignType = 1;  // a value
  assignment.u.value = number;
  // Two history entries, the second with an empty user and a zero time; the expected record lists
  // both after a count of 2.
  KQStatusHistoryStruct states[] = {{"Demo", 1700000000}, {"", 0}};
  KQStatusHistoryList history{2, states};
  // The diary struct holds a non-const char pointer, so the literal is cast.
  KQDiaryStruct notes[] = {{"Demo", 1700000000, const_cast<char *>("note")}};
  KQDiaryList diary{1, notes};
  // Built once before the cases; the alert lambda captures it by reference and passes its bytes
  // and their length.
  const std::string alert = AlertEnvelope(kAlertText);

  // One call under test: a label for SCOPED_TRACE, the call taking a fresh status list, the result
  // it must return and the exact lines it must add to the recording file.
  struct Case {
    const char *what;
    std::function<int(KQStatusList *)> call;
    int result;
    Strings lines;
  };
  // The cases run in this order against the one recording file; each compares only what its own
  // call appended.
  const Case cases[] = {
      {"a qualifier to its text",
       [&](KQStatusList *status) {
         // Starts null and is freed after the call, so a call that leaves it unset frees nothing.
         char *text = nullptr;
         const int result = KQEncodeKQQualifierStruct(control, &qualifier, &text, status);
         std::free(text);
         return result;
       },
       0,
       Join(Record("KQEncodeKQQualifierStruct", "ecqal", {"4", "1", "1", "7", "2", "2", "5"}),
            Section("KQEncodeKQQualifierStruct", {"Qualifier Text: 4\\1\\1\\7\\2\\2\\5\\"}))},
      {"a qualifier's text to the tree",
       [&](KQStatusList *status) {
         KQQualifierStruct decoded{};
         // The C variant, called with -2, records under the name without the C, as the expected
         // record and section show.
         const int result =
             KQDecodeKQQualifierStructC(control, -2, "4\\1\\1\\7\\2\\2\\5\\", &decoded, status);
         // The decoded tree is released inside the lambda, so a case leaves nothing allocated for
         // the next.
         FreeKQQualifierStruct(&decoded, 0);
         return result;
       },
       0,
       Join(Record("KQDecodeKQQualifierStruct", "dcqal", {"4\\1\\1\\7\\2\\2\\5\\"}),
            Section("KQDecodeKQQualifierStruct",
                    {"Qualifier Struct:", "   Operation: RELATIONAL OPERATION",
                     "   Relational Operation:", "      Operation: EQUAL",
                     "      Field, Value, or Arithmetic Struct:", "         Tag: FIELD",
                     "         Field Id: 7", "      Field, Value, or Arithmetic Struct:",
                     "         Tag: VALUE", "         Value: (integer) 5"}))},
      {"an assignment to its text",
       [&](KQStatusList *status) {
         char *text = nullptr;
         // This C variant too is expected under the plain name KQEncodeKQAssignStruct.
         const int result = KQEncodeKQAssignStructC(control, -2, &assignment, &text, status);
         std::free(text);
         return result;
       },
       0,
       Join(Record("KQEncodeKQAssignStruct", "ecasn", {"1", "2", "5"}),
            Section("KQEncodeKQAssignStruct", {"Assign Text: 101\\2\\5\\"}))},
      {"a status history to its text",
       [&](KQStatusList *status) {
         char *text = nullptr;
         const int result = KQEncodeStatusHistory(control, &history, &text, status);
         std::free(text);
         return result;
       },
       0,
       Join(Record("KQEncodeStatusHistory", "echst", {"2", "Demo", "1700000000", "", "0"}),
            Section("KQEncodeStatusHistory", {"Status History String: 1700000000\x04"
                                              "Demo\x03\x03"}))},
      {"a status history's text: a section with the list and no record",
       [&](KQStatusList *status) {
         KQStatusHistoryList list{};
         // Decoding a history adds a results section with the list but writes no record, so only
         // Section is expected.
         const int result = KQDecodeStatusHistory(control,
                                                  "1700000000\x04"
                                                  "Demo\x03",
                                                  &list, status);
         FreeKQStatusHistoryList(&list, 0);
         return result;
       },
       0,
       Section("KQDecodeStatusHistory",
               {"Status History List: 1 stat hist items", "    0 - 1700000000   Demo"})},
      {"a diary to its text",
       [&](KQStatusList *status) {
         char *text = nullptr;
         const int result = KQEncodeDiary(control, &diary, &text, status);
         std::free(text);
         return result;
       },
       0,
       Join(Record("KQEncodeDiary", "ecdia", {"1", "Demo", "1700000000", "note"}),
            Section("KQEncodeDiary", {"Diary String: 1700000000\x04"
                                      "Demo\x04note\x03"}))},
      {"a diary's text: a section with the list and no record",
       [&](KQStatusList *status) {
         KQDiaryList list{};
         const int result = KQDecodeDiary(control,
                                          "1700000000\x04"
                                          "Demo\x04note\x03",
                                          &list, status);
         FreeKQDiaryList(&list, 0);
         return result;
       },
       0,
       Section("KQDecodeDiary",
               {"Diary List: 1 diary entries", "    1700000000   Demo", "       note"})},
      {"an alert message: the text inside its envelope",
       [&](KQStatusList *status) {
         int timestamp = 0;
         char *text = nullptr;
         // Null is passed for every output but the timestamp and the text, and the expected
         // section prints just those two.
         const int result = KQDecodeAlertMessage(
             control, alert.data(), static_cast<unsigned>(alert.size()), &timestamp, nullptr,
             nullptr, &text, nullptr, nullptr, nullptr, nullptr, nullptr, status);
         std::free(text);
         return result;
       },
       0,
       Join(Record("KQDecodeAlertMessage", "dcam", {kAlertText}),
            Section("KQDecodeAlertMessage", {"Timestamp: 1700000000", "Alert Text: Text"}))},
      {"a currency ratio",
       [&](KQStatusList *status) {
         KQValueStruct ratio{};
         // The ratio string holds two pairs split by "/"; asking from USD to EUR is expected to
         // give 0.92, the number after "USDEUR", as a decimal value.
         const int result =
             KQGetCurrencyRatio(control, "EURUSD1.08/USDEUR0.92", "USD", "EUR", &ratio, status);
         FreeKQValueStruct(&ratio, 0);
         return result;
       },
       0,
       Join(Record("KQGetCurrencyRatio", "gcr", {"EURUSD1.08/USDEUR0.92", "USD", "EUR"}),
            Section("KQGetCurrencyRatio", {"Value: (decimal) 0.92"}))},
      {"no output: ends before its record",
       [&](KQStatusList *status) {
         // With no place for the text the call returns 2 and adds no lines at all.
         return KQEncodeKQQualifierStruct(control, &qualifier, nullptr, status);
       },
       2,
       {}},
      {"nothing to code: ends before its record",
       [&](KQStatusList *status) {
         KQDiaryList list{};
         // An empty text returns 0 without adding a record or a section.
         return KQDecodeDiary(control, "", &list, status);
       },
       0,
       {}},
      {"a text that does not decode: recorded, its section without the tree",
       [&](KQStatusList *status) {
         KQAssignStruct decoded{};
         // The text fails with 2 after its record is written; the expected lines are only that
         // five-line record, and the loop trims the section that follows.
         return KQDecodeKQAssignStruct(control, "9\\", &decoded, status);
       },
       2, Record("KQDecodeKQAssignStruct", "dcasn", {"9\\"})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Read before each call because the file keeps every earlier case's lines.
    const Strings before = Lines("kqapires.log");
    OwnedStatus status;
    // Each case gets its own status list, so statuses do not carry over.
    EXPECT_EQ(c.call(&status), c.result);
    Strings added = Added(before, Lines("kqapires.log"));
    // A failed call's section names its status; only its start is fixed here.
    if (c.result >= 2 && added.size() > c.lines.size()) added.resize(c.lines.size());
    EXPECT_EQ(added, c.lines);
  }
}

}  // namespace
}  // namespace kq::test
