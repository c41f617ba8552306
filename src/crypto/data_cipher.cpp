/*
 * Derives a pair of DES data keys from key-exchange material, and encrypts or decrypts messages as
 * a DES-CBC data part followed by a DES-CBC MAC part. GenDataEncryptKeys fills two key records,
 * each with new prepared state. EncryptData and the two decryption entry points check the record
 * and wrap it in KeyInUse, so that a record without prepared state gets state of its own for one
 * message. They then run DynEvpEncrypt or DynEvpDecrypt on the keyed cipher, starting both parts
 * of a message from the record's IV so the MAC part can be deciphered by itself. A thread-local
 * flag, set for the lifetime of a QuietCiphertextTrace, turns buffer trace lines into length-only
 * lines.
 */
#include "crypto/data_cipher.h"

#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>

#include "crypto/cipher_steps.h"
#include "crypto/crypto_trace.h"
#include "crypto/openssl_context.h"
#include "crypto/prepared_key.h"
#include "crypto/secret_memory.h"
#include "crypto/security_policy.h"

namespace kq::crypto {
namespace {

// Derivation parameters by algorithm id: n key blocks per direction and the
// stride L of the prefix area. Only DES passes the support test today.
struct DerivationParameters {
  // n, the count of 16-byte digest blocks that feed key material; each block gives 8 bytes to each
  // direction.
  std::uint32_t blocks;
  // Length of the prefix area at the front of the SHA-1 input of each derivation pass.
  std::uint32_t stride;
};

// Returns false for an unlisted id. The caller also requires IsDataEncryptAlgSupported, so a
// listed id can still be refused.
bool LookUpDerivation(std::uint32_t algorithm, DerivationParameters *parameters) {
  switch (algorithm) {
    case 1:
    case 2:
      *parameters = {2, 16};
      return true;
    case 3:
      *parameters = {32, 16};
      return true;
    case 6:
    case 8:
      *parameters = {4, 20};
      return true;
    case 7:
    case 9:
      *parameters = {6, 20};
      return true;
    default:
      return false;
  }
}

// Per thread, so a QuietCiphertextTrace on one thread leaves other threads' trace lines as they
// are.
thread_local bool quietCiphertext = false;

// A buffer line, or only its length while the trace is kept quiet.
void TraceCiphertext(const void *data, std::size_t length, const char *label, std::uint32_t mask) {
  // Checked first, so nothing is formatted when the mask is off.
  if (!CryptoTraced(mask)) return;
  if (quietCiphertext)
    CryptoTrace(mask, "%s (%zu bytes)\n", label, length);
  else
    CryptoTraceBuffer(data, length, label, mask);
}

constexpr std::uint8_t kPrefixBase = 0x52;
constexpr std::uint32_t kPrefixCycle = 16;
constexpr std::size_t kHalfBlock = 8;

// 0 when a key record can serve as a DES key (algorithm 1, at least the DES
// key and the IV in its material), else the status that refuses it.
CryptoStatus CheckDesKey(const CryptoKeyRecord *key) {
  if (key->algorithm != kDataAlgorithmDes) return kDataAlgorithmNotSupported;
  if (key->keyMaterial == nullptr || key->keyLength < kDesKeyMaterialBytes)
    return kLengthOutOfBounds;
  return kCryptoOk;
}

// The key's prepared state, or state of its own for one message when the
// record carries none.
class KeyInUse {
 public:
  explicit KeyInUse(const CryptoKeyRecord &key)
      : key_(key), prepared_(key.prepared != nullptr ? *key.prepared : own_) {}
  CryptoStatus Cipher(bool encrypt, CbcCipher **cipher) {
    return PreparedDesCipher(prepared_, key_, encrypt, cipher);
  }
  CryptoStatus Mac(const std::uint8_t *data, std::size_t length, std::uint8_t mac[kMacBytes]) {
    return PreparedMac(prepared_, key_, data, length, mac);
  }
  // The IV sits right after the 8-byte DES key. CheckDesKey has already required 16 bytes of
  // material, so these 8 bytes are in range.
  const std::uint8_t *Iv() const { return key_.keyMaterial + kDesKeyBytes; }

