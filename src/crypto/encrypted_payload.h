// Encrypted call payloads: the argument record of a call coded in XDR in
// memory and encrypted under the login's client key, and the reply's
// ciphertext decrypted under the server key and decoded into the result
// record. The plaintext in both directions is exactly the XDR text the call
// would have sent or received in the clear.
//
// Ownership: the ciphertext returned by EncodeEncryptedRequest is on the C
// heap and belongs to the caller. Plaintext buffers never outlive the call
// that made them; they are wiped before they are released. A reply's
// ciphertext stays the caller's, but DecodeEncryptedReply may write over it.
#ifndef KQ_CRYPTO_ENCRYPTED_PAYLOAD_H
#define KQ_CRYPTO_ENCRYPTED_PAYLOAD_H

#include <rpc/rpc.h>

#include <cstdint>

#include "crypto/crypto_types.h"

namespace kq::crypto {

// Codes the record with the filter and encrypts the bytes. On success *out
// and *outLength hold the ciphertext. Returns 0, 300, 9008 (the record codes
// to nothing), 9009 (the filter fails) or the provider's status.
CryptoStatus EncodeEncryptedRequest(CryptoContext *context, const CryptoKeyRecord *key,
                                    xdrproc_t filter, void *record, std::uint8_t **out,
                                    std::uint32_t *outLength);

// Decrypts the bytes and decodes the result record from them. Returns 0, the
// provider's status, or 9004 when the plaintext does not decode: whatever
// the filter decoded is then released, so a failed reply never leaves half a
// record behind. *decrypted, when given, tells the two failures apart: true
// once the bytes decrypted. The built-in cipher deciphers the bytes in place
// and wipes what it deciphered before returning, whatever the outcome; a
// provider library's cipher leaves them as they were.
CryptoStatus DecodeEncryptedReply(CryptoContext *context, const CryptoKeyRecord *key,
                                  xdrproc_t filter, std::uint8_t *data, std::uint32_t length,
                                  void *record, bool *decrypted = nullptr);

}  // namespace kq::crypto

#endif
