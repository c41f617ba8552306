// When a results section shows what a call handed back: only below return
// code 2 and without the flag that leaves structures out, except for the
// calls that show theirs whatever the result (images, object change times)
// or whatever the result and the flags (character sets, support files).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "calls/call_table.h"
#include "recording/call_recording.h"
#include "recording/recording_flags.h"
#include "recording_fixture.h"
#include "session/core/session_context.h"

namespace kq::test {
namespace {

const CallRow *Row(const char *name) {
  for (const CallRow &row : calls::kRows)
    if (std::strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

// The section a call writes with one output, into a file of its own.
std::string Section(const char *call, int result, uint32_t flags, const RecordedValue &output) {
  const CallRow *row = Row(call);
  EXPECT_NE(row, nullptr) << call;
  if (row == nullptr) return {};
  SessionContext session{};
  std::FILE *file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  session.resultsFile = file;
  session.recordingFlags = flags;
  session.recordingOn = true;
  session.recordedCallName = call;
  KQStatusList status{0, nullptr};
  recording::WriteCallSection(session, *row, result, &status, &output, 1);
  std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
  session.resultsFile = nullptr;
  session.recordingOn = false;
  std::fclose(file);
  return text;
}

TEST(ResultsSection, StructuresByReturnCodeAndFlags) {
  KQFieldValueList values{0, nullptr};
  const char charSet[] = "UTF-8";
  char *imageType = nullptr;
  KQTimestamp stamp = 7;
  const RecordedValue entry = Output("", &values);
  const RecordedValue set = Output("char-set:", charSet);
  const RecordedValue image = Output("Image Type:", &imageType);
  const RecordedValue file = Output("Timestamp:", &stamp);
  constexpr uint32_t kNone = 0, kNoStructs = recording::APILOG_NO_RESULT_STRUCTS;
  struct Case {
    const char *call;
    const RecordedValue &output;
    const char *line;
    int result;
    uint32_t flags;
    bool shown;
  };
  const Case cases[] = {
      {"KQGetEntry", entry, "Field Value List: 0 items\n", 0, kNone, true},
      {"KQGetEntry", entry, "Field Value List: 0 items\n", 1, kNone, true},
      {"KQGetEntry", entry, "Field Value List: 0 items\n", 2, kNone, false},
      {"KQGetEntry", entry, "Field Value List: 0 items\n", 3, kNone, false},
      {"KQGetEntry", entry, "Field Value List: 0 items\n", 0, kNoStructs, false},
      {"KQGetServerCharSet", set, "char-set: UTF-8\n", 2, kNone, true},
      {"KQGetServerCharSet", set, "char-set: UTF-8\n", 0, kNoStructs, true},
      {"KQGetClientCharSet", set, "char-set: UTF-8\n", 2, kNoStructs, true},
      {"KQGetSupportFile", file, "Timestamp: 7\n", 2, kNoStructs, true},
      {"KQGetImage", image, "Image Type:\n", 2, kNone, true},
      {"KQGetImage", image, "Image Type:\n", 0, kNoStructs, false},
  };
  for (const Case &c : cases) {
    const std::string text = Section(c.call, c.result, c.flags, c.output);
    const char *words[] = {"OK", "WARNING", "ERROR", "FATAL"};
    EXPECT_EQ(
        text.rfind(
            std::string("\n   ") + c.call + " results\nReturn Code: " + words[c.result] + "\n", 0),
        0u)
        << text;
    EXPECT_EQ(text.find(c.line) != std::string::npos, c.shown)
        << c.call << " result " << c.result << " flags " << c.flags << ":\n"
        << text;
    // The status list is written whatever the result and the flags.
    EXPECT_NE(text.find("Status List: 0 items\n"), std::string::npos) << text;
  }
}

// The alert users wrap at the short width of access names; the cache
// events' ids have no label and their continuation lines no indent.
TEST(ResultsSection, ListsWrapAsTheirCallsSay) {
  KQNameType userItems[5] = {};
  for (int i = 0; i < 5; ++i)
    std::snprintf(userItems[i], sizeof userItems[i], "AAAAAAAAAAAAAAAAAAA%d", i + 1);
  KQNameList users{5, userItems};
  EXPECT_NE(Section("KQGetListAlertUser", 0, 0, Output("User List:", &users))
                .find("\n User List: (5)  AAAAAAAAAAAAAAAAAAA1, AAAAAAAAAAAAAAAAAAA2,\n"
                      "   AAAAAAAAAAAAAAAAAAA3, AAAAAAAAAAAAAAAAAAA4, AAAAAAAAAAAAAAAAAAA5\n"),
            std::string::npos);

  KQInternalId ids[20];
  for (uint32_t i = 0; i < 20; ++i) ids[i] = 10000 + i;
  KQInternalIdList events{20, ids};
  const std::string text = Section("KQGetCacheEvent", 0, 0, Output("", &events));
  const std::size_t first = text.find("\n  (20)  10000, 10001, ");
  ASSERT_NE(first, std::string::npos) << text;
  const std::size_t second = text.find('\n', first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(text[second - 1], ',') << text;
  EXPECT_EQ(text.compare(second + 1, 6, "10010,"), 0) << text;
}

}  // namespace
}  // namespace kq::test
