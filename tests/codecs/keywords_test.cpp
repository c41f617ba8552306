// Keywords: the lookup of names, the expansion of texts in each mode, the
// values that need no server, and the one-time build of the word tables.
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "codec_session_fixture.h"
#include "codecs/keyword_expansion.h"
#include "codecs/keyword_words.h"
#include "qualifier_fixture.h"
#include "support/scoped_environment.h"

namespace kq::test {
namespace {

// Names match exactly and case-sensitively, so "user" and "USERS" are not found. A minus sign and
// a number name the keyword of that number: "-1" gives 1, "-53" gives 53 and "-54" is not found.
// "NULL" and "--1" both give -1. A bare "-", a trailing "x" or an empty name is not found.
TEST(FindKeyword, NamesNumbersAndTheNullKeyword) {
  struct Row {
    const char *name;
    bool found;
    int keyword;
  } rows[] = {
      {"USER", true, 1},  {"DATE", true, 4}, {"NO", true, 53},   {"CLIENT-TYPE", true, 22},
      {"NULL", true, -1}, {"-1", true, 1},   {"--1", true, -1},  {"-53", true, 53},
      {"-54", false, 0},  {"-", false, 0},   {"user", false, 0}, {"USERS", false, 0},
      {"", false, 0},     {"-1x", false, 0},
  };
  for (const Row &row : rows) {
    int keyword = 99;
    // keyword is preset to 99 so a found name must overwrite it. It is not checked for names that
    // are not found.
    EXPECT_EQ(codecs::FindKeyword(row.name, std::strlen(row.name), &keyword), row.found)
        << row.name;
    if (row.found) {
      EXPECT_EQ(keyword, row.keyword) << row.name;
    }
  }
  // A 255-character name is not found.
  const std::string longName(255, 'A');
  int keyword = 0;
  EXPECT_FALSE(codecs::FindKeyword(longName.c_str(), longName.size(), &keyword));
}

// Builds on CodecSession and adds a qualifier form whose context supplies the form, server and
// view values.
class Keywords : public CodecSession {
 protected:
  struct Expanded {
    std::string text;
    uint32_t dataType;
    bool same;       // the input text itself came back
    bool allocated;  // a new text came back
  };

  // Expands text and copies the result into a std::string before any allocated buffer is freed.
  // The work buffer starts as "untouched" and the data type as CHAR, so the result shows what the
  // call changed. The returned pointer can be the input itself, tracked in same, or an allocated
  // text, tracked in allocated.
  Expanded Expand(const char *text, int mode, const char *defaultText = nullptr) {
    char work[codecs::kKeywordTextSize] = "untouched";
    uint32_t dataType = KQ_DATA_TYPE_CHAR;
    char *allocated = nullptr;
    int cell = 0;
    // The context bundles the fixture's control, the form's context and the optional default text
    // that DEFAULT stands for.
    const codecs::KeywordContext context{&control_, &form_.context(), defaultText};
    const char *result =
        codecs::ExpandKeywords(context, work, text, &dataType, mode, &allocated, &cell);
    // None of these texts may set cell.
    EXPECT_EQ(cell, 0);
    Expanded expanded{result != nullptr ? result : "(null)", dataType, result == text,
                      allocated != nullptr};
    if (allocated != nullptr) {
      // When a new text is allocated, it is also the text the call returns.
      EXPECT_EQ(result, allocated);
    }
    std::free(allocated);
    return expanded;
  }

  void SetUp() override {
    CodecSession::SetUp();
    // Values such as USER come from the remembered control, so SetUp remembers the fixture's
    // control before any expansion.
    session_->rememberedControl.Remember(control_);
  }

