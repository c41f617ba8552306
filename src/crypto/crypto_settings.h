// The built-in keys and constants of the encryption library, read once per
// process from their settings (crypto_settings.def lists each with its place
// and default). Copies handed out wipe themselves when they go out of scope;
// nothing here is ever traced.
#ifndef KQ_CRYPTO_CRYPTO_SETTINGS_H
#define KQ_CRYPTO_CRYPTO_SETTINGS_H

#include <cstddef>
#include <cstdint>

namespace kq::crypto {

inline constexpr std::size_t kPasswordKeyBytes = 24;
inline constexpr std::size_t kSaltIvBytes = 8;
inline constexpr std::size_t kSettingTextMax = 255;

// A copy of secret bytes, wiped on destruction.
template <std::size_t N>
struct SecretBytes {
  std::uint8_t bytes[N] = {};
  SecretBytes() = default;
  SecretBytes(const SecretBytes &other);
  SecretBytes &operator=(const SecretBytes &other);
  ~SecretBytes();
};

// A copy of a secret text, NUL-terminated, wiped on destruction.
struct SecretText {
  char text[kSettingTextMax + 1] = {};
  std::size_t length = 0;
  SecretText() = default;
  SecretText(const SecretText &other);
  SecretText &operator=(const SecretText &other);
  ~SecretText();
};

enum class PasswordKeyRole { A, B, C };

SecretBytes<kPasswordKeyBytes> BuiltInPasswordKey(PasswordKeyRole role);
SecretText BuiltInKeyText();
SecretBytes<kSaltIvBytes> SaltIv();
std::uint32_t EntryScrambleKey();
std::uint32_t ServerSettingScrambleKey();
SecretText ScrambleLabel();

struct ScrambleKeyConstants {
  std::int32_t start;
  double multiplier;
  double divisor;
};
ScrambleKeyConstants ScrambleKeyDerivation();

SecretText ScramblerTableSeed();

// Tests only: forget the values read so that the next use reads the settings
// again (a running library reads them once).
void ReloadCryptoSettingsForTesting();

}  // namespace kq::crypto

#endif
