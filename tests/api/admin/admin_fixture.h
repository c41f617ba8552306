// The fixture of the administration-call tests: a session whose server is
// the loopback server playing first contact (encryption required) and the
// administration procedures (AdminServer), with helpers that decode what a
// procedure received.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "kq/admin.h"
#include "kq/debugger.h"
#include "platform/xdr_runtime.h"
#include "server/admin_server.h"
#include "session/first_contact_fixture.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"

namespace kq::test {

// The clear password of a 120-character form under the key of the control
// record, or "<refused>".
inline std::string Reveal(const char *form) {
  crypto::SecretBytes<crypto::kPasswordKeyBytes> key =
      crypto::BuiltInPasswordKey(crypto::PasswordKeyRole::A);
  KQBufStruct buffer{crypto::kPasswordKeyBytes, reinterpret_cast<char *>(key.bytes)};
  char text[crypto::kEncryptedFormLength + 1] = {};
  std::strncpy(text, form, crypto::kEncryptedFormLength);
  return crypto::DecryptCharPasswordEx(&buffer, text) == 0 ? text : "<refused>";
}

// A record decoded from the bytes a procedure received, released with its
// filter at the end of the scope.
template <class Record>
struct Decoded {
  Record record{};
  xdrproc_t filter;
  bool ok;
  Decoded(const ReceivedCall &call, xdrproc_t f)
      : filter(f), ok(DecodeRecord(call.arguments, f, &record)) {}
  ~Decoded() { xdr::FreeDecoded(filter, &record); }
  Decoded(const Decoded &) = delete;
  Decoded &operator=(const Decoded &) = delete;
};

template <class Record, class F>
std::unique_ptr<Decoded<Record>> Decode(const ReceivedCall &call, F filter) {
  return std::make_unique<Decoded<Record>>(call, reinterpret_cast<xdrproc_t>(filter));
}

class AdminTest : public FirstContactTest {
 protected:
  void SetUp() override {
    FirstContactTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Start(play_, highestVersion_));
    admin_ = std::make_unique<AdminServer>(*server_);
  }
  void TearDown() override {
    admin_.reset();
    FirstContactTest::TearDown();
  }

  // The last call of the procedure the server received, decoded.
  template <class Record, class F>
  std::unique_ptr<Decoded<Record>> Last(uint32_t procedure, F filter) {
    const std::vector<ReceivedCall> calls = admin_->Received(procedure);
    if (calls.empty()) return nullptr;
    return Decode<Record>(calls.back(), filter);
  }

  ServerPlay play_{};
  uint32_t highestVersion_ = 20;
  std::unique_ptr<AdminServer> admin_;
};

}  // namespace kq::test
