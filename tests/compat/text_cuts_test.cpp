// Cuts of names and texts to the limits of older versions: never inside a
// character, checked against Python's codecs for the multi-byte sets.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "compat/text_cuts.h"
#include "platform/charset.h"
#include "support/python_runner.h"

namespace kq::compat {
namespace {

TEST(TextCuts, NeverSplitACharacter) {
  const int sjis = platform::CharSetCode("SJIS");
  std::string euros = "a", accents, hiragana = "a", invalid(40, '\xff');
  for (int i = 0; i < 20; ++i) euros += "\xe2\x82\xac";  // three bytes each
  for (int i = 0; i < 40; ++i) accents += "\xc3\xa9";    // two bytes each
  for (int i = 0; i < 20; ++i) hiragana += "\x82\xa0";   // two bytes each in SJIS
  struct Case {
    const char *what;
    std::string text;
    int charSet;
    std::size_t length;
  };
  const Case cases[] = {
      {"short name whole", "Demo", platform::kCharSetUtf8, 4},
      {"plain text cut at 30", std::string(40, 'x'), platform::kCharSetUtf8, 30},
      {"three-byte characters", euros, platform::kCharSetUtf8, 28},
      {"two-byte characters ending at 30", accents, platform::kCharSetUtf8, 30},
      {"two-byte characters of another set", hiragana, sjis, 29},
      {"not valid in the set: cut at the byte", invalid, platform::kCharSetUtf8, 30},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CharacterBoundary(c.text.c_str(), 30, c.charSet), c.length);
    // An array that holds the text without a terminator cuts alike.
    EXPECT_EQ(CharacterBoundary(c.text.data(), c.text.size(), 30, c.charSet), c.length);
  }
  // Without a current session, names are taken to be UTF-8.
  KQAccessNameType name;
  CutToAccessName(euros.c_str(), name);
  EXPECT_EQ(std::string(name), euros.substr(0, 28));
  CutToAccessName(nullptr, name);
  EXPECT_EQ(std::string(name), "");
}

// For every limit, the cut is the longest start that Python's codec decodes.
TEST(TextCuts, AgreeWithPythonCodecs) {
  const std::string script =
      "import codecs\n"
      "mixed = 'aé€日本語テキスト中文繁體字X漢字' * 3\n"
      "for name in ('utf-8', 'cp932', 'gbk', 'big5'):\n"
      "    data = mixed.encode(name, 'ignore')\n"
      "    cuts = []\n"
      "    for limit in range(1, len(data) + 1):\n"
      "        n = limit\n"
      "        while n > 0:\n"
      "            try:\n"
      "                data[:n].decode(name)\n"
      "                break\n"
      "            except UnicodeDecodeError:\n"
      "                n -= 1\n"
      "        cuts.append(str(n))\n"
      "    print(name, data.hex(), ','.join(cuts))\n";
  std::string output;
  ASSERT_EQ(test::RunPython(KQ_PYTHON, script, output), 0) << output;
  std::istringstream lines(output);
  int sets = 0;
  for (std::string name, hex, cuts; lines >> name >> hex >> cuts;) {
    SCOPED_TRACE(name);
    const int charSet = platform::CharSetCode(name == "utf-8" ? "UTF-8" : name.c_str());
    ASSERT_GT(charSet, 0);
    const std::string text = test::FromHex(hex);
    std::istringstream expected(cuts);
    std::size_t limit = 1;
    for (std::string cut; std::getline(expected, cut, ','); ++limit)
      EXPECT_EQ(CharacterBoundary(text.data(), text.size(), limit, charSet), std::stoul(cut))
          << limit;
    ++sets;
  }
  EXPECT_EQ(sets, 4);
}

}  // namespace
}  // namespace kq::compat
