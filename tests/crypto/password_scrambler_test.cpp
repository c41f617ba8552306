/*
 * Exercises the password scrambler. MakeScramblerTables derives pad texts, substitution rows,
 * permutations and a row selection from a seed text, and the same seed always yields the same
 * bytes. ScramblePassword and UnscramblePassword rewrite a buffer in place under a 32-bit key. The
 * tests show that a short text is padded to 30 characters from the pad text picked by key % 11 and
 * comes back intact. Characters past the 30th are dropped. Bytes outside the printable and 160–254
 * ranges pass through unchanged. ComputeScrambleKey turns a label into a key by scaling a signed
 * byte sum.
 */
#include "crypto/password_scrambler.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "crypto/crypto_settings.h"
#include "crypto_test_util.h"

namespace kq::crypto {
namespace {

// The keys include 94 and 95, around the 95-entry size of a substitution row, and 0xFFFFFFFF, the
// largest key.
const std::uint32_t kKeys[] = {0u, 1u, 7u, 12u, 94u, 95u, 1234567u, 911922106u, 0xFFFFFFFFu};

// The text is copied into a zeroed 64-byte buffer so it stays terminated, and whatever precedes
// the first zero byte after scrambling is returned.
std::string Scramble(std::uint32_t key, const std::string &text) {
  char buffer[64] = {};
  std::memcpy(buffer, text.data(), text.size());
  ScramblePassword(key, buffer);
  return buffer;
}

std::string Unscramble(std::uint32_t key, const std::string &text) {
  char buffer[64] = {};
  std::memcpy(buffer, text.data(), text.size());
  UnscramblePassword(key, buffer);
  return buffer;
}

TEST(PasswordScramblerTest, TablesHaveTheirShapes) {
  ScramblerTables tables;
  MakeScramblerTables(ScramblerTableSeed().text, &tables);
  for (const auto &pad : tables.padTexts) {
    ASSERT_EQ(std::strlen(pad), 30u);
    // The pad's first character, used below as the mark, occurs nowhere else among its 30
    // characters.
    EXPECT_EQ(std::string(pad + 1, 29).find(pad[0]), std::string::npos);
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(pad[i] >= 33 && pad[i] <= 126);
  }
  for (const auto &row : tables.substitution) EXPECT_EQ(std::set<int>(row, row + 95).size(), 95u);
  for (const auto &row : tables.permutation) {
    std::set<int> positions(row, row + 30);
    EXPECT_EQ(positions.size(), 30u);
    EXPECT_EQ(*positions.rbegin(), 29);
  }
  for (auto entry : tables.rowSelection) EXPECT_TRUE(entry >= 0 && entry < 7);
  // The tables are a function of the seed.
  ScramblerTables again, other;
  MakeScramblerTables(ScramblerTableSeed().text, &again);
  MakeScramblerTables("another seed", &other);
  // memcmp compares every byte of the struct, so equal results need the whole table set to be
  // filled the same way from the same seed.
  EXPECT_EQ(std::memcmp(&tables, &again, sizeof tables), 0);
  EXPECT_NE(std::memcmp(&tables, &other, sizeof tables), 0);
}

TEST(PasswordScramblerTest, ShortTextsRoundTrip) {
  ScramblerTables tables;
  MakeScramblerTables(ScramblerTableSeed().text, &tables);
  for (std::uint32_t key : kKeys) {
    // For example, key 12 takes pad text 12 % 11 = 1. Putting its mark at every third position
    // shows that marks inside a text survive the round trip.
    char mark = tables.padTexts[key % 11][0];
    for (std::size_t n = 1; n <= 29; ++n) {
      std::string text;
      for (std::size_t i = 0; i < n; ++i)
        text += static_cast<char>(i % 3 == 0 ? mark : 'a' + static_cast<char>((i * 7 + key) % 26));
      std::string scrambled = Scramble(key, text);
      // Every text of 1 to 29 characters comes out exactly 30 characters long.
      ASSERT_EQ(scrambled.size(), 30u);
      EXPECT_EQ(Unscramble(key, scrambled), text) << key << " " << n;
    }
  }
}

TEST(PasswordScramblerTest, FullAndLongTexts) {
  ScramblerTables tables;
  MakeScramblerTables(ScramblerTableSeed().text, &tables);
  for (std::uint32_t key : kKeys) {
    std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
    EXPECT_EQ(Unscramble(key, Scramble(key, thirty)), thirty);
    // Appending "tail" changes nothing, because only the first 30 characters are scrambled.
    EXPECT_EQ(Scramble(key, thirty + "tail"), Scramble(key, thirty));
    // A 30-character text ending in the pad mark comes back cut there.
    std::string endsInMark = thirty.substr(0, 29) + tables.padTexts[key % 11][0];
    EXPECT_EQ(Unscramble(key, Scramble(key, endsInMark)), thirty.substr(0, 29));
  }
  // An empty text stays empty both ways and gets no padding.
  EXPECT_EQ(Scramble(5, ""), "");
  EXPECT_EQ(Unscramble(5, ""), "");
}

TEST(PasswordScramblerTest, RangesArePreserved) {
  // The 8 bytes are 3 printable ('A', 'z', space), 2 in 160–254 and 3 in neither, so 22 pad
  // characters bring the scrambled text to 30.
  std::string text = "A\x01\xA5\x7F\x9Fz \xFE";
  for (std::uint32_t key : kKeys) {
    std::string scrambled = Scramble(key, text);
    std::multiset<unsigned char> outside, printable, upper;
    for (unsigned char c : scrambled) {
      if (c >= 32 && c <= 126)
        printable.insert(c);
      else if (c >= 160 && c <= 254)
        upper.insert(c);
      else
        outside.insert(c);
    }
    // The three bytes in neither range come out as they went in, while the others stay inside
    // their own range.
    EXPECT_EQ(outside, (std::multiset<unsigned char>{0x01, 0x7F, 0x9F}));
    EXPECT_EQ(upper.size(), 2u);
    EXPECT_EQ(printable.size(), 25u);  // 3 clear characters and 22 of pad
    EXPECT_EQ(Unscramble(key, scrambled), text);
  }
  // Unscrambling with a key other than the one used does not give the text back.
  EXPECT_NE(Unscramble(8, Scramble(7, "password")), "password");
}

TEST(PasswordScramblerTest, ScrambleKeyOfALabel) {
  ScrambleKeyConstants constants = ScrambleKeyDerivation();
  // A null label returns the derivation's start value without any scaling.
  EXPECT_EQ(ComputeScrambleKey(nullptr), static_cast<std::uint32_t>(constants.start));
  // scaled repeats the derivation: the signed sum passes through float and then double, is
  // multiplied and divided, and is truncated through int64 to 32 bits.
  auto scaled = [&](std::int32_t sum) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(
        static_cast<double>(static_cast<float>(sum)) * constants.multiplier / constants.divisor));
  };
  EXPECT_EQ(ComputeScrambleKey(""), scaled(constants.start));
  EXPECT_NE(ComputeScrambleKey(""), ComputeScrambleKey(nullptr));
  EXPECT_EQ(ComputeScrambleKey("AB"), scaled(constants.start + 'A' + 'B'));
  // For example, the label "\xFF" adds -1 rather than 255 to the start value before scaling.
  EXPECT_EQ(ComputeScrambleKey("\xFF"), scaled(constants.start - 1));  // bytes count as signed
}

}  // namespace
}  // namespace kq::crypto
