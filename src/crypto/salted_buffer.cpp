/*
 * Encrypts and decrypts byte buffers in three layers. The first is a frame of fill random bytes,
 * the data and a 32-bit little-endian length word. The second, optional, is a salt pass that
 * DES-CBC encrypts the frame under a fresh random 8-byte key and appends that key. The third is
 * the data cipher under the caller's key. EncryptSaltedBuffer builds the frame, salts it through
 * SaltBuffer and hands it to EncryptData; DecryptSaltedBuffer runs DecryptData, unsalts, and reads
 * the length word at the frame's tail to find the data. Intermediate heap buffers go back through
 * DiscardSecret, and the KQBufStruct entry points only adapt records to the byte-pointer calls.
 */
#include "crypto/salted_buffer.h"
#include "crypto/secret_memory.h"

#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>

#include "crypto/cipher_steps.h"
#include "crypto/crypto_settings.h"
#include "crypto/crypto_trace.h"
#include "crypto/data_cipher.h"
#include "crypto/openssl_context.h"
#include "crypto/random_bytes.h"
#include "crypto/security_policy.h"
#include "kq/wire_types.h"

namespace kq::crypto {
namespace {

constexpr int kSaltKeyLength = 8;
constexpr std::uint32_t kSaltRoom = 40;    // encryption output room beyond the input
constexpr std::uint32_t kUnsaltRoom = 32;  // decryption output room beyond the input
constexpr std::uint32_t kDesBlock = 8;

// Names the first missing argument in the decrypt failure trace, so DecryptSaltedBuffer and
// CRYPTLIB_DecryptBuffer report a missing argument in the same form.
CryptoStatus DecryptArgumentMissing(const char *item) {
  CryptoTrace(kTraceFailure, "-->CRYPTLIB_DecryptBuffer Failed:(%d) item:[%s]\n",
              static_cast<int>(kArgumentMissing), item);
  return kArgumentMissing;
}

CryptoStatus SaltFailed(CryptoStatus status) {
  CryptoTrace(kTraceFailure, "-->CRYPTLIB_SaltBuffer Failed:(%d)\n", static_cast<int>(status));
  return status;
}

// Salts or unsalts one buffer through a context of its own.
CryptoStatus SaltBuffer(const std::uint8_t *bytes, std::uint32_t count, std::uint8_t **out,
                        std::uint32_t *outCount, bool salt) {
  CryptoTrace(kTraceEntry, "CRYPTLIB_SaltBuffer\n");
  // The context lives only for this one salt or unsalt call and is released before the status is
  // traced, on success and on failure alike.
  CryptoContext context;
  InitCryptoContext(&context);
  CryptoStatus status = salt ? SaltEncrypt(&context, bytes, count, out, outCount)
                             : SaltDecrypt(&context, bytes, count, out, outCount);
  ReleaseCryptoContext(&context);
  return status == kCryptoOk ? status : SaltFailed(status);
}

}  // namespace

CryptoStatus EvpEncrypt(const EVP_CIPHER *cipher, const CryptoKeyRecord *key,
                        const std::uint8_t *iv, int keyLength, const std::uint8_t *data,
                        std::size_t count, std::uint8_t *out, std::size_t *outCount) {
  CryptoTrace(kTraceEntry, "EvpEncrypt\n");
  return RunCipherEncrypt(cipher, key->keyMaterial, iv, keyLength, data, count, out, outCount);
}

CryptoStatus EvpDecrypt(const EVP_CIPHER *cipher, const CryptoKeyRecord *key,
                        const std::uint8_t *iv, int keyLength, const std::uint8_t *data,
                        std::size_t count, std::uint8_t *out, std::size_t *outCount) {
  CryptoTrace(kTraceEntry, "EvpDecrypt\n");
  return RunCipherDecrypt(cipher, key->keyMaterial, iv, keyLength, data, count, out, outCount);
}

CryptoStatus SaltEncrypt(CryptoContext *context, const std::uint8_t *bytes, std::uint32_t count,
                         std::uint8_t **out, std::uint32_t *outCount) {
  // A null bytes pointer is accepted only with count 0, so an empty frame can still be salted.
  if ((bytes == nullptr && count > 0) || out == nullptr || outCount == nullptr)
    return kArgumentMissing;
  // Keeps count + 40 within 32 bits, so the uint32 output count cannot wrap: count 4294967255
  // passes, 4294967256 is refused.
  if (count > UINT32_MAX - kSaltRoom) return kLengthOutOfBounds;
  std::uint8_t saltKey[kSaltKeyBytes];
  // If the generator fails, nothing has been allocated yet and its status is returned unchanged.
  if (CryptoStatus status = GenRandomBytes(context, kSaltKeyBytes, saltKey); status != kCryptoOk)
    return status;
  std::size_t capacity = static_cast<std::size_t>(count) + kSaltRoom;
  auto *buffer = static_cast<std::uint8_t *>(std::malloc(capacity));
  if (buffer == nullptr) {
    // The random key is wiped on every exit path, including this allocation failure.
    OPENSSL_cleanse(saltKey, sizeof saltKey);
    return kNoMemory;
  }
  // The IV is the fixed salt IV, so only the random key varies between calls, and the decrypt side
  // needs nothing but the key appended to the output.
  SecretBytes<kSaltIvBytes> iv = SaltIv();
  // The record points at the stack copy of the key and is used only within this call.
  CryptoKeyRecord saltRecord{saltKey, kSaltKeyBytes, {}, kDataAlgorithmDes, nullptr};
  std::size_t written = 0;
  CryptoStatus status = EvpEncrypt(DesCbcCipher(), &saltRecord, iv.bytes, kSaltKeyLength, bytes,
                                   count, buffer, &written);
  if (status != kCryptoOk) {
    OPENSSL_cleanse(saltKey, sizeof saltKey);
    DiscardSecret(buffer, capacity);
    // Every cipher failure other than running out of memory is reported as kCryptoStepFailed.
    return status == kNoMemory ? kNoMemory : kCryptoStepFailed;
  }
  // Output layout is the ciphertext of written bytes followed by the 8 key bytes; SaltDecrypt
  // reads the key back from these last 8 bytes.
  std::memcpy(buffer + written, saltKey, kSaltKeyBytes);
  OPENSSL_cleanse(saltKey, sizeof saltKey);
  *out = buffer;
  *outCount = static_cast<std::uint32_t>(written + kSaltKeyBytes);
  return kCryptoOk;
}

CryptoStatus SaltDecrypt(CryptoContext *, const std::uint8_t *bytes, std::uint32_t count,
                         std::uint8_t **out, std::uint32_t *outCount) {
  // Unlike SaltEncrypt, a null bytes pointer is refused even with count 0, and count 0 would then
  // fail the length check anyway.
  if (bytes == nullptr || out == nullptr || outCount == nullptr) return kArgumentMissing;
  // The part before the key must be whole DES blocks and at least one. For example, count 24
  // leaves 16 bytes (two blocks) and is accepted, while count 20 leaves 12 and is refused before
  // any byte is read.
  if (count < kMinimumSaltedBytes || (count - kSaltKeyBytes) % kDesBlock != 0)
    return kLengthOutOfBounds;
  if (count > UINT32_MAX - kUnsaltRoom) return kLengthOutOfBounds;
  std::size_t capacity = static_cast<std::size_t>(count) + kUnsaltRoom;
  auto *buffer = static_cast<std::uint8_t *>(std::malloc(capacity));
  if (buffer == nullptr) return kNoMemory;
  std::uint8_t saltKey[kSaltKeyBytes];
  // The key is the last 8 bytes. Only the bytes before it are passed to EvpDecrypt as ciphertext.
  std::memcpy(saltKey, bytes + count - kSaltKeyBytes, kSaltKeyBytes);
  SecretBytes<kSaltIvBytes> iv = SaltIv();
  CryptoKeyRecord saltRecord{saltKey, kSaltKeyBytes, {}, kDataAlgorithmDes, nullptr};
  std::size_t written = 0;
  CryptoStatus status = EvpDecrypt(DesCbcCipher(), &saltRecord, iv.bytes, kSaltKeyLength, bytes,
                                   count - kSaltKeyBytes, buffer, &written);
  // The local key copy is wiped whether or not decryption succeeded.
  OPENSSL_cleanse(saltKey, sizeof saltKey);
  if (status != kCryptoOk) {
    DiscardSecret(buffer, capacity);
    return status;
  }
  *out = buffer;
  *outCount = static_cast<std::uint32_t>(written);
  return kCryptoOk;
}

// Frame example: fill 2 and count 3 give a 9-byte frame. Bytes 0–1 are random, bytes 2–4 are the
// data, and bytes 5–8 are 03 00 00 00.
CryptoStatus EncryptSaltedBuffer(const CryptoKeyRecord *key, bool salt, const std::uint8_t *data,
                                 std::uint32_t count, std::uint32_t fill, std::uint8_t **out,
                                 std::uint32_t *outCount) {
  if (key == nullptr || (data == nullptr && count > 0) || out == nullptr || outCount == nullptr)
    return kArgumentMissing;
  CryptoTrace(kTraceEntry, "CRYPTLIB_EncryptBuffer\n");
  auto failed = [](CryptoStatus status) {
    CryptoTrace(kTraceFailure, "-->CRYPTLIB_EncryptBuffer Failed:(%d)\n", static_cast<int>(status));
    return status;
  };
  CryptoContext context;
  InitCryptoContext(&context);
  // Only algorithms IsDataEncryptAlgSupported accepts get past here; the check also sets the value
  // GetLastCryptoError reports.
  if (!IsDataEncryptAlgSupported(key->algorithm)) return failed(kDataAlgorithmNotSupported);
  // Summed in 64 bits so fill + count + 4 cannot wrap before the bound check. The bound keeps the
  // frame plus twice the cipher overhead within 32 bits.
  std::uint64_t frameCount = static_cast<std::uint64_t>(fill) + count + kLengthWordBytes;
  if (frameCount > UINT32_MAX - 2 * kCipherOverheadBytes) return failed(kLengthOutOfBounds);
  auto *frame = static_cast<std::uint8_t *>(std::malloc(static_cast<std::size_t>(frameCount)));
  if (frame == nullptr) return failed(kNoMemory);
  // The length word goes at offset fill + count, i.e. last in the frame, least significant byte
  // first.
  for (std::uint32_t i = 0; i < kLengthWordBytes; ++i)
    frame[fill + count + i] = static_cast<std::uint8_t>(count >> (8 * i));
  if (count > 0) std::memcpy(frame + fill, data, count);
  // Random fill occupies the front of the frame; with fill 0 the generator is not called.
  CryptoStatus status =
      fill > 0 ? GenRandomBytes(&context, static_cast<std::int32_t>(fill), frame) : kCryptoOk;

  std::uint8_t *salted = nullptr;
  std::uint32_t saltedCount = 0;
  if (status == kCryptoOk) {
    if (salt) {
      status =
          SaltBuffer(frame, static_cast<std::uint32_t>(frameCount), &salted, &saltedCount, true);
    } else {
      // Without salting, the frame moves into salted and frame is nulled, so the cleanup below
      // frees that buffer only once.
      salted = frame;
      saltedCount = static_cast<std::uint32_t>(frameCount);
      frame = nullptr;
    }
  }
  if (status == kCryptoOk) {
    // The quiet guard lives only for the EncryptData call.
    QuietCiphertextTrace quiet;
    status = EncryptData(&context, key, salted, saltedCount, out, outCount);
  }
  // DiscardSecret ignores null, so these two calls cover every path: the frame when it was salted
  // or on failure, and the salted or moved buffer.
  DiscardSecret(frame, static_cast<std::size_t>(frameCount));
  DiscardSecret(salted, saltedCount);
  ReleaseCryptoContext(&context);
  return status == kCryptoOk ? status : failed(status);
}

CryptoStatus DecryptSaltedBuffer(const CryptoKeyRecord *key, bool salt, const std::uint8_t *data,
                                 std::uint32_t count, std::uint8_t **out, std::uint32_t *outCount) {
  CryptoTrace(kTraceEntry, "CRYPTLIB_DecryptBuffer\n");
  // Picks the first missing argument in the order key, data, outputs, for the trace.
  const char *missing = key == nullptr                            ? "encryptKeyData"
                        : (data == nullptr && count > 0)          ? "bufferToDecrypt"
                        : (out == nullptr || outCount == nullptr) ? "decryptedBuffer"
                                                                  : nullptr;
  if (missing != nullptr) return DecryptArgumentMissing(missing);
  *out = nullptr;
  *outCount = 0;
  auto failed = [](CryptoStatus status) {
    CryptoTrace(kTraceFailure, "-->CRYPTLIB_DecryptBuffer Failed:(%d)\n", static_cast<int>(status));
    return status;
  };
  // Empty input yields an empty output without creating a context or checking the algorithm.
  if (count == 0) {
    CryptoTrace(kTracePasswordDetail, "Decrypt This:[<- Nothing ->]\n");
    return kCryptoOk;
  }
  CryptoContext context;
  InitCryptoContext(&context);
  if (!IsDataEncryptAlgSupported(key->algorithm)) return failed(kDataAlgorithmNotSupported);

  std::uint8_t *salted = nullptr;
  std::uint32_t saltedCount = 0;
  CryptoStatus status;
  {
    QuietCiphertextTrace quiet;
    status = DecryptData(&context, key, data, count, &salted, &saltedCount);
  }
  std::uint8_t *frame = nullptr;
  std::uint32_t frameCount = 0;
  if (status == kCryptoOk) {
    if (salt) {
      status = SaltBuffer(salted, saltedCount, &frame, &frameCount, false);
    } else {
      // Same move as on encryption: salted is nulled so the frame is discarded only under its own
      // name.
      frame = salted;
      frameCount = saltedCount;
      salted = nullptr;
    }
  }
  DiscardSecret(salted, saltedCount);
  ReleaseCryptoContext(&context);
  if (status != kCryptoOk) {
    DiscardSecret(frame, frameCount);
    return failed(status);
  }
  // A frame shorter than the length word cannot hold one.
  if (frameCount < kLengthWordBytes) {
    DiscardSecret(frame, frameCount);
    return failed(kLengthOutOfBounds);
  }
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < kLengthWordBytes; ++i)
    n |= static_cast<std::uint32_t>(frame[frameCount - kLengthWordBytes + i]) << (8 * i);
  // n must fit before the length word, and whatever lies before the data is fill, which is why
  // decryption needs no fill count. The trace prints n + 4 against the frame size.
  if (n > frameCount - kLengthWordBytes) {
    CryptoTrace(kTraceFailure,
                "-->CRYPTLIB_DecryptBuffer Failed:(%d) bufSize (%u) > unsaltedBufitem (%u)\n",
                static_cast<int>(kLengthOutOfBounds), n + 4u, frameCount);
    DiscardSecret(frame, frameCount);
    return kLengthOutOfBounds;
  }
  // A length word of 0 is an empty result, not an error.
  if (n == 0) {
    CryptoTrace(kTracePasswordDetail, "Decrypt This:[<- Nothing ->]\n");
    DiscardSecret(frame, frameCount);
    return kCryptoOk;
  }
  auto *result = static_cast<std::uint8_t *>(std::malloc(n));
  if (result == nullptr) {
    DiscardSecret(frame, frameCount);
    return failed(kNoMemory);
  }
  // The data ends right before the length word and starts at frameCount - 4 - n. A 9-byte frame
  // with n = 3 copies bytes 2–4 and skips the 2 fill bytes.
  std::memcpy(result, frame + (frameCount - kLengthWordBytes - n), n);
  DiscardSecret(frame, frameCount);
  *out = result;
  *outCount = n;
  return kCryptoOk;
}

