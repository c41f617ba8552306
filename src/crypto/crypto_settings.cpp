/*
 * Reads the library's built-in keys and constants and hands out copies of them. Each setting comes
 * from its environment variable, or else from the configuration store, or else from its default in
 * crypto_settings.def. The .def list is expanded twice, into SettingId and into kDefinitions, in
 * the same order, so one id indexes both its definition and its value. The first accessor call
 * parses every setting under settingsLock into a heap LoadedSettings, which stays until
 * ReloadCryptoSettingsForTesting deletes it.
 */
#include "crypto/crypto_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include <openssl/crypto.h>

#include "platform/config_store.h"

namespace kq::crypto {

template <std::size_t N>
SecretBytes<N>::SecretBytes(const SecretBytes &other) {
  std::memcpy(bytes, other.bytes, N);
}
template <std::size_t N>
SecretBytes<N> &SecretBytes<N>::operator=(const SecretBytes &other) {
  std::memcpy(bytes, other.bytes, N);
  return *this;
}
template <std::size_t N>
SecretBytes<N>::~SecretBytes() {
  OPENSSL_cleanse(bytes, N);
}
// The members are defined in this file, so only these two sizes are instantiated and usable.
template struct SecretBytes<kPasswordKeyBytes>;
template struct SecretBytes<kSaltIvBytes>;

// The whole buffer is copied, including the bytes after the terminator.
SecretText::SecretText(const SecretText &other) : length(other.length) {
  std::memcpy(text, other.text, sizeof text);
}
SecretText &SecretText::operator=(const SecretText &other) {
  std::memcpy(text, other.text, sizeof text);
  length = other.length;
  return *this;
}
SecretText::~SecretText() {
  OPENSSL_cleanse(text, sizeof text);
}

namespace {

enum class Kind { Hex, Text, Number, Integer, Real };

struct SettingDefinition {
  const char *configurationName;
  const char *environmentVariable;
  Kind kind;
  // For Hex this is the byte count (the text needs twice as many digits); for Text it is the
  // minimum length.
  std::size_t size;
  const char *defaultValue;
};

enum SettingId {
// Each setting line of the .def file becomes an enumerator k<id>.
#define KQ_CRYPTO_SETTING(id, config, env, kind, size, value) k##id,
#include "crypto/crypto_settings.def"
  kSettingCount
};

// This is the same .def order as SettingId, so kDefinitions[k<id>] describes that setting.
constexpr SettingDefinition kDefinitions[kSettingCount] = {
#define KQ_CRYPTO_SETTING(id, config, env, kind, size, value) \
  {config, env, Kind::kind, size, value},
#include "crypto/crypto_settings.def"
};

// One parsed value; only the member of its kind is used.
struct SettingValue {
  // Sized for a password key, the largest Hex value; Parse refuses any size above it.
  std::uint8_t bytes[kPasswordKeyBytes] = {};
  SecretText text;
  std::uint32_t number = 0;
  std::int32_t integer = 0;
  double real = 0;
  SettingValue() = default;
  SettingValue(const SettingValue &) = delete;
  SettingValue &operator=(const SettingValue &) = delete;
  // Only bytes is wiped here; text is wiped by SecretText's own destructor.
  ~SettingValue() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Parse(const SettingDefinition &definition, const std::string &raw, SettingValue *value) {
  switch (definition.kind) {
    case Kind::Hex: {
      // Example: size 2 needs exactly four digits, and "0aF3" gives bytes 0x0a and 0xf3; any
      // character that is not a digit refuses the whole value.
      if (raw.size() != 2 * definition.size || definition.size > sizeof value->bytes) return false;
      for (std::size_t i = 0; i < definition.size; ++i) {
        int high = HexDigit(raw[2 * i]), low = HexDigit(raw[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        value->bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
      }
      return true;
    }
    case Kind::Text:
      // The length must lie between size and 255, so that the text and its NUL fit; an embedded
      // NUL is refused because length would then disagree with the terminated text.
      if (raw.size() < definition.size || raw.size() > kSettingTextMax ||
          raw.find('\0') != std::string::npos)
        return false;
      std::memcpy(value->text.text, raw.data(), raw.size());
      value->text.text[raw.size()] = '\0';
      value->text.length = raw.size();
      return true;
    case Kind::Number:
    case Kind::Integer: {
      if (raw.empty()) return false;
      // errno is cleared so that only a range error from this call counts; a trailing character,
      // as in "12x", is refused through end.
      errno = 0;
      char *end = nullptr;
      long long parsed = std::strtoll(raw.c_str(), &end, 10);
      if (errno != 0 || end == nullptr || *end != '\0') return false;
      if (definition.kind == Kind::Number) {
        // A Number must lie in 0 to 4294967295, so "-1" is refused.
        if (parsed < 0 || parsed > 0xFFFFFFFFLL) return false;
        value->number = static_cast<std::uint32_t>(parsed);
      } else {
        if (parsed < INT32_MIN || parsed > INT32_MAX) return false;
        value->integer = static_cast<std::int32_t>(parsed);
      }
      return true;
    }
    case Kind::Real: {
      if (raw.empty()) return false;
      char *end = nullptr;
      double parsed = std::strtod(raw.c_str(), &end);
      // A Real must be finite and nonzero.
      if (end == nullptr || *end != '\0' || !std::isfinite(parsed) || parsed == 0) return false;
      value->real = parsed;
      return true;
    }
  }
  return false;
}

struct LoadedSettings {
  SettingValue values[kSettingCount];
};

std::mutex settingsLock;
LoadedSettings *loaded = nullptr;

void Load(LoadedSettings *settings) {
  for (int id = 0; id < kSettingCount; ++id) {
    const SettingDefinition &definition = kDefinitions[id];
    SettingValue &value = settings->values[id];
    std::string raw;
    // An environment value that is set but does not parse falls through to the configuration
    // store, and then to the default.
    if (const char *environment = std::getenv(definition.environmentVariable);
        environment != nullptr && *environment != '\0') {
      raw = environment;
      if (Parse(definition, raw, &value)) {
        OPENSSL_cleanse(raw.data(), raw.size());
        continue;
      }
    }
    if (std::optional<std::string> stored =
            platform::ReadConfigValue(definition.configurationName)) {
      bool parsed = Parse(definition, *stored, &value);
      // The stored string is wiped whether or not it parsed.
      OPENSSL_cleanse(stored->data(), stored->size());
      if (parsed) continue;
    }
    Parse(definition, definition.defaultValue, &value);
  }
}

// Loads all settings on the first call; the reference stays valid until
// ReloadCryptoSettingsForTesting deletes the table.
const SettingValue &Value(SettingId id) {
  std::lock_guard<std::mutex> guard(settingsLock);
  if (loaded == nullptr) {
    loaded = new LoadedSettings;
    Load(loaded);
  }
  return loaded->values[id];
}

SecretBytes<kPasswordKeyBytes> KeyOf(SettingId id) {
  SecretBytes<kPasswordKeyBytes> key;
  // The copy goes into a SecretBytes, which wipes itself when the caller drops it.
  std::memcpy(key.bytes, Value(id).bytes, kPasswordKeyBytes);
  return key;
}

}  // namespace

SecretBytes<kPasswordKeyBytes> BuiltInPasswordKey(PasswordKeyRole role) {
  switch (role) {
    case PasswordKeyRole::A:
      return KeyOf(kPasswordKeyA);
    case PasswordKeyRole::B:
      return KeyOf(kPasswordKeyB);
    case PasswordKeyRole::C:
      break;
  }
  // Role C reaches here, as does any value that is neither A nor B.
  return KeyOf(kPasswordKeyC);
}

SecretText BuiltInKeyText() {
  return Value(kKeyText).text;
}

SecretBytes<kSaltIvBytes> SaltIv() {
  SecretBytes<kSaltIvBytes> iv;
  std::memcpy(iv.bytes, Value(kSaltIv).bytes, kSaltIvBytes);
  return iv;
}

std::uint32_t EntryScrambleKey() {
  return Value(kEntryScrambleKey).number;
}
std::uint32_t ServerSettingScrambleKey() {
  return Value(kServerSettingScrambleKey).number;
}
SecretText ScrambleLabel() {
  return Value(kScrambleLabel).text;
}

ScrambleKeyConstants ScrambleKeyDerivation() {
  // Each Value call takes settingsLock on its own.
  return {Value(kScrambleKeyStart).integer, Value(kScrambleKeyMultiplier).real,
          Value(kScrambleKeyDivisor).real};
}

SecretText ScramblerTableSeed() {
  return Value(kScramblerTableSeed).text;
}

void ReloadCryptoSettingsForTesting() {
  std::lock_guard<std::mutex> guard(settingsLock);
  // Deleting the table wipes the key bytes and texts through their destructors, and the next Value
  // call reads the settings again.
  delete loaded;
  loaded = nullptr;
}

}  // namespace kq::crypto
