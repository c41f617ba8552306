// The 120-character encrypted password form: the password framed with random
// fill and its length (40 bytes), salted, passed through the data cipher under
// a caller's key (DES key = key bytes 0-7, IV = bytes 8-15; bytes from 16 on
// are ignored) and written as base64 without line breaks. Servers reverse it
// with the same key, so every byte of the layout is fixed.
#ifndef KQ_CRYPTO_PASSWORD_ENCRYPTION_H
#define KQ_CRYPTO_PASSWORD_ENCRYPTION_H

#include <cstdint>

#include "crypto/crypto_types.h"

struct KQBufStruct;

namespace kq::crypto {

inline constexpr std::uint32_t kMaximumPasswordBytes = 30;
inline constexpr std::uint32_t kFramedPasswordBytes = 40;
inline constexpr std::uint32_t kEncryptedFormLength = 120;

// Writes the form of the password under the key into out (at least 121 bytes:
// the form, NUL-filled). Returns 0, 300, 9005, 9007, 9014 (password above 30
// bytes, key under 16 bytes; out untouched) or 9015.
CryptoStatus EncryptPasswordEx(const KQBufStruct *key, std::int32_t algorithm,
                               const KQBufStruct *password, char *out);

// The same for a NUL-terminated password; out may be the password's own
// buffer.
CryptoStatus EncryptCharPasswordEx(const char *password, const KQBufStruct *key, char *out);

// The clear password bytes of a base64 form, into pswdDecrypt (C-heap bytes
// the caller frees; empty for an empty text). Returns 0, 300, 9004, 9005,
// 9007, 9014 or 9015.
CryptoStatus DecryptPasswordEx(const KQBufStruct *key, std::int32_t algorithm, const char *text,
                               KQBufStruct *pswdDecrypt);

// Replaces the form in text with the clear password. On failure the text is
// made empty, except for 9014 (the clear password is longer than the text),
// which leaves it as it was. Callers holding several keys restore the text
// and try the next key on 9004.
CryptoStatus DecryptCharPasswordEx(const KQBufStruct *key, char *text);

}  // namespace kq::crypto

#endif
