#include "session/identity/source_identifier.h"

#include <openssl/crypto.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "crypto/crypto_settings.h"
#include "crypto/secret_memory.h"
#include "crypto/text_encryption.h"
#include "kq/identity.h"
#include "platform/config_store.h"
#include "platform/host_lookup.h"
#include "session/core/global_locks.h"
#include "session/core/session_context.h"
#include "session/status/status_list.h"

namespace kq {

namespace {

constexpr std::size_t kHostDigits = 12;
constexpr std::size_t kLocalHostNameSize = 66;  // 65 bytes and the terminator
// Stores a session makes at most while it looks for its identifier.
constexpr int32_t kSourceIdSaves = 2;

constexpr char kUrlSafeAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Base64 of `count` bytes (1 to 4) without padding; returns the characters
// written.
std::size_t EncodeUrlSafe(const uint8_t *bytes, std::size_t count, char *out) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < count; i += 3) {
    const std::size_t group = std::min<std::size_t>(3, count - i);
    uint32_t bits = 0;
    for (std::size_t j = 0; j < 3; ++j) bits = bits << 8 | (j < group ? bytes[i + j] : 0);
    for (std::size_t j = 0; j <= group; ++j)
      out[written++] = kUrlSafeAlphabet[bits >> (18 - 6 * j) & 63];
  }
  return written;
}

std::size_t EncodeLittleEndian(uint32_t value, std::size_t bytes, char *out) {
  uint8_t little[4];
  for (std::size_t i = 0; i < bytes; ++i) little[i] = static_cast<uint8_t>(value >> (8 * i));
  return EncodeUrlSafe(little, bytes, out);
}

// The process-wide counter of made identifiers, started at a random value.
uint32_t NextCounter() {
  static uint32_t counter = 0;
  platform::LockRecord &lock = GetProcessLock(ProcessLock::kSourceIdGeneration);
  platform::AcquireLock(&lock);
  if (counter == 0 && getrandom(&counter, sizeof counter, GRND_NONBLOCK) != sizeof counter)
    counter = static_cast<uint32_t>(std::time(nullptr)) ^ static_cast<uint32_t>(getpid()) << 16;
  const uint32_t value = counter++;
  platform::ReleaseLock(&lock);
  return value;
}

// A text on the C heap of at most `limit` characters of `text`.
char *DuplicateUpTo(std::string_view text, std::size_t limit) {
  const std::size_t length = std::min(text.size(), limit);
  auto *copy = static_cast<char *>(std::malloc(length + 1));
  if (copy == nullptr) return nullptr;
  text.copy(copy, length);
  copy[length] = '\0';
  return copy;
}

// Puts `copy` (owned by the session from now on) in place of the
// session's identifier. The caller holds the source-identifier lock.
void Replace(SessionContext &session, char *copy) {
  char *previous = nullptr;
  {
    std::lock_guard<std::mutex> hold(session.sourceIdMutex);
    previous = session.sourceIdentifier;
    session.sourceIdentifier = copy;
  }
  std::free(previous);
}

void Adopt(SessionContext &session, std::string_view identifier) {
  char *copy = DuplicateUpTo(identifier, kSourceIdLimit);
  if (copy != nullptr) Replace(session, copy);
}

// A C-heap text that may hold the clear stored value: wiped when freed.
struct ClearText {
  char *text = nullptr;
  ~ClearText() {
    if (text != nullptr) crypto::DiscardSecret(text, std::strlen(text));
  }
};

// Makes, stores and adopts a new identifier. False when none could be made.
bool MakeAndStore(SessionContext &session, const char *host) {
  char identifier[kSourceIdLength + 1];
  if (!GenerateSourceId("AP", identifier)) return false;
  char clear[kStoredSourceIdSize];
  std::snprintf(clear, sizeof clear, "%d%c%s%c%s", 1, ',', host, ',', identifier);
  ClearText encrypted;
  const crypto::SecretText key = crypto::BuiltInKeyText();
  const bool made =
      crypto::EncryptCharData(1, clear, key.text, &encrypted.text) == crypto::kCryptoOk;
  OPENSSL_cleanse(clear, sizeof clear);
  if (made && SaveSourceId(session, encrypted.text)) Adopt(session, identifier);
  return true;
}

}  // namespace

void ComposeSourceId(const char *prefix, const SourceIdParts &parts, char *out) {
  std::size_t at = 0;
  out[at++] = prefix[0];
  out[at++] = prefix[1];
  // The last twelve characters of the host, each as the digit of its value
  // (a signed byte) modulo 10 as C takes it: a byte above 127 gives a
  // character below '0'.
  const std::string_view host = parts.host.size() > kHostDigits
                                    ? parts.host.substr(parts.host.size() - kHostDigits)
                                    : parts.host;
  for (std::size_t i = 0; i < kHostDigits; ++i)
    out[at++] =
        i < host.size() ? static_cast<char>('0' + static_cast<signed char>(host[i]) % 10) : '0';
  at += EncodeLittleEndian(parts.seconds, 4, out + at);
  at += EncodeLittleEndian(parts.clock, 4, out + at);
  at += EncodeLittleEndian(parts.counter & 0xFFFFFFu, 3, out + at);
  out[at] = '\0';
}

