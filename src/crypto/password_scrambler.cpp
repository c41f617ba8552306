/*
 * Implements the reversible 30-character scramble. A seeded generator builds the tables, and
 * CurrentTables caches them per seed setting together with inverse substitution rows. Scrambling
 * pads the text, shifts and substitutes each in-range byte using a row chosen by key and position,
 * then permutes the positions. Unscrambling undoes the permutation, then the substitution, and
 * cuts the pad off. The key picks pad, shift, row offset and permutation separately.
 */
#include "crypto/password_scrambler.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "crypto/crypto_settings.h"

namespace kq::crypto {
namespace {

constexpr int kPrintableBase = 32;
constexpr int kUpperBase = 160;
constexpr int kPadFirst = 33;
constexpr int kPadCharacters = 94;  // 33-126

class SeedDraws {
 public:
  explicit SeedDraws(const char *seed) {
    state_ = 0xcbf29ce484222325ULL;
    for (const char *p = seed; p != nullptr && *p != '\0'; ++p) {
      state_ ^= static_cast<unsigned char>(*p);
      state_ *= 0x100000001b3ULL;
    }
  }
  std::uint32_t Below(std::uint32_t range) {
    state_ += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(z % range);
  }

 private:
  std::uint64_t state_;
};

template <typename T, int N>
void Shuffle(SeedDraws &draws, T (&row)[N]) {
  // Starting from the identity and swapping each position with one drawn at or below it gives a
  // permutation of 0..N-1, which is why the inverse rows and the unpermute step exist.
  for (int i = 0; i < N; ++i) row[i] = static_cast<T>(i);
  for (int i = N - 1; i > 0; --i) {
    int j = static_cast<int>(draws.Below(static_cast<std::uint32_t>(i + 1)));
    T swap = row[i];
    row[i] = row[j];
    row[j] = swap;
  }
}

struct CachedTables {
  std::mutex lock;
  std::string seed;
  bool made = false;
  ScramblerTables tables;
  std::uint8_t inverse[kSubstitutionRowCount][kRangeSize];
};

// The tables of the current seed setting, with the inverse substitution rows.
// Returned by copy so that a concurrent change of seed (tests only) cannot
// tear them.
void CurrentTables(ScramblerTables *tables, std::uint8_t (*inverse)[kRangeSize]) {
  static CachedTables cache;
  SecretText seed = ScramblerTableSeed();
  std::lock_guard<std::mutex> guard(cache.lock);
  // Tables are rebuilt only when the seed setting differs from the cached one; otherwise the
  // cached copy is reused.
  if (!cache.made || cache.seed != seed.text) {
    MakeScramblerTables(seed.text, &cache.tables);
    for (int r = 0; r < kSubstitutionRowCount; ++r)
      for (int d = 0; d < kRangeSize; ++d)
        cache.inverse[r][cache.tables.substitution[r][d]] = static_cast<std::uint8_t>(d);
    cache.seed = seed.text;
    cache.made = true;
  }
  *tables = cache.tables;
  std::memcpy(inverse, cache.inverse, sizeof cache.inverse);
}

// The base of the range a byte lies in, or -1.
int RangeBase(unsigned char c) {
  // Bytes 32..126 and 160..254 form the two 95-wide ranges; every other byte passes through both
  // directions unchanged.
  if (c >= kPrintableBase && c < kPrintableBase + kRangeSize) return kPrintableBase;
  if (c >= kUpperBase && c < kUpperBase + kRangeSize) return kUpperBase;
  return -1;
}

}  // namespace

void MakeScramblerTables(const char *seed, ScramblerTables *tables) {
  SeedDraws draws(seed);
  for (auto &pad : tables->padTexts) {
    int mark = kPadFirst + static_cast<int>(draws.Below(kPadCharacters));
    pad[0] = static_cast<char>(mark);
    for (int i = 1; i < kScrambledLength; ++i) {
      // One of the 93 non-mark characters is drawn, and values at or above the mark move up by
      // one, so pad[1..29] never equals pad[0].
      int c = kPadFirst + static_cast<int>(draws.Below(kPadCharacters - 1));
      if (c >= mark) ++c;
      pad[i] = static_cast<char>(c);
    }
    pad[kScrambledLength] = '\0';
  }
  for (auto &row : tables->substitution) Shuffle(draws, row);
  for (auto &entry : tables->rowSelection)
    entry = static_cast<std::int16_t>(draws.Below(kSubstitutionRowCount));
  for (auto &row : tables->permutation) Shuffle(draws, row);
}

void ScramblePassword(std::uint32_t key, char *text) {
  if (text == nullptr || text[0] == '\0') return;
  ScramblerTables tables;
  std::uint8_t inverse[kSubstitutionRowCount][kRangeSize];
  CurrentTables(&tables, inverse);
  unsigned char work[kScrambledLength];
  std::size_t length = strnlen(text, kScrambledLength);
  std::memcpy(work, text, length);
  // The pad is copied from its start, so its mark directly follows the text; a 30-byte text gets
  // no pad. For key 100: pad 100 % 11 = 1, shift 100 % 95 = 5, row offset 100 % 13 = 9,
  // permutation 100 & 7 = 4.
  const char *pad = tables.padTexts[key % kPadTextCount];
  std::memcpy(work + length, pad, kScrambledLength - length);
  const int shift = static_cast<int>(key % kRangeSize);
  const int selection = static_cast<int>(key % 13);
  for (int i = 0; i < kScrambledLength; ++i) {
    int base = RangeBase(work[i]);
    if (base < 0) continue;
    // For 'A' (65) with shift 5 the digit is (65 - 32 + 5) % 95 = 38, then replaced by base plus
    // the row's value at 38. The row index selection + i is at most 12 + 29 = 41, inside the 48
    // entries.
    int d = (work[i] - base + shift) % kRangeSize;
    int row = tables.rowSelection[selection + i];
    work[i] = static_cast<unsigned char>(base + tables.substitution[row][d]);
  }
  const std::int16_t *order = tables.permutation[key & 7];
  for (int j = 0; j < kScrambledLength; ++j) text[j] = static_cast<char>(work[order[j]]);
  text[kScrambledLength] = '\0';
}

void UnscramblePassword(std::uint32_t key, char *text) {
  if (text == nullptr ||
      strnlen(text, kScrambledLength) < static_cast<std::size_t>(kScrambledLength))
    return;
  ScramblerTables tables;
  std::uint8_t inverse[kSubstitutionRowCount][kRangeSize];
  CurrentTables(&tables, inverse);
  unsigned char work[kScrambledLength];
  std::memcpy(work, text, kScrambledLength);
  unsigned char clear[kScrambledLength];
  const std::int16_t *order = tables.permutation[key & 7];
  for (int j = 0; j < kScrambledLength; ++j) clear[order[j]] = work[j];
  const int shift = static_cast<int>(key % kRangeSize);
  const int selection = static_cast<int>(key % 13);
  for (int i = 0; i < kScrambledLength; ++i) {
    int base = RangeBase(clear[i]);
    if (base < 0) continue;
    int row = tables.rowSelection[selection + i];
    int g = inverse[row][clear[i] - base];
    // Adding 95 before the modulus keeps the result non-negative when the row value is below the
    // shift.
    clear[i] = static_cast<unsigned char>(base + (g - shift + kRangeSize) % kRangeSize);
  }
  std::memcpy(text, clear, kScrambledLength);
  text[kScrambledLength] = '\0';
  const char *pad = tables.padTexts[key % kPadTextCount];
  // Searching from the end for the pad mark finds where the pad begins, because the mark occurs
  // only as the pad's first character. The text is cut there only if the rest matches the pad's
  // prefix.
  for (int i = kScrambledLength - 1; i >= 0; --i) {
    if (text[i] != pad[0]) continue;
    if (std::memcmp(text + i, pad, static_cast<std::size_t>(kScrambledLength - i)) == 0)
      text[i] = '\0';
    break;
  }
}

std::uint32_t ComputeScrambleKey(const char *label) {
  ScrambleKeyConstants constants = ScrambleKeyDerivation();
  if (label == nullptr) return static_cast<std::uint32_t>(constants.start);
  std::uint32_t sum = static_cast<std::uint32_t>(constants.start);
  // Each character adds its signed value, so bytes above 127 subtract; the label "AB" adds 65 + 66
  // = 131 to the start value.
  for (const char *p = label; *p != '\0'; ++p)
    sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
  // The sum passes through a float, which holds integers exactly only up to 2^24 in magnitude,
  // before it is scaled by multiplier over divisor and truncated toward zero.
  float single = static_cast<float>(static_cast<std::int32_t>(sum));
  double scaled =
      std::trunc(static_cast<double>(single) * constants.multiplier / constants.divisor);
  // A non-finite result, such as one from a zero divisor, gives key 0; otherwise the value is
  // reduced modulo 2^32 and negatives are brought into range.
  if (!std::isfinite(scaled)) return 0;
  double wrapped = std::fmod(scaled, 4294967296.0);
  if (wrapped < 0) wrapped += 4294967296.0;
  return static_cast<std::uint32_t>(wrapped);
}

}  // namespace kq::crypto
