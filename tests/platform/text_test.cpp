/*
 * Checks the text helpers used to read settings and peer fields. NextToken splits at any separator
 * of a set and keeps empty fields. TextToLong reads a signed decimal clamped to 32 bits, and
 * ByteCursor::ReadNumber reads a terminated field the same way. The search, span and bounded-copy
 * helpers behave as their cases show, and the time-out case shows a setting filling its defaults
 * position by position.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_cursor.h"

namespace kq::platform {
namespace {

// Calls NextToken until it returns false, collecting each token; the failing last call must leave
// the token empty, so a caller never sees a stale field.
std::vector<std::string> Tokens(const char *text, const char *separators) {
  std::vector<std::string> tokens;
  const char *cursor = text;
  std::string_view token;
  while (NextToken(&cursor, separators, &token)) tokens.emplace_back(token);
  EXPECT_TRUE(token.empty());
  return tokens;
}

// n separators always give n+1 tokens: "400:" ends in an empty token, and "" yields one empty
// token, never none.
TEST(NextToken, KeepsEveryPosition) {
  struct Case {
    const char *text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"0:400", {"0", "400"}},
      {":400", {"", "400"}},
      {"60;90:1800", {"60", "90", "1800"}},
      {"::1800", {"", "", "1800"}},
      {"400:", {"400", ""}},
      {"abc", {"abc"}},
      {"", {""}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Tokens(c.text, ":;"), c.tokens) << c.text;
  }
}

TEST(NextToken, NeverWritesIntoTheText) {
  const char text[] = "a:b;c";
  char copy[sizeof text];
  std::memcpy(copy, text, sizeof text);
  // The tokens are read from a writable copy, so any separator overwritten with NUL, as strtok
  // does, would show in the comparison.
  Tokens(copy, ":;");
  EXPECT_EQ(std::memcmp(copy, text, sizeof text), 0);
  // A null cursor yields no token; the token starts as "x" so that its clearing shows.
  const char *cursor = nullptr;
  std::string_view token = "x";
  EXPECT_FALSE(NextToken(&cursor, ":", &token));
  EXPECT_TRUE(token.empty());
}

// The time-out setting is read position by position: a missing, empty or
// non-positive number keeps the default at its place.
TEST(NextToken, TimeoutSettingKeepsDefaultsInPlace) {
  struct Case {
    const char *setting;
    int32_t expected[3];
  } cases[] = {
      {"0:400", {120, 400, 1800}}, {":400", {120, 400, 1800}}, {"60;0;3600", {60, 300, 3600}},
      {"-5:abc:7", {120, 300, 7}}, {"90", {90, 300, 1800}},
  };
  for (const Case &c : cases) {
    // Defaults 120, 300 and 1800. Trace "-5:abc:7": -5 is not positive and "abc" reads 0, so the
    // first two places stay 120 and 300, and 7 replaces 1800.
    int32_t timeouts[3] = {120, 300, 1800};
    const char *cursor = c.setting;
    std::string_view token;
    for (int32_t &timeout : timeouts) {
      // When the tokens run out, as after "90", the loop stops and the remaining places keep their
      // defaults.
      if (!NextToken(&cursor, ":;", &token)) break;
      int32_t value = TextToLong(token);
      if (value > 0) timeout = value;
    }
    EXPECT_EQ(std::vector<int32_t>(timeouts, timeouts + 3),
              std::vector<int32_t>(c.expected, c.expected + 3))
        << c.setting;
  }
}

// Leading whitespace and one sign are skipped, and digits are read up to the first non-digit. A
// value past the 32-bit range clamps to INT32_MAX or INT32_MIN, no digits gives 0, "0x10" stops at
// the x and reads 0, and leading zeros do not count towards overflow.
TEST(TextToLong, ReadsLikeThe32BitConversion) {
  struct Case {
    const char *text;
    int32_t value;
  } cases[] = {
      {"42", 42},
      {"  \t\n42", 42},
      {"+7", 7},
      {"-17abc", -17},
      {"12 34", 12},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"- 5", 0},
      {"0x10", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"99999999999999999999999999", INT32_MAX},
      {"000000000000000000000012", 12},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TextToLong(c.text), c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(TextToLong(static_cast<const char *>(nullptr)), 0);
  // The string_view form reads only its length: "123" cut to two bytes gives 12.
  EXPECT_EQ(TextToLong(std::string_view("123", 2)), 12);
}

// A number field of a peer's text reads as TextToLong reads the field, and
// the cursor stops behind its terminator; without one it reads nothing.
TEST(ByteCursor, ReadsANumberFieldAsTextToLongReadsIt) {
  const char *fields[] = {
      "42",         "  42", "+7",         "-17abc",      "12 34",
      "abc",        "",     "-",          "2147483647",  "2147483648",
      "2147483649", "7x9",  "4294967296", "00000000012", "99999999999999999999"};
  for (const char *field : fields) {
    // With '7' as terminator the field ends at the first 7, even inside the digits: "2147483647"
    // followed by "7" reads as "214748364", and "7x9" reads the empty field, giving 0.
    for (const char terminator : {'\\', '\n', '7'}) {
      const std::string text = std::string(field) + terminator + "9";
      ByteCursor cursor(text.data(), text.size());
      int32_t value = -1;
      const std::size_t end = text.find(terminator);
      ASSERT_TRUE(cursor.ReadNumber(terminator, &value)) << text;
      EXPECT_EQ(value, TextToLong(std::string_view(text.data(), end))) << text;
      // The cursor stops one byte past the terminator.
      EXPECT_EQ(cursor.position(), text.data() + end + 1) << text;
    }
    // No field contains a backslash, so this read finds no terminator; it must fail and leave the
    // cursor where it started.
    ByteCursor unterminated(field, std::strlen(field));
    int32_t value = -1;
    EXPECT_FALSE(unterminated.ReadNumber('\\', &value)) << field;
    EXPECT_EQ(unterminated.position(), field);
  }
}

// In "1.2.3 Patch 4" the dots are at 1 and 3, "Patch" starts at 6, the leading span of digits and
// dots is 5 long, and the space at 5 is the first of " P". With no match, IndexOfFirstInSet gives
// the text's length and FindChar gives null; the empty needle matches at the start.
TEST(TextHelpers, SearchAndSpan) {
  const char *text = "1.2.3 Patch 4";
  EXPECT_EQ(FindChar(text, '.'), text + 1);
  EXPECT_EQ(FindLastChar(text, '.'), text + 3);
  EXPECT_EQ(FindChar(text, 'x'), nullptr);
  EXPECT_EQ(FindText(text, "Patch"), text + 6);
  EXPECT_EQ(FindText(text, "patch"), nullptr);  // case-sensitive
  EXPECT_EQ(FindText(text, ""), text);
  EXPECT_EQ(SpanOfSet(text, "0123456789."), 5u);
  EXPECT_EQ(SpanOfSet(text, "xyz"), 0u);
  EXPECT_EQ(IndexOfFirstInSet(text, " P"), 5u);
  EXPECT_EQ(IndexOfFirstInSet(text, "xyz"), std::strlen(text));
}

TEST(TextHelpers, BoundedCopyLeavesTerminationToTheCaller) {
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  // With a source longer than the count, exactly 3 bytes are copied and buffer[3] keeps its '#'.
  CopyBounded(buffer, "abcdef", 3);
  EXPECT_EQ(std::string(buffer, 4), "abc#");  // no terminator written
  std::memset(buffer, '#', sizeof buffer);
  // With a shorter source the copy ends with the NUL it reached and does not fill the rest of the
  // count, so buffer[3] stays '#'.
  CopyBounded(buffer, "ab", 5);
  EXPECT_EQ(std::string(buffer, 4), std::string("ab\0#", 4));  // stops after the NUL
}

}  // namespace
}  // namespace kq::platform