namespace {

const std::uint8_t *BytesOf(const KQBufStruct *record) {
  return reinterpret_cast<const std::uint8_t *>(record->buffer);
}

// Hands a C-heap buffer over to a record.
void Fill(KQBufStruct *record, std::uint8_t *bytes, std::uint32_t count) {
  // The record takes over the C-heap buffer; a null pointer gives length 0, matching the empty
  // result of the byte-level calls.
  record->buffer = reinterpret_cast<char *>(bytes);
  record->length = bytes != nullptr ? count : 0;
}

}  // namespace

CryptoStatus CRYPTLIB_EncryptBuffer(const CryptoKeyRecord *encryptKeyData, bool salt,
                                    const KQBufStruct *clear, std::uint32_t fill,
                                    KQBufStruct *encrypted) {
  if (encryptKeyData == nullptr || clear == nullptr || encrypted == nullptr)
    return kArgumentMissing;
  std::uint8_t *bytes = nullptr;
  std::uint32_t count = 0;
  CryptoStatus status = EncryptSaltedBuffer(encryptKeyData, salt, BytesOf(clear), clear->length,
                                            fill, &bytes, &count);
  // The output record is written only on success; after a failure it is left as the caller passed
  // it.
  if (status == kCryptoOk) Fill(encrypted, bytes, count);
  return status;
}

