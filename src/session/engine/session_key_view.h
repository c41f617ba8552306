// The provider's view of a login's session key.
#ifndef KQ_SESSION_SESSION_KEY_VIEW_H
#define KQ_SESSION_SESSION_KEY_VIEW_H

#include <openssl/crypto.h>

#include <cstring>

#include "crypto/crypto_types.h"
#include "session/connections/server_records.h"

namespace kq {

// A key record that points at a login's key material and prepared cipher
// state (owned by the login) and holds a copy of its MAC key, wiped when the
// record goes.
struct ScopedKeyView {
  explicit ScopedKeyView(const SessionKey &key) {
    record.keyMaterial = key.keyMaterial;
    record.keyLength = key.keyLength;
    std::memcpy(record.macKey, key.macKey, sizeof record.macKey);
    record.algorithm = key.algorithm;
    record.prepared = key.prepared;
  }
  ~ScopedKeyView() { OPENSSL_cleanse(record.macKey, sizeof record.macKey); }
  ScopedKeyView(const ScopedKeyView &) = delete;
  ScopedKeyView &operator=(const ScopedKeyView &) = delete;

  crypto::CryptoKeyRecord record{};
};

}  // namespace kq

#endif
