// A stand-in encryption provider library for the binding tests. Its
// operations are deliberately simple and recognisable: random bytes are a
// fixed pattern, data "encryption" adds a marker and XORs with the key's
// first byte. Built three times: complete, without the entry of ordinal 12
// (KQ_TEST_PROVIDER_INCOMPLETE), and with the optional last-error entry of
// ordinal 27 (KQ_TEST_PROVIDER_LAST_ERROR).
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Only words[0] is touched here: one entry sets it to 0x5EED and another sets it back to 0.
struct Context {
  std::uint64_t words[7];
};
struct KeyRecord {
  std::uint8_t *keyMaterial;
  std::uint32_t keyLength;
  std::uint8_t macKey[8];
  std::uint32_t algorithm;
};
struct PublicKeyRecord {
  std::int32_t keyType;
  std::uint8_t *keyBytes;
  std::uint32_t keyLength;
};

constexpr std::uint8_t kRandomPattern = 0xA5;
constexpr std::uint8_t kMarker = 0x7E;
constexpr std::uint32_t kFailed = 9005;

// Counts every Transform call across the process, failed ones included, and is never reset.
int dataCalls = 0;

// Gives 0 for a null key, null material or a zero length, so the data then passes through unmasked
// apart from the marker.
std::uint8_t KeyByte(const KeyRecord *key) {
  return key != nullptr && key->keyMaterial != nullptr && key->keyLength > 0 ? key->keyMaterial[0]
                                                                             : 0;
}

// Encryption puts kMarker first and XORs each byte with the key byte. Decryption requires the
// marker, strips it and XORs back. With key byte 0x01, {0x10, 0x20} encrypts to {0x7E, 0x11, 0x21}
// and decrypts to the original. The output comes from malloc and belongs to the caller.
std::uint32_t Transform(const KeyRecord *key, const std::uint8_t *data, std::uint32_t length,
                        std::uint8_t **out, std::uint32_t *outLength, bool encrypt) {
  ++dataCalls;
  // Empty or unmarked input to decryption fails with 9004 before anything is allocated.
  if (!encrypt && (length == 0 || data[0] != kMarker)) return 9004;
  const std::uint32_t size = encrypt ? length + 1 : length - 1;
  // Decrypting the lone marker gives a size of 0, yet one byte is still allocated, so a buffer
  // comes back with length 0.
  auto *bytes = static_cast<std::uint8_t *>(std::malloc(size == 0 ? 1 : size));
  // A failed allocation returns 300, a code distinct from the marker failure.
  if (bytes == nullptr) return 300;
  const std::uint8_t mask = KeyByte(key);
  if (encrypt) {
    bytes[0] = kMarker;
    for (std::uint32_t i = 0; i < length; ++i) bytes[i + 1] = data[i] ^ mask;
  } else {
    for (std::uint32_t i = 0; i < size; ++i) bytes[i] = data[i + 1] ^ mask;
  }
  *out = bytes;
  *outLength = size;
  return 0;
}

}  // namespace

extern "C" {

// Fills `count` bytes with 0xA5 in place of random data. A negative count fails with kFailed and
// writes nothing.
__attribute__((visibility("default"))) std::uint32_t kqencrypt_ordinal_1(Context *,
                                                                         std::int32_t count,
                                                                         std::uint8_t *out) {
  if (count < 0) return kFailed;
  std::memset(out, kRandomPattern, static_cast<std::size_t>(count));
  return 0;
}
__attribute__((visibility("default"))) std::uint32_t kqencrypt_ordinal_2(Context *context) {
  context->words[0] = 0x5EED;
  return 0;
}
__attribute__((visibility("default"))) std::uint32_t kqencrypt_ordinal_3(Context *context) {
  context->words[0] = 0;
  return 0;
}
// Entries 4 through 7 fail unconditionally with kFailed, so any public-key or key-derivation path
// through them sees an error.
__attribute__((visibility("default"))) std::uint32_t kqencrypt_ordinal_4(Context *, std::uint32_t,
                                                                         PublicKeyRecord *,
                                                                         PublicKeyRecord *) {
  return kFailed;
}
__attribute__((visibility("default"))) std::uint32_t kqencrypt_ordinal_5(
    Context *, const PublicKeyRecord *, const std::uint8_t *, std::uint32_t, std::uint8_t **,
    std::uint32_t *) {
  return kFailed;
}
__attribute__((visibility("default"))) std::uint32_t kqencrypt_ordinal_6(
    Context *, const PublicKeyRecord *, const std::uint8_t *, std::uint32_t, std::uint8_t **,
    std::uint32_t *) {
  return kFailed;
}
__attribute__((visibility("default"))) std::uint32_t kqencrypt_ordinal_7(Context *, std::uint32_t,
                                                                         const std::uint8_t *,
                                                                         const std::uint8_t *,
                                                                         const std::uint8_t *,
                                                                         KeyRecord *, KeyRecord *) {
  return kFailed;
}
// Entries 8 and 9 encrypt and decrypt through Transform and ignore the context.
__attribute__((visibility("default"))) std::uint32_t kqencrypt_ordinal_8(
    Context *, const KeyRecord *key, const std::uint8_t *data, std::uint32_t length,
    std::uint8_t **out, std::uint32_t *outLength) {
  return Transform(key, data, length, out, outLength, true);
}
__attribute__((visibility("default"))) std::uint32_t kqencrypt_ordinal_9(
    Context *, const KeyRecord *key, const std::uint8_t *data, std::uint32_t length,
    std::uint8_t **out, std::uint32_t *outLength) {
  return Transform(key, data, length, out, outLength, false);
}
#ifndef KQ_TEST_PROVIDER_INCOMPLETE
// Reports type 4 and algorithm 1, the only values that entries 14 and 15 accept.
__attribute__((visibility("default"))) std::uint32_t kqencrypt_ordinal_12(
    std::uint32_t *type, std::uint32_t *algorithm) {
  *type = 4;
  *algorithm = 1;
  return 0;
}
#endif
__attribute__((visibility("default"))) bool kqencrypt_ordinal_14(std::uint32_t type) {
  return type == 4;
}
__attribute__((visibility("default"))) bool kqencrypt_ordinal_15(std::uint32_t algorithm) {
  return algorithm == 1;
}
#ifdef KQ_TEST_PROVIDER_LAST_ERROR
// A provider with no error to report answers -1.
__attribute__((visibility("default"))) std::uint32_t kqencrypt_ordinal_27() {
  // All bits set, which reads as -1 when taken as signed.
  return 0xFFFFFFFFu;
}
#endif
// Not an ordinal: lets the tests see that the data operations ran here.
__attribute__((visibility("default"))) int kqtest_provider_data_calls() {
  // Failed decryptions count too.
  return dataCalls;
}
}
