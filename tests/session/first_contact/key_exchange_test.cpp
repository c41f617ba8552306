// First contact with a server, end to end against the loopback server
// playing servers of several policies and versions: the key exchange in the
// clear, everything after it encrypted (read on the wire by the independent
// reader), the secret readable with the openssl command line, and the
// password form by protocol version.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <atomic>
#include <filesystem>
#include <thread>

#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "crypto/provider_binding.h"
#include "first_contact_fixture.h"
#include "session/connections/server_records.h"
#include "session/first_contact/control_record_builder.h"
#include "support/record_proxy.h"

namespace kq::test {
namespace {

TEST_F(FirstContactTest, ExchangeInTheClearThenEveryCallEncrypted) {
  Start(ServerPlay{});
  OwnedStatus status;
  std::vector<std::string> values;
  ASSERT_EQ(GetInfo({4, 55}, values, status), 0) << Describe(status);
  EXPECT_EQ(values, (std::vector<std::string>{"20.1.00 Patch 001", "en_US.UTF-8"}));

  const std::vector<uint32_t> procedures = WireProcedures();
  ASSERT_GE(procedures.size(), 4u);
  // The exchange opens the contact: 97, then 95 and 96, all in the clear.
  std::vector<uint32_t> clear;
  for (uint32_t procedure : procedures)
    if ((procedure & kEncryptedCall) == 0) clear.push_back(procedure);
  for (uint32_t procedure : clear)
    EXPECT_TRUE(procedure == 95 || procedure == 96 || procedure == 97) << procedure;
  EXPECT_EQ(procedures.front(), 97u);
  const auto firstEncrypted = std::find_if(procedures.begin(), procedures.end(),
                                           [](uint32_t p) { return (p & kEncryptedCall) != 0; });
  ASSERT_NE(firstEncrypted, procedures.end());
  EXPECT_TRUE(std::find(procedures.begin(), firstEncrypted, 95u) != firstEncrypted);
  EXPECT_TRUE(std::find(procedures.begin(), firstEncrypted, 96u) != firstEncrypted);
  // Server information, on first contact and for the caller, only encrypted.
  EXPECT_EQ(std::count(procedures.begin(), procedures.end(), 36u | kEncryptedCall), 2);
  EXPECT_EQ(std::count(procedures.begin(), procedures.end(), 36u), 0);
  // Each envelope carries the number its login's exchange received (the
  // server hands out 4711, 4712 ...).
  const std::vector<int32_t> numbers = EnvelopeExchangeNumbers();
  EXPECT_EQ(numbers.size(), 2u);
  for (int32_t number : numbers) EXPECT_TRUE(number == 4711 || number == 4712) << number;

  // The exchange never names the caller; the caller's call does, with the
  // 120-character password form.
  for (const SeenCall &call : SeenOf(95)) EXPECT_EQ(call.user, "x");
  const std::vector<SeenCall> info = SeenOf(36);
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info.back().user, "Demo");
  EXPECT_TRUE(info.back().encrypted);
  EXPECT_EQ(info.back().password.size(), 120u);
  EXPECT_EQ(info.back().password.find("secret"), std::string::npos);
}

// The server reads the secret with the same RSA-OAEP as the openssl command
// line: both get the same 40 bytes from the same ciphertext.
TEST_F(FirstContactTest, SecretReadableWithOpensslPkeyutl) {
  Start(ServerPlay{});
  OwnedStatus status;
  std::vector<std::string> values;
  ASSERT_EQ(GetInfo({4}, values, status), 0);
  const std::vector<uint8_t> secret = server_->LastEncryptedSecret();
  ASSERT_EQ(secret.size(), 84u);  // one 672-bit block
  const std::string key = (folder_ / "server.pem").string();
  const std::string in = (folder_ / "secret.bin").string();
  const std::string out = (folder_ / "plain.bin").string();
  std::ofstream(key) << server_->PrivateKeyPem();
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char *>(secret.data()),
             static_cast<std::streamsize>(secret.size()));
  const std::string command = "openssl pkeyutl -decrypt -inkey " + key +
                              " -pkeyopt rsa_padding_mode:oaep -in " + in + " -out " + out +
                              " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream plainFile(out, std::ios::binary);
  const std::vector<uint8_t> plain((std::istreambuf_iterator<char>(plainFile)),
                                   std::istreambuf_iterator<char>());
  EXPECT_EQ(plain.size(), 40u);
  EXPECT_EQ(plain, server_->LastSecretCoding());
}

