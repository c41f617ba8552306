/*
 * Creates, frees and lazily keys the per-key state. Each direction's DES-CBC cipher and the
 * HMAC-MD5 context are set up on their first request and reused afterwards.
 */
#include "crypto/prepared_key.h"

#include <new>

#include "crypto/data_cipher.h"
#include "crypto/secret_memory.h"

namespace kq::crypto {
namespace {

constexpr std::size_t kMacKeyBytes = sizeof(CryptoKeyRecord::macKey);

}  // namespace

PreparedDataKey *NewPreparedDataKey() {
  return new (std::nothrow) PreparedDataKey;
}

void FreePreparedDataKey(PreparedDataKey *prepared) {
  delete prepared;
}

void ReleaseDataKey(CryptoKeyRecord *key) {
  if (key == nullptr) return;
  // Key material is wiped while keyLength is still valid, before the record is reset to its empty
  // value.
  DiscardSecret(key->keyMaterial, key->keyLength);
  FreePreparedDataKey(key->prepared);
  OPENSSL_cleanse(key->macKey, sizeof key->macKey);
  *key = CryptoKeyRecord{};
}

CryptoStatus PreparedDesCipher(PreparedDataKey &prepared, const CryptoKeyRecord &key, bool encrypt,
                               CbcCipher **cipher) {
  // A keyed slot is reused without looking at key again, so a prepared state must only serve the
  // record it was made from.
  CbcCipher &slot = encrypt ? prepared.encrypt : prepared.decrypt;
  if (!slot.keyed()) {
    if (CryptoStatus status =
            slot.Key(DesCbcCipher(), key.keyMaterial, key.keyMaterial + kDesKeyBytes, 0, encrypt);
        status != kCryptoOk)
      return status;
  }
  *cipher = &slot;
  return kCryptoOk;
}

CryptoStatus PreparedMac(PreparedDataKey &prepared, const CryptoKeyRecord &key,
                         const std::uint8_t *data, std::size_t length, std::uint8_t mac[16]) {
  // If keying fails the context stays empty and the call reports 9005; the next call tries to key
  // it again.
  if (!prepared.mac) prepared.mac = NewHmacMd5Context(key.macKey, kMacKeyBytes);
  return prepared.mac && RunHmacMd5(prepared.mac.get(), data, length, mac) ? kCryptoOk
                                                                           : kCryptoStepFailed;
}

}  // namespace kq::crypto
