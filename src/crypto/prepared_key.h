// The state the built-in data cipher makes once for a data key and reuses
// for every message under it: a DES-CBC context per direction, each holding
// the key schedule, and an HMAC-MD5 context holding the digested MAC key.
// Each is made on its first use, from the key record it serves.
//
// Ownership: the holder of a key record owns its prepared state with the key
// material and releases both with ReleaseDataKey; freeing the contexts wipes
// the key schedules and the MAC key state. Thread rule: a prepared key runs
// one message at a time; its holder serialises its use (a login's keys are
// used under the session's call lock). Nothing here is traced.
#ifndef KQ_CRYPTO_PREPARED_KEY_H
#define KQ_CRYPTO_PREPARED_KEY_H

#include <cstddef>
#include <cstdint>

#include "crypto/cipher_steps.h"
#include "crypto/crypto_types.h"
#include "crypto/openssl_context.h"

namespace kq::crypto {

struct PreparedDataKey {
  CbcCipher encrypt;
  CbcCipher decrypt;
  MacContext mac;
};

// A new, empty prepared state on the heap; null when memory runs out.
PreparedDataKey *NewPreparedDataKey();
// Frees the state and the contexts it made; null does nothing.
void FreePreparedDataKey(PreparedDataKey *prepared);

// Wipes and frees a record's key material, frees its prepared state and
// clears the record. Null does nothing.
void ReleaseDataKey(CryptoKeyRecord *key);

// The DES-CBC cipher of one direction for a DES key record (key material:
// the DES key, then the IV), keyed on its first use. Returns 0, 300 or 9005.
CryptoStatus PreparedDesCipher(PreparedDataKey &prepared, const CryptoKeyRecord &key, bool encrypt,
                               CbcCipher **cipher);

// HMAC-MD5 of one message under the record's MAC key, the context keyed on
// its first use. Returns 0 or 9005.
CryptoStatus PreparedMac(PreparedDataKey &prepared, const CryptoKeyRecord &key,
                         const std::uint8_t *data, std::size_t length, std::uint8_t mac[16]);

}  // namespace kq::crypto

#endif
