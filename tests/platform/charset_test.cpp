#include "platform/charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/iconv_command.h"

namespace kq::platform {
namespace {

using test::IconvCommand;

struct Row {
  int code;
  const char *name;
  const char *aliases;
  int wider;
};
const Row kRows[] = {
#define KQ_CHARSET(code, name, aliases, wider) {code, name, aliases, wider},
#include "platform/charset_table.def"
#undef KQ_CHARSET
};

std::optional<std::string> Convert(const std::string &text, int from, int to) {
  std::vector<char> buffer(ConversionBufferSize(text.size()));
  std::size_t length = 99;
  if (!ConvertText(text.data(), text.size(), from, to, buffer.data(), buffer.size(), &length)) {
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(length, 0u);
    return std::nullopt;
  }
  EXPECT_EQ(buffer[length], '\0');
  return std::string(buffer.data(), length);
}

TEST(CharSet, ConversionsAgreeWithTheIconvCommand) {
  struct Case {
    const char *utf8;
    const char *set;
    int expectedLength;  // -1: the set cannot hold the text
  } cases[] = {
      {"日本語", "SHIFT_JIS", 6}, {"日本語", "EUC-JP", 6},   {"日本語", "UTF-8", 9},
      {"é€", "WINDOWS-1252", 2},  {"€", "ISO-8859-1", -1},   {"Grüße", "ISO-8859-1", 5},
      {"Привет", "KOI8-R", 6},    {"中文", "GB2312", 4},     {"한국어", "EUC-KR", 6},
      {"ğış", "ISO-8859-9", 3},   {"שלום", "ISO-8859-8", 4}, {"ไทย", "TIS-620", 3},
      {"Ä", "GB18030", 4},        {"plain", "US-ASCII", 5},  {"é", "US-ASCII", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.utf8) + " -> " + c.set);
    int code = CharSetCode(c.set);
    ASSERT_GE(code, 0);
    std::optional<std::string> expected = IconvCommand(c.utf8, "UTF-8", c.set);
    std::optional<std::string> converted = Convert(c.utf8, kCharSetUtf8, code);
    ASSERT_EQ(converted.has_value(), expected.has_value());
    if (!expected) {
      EXPECT_EQ(c.expectedLength, -1);
      continue;
    }
    EXPECT_EQ(*converted, *expected);
    EXPECT_EQ(static_cast<int>(converted->size()), c.expectedLength);
    // And back from the set's bytes, again as the command does it.
    EXPECT_EQ(Convert(*expected, code, kCharSetUtf8), IconvCommand(*expected, c.set, "UTF-8"));
    EXPECT_EQ(Convert(*expected, code, kCharSetUtf8), std::optional<std::string>(c.utf8));
  }
}

TEST(CharSet, ConversionFailsRatherThanCut) {
  const int sjis = CharSetCode("SJIS");
  char buffer[7];
  std::size_t length = 0;
  // Six bytes of result and the NUL fit exactly; one byte less does not.
  ASSERT_TRUE(ConvertText("日本語", kCharSetUtf8, sjis, buffer, 7, &length));
  EXPECT_EQ(length, 6u);
  EXPECT_FALSE(ConvertText("日本語", kCharSetUtf8, sjis, buffer, 6, &length));
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(length, 0u);
  // Equal sets copy, under the same rule.
  EXPECT_FALSE(ConvertText("abc", kCharSetUtf8, kCharSetUtf8, buffer, 3, &length));
  ASSERT_TRUE(ConvertText("abc", kCharSetUtf8, kCharSetUtf8, buffer, 4, &length));
  EXPECT_STREQ(buffer, "abc");
  // Malformed source, unknown codes, a cut-off multibyte character.
  EXPECT_FALSE(ConvertText("\xC3(", kCharSetUtf8, 0, buffer, sizeof buffer, &length));
  EXPECT_FALSE(ConvertText("abc", 64, kCharSetUtf8, buffer, sizeof buffer, &length));
  EXPECT_FALSE(ConvertText("abc", kCharSetUtf8, -1, buffer, sizeof buffer, &length));
  ASSERT_TRUE(ConvertText("\x93\xfa", 2, sjis, kCharSetUtf8, buffer, sizeof buffer, &length));
  EXPECT_STREQ(buffer, "日");
  EXPECT_FALSE(ConvertText("\x93", 1, sjis, kCharSetUtf8, buffer, sizeof buffer, &length));
  EXPECT_FALSE(ConvertText(nullptr, kCharSetUtf8, 0, buffer, sizeof buffer, &length));
  // The empty text converts to the empty text.
  ASSERT_TRUE(ConvertText("", kCharSetUtf8, sjis, buffer, 1, &length));
  EXPECT_EQ(length, 0u);
}

TEST(CharSet, Validation) {
  struct Case {
    std::string text;
    const char *set;
    bool valid;
  } cases[] = {
      {"ascii", "UTF-8", true},       {"h\xC3\xA9", "UTF-8", true},     {"\xC3(", "UTF-8", false},
      {"\xFF", "UTF-8", false},       {"\xED\xA0\x80", "UTF-8", false},  // an encoded surrogate
      {"\xFF", "WINDOWS-1252", true}, {"\x81", "WINDOWS-1252", false},   // unassigned
      {"\x93\xfa", "SJIS", true},     {"\x93", "SJIS", false},  // lead byte without its trail byte
      {"", "EUC-JP", true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(IsValidText(c.text.c_str(), CharSetCode(c.set)), c.valid)
        << ::testing::PrintToString(c.text) << " in " << c.set;
  }
  EXPECT_FALSE(IsValidText("abc", 64));
  EXPECT_FALSE(IsValidText(nullptr, kCharSetUtf8));
  // A long valid text crosses the internal scratch buffer more than once.
  std::string longText;
  for (int i = 0; i < 2000; ++i) longText += "日本";
  EXPECT_TRUE(IsValidText(longText.c_str(), kCharSetUtf8));
  longText += "\xE6";
  EXPECT_FALSE(IsValidText(longText.c_str(), kCharSetUtf8));
}

TEST(CharSet, WholeCharacterPrefixes) {
  struct Case {
    std::string text;
    const char *set;
    std::vector<size_t> byLimit;  // the prefix for limits 0, 1, 2 ...
  } cases[] = {
      {"a\xC3\xA9\xE2\x82\xAC", "UTF-8", {0, 1, 1, 3, 3, 3, 6, 6}},  // "aé€"
      {"a\x82\xA0"
       "b",
       "SJIS",
       {0, 1, 1, 3, 4}},                // "aあb"
      {"\x82\x61", "SJIS", {0, 0, 2}},  // a trail byte that looks like "a"
      {"a\xFF"
       "b",
       "UTF-8",
       {0, 1, 1, 1}},  // nothing after an invalid byte
      {"abc", "no such set", {0, 1, 2, 3}},
  };
  for (const Case &c : cases) {
    for (size_t limit = 0; limit < c.byLimit.size(); ++limit) {
      EXPECT_EQ(WholeCharacterPrefix(c.text.data(), c.text.size(), limit, CharSetCode(c.set)),
                c.byLimit[limit])
          << ::testing::PrintToString(c.text) << " in " << c.set << ", limit " << limit;
    }
  }
  EXPECT_EQ(WholeCharacterPrefix(nullptr, 4, 4, kCharSetUtf8), 0u);
}

TEST(CharSet, CutsAtACharacter) {
  struct Case {
    std::string text;
    const char *set;
    size_t limit;
    size_t kept;
  } cases[] = {
      {"abc", "UTF-8", 3, 3},                    // within the limit: whole
      {"a\xC3\xA9\xE2\x82\xAC", "UTF-8", 3, 3},  // "aé€": before the euro sign
      {"a\xC3\xA9\xE2\x82\xAC", "UTF-8", 5, 3},  // not inside it
      {"a\x82\xA0"
       "b",
       "SJIS", 2, 1},                                 // "aあb"
      {"a\xFF\xFE\xC3\xA9", "UTF-8", 4, 3},           // invalid bytes stand for themselves
      {std::string(10, '\x81'), "UTF-8", 7, 7},       // so does text valid in no part
      {"\xE2\x82\xAC\xE2\x82", "UTF-8", 4, 4},        // a broken one is bytes too
      {"abcdef", "no such set", 4, 4},                // bytes
      {std::string(4, '\0') + "abc", "UTF-8", 5, 5},  // measured, not terminated
  };
  for (const Case &c : cases)
    EXPECT_EQ(CutAtCharacter(c.text.data(), c.text.size(), c.limit, CharSetCode(c.set)), c.kept)
        << ::testing::PrintToString(c.text) << " in " << c.set << ", limit " << c.limit;
  // 300 two-byte characters: 127 of them fit in 255 bytes.
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(CutAtCharacter(accents.data(), accents.size(), 255, kCharSetUtf8), 254u);
}

TEST(CharSet, LengthsOfConvertedTexts) {
  const int sjis = CharSetCode("SHIFT_JIS");
  size_t length = 0;
  // "aあ" takes 1 + 2 bytes; "ã", which Shift_JIS lacks, counts as the one
  // byte of its substitute.
  ASSERT_TRUE(ConvertedLength("a\xE3\x81\x82", 4, kCharSetUtf8, sjis, &length));
  EXPECT_EQ(length, 3u);
  ASSERT_TRUE(
      ConvertedLength("a\xC3\xA3"
                      "b",
                      4, kCharSetUtf8, sjis, &length));
  EXPECT_EQ(length, 3u);
  EXPECT_FALSE(ConvertedLength("a\xC3", 2, kCharSetUtf8, sjis, &length));
  const struct {
    size_t budget;
    size_t prefix;
  } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 4}, {5, 7}};
  const char text[] =
      "a\xC3\xA3"
      "b\xE3\x81\x82";  // "aãbあ"
  for (const auto &c : cases)
    EXPECT_EQ(PrefixWithinConvertedLength(text, 7, kCharSetUtf8, sjis, c.budget), c.prefix)
        << "budget " << c.budget;
  EXPECT_EQ(PrefixWithinConvertedLength("a\xFF"
                                        "b",
                                        3, kCharSetUtf8, sjis, 3),
            1u);
}

