// The 30-character scrambled password form that servers of old protocol
// versions expect: a text is filled up to 30 characters from a pad text, its
// printable characters (32-126 and 160-254) are substituted within their range
// and the 30 positions are permuted, all under a 32-bit key.
//
// The four tables are shared with the server. They are made from the setting
// "CryptoScramblerTableSeed" (crypto_settings.def) by a fixed procedure, so
// that the setting alone decides them:
//   - a 64-bit state is the FNV-1a hash of the seed text; each draw advances
//     it by the SplitMix64 step and takes the result modulo the range;
//   - 11 pad texts: a pad mark drawn from 33-126, then 29 characters drawn from
//     33-126 less the mark (so the mark occurs only at the start);
//   - 7 substitution rows: each a Fisher-Yates shuffle of 0-94 (draw j in
//     0..i for i from 94 down to 1, swap i and j);
//   - 48 row-selection entries drawn from 0-6;
//   - 8 permutations: each a Fisher-Yates shuffle of 0-29.
#ifndef KQ_CRYPTO_PASSWORD_SCRAMBLER_H
#define KQ_CRYPTO_PASSWORD_SCRAMBLER_H

#include <cstdint>

namespace kq::crypto {

inline constexpr int kScrambledLength = 30;
inline constexpr int kPadTextCount = 11;
inline constexpr int kSubstitutionRowCount = 7;
inline constexpr int kRangeSize = 95;
inline constexpr int kRowSelectionCount = 48;
inline constexpr int kPermutationCount = 8;

struct ScramblerTables {
  char padTexts[kPadTextCount][kScrambledLength + 1];
  std::uint8_t substitution[kSubstitutionRowCount][kRangeSize];
  std::int16_t rowSelection[kRowSelectionCount];
  std::int16_t permutation[kPermutationCount][kScrambledLength];
};

// The tables a seed text makes (see above).
void MakeScramblerTables(const char *seed, ScramblerTables *tables);

// Scrambles the text in place (buffer of at least 31 bytes) into the
// 30-character form; an empty text stays empty.
void ScramblePassword(std::uint32_t key, char *text);

// Reverses ScramblePassword in place and cuts the pad off. An empty text, or
// one shorter than 30 characters (which no scrambling makes), is left as it is.
void UnscramblePassword(std::uint32_t key, char *text);

// A key derived from a label text; null gives the start value unscaled. The
// scaled sum is wrapped into 32 bits when it does not fit.
std::uint32_t ComputeScrambleKey(const char *label);

}  // namespace kq::crypto

#endif