  QualifierForm form_;
};

TEST_F(Keywords, TextsExpandByMode) {
  // Mode 1 rewrites names into numbered form, so USER becomes $-1$ and NULL becomes $--1$. Mode 2
  // turns numbers back into names and drops NULL. Mode 3 substitutes values, and mode 4 leaves
  // texts alone. A text that is exactly one keyword gives that keyword's number with type KEYWORD
  // in modes 1 to 3, except NULL, which gives type NULL in mode 3. Unknown names and lone dollar
  // signs are left unchanged.
  struct Row {
    const char *text;
    int mode;
    const char *expected;
    uint32_t dataType;
  } rows[] = {
      // A text that is one keyword gives its number (the null keyword: type 0).
      {"$DATE$", 1, "4", KQ_DATA_TYPE_KEYWORD},
      {"$DATE$", 2, "4", KQ_DATA_TYPE_KEYWORD},
      {"$DATE$", 3, "4", KQ_DATA_TYPE_KEYWORD},
      {"$DATE$", 4, "$DATE$", KQ_DATA_TYPE_CHAR},
      {"$NULL$", 3, "", KQ_DATA_TYPE_NULL},
      {"$NULL$", 4, "", KQ_DATA_TYPE_CHAR},
      {"$-1$", 2, "1", KQ_DATA_TYPE_KEYWORD},
      // Keywords inside texts.
      {"$USER$ and more", 1, "$-1$ and more", KQ_DATA_TYPE_CHAR},
      {"x $NULL$ y", 1, "x $--1$ y", KQ_DATA_TYPE_CHAR},
      {"x $NULL$ y", 2, "x  y", KQ_DATA_TYPE_CHAR},
      {"x $-5$ y", 2, "x $SCHEMA$ y", KQ_DATA_TYPE_CHAR},
      {"by $USER$ on $SCHEMA$", 3, "by Demo on Tickets", KQ_DATA_TYPE_CHAR},
      {"$SERVER$/$VUI$", 3, "localhost/Default Admin View", KQ_DATA_TYPE_CHAR},
      {"$5 and $USER$", 3, "$5 and Demo", KQ_DATA_TYPE_CHAR},
      {"$OPERATION$!", 3, "QUERY!", KQ_DATA_TYPE_CHAR},
      {"[$FIELDID$$ERRMSG$$GUIDETEXT$]", 3, "[]", KQ_DATA_TYPE_CHAR},
      {"$LASTCOUNT$", 4, "$LASTCOUNT$", KQ_DATA_TYPE_CHAR},
      {"n=$LASTCOUNT$", 3, "n=0", KQ_DATA_TYPE_CHAR},
      {"$INBULKTRANSACTION$.", 3, "0.", KQ_DATA_TYPE_CHAR},
      {"v$VERSION$", 3, "v 8.01.00 201308272305Hotfix", KQ_DATA_TYPE_CHAR},
      {"x $DEFAULT$", 3, "x ", KQ_DATA_TYPE_CHAR},
      {"x $UNKNOWN$ y", 1, "x $UNKNOWN$ y", KQ_DATA_TYPE_CHAR},
      // Two keywords: the whole-text rule holds for the text as given only.
      {"$USER$$DATE$", 1, "$-1$$-4$", KQ_DATA_TYPE_CHAR},
      {"$USER$$USER$", 3, "DemoDemo", KQ_DATA_TYPE_CHAR},
  };
  for (const Row &row : rows) {
    const Expanded expanded = Expand(row.text, row.mode);
    EXPECT_EQ(expanded.text, row.expected) << row.text << " mode " << row.mode;
    EXPECT_EQ(expanded.dataType, row.dataType) << row.text << " mode " << row.mode;
  }
}

TEST_F(Keywords, TextsWithoutKeywordsComeBackThemselves) {
  // Texts with no keyword come back as the same pointer and allocate nothing. The control byte
  // after the first dollar keeps "$\x01USER$" from naming USER.
  for (const char *text : {"plain", "one $ sign", "$5 and $6", "$\x01USER$", ""}) {
    const Expanded expanded = Expand(text, 3);
    EXPECT_TRUE(expanded.same) << text;
    EXPECT_FALSE(expanded.allocated) << text;
  }
  // Any actual substitution allocates a new text.
  EXPECT_TRUE(Expand("$USER$ x", 3).allocated);
}

TEST_F(Keywords, DefaultStandsForItsTextOnce) {
  // DEFAULT is replaced by the default text, which is itself expanded: "by $USER$" becomes "by
  // Demo". A default of $NULL$ leaves nothing.
  EXPECT_EQ(Expand("[$DEFAULT$]", 3, "by $USER$").text, "[by Demo]");
  EXPECT_EQ(Expand("[$DEFAULT$]", 3, "$SCHEMA$").text, "[Tickets]");
  EXPECT_EQ(Expand("[$DEFAULT$]", 3, "$NULL$").text, "[]");
  // A default that names DEFAULT itself ends there.
  EXPECT_EQ(Expand("[$DEFAULT$]", 3, "x$DEFAULT$").text, "[x]");
}

TEST_F(Keywords, HostValuesComeFromTheSystem) {
  utsname host{};
  // The expected OS value is the system name plus the major and minor numbers read from the
  // release: release 6.5.0 gives 6.5.
  ASSERT_EQ(uname(&host), 0);
  int major = 0, minor = 0;
  ASSERT_EQ(std::sscanf(host.release, "%d.%d", &major, &minor), 2);
  EXPECT_EQ(Expand("[$OS$]", 3).text, "[" + std::string(host.sysname) + " " +
                                          std::to_string(major) + "." + std::to_string(minor) +
                                          "]");
  // No processor of the five named families builds this library's tests.
  EXPECT_EQ(Expand("[$HARDWARE$]", 3).text, "[]");
  // WEEKDAY and DATE depend on the clock, so they are only checked to be non-empty.
  EXPECT_NE(Expand("[$WEEKDAY$]", 3).text, "[]");
  EXPECT_NE(Expand("[$DATE$]", 3).text, "[]");
}

// WEEKDAY is the day's name as strftime writes it under the process's time
// locale (what setlocale chose), not the library's own date locale.
TEST_F(Keywords, WeekdayIsTheCLibrarysDayName) {
#ifdef KQ_TEST_LOCALE_DIR
  // LOCPATH points the C library at the test's own locale files. ScopedEnvironment undoes it when
  // the test ends.
  ScopedEnvironment path("LOCPATH", KQ_TEST_LOCALE_DIR);
  // Copied into a string because the pointer setlocale returns may not survive the next setlocale
  // call.
  const std::string before = std::setlocale(LC_TIME, nullptr);
  if (std::setlocale(LC_TIME, "de_DE.UTF-8") == nullptr)
    GTEST_SKIP() << "the German test locale was not built";
  const auto today = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "%A", &local);
    return std::string(name);
  };
  const std::string first = today();
  const std::string expanded = Expand("[$WEEKDAY$]", 3).text;
  // The expansion counts as correct if it matches the day name read either just before or just
  // after it.
  const std::string last = today();  // the day may turn in between
  // The previous time locale is put back, so later tests run under it.
  std::setlocale(LC_TIME, before.c_str());
  EXPECT_TRUE(expanded == "[" + first + "]" || expanded == "[" + last + "]") << expanded;
#else
  GTEST_SKIP() << "no test locale";
#endif
}