// Servers that do not encrypt are spoken to in the clear: policy 2, and a
// server without security information.
TEST_F(FirstContactTest, ServersWithoutEncryptionAreSpokenToInTheClear) {
  struct Case {
    const char *what;
    ServerPlay play;
  };
  ServerPlay disabled;
  disabled.policy = 2;
  ServerPlay withoutInfo;
  withoutInfo.hasSecurityInfo = false;
  ServerPlay unsupported;  // optional policy, an algorithm the built-ins lack: silently clear
  unsupported.policy = 0;
  unsupported.dataAlgorithm = 99;
  for (const Case &c : {Case{"policy 2", disabled}, Case{"no security information", withoutInfo},
                        Case{"unsupported algorithm", unsupported}}) {
    SCOPED_TRACE(c.what);
    Start(c.play);
    OwnedStatus status;
    std::vector<std::string> values;
    ASSERT_EQ(GetInfo({4}, values, status), 0);
    const std::vector<uint32_t> procedures = WireProcedures();
    for (uint32_t procedure : procedures) {
      EXPECT_EQ(procedure & kEncryptedCall, 0u);
      EXPECT_NE(procedure, 95u);
      EXPECT_NE(procedure, 96u);
    }
    EXPECT_EQ(std::count(procedures.begin(), procedures.end(), 36u), 2);
    TearDown();
    control_.session = nullptr;
  }
}

// A security-information call that fails twice is an error: encryption is
// never switched off by a transient failure.
TEST_F(FirstContactTest, TransientFailureOfTheSecurityCallIsAnError) {
  Start(ServerPlay{});
  Fault drop;
  drop.kind = FaultKind::DropConnection;
  drop.procedure = 97;
  drop.times = 2;
  loopback_.ScriptFault(drop);
  OwnedStatus status;
  std::vector<std::string> values;
  EXPECT_EQ(GetInfo({4}, values, status), 2);
  ASSERT_GT(status.numItems, 0u);
  EXPECT_EQ(status.items[0].messageNum, 91);
  const std::vector<uint32_t> procedures = WireProcedures();
  EXPECT_EQ(std::count(procedures.begin(), procedures.end(), 36u), 0);
  EXPECT_EQ(FindServerInfo(session_, "127.0.0.1"), nullptr);
}

// With a provider library bound, an optional-policy server whose algorithm
// the provider lacks is spoken to in the clear after warning 9007.
TEST_F(FirstContactTest, ProviderLibraryWarnsOfAnUnsupportedAlgorithm) {
  const std::string library = std::string(KQ_TEST_BINARY_DIR) + "/support/provider/complete/" +
                              crypto::kProviderLibraryName;
  if (!std::filesystem::exists(library)) GTEST_SKIP() << "stand-in provider not built: " << library;
  crypto::ResetProviderBindingForTesting();
  ASSERT_EQ(crypto::LoadEncryptionProviderFrom(library.c_str()), 0u);
  ServerPlay play;
  play.policy = 0;
  play.dataAlgorithm = 99;
  Start(play);
  OwnedStatus status;
  std::vector<std::string> values;
  EXPECT_EQ(GetInfo({4}, values, status), 1) << Describe(status);
  ASSERT_GT(status.numItems, 0u);
  EXPECT_EQ(status.items[0].messageType, 1u);
  EXPECT_EQ(status.items[0].messageNum, 9007);
  EXPECT_STREQ(status.items[0].appendedText, "127.0.0.1");
  for (uint32_t procedure : WireProcedures()) EXPECT_EQ(procedure & kEncryptedCall, 0u);
  TearDown();
  control_.session = nullptr;
  crypto::ResetProviderBindingForTesting();
  crypto::BindBuiltInEncryption();
}