TEST(CharSet, NamesAndCodes) {
  EXPECT_EQ(CharSetCode("UTF-8"), kCharSetUtf8);
  EXPECT_EQ(CharSetCode("utf8"), kCharSetUtf8);
  EXPECT_EQ(CharSetCode(""), kCharSetDefault);
  EXPECT_EQ(CharSetCode(nullptr), kCharSetDefault);
  EXPECT_EQ(CharSetCode("SJIS"), CharSetCode("Shift_JIS"));
  EXPECT_EQ(CharSetCode("eucJP"), CharSetCode("EUC-JP"));
  EXPECT_LT(CharSetCode("no such set"), 0);
  EXPECT_LT(CharSetCode("-"), 0);
  // A server names its set as a locale text ("en_US.ascii" when nothing was
  // read from it): such a text has the code of its codeset.
  const struct {
    const char *name;
    const char *set;  // null: not in the table
  } locales[] = {
      {"en_US.ascii", "US-ASCII"},
      {"ja_JP.eucJP", "EUC-JP"},
      {"en_US.utf8", "UTF-8"},
      {"ko_KR.eucKR", "EUC-KR"},
      {"de_DE.ISO-8859-15@euro", "ISO-8859-15"},
      {"zh_CN.GB2312", "GB2312"},
      {"ja_JP", nullptr},
      {"xx_YY.nonsense", nullptr},
      {"en_US.", nullptr},
  };
  for (const auto &locale : locales) {
    if (locale.set == nullptr) {
      EXPECT_LT(CharSetCode(locale.name), 0) << locale.name;
    } else {
      EXPECT_EQ(CharSetCode(locale.name), CharSetCode(locale.set)) << locale.name;
    }
  }
  char name[16];
  ASSERT_TRUE(CharSetName(kCharSetUtf8, name, sizeof name));
  EXPECT_STREQ(name, "UTF-8");
  EXPECT_FALSE(CharSetName(kCharSetUtf8, name, 5));
  EXPECT_STREQ(name, "");
  EXPECT_FALSE(CharSetName(64, name, sizeof name));
  EXPECT_FALSE(CharSetName(-1, name, sizeof name));
}