TEST_F(Keywords, SessionValuesFollowTheSession) {
  // LASTID and LASTCOUNT are read from the session when the text is expanded, not when it is
  // built.
  std::strcpy(session_->lastEntryId, "000000000000012");
  session_->lastCount = 42;
  EXPECT_EQ(Expand("$LASTID$/$LASTCOUNT$", 3).text, "000000000000012/42");
  KQControlStruct other = control_;
  std::strcpy(other.user, "Someone Else");
  // Remembering another control changes what USER expands to.
  session_->rememberedControl.Remember(other);
  EXPECT_EQ(Expand("by $USER$", 3).text, "by Someone Else");
}

// Two threads build one set of tables at once: one builds, both see it.
TEST(KeywordWordTables, BuildOnceOnTwoThreads) {
  // A local KeywordWordsOnce, not a shared one, so the two threads race on a fresh build.
  codecs::KeywordWordsOnce once;
  const codecs::KeywordWords *seen[2] = {};
  std::thread first([&] {
    EXPECT_EQ(once.Build(nullptr), 0);
    seen[0] = once.get();
  });
  std::thread second([&] {
    EXPECT_EQ(once.Build(nullptr), 0);
    seen[1] = once.get();
  });
  first.join();
  second.join();
  ASSERT_NE(seen[0], nullptr);
  // Both threads must see the same table pointer, so the tables were built only once.
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_STREQ(seen[0]->names[codecs::kKeywordVUI], "VUI");
  EXPECT_STREQ(seen[0]->words[static_cast<int>(codecs::Word::kLIKE)], "LIKE");
}

// The catalogue's texts of set 2 replace the built-in spellings.
TEST_F(Keywords, CatalogueTextsLocaliseTheWords) {
  // Writes catalogue set 2 and reopens it so the next build reads it. Words and names with no
  // entry, such as OR and GROUPS, keep their built-in spellings.
  WriteCatalog({{2, {{22, "UND"}, {1061, "BENUTZER"}, {1057, "DATUM"}}}});
  KQReopenCatalog();
  codecs::KeywordWordsOnce once;
  ASSERT_EQ(once.Build(nullptr), 0);
  EXPECT_STREQ(once.get()->words[static_cast<int>(codecs::Word::kAND)], "UND");
  EXPECT_STREQ(once.get()->words[static_cast<int>(codecs::Word::kOR)], "OR");
  EXPECT_STREQ(once.get()->words[static_cast<int>(codecs::Word::kDATE)], "DATUM");
  EXPECT_STREQ(once.get()->names[codecs::kKeywordUSER], "BENUTZER");
  EXPECT_STREQ(once.get()->names[codecs::kKeywordGROUPS], "GROUPS");
}

}  // namespace
}  // namespace kq::test