 private:
  const CryptoKeyRecord &key_;
  PreparedDataKey own_;
  PreparedDataKey &prepared_;
};

}  // namespace

// Saving the previous value lets guards nest: an inner guard's destructor puts back true instead
// of ending the outer guard's quiet.
QuietCiphertextTrace::QuietCiphertextTrace() : previous_(quietCiphertext) {
  quietCiphertext = true;
}
QuietCiphertextTrace::~QuietCiphertextTrace() {
  quietCiphertext = previous_;
}

CryptoStatus DynEvpEncrypt(CbcCipher &cipher, const std::uint8_t *iv, const std::uint8_t *data,
                           std::size_t length, std::uint8_t *out, std::size_t *outLength) {
  if (CryptoTraced(kTraceEntry)) CryptoTrace(kTraceEntry, "DynEvpEncrypt\n");
  CryptoStatus status = cipher.Encrypt(iv, data, length, out, outLength);
  // Traced only after success, from the bytes actually written.
  if (status == kCryptoOk) TraceCiphertext(out, *outLength, "Encrypted:", kTraceCipherOut);
  return status;
}

CryptoStatus DynEvpDecrypt(CbcCipher &cipher, const std::uint8_t *iv, const std::uint8_t *data,
                           std::size_t length, std::uint8_t *out, std::size_t *outLength) {
  if (CryptoTraced(kTraceEntry)) CryptoTrace(kTraceEntry, "DynEvpDecrypt\n");
  // Traced before the run, because an in-place decryption overwrites the ciphertext.
  TraceCiphertext(data, length, "CipherText:", kTraceCipherIn);
  return cipher.Decrypt(iv, data, length, out, outLength);
}

CryptoStatus GenDataEncryptKeys(CryptoContext *, std::uint32_t algorithm,
                                const std::uint8_t *secret, const std::uint8_t *serverValue,
                                const std::uint8_t *clientValue, CryptoKeyRecord *serverKey,
                                CryptoKeyRecord *clientKey) {
  CryptoTrace(kTraceEntry, "GenDataEncryptKeys\n");
  if (secret == nullptr || serverValue == nullptr || clientValue == nullptr ||
      serverKey == nullptr || clientKey == nullptr)
    return kArgumentMissing;
  DerivationParameters parameters{};
  if (!IsDataEncryptAlgSupported(algorithm) || !LookUpDerivation(algorithm, &parameters))
    return kDataAlgorithmNotSupported;
  const std::uint32_t n = parameters.blocks;
  const std::uint32_t stride = parameters.stride;
  // For DES: 16 + 40 + 2 * 20 = 96 bytes, holding the prefix area, the secret, the server value
  // and the client value.
  const std::size_t workSize = stride + kSecretBytes + 2 * kExchangeValueBytes;
  auto *work = static_cast<std::uint8_t *>(std::calloc(workSize, 1));
  // n + 1 blocks of 16 bytes: n for key material, and the last one for the two MAC keys.
  auto *blocks = static_cast<std::uint8_t *>(std::calloc(n + 1, kMacBytes));
  auto *serverMaterial = static_cast<std::uint8_t *>(std::malloc(kHalfBlock * n));
  auto *clientMaterial = static_cast<std::uint8_t *>(std::malloc(kHalfBlock * n));
  PreparedDataKey *serverPrepared = NewPreparedDataKey();
  PreparedDataKey *clientPrepared = NewPreparedDataKey();
  // work and blocks are wiped and freed on every path. The key material and prepared states are
  // released only on failure, because on success the two records take them over.
  auto release = [&](CryptoStatus status) {
    if (work != nullptr) OPENSSL_cleanse(work, workSize);
    if (blocks != nullptr) OPENSSL_cleanse(blocks, (n + 1) * kMacBytes);
    std::free(work);
    std::free(blocks);
    if (status != kCryptoOk) {
      DiscardSecret(serverMaterial, kHalfBlock * n);
      DiscardSecret(clientMaterial, kHalfBlock * n);
      FreePreparedDataKey(serverPrepared);
      FreePreparedDataKey(clientPrepared);
    }
    return status;
  };
  if (work == nullptr || blocks == nullptr || serverMaterial == nullptr ||
      clientMaterial == nullptr || serverPrepared == nullptr || clientPrepared == nullptr)
    return release(kNoMemory);
  std::memcpy(work + stride, secret, kSecretBytes);
  std::memcpy(work + stride + kSecretBytes, serverValue, kExchangeValueBytes);
  std::memcpy(work + stride + kSecretBytes + kExchangeValueBytes, clientValue, kExchangeValueBytes);

  // Block i is MD5(secret || SHA1(work)), with the prefix changed on each pass. For DES, pass 0
  // writes one byte 0x52 and pass 1 writes two bytes 0x53; pass 2 writes three bytes 0x54, so it
  // hashes 54 54 54 followed by 13 zero bytes.
  for (std::uint32_t i = 0; i <= n; ++i) {
    // The prefix area is cleared only once: each pass overwrites its first
    // (i mod 16) + 1 bytes and leaves the rest as earlier passes wrote it.
    std::memset(work, static_cast<int>(static_cast<std::uint8_t>(kPrefixBase + i)),
                i % kPrefixCycle + 1);
    // The 40-byte secret followed by the 20-byte SHA-1 of work; all 60 bytes go into the MD5.
    std::uint8_t digestInput[kSecretBytes + 20];
    std::memcpy(digestInput, secret, kSecretBytes);
    bool ok = ComputeSha1Digest(work, workSize, digestInput + kSecretBytes) &&
              ComputeMd5Digest(digestInput, sizeof digestInput, blocks + i * kMacBytes);
    OPENSSL_cleanse(digestInput, sizeof digestInput);
    // release also wipes the blocks written by earlier passes.
    if (!ok) return release(kCryptoStepFailed);
  }
  // Each block's first half goes to the server key and its second half to the client key. For DES,
  // blocks 0 and 1 give each side 16 bytes: the DES key, then the IV.
  for (std::uint32_t i = 0; i < n; ++i) {
    std::memcpy(serverMaterial + i * kHalfBlock, blocks + i * kMacBytes, kHalfBlock);
    std::memcpy(clientMaterial + i * kHalfBlock, blocks + i * kMacBytes + kHalfBlock, kHalfBlock);
  }
  serverKey->keyMaterial = serverMaterial;
  serverKey->keyLength = kHalfBlock * n;
  // The extra block n splits the same way into the two 8-byte MAC keys.
  std::memcpy(serverKey->macKey, blocks + n * kMacBytes, kHalfBlock);
  serverKey->algorithm = algorithm;
  serverKey->prepared = serverPrepared;
  clientKey->keyMaterial = clientMaterial;
  clientKey->keyLength = kHalfBlock * n;
  std::memcpy(clientKey->macKey, blocks + n * kMacBytes + kHalfBlock, kHalfBlock);
  clientKey->algorithm = algorithm;
  clientKey->prepared = clientPrepared;
  return release(kCryptoOk);
}

CryptoStatus EncryptData(CryptoContext *, const CryptoKeyRecord *key, const std::uint8_t *data,
                         std::uint32_t length, std::uint8_t **out, std::uint32_t *outLength) {
  if (CryptoTraced(kTraceEntry)) CryptoTrace(kTraceEntry, "EncryptData\n");
  // Null data is accepted only for an empty message.
  if (key == nullptr || out == nullptr || outLength == nullptr || (data == nullptr && length > 0))
    return kArgumentMissing;
  if (!IsDataEncryptAlgSupported(key->algorithm)) return kDataAlgorithmNotSupported;
  if (CryptoStatus status = CheckDesKey(key); status != kCryptoOk) return status;
  // Keeps length + 80 within 32 bits for the buffer and *outLength. The data part takes at most
  // length + 8 bytes and the MAC part 24.
  if (length > UINT32_MAX - kCipherOverheadBytes) return kLengthOutOfBounds;
  KeyInUse use(*key);
  std::uint8_t mac[kMacBytes];
  // The MAC is taken over the plaintext before any encryption. Any MAC failure is reported as a
  // failed step.
  if (use.Mac(data, length, mac) != kCryptoOk) return kCryptoStepFailed;
  CbcCipher *cipher = nullptr;
  if (CryptoStatus status = use.Cipher(true, &cipher); status != kCryptoOk) return status;
  auto *buffer = static_cast<std::uint8_t *>(
      std::malloc(static_cast<std::size_t>(length) + kCipherOverheadBytes));
  if (buffer == nullptr) {
    *out = nullptr;
    return kNoMemory;
  }
  std::size_t dataPart = 0;
  std::size_t macPart = 0;
  // Both runs start from the same IV instead of chaining, which lets Decipher decrypt the MAC part
  // by itself.
  CryptoStatus status = DynEvpEncrypt(*cipher, use.Iv(), data, length, buffer, &dataPart);
  if (status == kCryptoOk)
    status = DynEvpEncrypt(*cipher, use.Iv(), mac, kMacBytes, buffer + dataPart, &macPart);
  if (status != kCryptoOk) {
    std::free(buffer);
    // Every cipher failure is reported as kCryptoStepFailed, whatever status the cipher gave.
    return kCryptoStepFailed;
  }
  *out = buffer;
  *outLength = static_cast<std::uint32_t>(dataPart + macPart);
  return kCryptoOk;
}

namespace {

// The checks both forms of decryption make before any work, in order.
CryptoStatus CheckDecryption(const CryptoKeyRecord *key, const std::uint8_t *data,
                             std::uint32_t length) {
  // The order is algorithm support, then missing or short data, then key shape. For example, a
  // 20-byte message is refused before the key material is looked at.
  if (!IsDataEncryptAlgSupported(key->algorithm)) return kDataAlgorithmNotSupported;
  if (data == nullptr || length < kMacPartBytes) return kDecryptionRefused;
  return CheckDesKey(key);
}

// Deciphers the data part into out and verifies its MAC. out has room for
// the data part and may be data itself: the data part is deciphered in
// place, and the MAC part after it is only read.
CryptoStatus Decipher(KeyInUse &use, CbcCipher &cipher, const std::uint8_t *data,
                      std::uint32_t length, std::uint8_t *out, std::size_t *plainLength) {
  // For a 40-byte message, the data part is 16 bytes and the MAC part is 24.
  const std::uint32_t macPart = kMacPartBytes;
  if (CryptoTraced(kTraceCipherOut | kTraceCipherIn))
    CryptoTrace(kTraceCipherOut | kTraceCipherIn, "DecryptsData vlen:%d,ctlen:%d,d-ctlen:%d\n",
                static_cast<int>(macPart), static_cast<int>(length),
                static_cast<int>(length - macPart));
  std::uint8_t remote[kMacBytes] = {};
  std::uint8_t local[kMacBytes];
  CryptoStatus status = DynEvpDecrypt(cipher, use.Iv(), data, length - macPart, out, plainLength);
  if (status == kCryptoOk) {
    // The MAC part is the MAC's own blocks and a whole pad block, which
    // cannot change the verdict: only the MAC's blocks are deciphered.
    TraceCiphertext(data + (length - macPart), macPart, "CipherText:", kTraceCipherIn);
    // Starting from the IV works because the MAC part was encrypted as its own run from that IV.
    // Only its first 16 bytes, two blocks, are deciphered into remote.
    status = cipher.DecryptBlocks(use.Iv(), data + (length - macPart), kMacBytes, remote);
  }
  // The local MAC is computed over the deciphered plaintext with the key's own state, as
  // EncryptData did.
  if (status == kCryptoOk && use.Mac(out, *plainLength, local) != kCryptoOk)
    status = kCryptoStepFailed;
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  if (status == kCryptoOk && CRYPTO_memcmp(local, remote, kMacBytes) != 0) {
    CryptoTrace(kTraceFailure | kTraceMacMismatch | kTraceCipherIn,
                "DecryptData: macVerifierLocal <> macVerifierRemote\n");
    TraceCiphertext(local, kMacBytes, "Local:", kTraceFailure | kTraceMacMismatch | kTraceCipherIn);
    TraceCiphertext(remote, kMacBytes,
                    "Remote:", kTraceFailure | kTraceMacMismatch | kTraceCipherIn);
    // A MAC mismatch gets the same status as a message too short to hold a MAC part.
    status = kDecryptionRefused;
  }
  return status;
}

}  // namespace

CryptoStatus DecryptData(CryptoContext *, const CryptoKeyRecord *key, const std::uint8_t *data,
                         std::uint32_t length, std::uint8_t **out, std::uint32_t *outLength) {
  if (CryptoTraced(kTraceEntry)) CryptoTrace(kTraceEntry, "DecryptData\n");
  if (key == nullptr || out == nullptr || outLength == nullptr) return kArgumentMissing;
  *out = nullptr;
  *outLength = 0;
  if (CryptoStatus status = CheckDecryption(key, data, length); status != kCryptoOk) return status;
  KeyInUse use(*key);
  CbcCipher *cipher = nullptr;
  if (CryptoStatus status = use.Cipher(false, &cipher); status != kCryptoOk) return status;
  // The plaintext is no longer than the data part, so length bytes give enough room.
  auto *buffer = static_cast<std::uint8_t *>(std::malloc(length));
  if (buffer == nullptr) return kNoMemory;
  std::size_t plainLength = 0;
  if (CryptoStatus status = Decipher(use, *cipher, data, length, buffer, &plainLength);
      status != kCryptoOk) {
    // Wiped because it may hold plaintext deciphered before the MAC check failed.
    OPENSSL_cleanse(buffer, length);
    std::free(buffer);
    return status;
  }
  *out = buffer;
  *outLength = static_cast<std::uint32_t>(plainLength);
  return kCryptoOk;
}

// The same checks and Decipher as DecryptData, but with data as the output, so no buffer is
// allocated. data must be writable for length bytes.
CryptoStatus DecryptDataInPlace(CryptoContext *, const CryptoKeyRecord *key, std::uint8_t *data,
                                std::uint32_t length, std::uint32_t *plainLength) {
  if (CryptoTraced(kTraceEntry)) CryptoTrace(kTraceEntry, "DecryptData\n");
  if (key == nullptr || plainLength == nullptr) return kArgumentMissing;
  *plainLength = 0;
  if (CryptoStatus status = CheckDecryption(key, data, length); status != kCryptoOk) return status;
  KeyInUse use(*key);
  CbcCipher *cipher = nullptr;
  if (CryptoStatus status = use.Cipher(false, &cipher); status != kCryptoOk) return status;
  std::size_t deciphered = 0;
  if (CryptoStatus status = Decipher(use, *cipher, data, length, data, &deciphered);
      status != kCryptoOk) {
    OPENSSL_cleanse(data, length);  // whatever was deciphered before the refusal
    return status;
  }
  *plainLength = static_cast<std::uint32_t>(deciphered);
  return kCryptoOk;
}

}  // namespace kq::crypto
