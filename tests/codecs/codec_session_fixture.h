// A session for the exported codec calls, in a private environment (no
// catalogue, a configuration file of its own); no server is reached.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "kqapi.h"
#include "session/core/session_context.h"
#include "session/session_fixture.h"

namespace kq::test {

class CodecSession : public PrivateEnvironment {
 protected:
  void SetUp() override {
    PrivateEnvironment::SetUp();
    std::memset(&control_, 0, sizeof control_);
    std::strcpy(control_.user, "Demo");
    std::strcpy(control_.server, "localhost");
    std::strcpy(control_.charSet, "UTF-8");
    OwnedStatus status;
    ASSERT_LE(KQInitialization(&control_, &status), 1);
    session_ = static_cast<SessionContext *>(control_.session);
  }
  void TearDown() override {
    CloseSession(control_);
    PrivateEnvironment::TearDown();
  }

  KQControlStruct control_;
  SessionContext *session_ = nullptr;
};

}  // namespace kq::test
