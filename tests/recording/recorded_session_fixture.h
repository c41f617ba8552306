// Fixture of the recorded-session tests: a session recording to "cmd.log"
// and "res.log" in the test's folder (KQAPILOGGING 1, or 24 for a test whose
// name holds "Extended"), whose server is the loopback server behind first
// contact, and reading the files back.
#ifndef KQ_TESTS_RECORDING_RECORDED_SESSION_FIXTURE_H
#define KQ_TESTS_RECORDING_RECORDED_SESSION_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "crypto/password_scrambler.h"
#include "kqapi.h"
#include "server/first_contact_server.h"
#include "server/loopback_server.h"
#include "session/core/session_context.h"
#include "session/core/session_settings.h"
#include "session/session_fixture.h"

namespace kq::test {

using Strings = std::vector<std::string>;

inline Strings LinesOf(const std::filesystem::path &path) {
  std::ifstream file(path);
  Strings lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

inline std::string TextOf(const std::filesystem::path &path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The 30-character scrambled form of a password under a key.
inline std::string Scrambled(const char *password, uint32_t key) {
  char text[64] = {};
  std::strncpy(text, password, 30);
  crypto::ScramblePassword(key, text);
  return text;
}

// The 120-character protected form of a password under the built-in key.
inline std::string Protected(const char *password) {
  crypto::SecretBytes<crypto::kPasswordKeyBytes> key =
      crypto::BuiltInPasswordKey(crypto::PasswordKeyRole::A);
  KQBufStruct buffer{crypto::kPasswordKeyBytes, reinterpret_cast<char *>(key.bytes)};
  char out[crypto::kEncryptedFormLength + 1] = {};
  EXPECT_EQ(crypto::EncryptCharPasswordEx(password, &buffer, out), 0);
  return out;
}

inline KQValueStruct Text(const char *text) {
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_CHAR;
  value.u.charVal = const_cast<char *>(text);
  return value;
}

// The golden files beside the tests.
inline std::filesystem::path GoldenFolder() {
  return std::filesystem::path(KQ_TEST_SOURCE_DIR) / "recording" / "golden";
}

class RecordedSessionTest : public PrivateEnvironment {
 protected:
  void SetUp() override {
    PrivateEnvironment::SetUp();
    // The plain header of flags 1; the extended one (server, user, port)
    // for the tests that name it.
    logging_.emplace("KQAPILOGGING",
                     std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())
                                 .find("Extended") != std::string::npos
                         ? "24"
                         : "1");
    ResetRecordingFileCounter();
    ASSERT_TRUE(loopback_.Start(ServerOptions{})) << loopback_.error();
    server_ = std::make_unique<FirstContactServer>(loopback_, ServerPlay{});
  }
  void TearDown() override {
    if (control_.session != nullptr) {
      OwnedStatus status;
      KQTermination(&control_, &status);
    }
    loopback_.Stop();
    logging_.reset();
    PrivateEnvironment::TearDown();
  }

  // A session recording to "cmd.log" and "res.log" in the test's folder,
  // whose server is the loopback server.
  void Open(const char *password) {
    std::strcpy(control_.user, "Demo");
    std::strcpy(control_.password, password);
    std::strcpy(control_.server, "127.0.0.1");
    OwnedStatus status;
    ASSERT_EQ(KQInitializationWithLogs(&control_, (folder_ / "cmd.log").c_str(),
                                       (folder_ / "res.log").c_str(), 1, &status),
              0);
    session_ = static_cast<SessionContext *>(control_.session);
    session_->tcpPort = 0;
    session_->fixedProgram = 0;
    OwnedStatus portStatus;
    ASSERT_EQ(KQSetServerPort(&control_, "127.0.0.1", loopback_.port(), 0, &portStatus), 0);
  }
  void Close() {
    OwnedStatus status;
    KQTermination(&control_, &status);
  }

  std::optional<ScopedEnv> logging_;
  LoopbackServer loopback_;
  std::unique_ptr<FirstContactServer> server_;
  KQControlStruct control_{};
  SessionContext *session_ = nullptr;
};

}  // namespace kq::test

#endif
