// The qualifier language: one table of texts and the trees (or faults and
// positions) they give, then the readings that depend on the clock and the
// locale, and the position text of a fault.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "checks/qualifier_checks.h"
#include "codec_session_fixture.h"
#include "codecs/qualifier_language.h"
#include "kq/dates.h"
#include "kq/release.h"
#include "qualifier_fixture.h"

namespace kq::test {
namespace {

struct Parsed {
  int result;
  int position;
  std::string tree;
};

class QualifierLanguage : public CodecSession {
 protected:
  void SetUp() override {
    CodecSession::SetUp();
    session_->rememberedControl.Remember(control_);
  }

  Parsed Parse(const char *text) {
    KQQualifierStruct tree{};
    int position = -1;
    int keywordCell = 0;
    const int result = codecs::ParseQualifierText(&control_, form_.context(), text, &tree,
                                                  &position, &keywordCell);
    EXPECT_EQ(keywordCell, 0) << text;
    Parsed parsed{result, position, result == 0 ? form_.Print(&tree) : ""};
    FreeKQQualifierStruct(&tree, 0);
    return parsed;
  }

  QualifierForm form_;
};

struct Case {
  const char *text;
  const char *tree;  // when the parse succeeds
  int result = 0;
  int position = -1;  // of a fault
};

const Case kCases[] = {
    // Empty texts.
    {"", ""},
    {" \t\r\n", ""},
    // AND, OR, NOT and parentheses, with the attachments the language keeps.
    {"a=1 AND b=2 AND c=3", "AND(AND(a=1,b=2),c=3)"},
    {"a=1 OR b=2 OR c=3", "OR(OR(a=1,b=2),c=3)"},
    {"a=1 OR b=2 AND c=3", "OR(a=1,AND(b=2,c=3))"},
    {"a=1 AND b=2 OR c=3", "OR(AND(a=1,b=2),c=3)"},
    {"a=1 OR b=2 AND c=3 AND d=4", "OR(a=1,AND(b=2,AND(c=3,d=4)))"},
    {"NOT a=1 AND b=2", "AND(NOT(a=1),b=2)"},
    {"a=1 OR NOT b=2 AND c=3", "OR(a=1,AND(NOT(b=2),c=3))"},
    {"a=1 AND NOT b=2 OR c=3", "AND(a=1,OR(NOT(b=2),c=3))"},
    {"NOT NOT a=1 OR b=2", "NOT(OR(NOT(a=1),b=2))"},
    {"(a=1 OR NOT b=2) AND c=3", "AND(OR(a=1,NOT(b=2)),c=3)"},
    {"a=1 AND (b=2 OR c=3) OR d=4", "OR(AND(a=1,OR(b=2,c=3)),d=4)"},
    {"a = 1 && b = 2 || !c = 3", "OR(AND(a=1,b=2),NOT(c=3))"},
    // Relational operators.
    {"a == 1 AND a != 2 AND a <> 3", "AND(AND(a=1,a!=2),a!=3)"},
    {"a<1 OR a<=2 OR a>3 OR a>=4", "OR(OR(OR(a<1,a<=2),a>3),a>=4)"},
    {"'ORDER' LIKE \"%x%\"", "ORDER LIKE \"%x%\""},
    // Arithmetic.
    {"(a + 1) * 2 = 5", "mul(add(a,1),2)=5"},
    {"((a) = 5)", "a=5"},
    {"a + b * c = 1", "add(a,mul(b,c))=1"},
    {"a * b + c = 1", "add(mul(a,b),c)=1"},
    {"a - b - c = 1", "sub(sub(a,b),c)=1"},
    {"a + b / c / d = 1", "add(a,div(b,div(c,d)))=1"},
    {"a % 2 = b + (c - d) * 2", "mod(a,2)=add(b,mul(sub(c,d),2))"},
    {"-a * b = 1", "mul(neg(a),b)=1"},
    {"a * (-b) = 1", "mul(a,neg(b))=1"},
    {"a = -1", "a=neg(1)"},
    // Numbers: integral values within 32 bits are integers.
    {"a = 5.", "a=5"},
    {"a = .5", "a=0.5"},
    {"a = 1e3", "a=1000"},
    {"a = 3000000000", "a=3e+09"},
    {"a = 1.5e-1", "a=0.15"},
    // Beyond the range of a double: too large is infinite, too small zero.
    {"a = 1e400", "a=inf"},
    {"a = 1e-400", "a=0"},
    // Values, keywords and NULL.
    {"a = NULL", "a=NULL"},
    {"a = \"$USER$\"", "a=$1"},
    {"a = \"$NULL$\"", "a=NULL"},
    {"a = \"x $USER$ y\"", "a=\"x Demo y\""},
    {"a = \"say \"\"hi\"\"\"", "a=\"say \"hi\"\""},
    {"a = $DATE$- 1", "a=sub($4,1)"},
    {"a = $DATE$-1", nullptr, 1587, 12},
    // Fields: labels exactly, ids in single quotes, enumerated items.
    {"'ORDER' = 1", "ORDER=1"},
    {"ORDER = 1", nullptr, 1584, 2},
    {"'7' = 1", "Status=1"},
    {"7 = a", "7=a"},
    {"'1015' = 1", "#1015=1"},
    {"'99999' = 1", "#99999=1"},
    {"'99999999999' = 1", nullptr, 1587, 13},
    {"A = 1", nullptr, 1587, 1},
    {"'Status Note' = \"New\"", "Status Note=\"New\""},
    {"Status = \"In Progress\"", "Status=enum:10"},
    {"\"Closed\" != Status", "enum:20!=Status"},
    {"Status = \"Open\"", nullptr, 1588, 15},
    {"Priority = \"High\"", nullptr, 1588, 17},
    {"Status + 1 = \"New\"", "add(Status,1)=enum:0"},
    // Status history: by label or id, status by name or number.
    {"'15.New.USER' = a", "hist(0,USER)=a"},
    {"'Status History . Closed . TIME' = a", "hist(20,TIME)=a"},
    {"'15.10.1' = a", "hist(10,USER)=a"},
    {"'15.New.3' = a", nullptr, 1589, 10},
    {"'15.New.USER x' = a", nullptr, 1589, 15},
    {"'15.Open.USER' = a", nullptr, 1588, 14},
    {"15.New.USER = a", nullptr, 1583, 3},
    // Field 15 named alone is a field, not a broken history reference.
    {"'15' = 1", "Status History=1"},
    // Currency parts.
    {"Cost.TYPE = 1", "cur(Cost,2)=1"},
    {"Cost.USD = 1", "cur(Cost,4,USD)=1"},
    {"Cost.0 = 1", "cur(Cost,0)=1"},
    {"'Cost . 3' = 1", "cur(Cost,3)=1"},
    {"'12.VALUE' = 1", "cur(Price,1)=1"},
    {"'120.VALUE' = 1", "cur(Price 120,1)=1"},
    {"Cost = 1", "cur(Cost,0)=1"},
    {"Cost.EURO = 1", nullptr, 1587, 9},
    {"a.USD = 1", nullptr, 1587, 5},
    // Faults and their positions.
    {"a = 1 b = 2", nullptr, 1582, 5},
    {"a", nullptr, 1583, 1},
    {"a = (b", nullptr, 1586, 6},
    {"a = b)", nullptr, 1582, 5},
    {"a =", nullptr, 1584, 3},
    {"a = )", nullptr, 1584, 5},
    {"a * -b = 1", nullptr, 1584, 5},
    {"a = --1", nullptr, 1584, 6},
    {"a = 1 AND", nullptr, 1584, 9},
    {"NOT", nullptr, 1584, 3},
    {"a = 1 OR (", nullptr, 1586, 10},
    {"()", nullptr, 1584, 2},
    {"a = 'b", nullptr, 1580, 6},
    {"a = \"b", nullptr, 1580, 6},
    {"a = 1 AND (b = 2))", nullptr, 1582, 17},
};

TEST_F(QualifierLanguage, TextsGiveTheirTreesOrFaults) {
  for (const Case &row : kCases) {
    const Parsed parsed = Parse(row.text);
    EXPECT_EQ(parsed.result, row.result) << row.text;
    if (row.tree != nullptr) {
      EXPECT_EQ(parsed.tree, row.tree) << row.text;
    }
    if (row.position >= 0) {
      EXPECT_EQ(parsed.position, row.position) << row.text;
    }
  }
}

TEST_F(QualifierLanguage, ParenthesesNestSixtyFourDeep) {
  const std::string inner = "a=1";
  EXPECT_EQ(Parse((std::string(64, '(') + inner + std::string(64, ')')).c_str()).tree, "a=1");
  const Parsed deeper = Parse((std::string(65, '(') + inner + std::string(65, ')')).c_str());
  EXPECT_EQ(deeper.result, 1585);
  EXPECT_EQ(deeper.position, 65);
  // Arithmetic parentheses count in the same stack.
  const std::string mixed = std::string(32, '(') + "a = " + std::string(33, '(') + "1";
  EXPECT_EQ(Parse(mixed.c_str()).result, 1585);
}

// Long runs of operators and conditions make deep trees: they end at the
// depth the tree can still be coded at, with a fault instead of a crash.
TEST_F(QualifierLanguage, LongRunsStopAtTheTreeDepth) {
  std::string sum = "a = 1";
  for (int i = 0; i < 200; ++i) sum += " + 1";
  EXPECT_EQ(Parse(sum.c_str()).result, 0);
  std::string conditions = "a = 1";
  for (int i = 0; i < 200; ++i) conditions += " AND a = 1";
  EXPECT_EQ(Parse(conditions.c_str()).result, 0);

  std::string longSum = "a = 1";
  for (int i = 0; i < 20000; ++i) longSum += "+1";
  EXPECT_EQ(Parse(longSum.c_str()).result, 1585);
  std::string longChain = "a=1";
  for (int i = 0; i < 20000; ++i) longChain += " OR a=1";
  EXPECT_EQ(Parse(longChain.c_str()).result, 1585);
}

// The longest runs the language reads make trees the checks let through:
// what a caller parses can be sent.
TEST_F(QualifierLanguage, TheLongestRunsReadPassTheChecks) {
  const struct {
    const char *first;
    const char *more;
  } runs[] = {{"a=1", " OR a=1"}, {"a=1", " AND a=1"}, {"a = 1", "+1"}};
  for (const auto &run : runs) {
    // The largest number of repeats read, found by halving.
    auto text = [&](size_t repeats) {
      std::string built = run.first;
      for (size_t i = 0; i < repeats; ++i) built += run.more;
      return built;
    };
    size_t low = 0, high = 20000;
    while (high - low > 1) {
      const size_t middle = (low + high) / 2;
      KQQualifierStruct tree{};
      int position = -1, keywordCell = 0;
      const int read = codecs::ParseQualifierText(&control_, form_.context(), text(middle).c_str(),
                                                  &tree, &position, &keywordCell);
      FreeKQQualifierStruct(&tree, 0);
      (read == 0 ? low : high) = middle;
    }
    ASSERT_GT(low, 100u) << run.more;
    KQQualifierStruct tree{};
    int position = -1, keywordCell = 0;
    ASSERT_EQ(codecs::ParseQualifierText(&control_, form_.context(), text(low).c_str(), &tree,
                                         &position, &keywordCell),
              0);
    KQStatusList status{};
    EXPECT_EQ(checks::CheckQualifier(&tree, true, checks::TextMeasure{}, &status), 0)
        << run.more << " " << low;
    FreeKQStatusList(&status, 0);
    FreeKQQualifierStruct(&tree, 0);
  }
}

TEST_F(QualifierLanguage, TextsComparedWithTimesReadAsTimes) {
  std::time_t seconds = 0;
  KQBoolean interval = 0;
  ASSERT_TRUE(KQParseDateTime("1/2/2020 10:00:00", 1, &seconds, &interval));
  EXPECT_EQ(Parse("Created > \"1/2/2020 10:00:00\"").tree,
            "Created>time:" + std::to_string(seconds));
  // A clock time alone against an arithmetic side is a number of seconds.
  EXPECT_EQ(Parse("Created - a > \"1:00:00\"").tree, "sub(Created,a)>3600");
  // Inside arithmetic it is a time of today.
  ASSERT_TRUE(KQParseDateTime("1:00:00", 1, &seconds, &interval));
  EXPECT_EQ(Parse("a > Created + \"1:00:00\"").tree,
            "a>add(Created,time:" + std::to_string(seconds) + ")");
  EXPECT_EQ(Parse("a = \"$TIMESTAMP$\" AND Created < \"nonsense\"").result, 1590);

  unsigned int day = 0;
  ASSERT_EQ(KQParseJulianDate(-1, "1/2/2020", &day), 0);
  EXPECT_EQ(Parse("Due = \"1/2/2020\"").tree, "Due=date:" + std::to_string(day));
  EXPECT_EQ(Parse("Due = \"nonsense\"").tree, "Due=\"nonsense\"");
  EXPECT_EQ(Parse("Alarm >= \"10:00:00\"").tree, "Alarm>=tod:36000");
  EXPECT_EQ(Parse("'Status History.New.TIME' > \"1:00:00\"").tree.substr(0, 18),
            "hist(0,TIME)>time:");
}

TEST(ParseErrorPosition, ShowsTheTextAroundTheFault) {
  struct Row {
    int position;
    const char *text;
    const char *expected;
  } rows[] = {
      {20, "0123456789abcdefghijABCDEFGHIJklmnopqrst",
       "position 20   (...56789abcdefghij^ABCDEFGHIJklmno...)"},
      {3, "abcdef", "position 3   (abc^def)"},
      {0, "", "position 0   (^)"},
      {16, "0123456789abcdefXYZ", "position 16   (...123456789abcdef^XYZ)"},
      {7, "abc", ""},
      {-1, "abc", ""},
  };
  for (const Row &row : rows) {
    char buffer[codecs::kParseErrorTextSize];
    codecs::FormatParseErrorPosition(buffer, row.position, row.text);
    EXPECT_STREQ(buffer, row.expected) << row.position;
  }
}

}  // namespace
}  // namespace kq::test