// A server that rejects the keys gets a new exchange, and the call is sent
// again with the caller's own password, not the temporary login's.
TEST_F(FirstContactTest, RejectedKeysAreRenewedAndTheCallRepeatedAsTheCaller) {
  Start(ServerPlay{});
  OwnedStatus first;
  std::vector<std::string> values;
  ASSERT_EQ(GetInfo({4}, values, first), 0);
  const int exchanges = server_->Exchanges();
  Fault reject;
  reject.kind = FaultKind::AuthError;
  reject.procedure = 36u | kEncryptedCall;
  reject.auth_reason = AUTH_REJECTEDCRED;
  loopback_.ScriptFault(reject);
  OwnedStatus status;
  ASSERT_EQ(GetInfo({4}, values, status), 0) << Describe(status);
  EXPECT_EQ(server_->Exchanges(), exchanges + 1);
  const std::vector<SeenCall> info = SeenOf(36);
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info.back().user, "Demo");
  char password[kProtectedPasswordSize] = {};
  std::memcpy(password, info.back().password.c_str(),
              std::min(info.back().password.size(), sizeof password - 1));
  crypto::SecretBytes<crypto::kPasswordKeyBytes> key =
      crypto::BuiltInPasswordKey(crypto::PasswordKeyRole::A);
  KQBufStruct keyBuffer{crypto::kPasswordKeyBytes, reinterpret_cast<char *>(key.bytes)};
  ASSERT_EQ(crypto::DecryptCharPasswordEx(&keyBuffer, password), 0u);
  EXPECT_STREQ(password, "secret pw");
}

// Hostile servers end the exchange with an error and nothing sent in the
// clear: a proof of the wrong number (9002, after one more exchange), and
// public keys that cannot encrypt the secret.
TEST_F(FirstContactTest, HostileExchangesFailCleanly) {
  struct Case {
    const char *what;
    int32_t proofOffset;
    std::vector<uint8_t> key;
    int number;  // expected first status, 0: any error
  };
  const Case cases[] = {
      {"wrong proof", 1, {}, 9002},
      {"one-byte key", 0, {0x01}, 0},
      {"zero key", 0, std::vector<uint8_t>(84, 0), 0},
      {"oversized key", 0, std::vector<uint8_t>(4096, 0xFF), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ServerPlay play;
    play.proofOffset = c.proofOffset;
    play.publicKeyOverride = c.key;
    Start(play);
    OwnedStatus status;
    std::vector<std::string> values;
    EXPECT_EQ(GetInfo({4}, values, status), 2);
    ASSERT_GT(status.numItems, 0u);
    if (c.number != 0) {
      EXPECT_EQ(status.items[0].messageNum, c.number);
    }
    const std::vector<uint32_t> procedures = WireProcedures();
    EXPECT_EQ(std::count(procedures.begin(), procedures.end(), 36u), 0);
    EXPECT_EQ(std::count(procedures.begin(), procedures.end(), 36u | kEncryptedCall), 0);
    // Each of the two logins (the temporary one inside the caller's) tries
    // once more after 9002.
    if (c.number == 9002) {
      EXPECT_EQ(std::count(procedures.begin(), procedures.end(), 95u), 4);
    }
    TearDown();
    control_.session = nullptr;
  }
}

// Threads of one session share its logins and keys; each call's request
// carries its own thread's texts.
TEST_F(FirstContactTest, ThreadsOfOneSessionCallEncryptedTogether) {
  Start(ServerPlay{});
  std::atomic<int> failures{0};
  auto work = [this, &failures] {
    for (int i = 0; i < 10; ++i) {
      OwnedStatus status;
      KQServerInfoRequestList request{1, nullptr};
      uint32_t item = 4;
      request.items = &item;
      KQServerInfoList result{};
      if (KQGetServerInfo(&control_, &request, &result, &status) != 0 || result.numItems != 1 ||
          result.items[0].value.u.charVal == nullptr ||
          std::string(result.items[0].value.u.charVal) != "20.1.00 Patch 001")
        ++failures;
      xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQServerInfoList), &result);
    }
  };
  std::thread first(work), second(work);
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(server_->Exchanges(), 2);
  for (const SeenCall &call : SeenOf(36)) EXPECT_TRUE(call.encrypted);
}

