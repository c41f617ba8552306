// The exported base64 calls of the encryption library (kq/crypto.h).
#include "crypto/base64.h"
#include "kq/crypto.h"

extern "C" {

KQ_API uint32_t KQDecodeBase64(const char *text, unsigned char **bytes, int32_t *count) {
  return kq::crypto::DecodeBase64(text, bytes, count);
}

KQ_API uint32_t KQEncodeBase64Lines(const unsigned char *bytes, uint32_t count, char **text) {
  return kq::crypto::EncodeBase64Lines(bytes, count, text);
}

}  // extern "C"
