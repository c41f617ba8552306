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

}  // namespace

CryptoStatus EncodeEncryptedRequest(CryptoContext *context, const CryptoKeyRecord *key,
                                    xdrproc_t filter, void *record, std::uint8_t **out,
                                    std::uint32_t *outLength) {
  CryptoTrace(kTraceEntry, "EncodeEncryptedRequest\n");
  const std::uint32_t size = xdr::EncodedSize(filter, record);
  if (size == 0) {
    CryptoTrace(kTraceFailure, "EncodeEncryptedRequest: the record codes to nothing\n");
    return KQ_ERROR_REQUEST_SIZE;
  }
  auto *bytes = static_cast<std::uint8_t *>(std::calloc(size, 1));
  if (bytes == nullptr) return kNoMemory;
  Plaintext plaintext(bytes, size);
  {
    xdr::MemoryStream stream(bytes, size, XDR_ENCODE);
    if (!filter(stream.get(), record)) {
      CryptoTrace(kTraceFailure, "EncodeEncryptedRequest: the record does not encode\n");
      return KQ_ERROR_ENCRYPTED_REQUEST_NOT_ENCODED;
    }
  }
  return ProviderEncryptData(context, key, bytes, size, out, outLength);
}

CryptoStatus DecodeEncryptedReply(CryptoContext *context, const CryptoKeyRecord *key,
                                  xdrproc_t filter, const std::uint8_t *data, std::uint32_t length,
                                  void *record) {
  CryptoTrace(kTraceEntry, "DecodeEncryptedReply\n");
  std::uint8_t *bytes = nullptr;
  std::uint32_t size = 0;
  const CryptoStatus status = ProviderDecryptData(context, key, data, length, &bytes, &size);
  if (status != kCryptoOk) {
    DiscardSecret(bytes, size);  // a provider may leave a buffer behind on failure
    return status;
  }
  Plaintext plaintext(bytes, size);
  if (!xdr::DecodeBuffer(filter, record, bytes, size)) {
    CryptoTrace(kTraceFailure, "DecodeEncryptedReply: the reply does not decode\n");
    xdr::FreeDecoded(filter, record);
    return kDecryptionRefused;
  }
  return kCryptoOk;
}

}  // namespace kq::crypto