// Threads of one session making first contact for different users at once
// each read their own exchange's replies: a reply record of the session is
// not cleared or refilled by another thread's exchange while it is read.
TEST_F(FirstContactTest, ThreadsOfOneSessionExchangeKeysForDifferentUsersAtOnce) {
  Start(ServerPlay{});
  constexpr int kThreads = 4;
  constexpr int kRounds = 8;
  std::atomic<int> failures{0};
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([this, &failures, round, t] {
        KQControlStruct control = control_;
        std::snprintf(control.user, sizeof control.user, "User %d %d", round, t);
        OwnedStatus status;
        uint32_t item = 4;
        KQServerInfoRequestList request{1, &item};
        KQServerInfoList result{};
        if (KQGetServerInfo(&control, &request, &result, &status) != 0 || result.numItems != 1 ||
            result.items[0].value.u.charVal == nullptr ||
            std::string(result.items[0].value.u.charVal) != "20.1.00 Patch 001")
          ++failures;
        xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQServerInfoList), &result);
      });
    }
    for (std::thread &thread : threads) thread.join();
  }
  EXPECT_EQ(failures.load(), 0);
  for (const SeenCall &call : SeenOf(36)) EXPECT_TRUE(call.encrypted);
}

TEST_F(FirstContactTest, NoteInTheFinishingReplyEndsTheExchange) {
  ServerPlay play;
  play.noteInFinishingReply = true;
  Start(play);
  OwnedStatus status;
  std::vector<std::string> values;
  EXPECT_EQ(GetInfo({4}, values, status), 2);
  const std::vector<uint32_t> procedures = WireProcedures();
  EXPECT_EQ(std::count(procedures.begin(), procedures.end(), 36u | kEncryptedCall), 0);
}

// Servers limited to older versions are reached at their version, in the
// record layout and with the password form that version reads: the
// 120-character protected form from version 12 on, the 30-character
// scrambled form in the fixed arrays of the version-11 control record.
TEST_F(FirstContactTest, OlderServersGetTheirLayoutAndPasswordForm) {
  struct Case {
    uint32_t version;
    std::size_t passwordLength;
  };
  for (const Case &c : {Case{19, 120}, Case{15, 120}, Case{12, 120}, Case{11, 30}}) {
    SCOPED_TRACE(c.version);
    Start(ServerPlay{}, c.version);
    OwnedStatus status;
    std::vector<std::string> values;
    const int type = GetInfo({4}, values, status);
    ASSERT_EQ(type, 0) << Describe(status);
    const std::vector<SeenCall> info = SeenOf(36);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info.back().version, c.version);
    EXPECT_EQ(info.back().user, "Demo");
    EXPECT_EQ(info.back().password.size(), c.passwordLength);
    for (uint32_t procedure : {97u, 95u, 96u}) {
      const std::vector<SeenCall> exchange = SeenOf(procedure);
      ASSERT_FALSE(exchange.empty()) << procedure;
      EXPECT_EQ(exchange.back().version, c.version) << procedure;
    }
    // The session ids of the replies reach the end-of-session calls.
    TearDown();
    control_.session = nullptr;
    const auto ended = server_->EndedSessions();
    ASSERT_EQ(ended.size(), 2u);
    std::vector<std::string> users{ended[0].first, ended[1].first};
    std::sort(users.begin(), users.end());
    EXPECT_EQ(users, (std::vector<std::string>{"Demo", "x"}));
    for (const auto &[user, id] : ended) EXPECT_GE(id, 7000) << user;
  }
}

