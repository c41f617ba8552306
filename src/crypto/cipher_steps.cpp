/*
 * Carries out CbcCipher's messages and the two one-shot helpers built on it. Key builds an OpenSSL
 * context with padding switched off and starts chain_ from the IV. Encrypt pads and Decrypt unpads
 * here, while Fold turns the context's running chain into a fresh start from each message's IV.
 * After every message chain_ holds the last ciphertext block, which is where the context goes on
 * from, so the messages of one CbcCipher must run one after another. A failed update drops the
 * context, and every later call then fails until Key runs again.
 */
#include "crypto/cipher_steps.h"

#include <climits>
#include <cstring>

#include <openssl/crypto.h>

namespace kq::crypto {
namespace {

// Lengths the cipher interface's int counts carry with room for padding.
bool LengthFits(std::size_t length) {
  // Encrypt adds up to one block before the total is cast to int for EVP_CipherUpdate, so the 64
  // spare bytes keep that cast in range.
  return length <= static_cast<std::size_t>(INT_MAX) - 64;
}

}  // namespace

CbcCipher::~CbcCipher() {
  OPENSSL_cleanse(chain_, sizeof chain_);  // starts as the IV
}

CryptoStatus CbcCipher::Key(const EVP_CIPHER *cipher, const std::uint8_t *key,
                            const std::uint8_t *iv, int keyLength, bool encrypt) {
  // Dropping the old context first means a Key that fails leaves keyed() false instead of leaving
  // the previous key in use.
  context_.reset();
  if (cipher == nullptr) return kCryptoStepFailed;
  const int block = EVP_CIPHER_get_block_size(cipher);
  // Fold and the chain copies move exactly block_ bytes of iv and of chain_, so the IV must be one
  // block long and fit chain_; a stream cipher (block 1) is refused.
  if (block < 2 || block > EVP_MAX_BLOCK_LENGTH || EVP_CIPHER_get_iv_length(cipher) != block)
    return kCryptoStepFailed;
  CipherContext made(EVP_CIPHER_CTX_new());
  if (!made) return kNoMemory;
  const int direction = encrypt ? 1 : 0;
  if (EVP_CipherInit_ex(made.get(), cipher, nullptr, key, iv, direction) != 1)
    return kCryptoStepFailed;
  if (keyLength != 0) {
    // A key length of its own: set it, then the key again under it.
    if (EVP_CIPHER_CTX_set_key_length(made.get(), keyLength) != 1 ||
        EVP_CipherInit_ex(made.get(), nullptr, nullptr, key, nullptr, direction) != 1)
      return kCryptoStepFailed;
  }
  // With padding off, each update returns exactly the blocks it was given, which Run checks, and
  // the context can keep chaining across messages.
  if (EVP_CIPHER_CTX_set_padding(made.get(), 0) != 1) return kCryptoStepFailed;
  block_ = static_cast<std::size_t>(block);
  std::memcpy(chain_, iv, block_);
  // The context is stored only after every step has succeeded.
  context_ = std::move(made);
  return kCryptoOk;
}

void CbcCipher::Fold(std::uint8_t *block, const std::uint8_t *iv) const {
  // Before encryption the context chains from chain_, so P1 ^ iv ^ chain_ becomes E(P1 ^ iv);
  // after decryption the first block is D(C1) ^ chain_, and the fold turns it into D(C1) ^ iv.
  for (std::size_t i = 0; i < block_; ++i) block[i] ^= iv[i] ^ chain_[i];
}

bool CbcCipher::Run(std::uint8_t *out, const std::uint8_t *in, std::size_t length) {
  int written = 0;
  if (EVP_CipherUpdate(context_.get(), out, &written, in, static_cast<int>(length)) == 1 &&
      static_cast<std::size_t>(written) == length)
    return true;
  // A failed or short update leaves the context out of step with chain_, so it is dropped.
  context_.reset();
  return false;
}

CryptoStatus CbcCipher::Encrypt(const std::uint8_t *iv, const std::uint8_t *data,
                                std::size_t length, std::uint8_t *out, std::size_t *outLength) {
  *outLength = 0;
  if (!keyed() || !LengthFits(length)) return kCryptoStepFailed;
  // The padded plaintext goes into out, where it is encrypted in place.
  const std::size_t whole = length - length % block_;
  // Example with an 8-byte block: length 13 gives whole 8, total 16 and pad 3; length 16 gives
  // total 24 and a full block of eight 8s.
  const std::size_t total = whole + block_;
  const auto pad = static_cast<std::uint8_t>(total - length);
  // memmove because out may be data itself; the copy is skipped for an empty message.
  if (length > 0) std::memmove(out, data, length);
  std::memset(out + length, pad, pad);
  Fold(out, iv);
  if (!Run(out, out, total)) return kCryptoStepFailed;
  // The last ciphertext block is where the context now chains from.
  std::memcpy(chain_, out + total - block_, block_);
  *outLength = total;
  return kCryptoOk;
}

CryptoStatus CbcCipher::DecryptBlocks(const std::uint8_t *iv, const std::uint8_t *data,
                                      std::size_t length, std::uint8_t *out) {
  // Run needs whole blocks, because the update must return as many bytes as it was given.
  if (!keyed() || !LengthFits(length) || length % block_ != 0) return kCryptoStepFailed;
  if (length == 0) return kCryptoOk;
  std::uint8_t next[EVP_MAX_BLOCK_LENGTH];
  std::memcpy(next, data + length - block_, block_);  // before out may overwrite it
  if (!Run(out, data, length)) return kCryptoStepFailed;
  Fold(out, iv);
  // The context now chains from the saved last ciphertext block.
  std::memcpy(chain_, next, block_);
  return kCryptoOk;
}

CryptoStatus CbcCipher::Decrypt(const std::uint8_t *iv, const std::uint8_t *data,
                                std::size_t length, std::uint8_t *out, std::size_t *outLength) {
  *outLength = 0;
  if (!keyed() || !LengthFits(length)) return kCryptoStepFailed;
  // A trailing partial block is never deciphered.
  const std::size_t whole = length - length % block_;
  if (CryptoStatus status = DecryptBlocks(iv, data, whole, out); status != kCryptoOk) return status;
  // Input shorter than one block gives zero bytes.
  if (whole == 0) return kCryptoOk;
  std::size_t kept = whole;
  if (whole == length) {
    // PKCS#5: 1 to block bytes, each holding the count; else the last block
    // contributes nothing.
    const std::uint8_t pad = out[whole - 1];
    bool padded = pad >= 1 && pad <= block_;
    // Example with an 8-byte block: a tail of 03 03 03 keeps whole - 3 bytes, while a last byte of
    // 0 or 9, or unequal pad bytes, drops the whole last block.
    for (std::size_t i = 1; padded && i <= pad; ++i) padded = out[whole - i] == pad;
    kept = padded ? whole - pad : whole - block_;
  }
  *outLength = kept;
  return kCryptoOk;
}

CryptoStatus RunCipherEncrypt(const EVP_CIPHER *cipher, const std::uint8_t *key,
                              const std::uint8_t *iv, int keyLength, const std::uint8_t *data,
                              std::size_t length, std::uint8_t *out, std::size_t *outLength) {
  *outLength = 0;
  // A CbcCipher of its own for each call; its destructor wipes chain_ and frees the context.
  CbcCipher run;
  if (CryptoStatus status = run.Key(cipher, key, iv, keyLength, true); status != kCryptoOk)
    return status;
  // Key started the chain from this same iv, so Fold XORs iv with itself and leaves the first
  // block as it is.
  return run.Encrypt(iv, data, length, out, outLength);
}

CryptoStatus RunCipherDecrypt(const EVP_CIPHER *cipher, const std::uint8_t *key,
                              const std::uint8_t *iv, int keyLength, const std::uint8_t *data,
                              std::size_t length, std::uint8_t *out, std::size_t *outLength) {
  *outLength = 0;
  CbcCipher run;
  if (CryptoStatus status = run.Key(cipher, key, iv, keyLength, false); status != kCryptoOk)
    return status;
  return run.Decrypt(iv, data, length, out, outLength);
}

}  // namespace kq::crypto
