#include "crypto/encrypted_payload.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "crypto/crypto_trace.h"
#include "crypto/provider_binding.h"
#include "crypto/secret_memory.h"
#include "platform/xdr_runtime.h"

namespace kq::crypto {
namespace {

CryptoStatus RecordCodesToNothing() {
  CryptoTrace(kTraceFailure, "EncodeEncryptedRequest: the record codes to nothing\n");
  return KQ_ERROR_REQUEST_SIZE;
}

CryptoStatus RecordDoesNotEncode() {
  CryptoTrace(kTraceFailure, "EncodeEncryptedRequest: the record does not encode\n");
  return KQ_ERROR_ENCRYPTED_REQUEST_NOT_ENCODED;
}

// A plaintext buffer on the C heap, wiped and released on every path.
class Plaintext {
 public:
  Plaintext(std::uint8_t *bytes, std::uint32_t length) : bytes_(bytes), length_(length) {}
  ~Plaintext() { DiscardSecret(bytes_, length_); }
  Plaintext(const Plaintext &) = delete;
  Plaintext &operator=(const Plaintext &) = delete;

 private:
  std::uint8_t *bytes_;
  std::uint32_t length_;
};

// Most requests code into this much room at once; larger ones are sized
// first and coded again into a buffer of their size.
constexpr std::uint32_t kFirstTryBytes = 4096;

// Codes the record into room bytes; *size receives the bytes coded.
bool Encode(xdrproc_t filter, void *record, std::uint8_t *room, std::uint32_t roomSize,
            std::uint32_t *size) {
  xdr::MemoryStream stream(room, roomSize, XDR_ENCODE);
  const bool coded = filter(stream.get(), record);
  *size = stream.position();
  return coded;
}

// A record too large for the first try: sized, coded into a buffer of that
// size and encrypted.
CryptoStatus EncodeSized(CryptoContext *context, const CryptoKeyRecord *key, xdrproc_t filter,
                         void *record, std::uint8_t **out, std::uint32_t *outLength) {
  // The first try failed or ran out of room, so a size of 0 is a filter
  // that failed, not a record that codes to nothing.
  const std::uint32_t size = xdr::EncodedSize(filter, record);
  if (size == 0 || size <= kFirstTryBytes) return RecordDoesNotEncode();
  auto *bytes = static_cast<std::uint8_t *>(std::calloc(size, 1));
  if (bytes == nullptr) return kNoMemory;
  Plaintext plaintext(bytes, size);
  std::uint32_t coded = 0;
  if (!Encode(filter, record, bytes, size, &coded)) return RecordDoesNotEncode();
  return ProviderEncryptData(context, key, bytes, size, out, outLength);
}

// Decodes the result record from the plaintext; what a failed decoding
// filled in is released.
CryptoStatus DecodePlaintext(xdrproc_t filter, void *record, const std::uint8_t *bytes,
                             std::uint32_t size) {
  if (xdr::DecodeBuffer(filter, record, bytes, size)) return kCryptoOk;
  CryptoTrace(kTraceFailure, "DecodeEncryptedReply: the reply does not decode\n");
  xdr::FreeDecoded(filter, record);
  return kDecryptionRefused;
}

}  // namespace

CryptoStatus EncodeEncryptedRequest(CryptoContext *context, const CryptoKeyRecord *key,
                                    xdrproc_t filter, void *record, std::uint8_t **out,
                                    std::uint32_t *outLength) {
  if (CryptoTraced(kTraceEntry)) CryptoTrace(kTraceEntry, "EncodeEncryptedRequest\n");
  std::uint8_t firstTry[kFirstTryBytes];
  std::uint32_t size = 0;
  const bool coded = Encode(filter, record, firstTry, sizeof firstTry, &size);
  CryptoStatus status;
  if (!coded)
    status = EncodeSized(context, key, filter, record, out, outLength);
  else if (size == 0)
    status = RecordCodesToNothing();
  else
    status = ProviderEncryptData(context, key, firstTry, size, out, outLength);
  OPENSSL_cleanse(firstTry, coded ? size : sizeof firstTry);  // clear text of the request
  return status;
}

CryptoStatus DecodeEncryptedReply(CryptoContext *context, const CryptoKeyRecord *key,
                                  xdrproc_t filter, std::uint8_t *data, std::uint32_t length,
                                  void *record, bool *decrypted) {
  if (CryptoTraced(kTraceEntry)) CryptoTrace(kTraceEntry, "DecodeEncryptedReply\n");
  bool unused = false;
  if (decrypted == nullptr) decrypted = &unused;
  *decrypted = false;
  std::uint32_t size = 0;
  CryptoStatus status = kCryptoOk;
  if (ProviderDecryptDataInPlace(context, key, data, length, &size, &status)) {
    // The plaintext is in the reply's own bytes: no second buffer of the
    // reply's size per call.
    if (status != kCryptoOk) return status;
    *decrypted = true;
    status = DecodePlaintext(filter, record, data, size);
    OPENSSL_cleanse(data, length);
    return status;
  }
  std::uint8_t *bytes = nullptr;
  status = ProviderDecryptData(context, key, data, length, &bytes, &size);
  if (status != kCryptoOk) {
    DiscardSecret(bytes, size);  // a provider may leave a buffer behind on failure
    return status;
  }
  Plaintext plaintext(bytes, size);
  *decrypted = true;
  return DecodePlaintext(filter, record, bytes, size);
}

}  // namespace kq::crypto