// Version 7 has no security call: first contact sends it from 20 down to 8
// once, takes its refusal at 8 for "no security information", and every
// later call goes out at 7 at once, the password in the scrambled form.
TEST_F(FirstContactTest, AVersion7ServerKeepsTheVersionFirstContactFound) {
  Start(ServerPlay{}, 7);
  OwnedStatus status;
  std::vector<std::string> values;
  ASSERT_EQ(GetInfo({4}, values, status), 0) << Describe(status);
  std::vector<uint32_t> securityVersions, laterVersions;
  for (const ReceivedCall &call : loopback_.Calls())
    (call.procedure == 97 ? securityVersions : laterVersions).push_back(call.version);
  std::vector<uint32_t> twentyToEight;
  for (uint32_t version = 20; version >= 8; --version) twentyToEight.push_back(version);
  EXPECT_EQ(securityVersions, twentyToEight);
  ASSERT_FALSE(laterVersions.empty());
  EXPECT_EQ(laterVersions, std::vector<uint32_t>(laterVersions.size(), 7u));
  const std::vector<SeenCall> info = SeenOf(36);
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info.back().password.size(), 30u);

  loopback_.ClearCalls();
  OwnedStatus again;
  ASSERT_EQ(GetInfo({4}, values, again), 0) << Describe(again);
  for (const ReceivedCall &call : loopback_.Calls()) EXPECT_EQ(call.version, 7u) << call.procedure;
}

// Someone on the path changes one word of the security-information reply,
// policy 1 (required) into 2 (disabled). With RequireEncryption (environment
// or configuration) the call fails with 9001 before anything but that
// question reaches the server; without it the session goes on in the clear,
// as with a server of policy 2. An honest server is spoken to encrypted
// either way.
TEST_F(FirstContactTest, RequiredEncryptionRefusesADowngradedServer) {
  // Item 133 (the policy), an integer (data type 2) of value 1.
  const std::vector<uint8_t> required{0, 0, 0, 133, 0, 0, 0, 2, 0, 0, 0, 1};
  struct Case {
    const char *what;
    const char *environment;    // KQREQUIRE_ENCRYPTION, or unset
    const char *configuration;  // a RequireEncryption line, or none
    bool downgrade;
    int result;
  };
  const Case cases[] = {
      {"required, downgraded", "1", nullptr, true, 2},
      {"required in the configuration, downgraded", nullptr, "RequireEncryption=1", true, 2},
      {"not required, downgraded", "0", "RequireEncryption=1", true, 0},
      {"not set, downgraded", nullptr, nullptr, true, 0},
      {"required, honest server", "1", nullptr, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(folder_);
    WriteConfig(c.configuration != nullptr ? std::vector<std::string>{c.configuration}
                                           : std::vector<std::string>{});
    ScopedEnv setting("KQREQUIRE_ENCRYPTION", c.environment);
    Start(ServerPlay{});
    std::atomic<int> rewrites{0};
    RecordProxy proxy(loopback_.port(), [&](uint32_t procedure, std::vector<uint8_t> &reply) {
      if (!c.downgrade || procedure != 97) return;
      auto at = std::search(reply.begin(), reply.end(), required.begin(), required.end());
      if (at == reply.end()) return;
      at[required.size() - 1] = 2;
      ++rewrites;
    });
    ASSERT_TRUE(proxy.Start()) << proxy.error();
    OwnedStatus portStatus;
    ASSERT_EQ(KQSetServerPort(&control_, "127.0.0.1", proxy.port(), 0, &portStatus), 0);

    OwnedStatus status;
    std::vector<std::string> values;
    EXPECT_EQ(GetInfo({4}, values, status), c.result) << Describe(status);
    EXPECT_EQ(rewrites, c.downgrade ? 1 : 0);
    const std::vector<uint32_t> procedures = WireProcedures();
    if (c.result == 2) {
      ASSERT_GT(status.numItems, 0u);
      EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_ENCRYPTION_REQUIRED);
      EXPECT_STREQ(status.items[0].appendedText, "127.0.0.1");
      EXPECT_EQ(procedures, std::vector<uint32_t>{97});  // no login, no call data
    } else {
      const bool encrypted = !c.downgrade;
      EXPECT_EQ(std::count(procedures.begin(), procedures.end(), 36u | kEncryptedCall),
                encrypted ? 2 : 0);
      EXPECT_EQ(std::count(procedures.begin(), procedures.end(), 36u), encrypted ? 0 : 2);
    }
    TearDown();  // the end of the session's server sessions goes through the proxy too
    control_.session = nullptr;
  }
}

}  // namespace
}  // namespace kq::test
