// What several benchmarks make their data from: texts of a given size, and
// a pair of data keys from fixed exchange values.
#ifndef KQ_BENCH_BENCH_DATA_H
#define KQ_BENCH_BENCH_DATA_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crypto/data_cipher.h"
#include "crypto/prepared_key.h"
#include "kqapi.h"

namespace kq::bench {

// Printable bytes that do not compress, the same for the same seed.
inline std::string Incompressible(uint32_t seed, std::size_t bytes) {
  std::string text(bytes, '\0');
  uint32_t state = 2166136261u ^ seed;
  for (char &c : text) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>('!' + (state >> 24) % 90);
  }
  return text;
}

// Text of common words, as descriptions and notes are.
inline std::string Words(uint32_t seed, std::size_t bytes) {
  static const char *const kWords[] = {
      "order", "chair",    "table", "delivery", "customer", "invoice",  "the",      "of",
      "and",   "to",       "a",     "in",       "for",      "is",       "on",       "that",
      "by",    "this",     "with",  "item",     "request",  "status",   "pending",  "closed",
      "open",  "priority", "high",  "low",      "ticket",   "assigned", "building", "floor"};
  std::string text;
  text.reserve(bytes + 16);
  uint32_t state = seed * 2654435761u + 1;
  while (text.size() < bytes) {
    state = state * 1664525u + 1013904223u;
    text += kWords[(state >> 24) % (sizeof kWords / sizeof kWords[0])];
    text += ' ';
  }
  text.resize(bytes);
  return text;
}

// The server's and the client's DES data keys of one exchange with fixed
// values; released with the object.
struct FixedDataKeys {
  crypto::CryptoKeyRecord server{};
  crypto::CryptoKeyRecord client{};

  FixedDataKeys() {
    uint8_t secret[crypto::kSecretBytes], serverValue[crypto::kExchangeValueBytes],
        clientValue[crypto::kExchangeValueBytes];
    for (std::size_t i = 0; i < sizeof secret; ++i) secret[i] = static_cast<uint8_t>(i * 7);
    std::memset(serverValue, 1, sizeof serverValue);
    std::memset(clientValue, 2, sizeof clientValue);
    if (crypto::GenDataEncryptKeys(nullptr, crypto::kDataAlgorithmDes, secret, serverValue,
                                   clientValue, &server, &client) != 0)
      std::abort();
  }
  ~FixedDataKeys() {
    crypto::ReleaseDataKey(&server);
    crypto::ReleaseDataKey(&client);
  }
  FixedDataKeys(const FixedDataKeys &) = delete;
  FixedDataKeys &operator=(const FixedDataKeys &) = delete;
};

// Opens a session of user "Demo" in `control` on the loopback server at
// `port`, or ends the process.
inline void OpenLoopbackSession(KQControlStruct &control, uint16_t port) {
  std::strcpy(control.user, "Demo");
  std::strcpy(control.password, "bench pw");
  std::strcpy(control.server, "127.0.0.1");
  KQStatusList status{0, nullptr};
  if (KQInitialization(&control, &status) > 1) std::abort();
  FreeKQStatusList(&status, 0);
  if (KQSetServerPort(&control, "127.0.0.1", port, 0, &status) > 1) std::abort();
  FreeKQStatusList(&status, 0);
}

inline void CloseLoopbackSession(KQControlStruct &control) {
  KQStatusList status{0, nullptr};
  KQTermination(&control, &status);
  FreeKQStatusList(&status, 0);
}

}  // namespace kq::bench

#endif