CryptoStatus CRYPTLIB_DecryptBuffer(const CryptoKeyRecord *encryptKeyData, bool salt,
                                    const KQBufStruct *bufferToDecrypt,
                                    KQBufStruct *decryptedBuffer) {
  if (encryptKeyData == nullptr || bufferToDecrypt == nullptr || decryptedBuffer == nullptr) {
    // The entry trace is written here because DecryptSaltedBuffer, which normally writes it, is
    // not reached when a record is null.
    CryptoTrace(kTraceEntry, "CRYPTLIB_DecryptBuffer\n");
    return DecryptArgumentMissing(encryptKeyData == nullptr    ? "encryptKeyData"
                                  : bufferToDecrypt == nullptr ? "bufferToDecrypt"
                                                               : "decryptedBuffer");
  }
  std::uint8_t *bytes = nullptr;
  std::uint32_t count = 0;
  CryptoStatus status = DecryptSaltedBuffer(encryptKeyData, salt, BytesOf(bufferToDecrypt),
                                            bufferToDecrypt->length, &bytes, &count);
  // Always filled: bytes starts null and stays null on failure or empty input, so the record then
  // ends with a null buffer and length 0.
  Fill(decryptedBuffer, bytes, count);
  return status;
}

CryptoStatus CRYPTLIB_SaltBuffer(const KQBufStruct *input, KQBufStruct *output, bool direction) {
  // Missing records are traced under the salt name like any other salt failure.
  if (input == nullptr || output == nullptr) return SaltFailed(kArgumentMissing);
  std::uint8_t *bytes = nullptr;
  std::uint32_t count = 0;
  CryptoStatus status = SaltBuffer(BytesOf(input), input->length, &bytes, &count, direction);
  if (status == kCryptoOk) Fill(output, bytes, count);
  return status;
}

}  // namespace kq::crypto