bool FullyQualifiedHostName(char *out) {
  char local[kLocalHostNameSize] = {};
  if (platform::LocalHostName(local, sizeof local - 1) != 0) return false;
  platform::HostEntry entry{};
  char buffer[platform::kHostEntryBufferSize];
  if (platform::LookupHostEntry(local, &entry, buffer, sizeof buffer) == nullptr ||
      entry.officialName == nullptr)
    return false;
  const std::string_view name = entry.officialName;
  const std::size_t length = std::min(name.size(), kSourceIdHostLimit);
  name.copy(out, length);
  out[length] = '\0';
  return true;
}

bool GenerateSourceId(const char *prefix, char *out) {
  char host[kSourceIdHostLimit + 1];
  if (!FullyQualifiedHostName(host)) return false;
  const SourceIdParts parts{host, static_cast<uint32_t>(std::time(nullptr)),
                            static_cast<uint32_t>(std::clock()), NextCounter()};
  ComposeSourceId(prefix, parts, out);
  return true;
}

std::optional<StoredSourceId> ParseStoredSourceId(std::string_view clear) {
  const std::size_t first = clear.find(',');
  if (first == std::string_view::npos || first == 0) return std::nullopt;
  const std::size_t second = clear.find(',', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  StoredSourceId stored{clear.substr(first + 1, second - first - 1), clear.substr(second + 1)};
  if (stored.host.size() > kSourceIdHostLimit || stored.identifier.size() > kSourceIdLimit)
    return std::nullopt;
  return stored;
}

void LoadSourceId(char *buffer) {
  if (!platform::ReadConfigValue(kSourceIdSetting, buffer, kStoredSourceIdSize)) buffer[0] = '\0';
}

bool SaveSourceId(SessionContext &session, const char *text) {
  if (std::strlen(text) >= kStoredSourceIdSize) return false;
  ++session.sourceIdSaves;
  return platform::ConfigIsWritable() && platform::WriteConfigValue(kSourceIdSetting, text);
}

bool HasSourceIdentifier(const SessionContext &session) {
  return session.sourceIdentifier != nullptr && session.sourceIdentifier[0] != '\0';
}

void GetSourceId(SessionContext &session) {
  // Each pass that finds the stored value unusable clears it, which counts
  // as a store: at most two passes.
  while (!HasSourceIdentifier(session) && session.sourceIdSaves < kSourceIdSaves) {
    char host[kSourceIdHostLimit + 1];
    if (!FullyQualifiedHostName(host)) return;
    char stored[kStoredSourceIdSize];
    LoadSourceId(stored);
    if (stored[0] == '\0') {
      MakeAndStore(session, host);
      return;
    }
    ClearText clear;
    const crypto::SecretText key = crypto::BuiltInKeyText();
    if (crypto::DecryptCharData(1, stored, key.text, &clear.text) == crypto::kCryptoOk) {
      const std::optional<StoredSourceId> parsed = ParseStoredSourceId(clear.text);
      if (parsed && parsed->host == host && !parsed->identifier.empty()) {
        Adopt(session, parsed->identifier);
        return;
      }
    }
    SaveSourceId(session, "");
  }
}

bool SetClientIdentity(SessionContext &session, const char *text) {
  platform::LockRecord &lock = GetProcessLock(ProcessLock::kSourceIdSetup);
  platform::AcquireLock(&lock);
  bool done = true;
  if (text == nullptr) {
    Replace(session, nullptr);
  } else if (char *copy = DuplicateUpTo(text, kSourceIdLimit)) {
    Replace(session, copy);
    std::memcpy(session.clientAddress, copy, std::strlen(copy) + 1);
  } else {
    done = false;
  }
  platform::ReleaseLock(&lock);
  return done;
}

namespace {

// A copy of the identifier under the source-identifier lock, filled first
// when `find` is set.
char *CopyUnderLock(SessionContext &session, bool find) {
  platform::LockRecord &lock = GetProcessLock(ProcessLock::kSourceIdSetup);
  platform::AcquireLock(&lock);
  if (find) GetSourceId(session);
  char *copy = DuplicateUpTo(session.sourceIdentifier != nullptr ? session.sourceIdentifier : "",
                             kSourceIdLimit);
  platform::ReleaseLock(&lock);
  return copy;
}

}  // namespace

char *CopySourceIdentifier(SessionContext &session) {
  return CopyUnderLock(session, false);
}

char *FindSourceIdentifier(SessionContext &session) {
  return CopyUnderLock(session, true);
}

}  // namespace kq
