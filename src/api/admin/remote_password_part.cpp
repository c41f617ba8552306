#include "api/admin/remote_password_part.h"

#include <openssl/crypto.h>

#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "crypto/password_scrambler.h"
#include "kq/wire_types.h"
#include "session/status/message_numbers.h"

namespace kq::api {
namespace {

constexpr std::size_t kScrambledPartLength = crypto::kScrambledLength;
constexpr std::size_t kEncryptedPartLength = crypto::kEncryptedFormLength;

// A work buffer for one part; it holds the clear password on the way from
// one form to the other, so it is wiped when it goes.
struct PartBuffer {
  char text[kEncryptedPartLength + 1] = {};
  ~PartBuffer() { OPENSSL_cleanse(text, sizeof text); }
};

// Turns the part in `work` from one form into the other; 0 or the error.
int Reform(PartBuffer &work, bool toEncrypted) {
  crypto::SecretBytes<crypto::kPasswordKeyBytes> key =
      crypto::BuiltInPasswordKey(crypto::PasswordKeyRole::A);
  KQBufStruct keyBuffer{crypto::kPasswordKeyBytes, reinterpret_cast<char *>(key.bytes)};
  const uint32_t labelKey = crypto::ComputeScrambleKey(crypto::ScrambleLabel().text);
  if (toEncrypted) {
    crypto::UnscramblePassword(labelKey, work.text);
    return crypto::EncryptCharPasswordEx(work.text, &keyBuffer, work.text);
  }
  const int decrypted = crypto::DecryptCharPasswordEx(&keyBuffer, work.text);
  if (decrypted != crypto::kCryptoOk) return decrypted;
  crypto::ScramblePassword(labelKey, work.text);
  return 0;
}

}  // namespace

std::size_t PasswordPartLength(int32_t version) {
  return version >= kFirstEncryptedPartVersion ? kEncryptedPartLength : kScrambledPartLength;
}

int ConvertPasswordPart(std::string_view text, int32_t from, int32_t to, std::string *out) {
  out->clear();
  if (text.empty() || text.front() != kPasswordPartMark) {
    out->assign(text);
    return 0;
  }
  const std::size_t fromLength = PasswordPartLength(from);
  const std::size_t toLength = PasswordPartLength(to);
  if (text.size() - 1 < fromLength) return KQ_ERROR_MALFORMED_TEXT;
  if (fromLength == toLength) {
    out->assign(text);
    return 0;
  }
  PartBuffer work;
  text.substr(1, fromLength).copy(work.text, fromLength);
  if (const int failed = Reform(work, toLength == kEncryptedPartLength)) return failed;
  out->reserve(1 + toLength + (text.size() - 1 - fromLength));
  out->push_back(kPasswordPartMark);
  out->append(work.text, toLength);
  out->append(text.substr(1 + fromLength));
  return 0;
}

}  // namespace kq::api