// Every name and alias finds its own row and nothing else, iconv knows every
// set, and the wider relatives obey the numbering rules of the table.
TEST(CharSet, TableIsConsistent) {
  std::set<int> codes;
  for (const Row &row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(codes.insert(row.code).second) << "code used twice";
    EXPECT_EQ(CharSetCode(row.name), row.code);
    std::string aliases = row.aliases;
    std::size_t start = 0;
    while (true) {
      std::size_t bar = aliases.find('|', start);
      std::string alias = aliases.substr(start, bar - start);
      if (!alias.empty()) {
        EXPECT_EQ(CharSetCode(alias.c_str()), row.code) << alias;
      }
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    // The name derived from a locale goes into the control record's
    // 16-byte character-set member.
    EXPECT_LT(std::strlen(row.name), 16u);
    char name[32];
    ASSERT_TRUE(CharSetName(row.code, name, sizeof name));
    EXPECT_STREQ(name, row.name);
    iconv_t descriptor = iconv_open("UTF-8", row.name);
    EXPECT_NE(descriptor, reinterpret_cast<iconv_t>(-1));
    if (descriptor != reinterpret_cast<iconv_t>(-1)) iconv_close(descriptor);
    EXPECT_EQ(WiderCharSet(row.code), row.wider);
    EXPECT_GE(CharSetName(row.wider, name, sizeof name), true);
    if (row.code >= 35) {
      EXPECT_EQ(row.wider, row.code);
    }
  }
  EXPECT_TRUE(codes.count(kCharSetUtf8));
  EXPECT_TRUE(codes.count(kCharSetDefault));
  EXPECT_EQ(WiderCharSet(1000), 1000);
}

// Decodes one byte sequence of `set` into UTF-8 with glibc, or nothing.
std::optional<std::string> DecodeWithIconv(iconv_t descriptor, const std::string &bytes) {
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  char output[32];
  char *in = const_cast<char *>(bytes.data());
  std::size_t inLeft = bytes.size();
  char *out = output;
  std::size_t outLeft = sizeof output;
  if (iconv(descriptor, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0) {
    return std::nullopt;
  }
  return std::string(output, sizeof output - outLeft);
}

// Every character of one and two bytes in `set` (C1 controls left out).
std::vector<std::string> CharactersOf(const char *set) {
  std::vector<std::string> characters;
  iconv_t descriptor = iconv_open("UTF-8", set);
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return characters;
  auto keep = [&](const std::string &bytes) {
    std::optional<std::string> utf8 = DecodeWithIconv(descriptor, bytes);
    if (!utf8) return;
    unsigned char first = static_cast<unsigned char>((*utf8)[0]);
    if (first == 0xC2 && utf8->size() == 2 && static_cast<unsigned char>((*utf8)[1]) < 0xA0) return;
    characters.push_back(bytes);
  };
  for (int lead = 1; lead < 256; ++lead) {
    std::string single(1, static_cast<char>(lead));
    if (DecodeWithIconv(descriptor, single)) {
      keep(single);
      continue;  // a character of its own, not a lead byte
    }
    if (lead < 0x81) continue;
    for (int trail = 0x40; trail < 256; ++trail) {
      keep(std::string{static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  iconv_close(descriptor);
  return characters;
}

// The design of the table: the wider relative writes the characters of the
// narrower set with the same bytes. The exceptions are glibc's and are the
// ones listed beside the table.
TEST(CharSet, WiderRelativesKeepTheBytesOfTheNarrowerSet) {
  const std::set<std::string> known = {
      "GB2312:\xA1\xA4", "GB2312:\xA1\xAA", "EUC-KR:\xA2\xE8", "ISO-8859-8:\xA4", "ISO-8859-8:\xDF",
      "GBK:\x80",        "KOI8-U:\x93",     "KOI8-U:\x96",     "KOI8-U:\x97",     "KOI8-U:\x98",
      "KOI8-U:\x99",     "KOI8-U:\x9B",     "KOI8-U:\x9C",     "KOI8-U:\x9D",     "KOI8-U:\x9F",
      "KOI8-U:\xAE",     "KOI8-U:\xBE",
  };
  for (const Row &row : kRows) {
    if (row.wider == row.code) continue;
    SCOPED_TRACE(std::string(row.name) + " -> wider " + std::to_string(row.wider));
    std::size_t checked = 0;
    for (const std::string &bytes : CharactersOf(row.name)) {
      std::optional<std::string> utf8 = Convert(bytes, row.code, kCharSetUtf8);
      ASSERT_TRUE(utf8.has_value());
      std::optional<std::string> wider = Convert(*utf8, kCharSetUtf8, row.wider);
      if (wider != bytes) {
        EXPECT_TRUE(known.count(std::string(row.name) + ":" + bytes))
            << ::testing::PrintToString(bytes) << " becomes "
            << ::testing::PrintToString(wider.value_or("(nothing)"));
      }
      ++checked;
    }
    EXPECT_GT(checked, 90u);
  }
}

// A conversion buffer of three bytes per source byte always suffices when
// one side is UTF-8, and between any two sets but into GB18030 (see the
// table's notes).
TEST(CharSet, ThreeBytesPerSourceByteSuffice) {
  // Bytes each set needs for each character of the Basic Multilingual
  // Plane, 0 when it has none.
  std::vector<std::vector<unsigned char>> widths;
  for (const Row &row : kRows) {
    std::vector<unsigned char> &width = widths.emplace_back(0x10000, 0);
    iconv_t descriptor = iconv_open(row.name, "UTF-32LE");
    ASSERT_NE(descriptor, reinterpret_cast<iconv_t>(-1)) << row.name;
    for (uint32_t c = 1; c < 0x10000; ++c) {
      if (c >= 0xD800 && c < 0xE000) continue;
      iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
      char out[16];
      char *in = reinterpret_cast<char *>(&c);
      std::size_t inLeft = 4;
      char *o = out;
      std::size_t outLeft = sizeof out;
      if (iconv(descriptor, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1)) {
        width[c] = static_cast<unsigned char>(sizeof out - outLeft);
      }
    }
    iconv_close(descriptor);
  }
  const std::size_t utf8 = [] {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
      if (kRows[i].code == kCharSetUtf8) return i;
    }
    return std::size_t{0};
  }();
  for (std::size_t from = 0; from < std::size(kRows); ++from) {
    for (std::size_t to = 0; to < std::size(kRows); ++to) {
      bool allowed = std::string(kRows[to].name) == "GB18030" && from != utf8;
      int worst = 0;
      for (uint32_t c = 1; c < 0x10000; ++c) {
        int in = widths[from][c];
        int out = widths[to][c];
        if (in == 0 || out == 0 || out <= 3 * in) continue;
        worst = static_cast<int>(c);
        break;
      }
      if (!allowed) {
        EXPECT_EQ(worst, 0) << kRows[from].name << " -> " << kRows[to].name << " U+" << std::hex
                            << worst;
      }
    }
  }
}

TEST(CharSet, NameFromLocale) {
  struct Case {
    const char *locale;
    const char *environment;  // LC_ALL
    const char *expected;
  } cases[] = {
      {"ja_JP.eucJP", "", "EUC-JP"},    {"de_DE.ISO-8859-1@euro", "", "ISO-8859-1"},
      {"ja_JP.SJIS", "", "SHIFT_JIS"},  {"fr_FR", "ru_RU.KOI8-R", "KOI8-R"},
      {"", "zh_CN.GB18030", "GB18030"}, {nullptr, "en_US.UTF-8", "UTF-8"},
      {"xx.nonsense", "C", "UTF-8"},
  };
  const char *saved = std::getenv("LC_ALL");
  std::string savedValue = saved ? saved : "";
  for (const Case &c : cases) {
    setenv("LC_ALL", c.environment, 1);
    char buffer[32];
    ASSERT_TRUE(CharSetNameFromLocale(c.locale, buffer, sizeof buffer))
        << (c.locale ? c.locale : "(null)");
    EXPECT_STREQ(buffer, c.expected) << (c.locale ? c.locale : "(null)");
  }
  char small[3];
  EXPECT_FALSE(CharSetNameFromLocale("x.UTF-8", small, sizeof small));
  EXPECT_STREQ(small, "");
  if (saved) {
    setenv("LC_ALL", savedValue.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

}  // namespace
}  // namespace kq::platform
