/*
 * Decides whether KQGetListGroup sends a password protected or as given, and produces the
 * protected form. GroupListPasswordForm decides from the negotiated protocol, then from a small
 * table of the oldest protecting build per older protocol, which it checks with
 * CompareServerVersion. ProtectListPassword encrypts under key A into a fixed 121-byte buffer.
 */
#include "api/admin/list_passwords.h"

#include <openssl/crypto.h>

#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "kq/wire_types.h"

namespace kq::api {
namespace {

// Any protocol at or above this gets the protected form, whatever the server's build.
constexpr int32_t kFirstProtectingProtocol = 10;

struct OldestProtectingBuild {
  int32_t protocol;
  uint32_t major, minor, maintenance, build;
};
// Only protocols 9 and 8 have a build threshold. Protocol 9 against server {5,1,0,1191} compares
// to 0, so the password is protected; against build 1190 it compares to 1 and goes as given.
constexpr OldestProtectingBuild kOldestProtectingBuilds[] = {
    {9, 5, 1, 0, 1191},
    {8, 5, 0, 1, 1190},
};

}  // namespace

int CompareServerVersion(const int32_t (&server)[4], uint32_t major, uint32_t minor,
                         uint32_t maintenance, uint32_t build) {
  const uint32_t given[4] = {major, minor, maintenance, build};
  for (int i = 0; i < 4; ++i) {
    // A negative server number turns into a large unsigned one, so -1 becomes 4294967295 and
    // counts as newer than any given number.
    const auto held = static_cast<uint32_t>(server[i]);
    if (given[i] != held) return given[i] < held ? -1 : 1;
  }
  return 0;
}

ListPasswordForm GroupListPasswordForm(int32_t protocol, const int32_t (&server)[4]) {
  if (protocol >= kFirstProtectingProtocol) return ListPasswordForm::kProtected;
  for (const OldestProtectingBuild &oldest : kOldestProtectingBuilds)
    if (protocol == oldest.protocol && CompareServerVersion(server, oldest.major, oldest.minor,
                                                            oldest.maintenance, oldest.build) <= 0)
      return ListPasswordForm::kProtected;
  return ListPasswordForm::kAsGiven;
}

int ProtectListPassword(const char *password, char (&out)[kProtectedListPasswordSize]) {
  crypto::SecretBytes<crypto::kPasswordKeyBytes> key =
      crypto::BuiltInPasswordKey(crypto::PasswordKeyRole::A);
  KQBufStruct keyBuffer{crypto::kPasswordKeyBytes, reinterpret_cast<char *>(key.bytes)};
  const crypto::CryptoStatus result = crypto::EncryptCharPasswordEx(password, &keyBuffer, out);
  // Wiped on failure so the caller never reads a partly written form.
  if (result != crypto::kCryptoOk) OPENSSL_cleanse(out, sizeof out);
  return result;
}

}  // namespace kq::api
