// Fixtures of the XML bridge tests: the stand-in companion libraries built
// by tests/support/xml_companion, a binding forgotten before and after each
// test, and sessions.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "session/session_fixture.h"
#include "support/xml_companion/standin_control.h"
#include "xml/companion_library.h"
#include "xml_call_invokers.h"

namespace kq::test {

using Pairs = std::vector<std::pair<unsigned, int>>;

// The stand-in companion of a variant ("complete" or "lacking").
inline std::string StandinPath(const char *variant) {
  return std::string(KQ_TEST_BINARY_DIR) + "/support/xml_companion/" + variant + "/" +
         xml::kCompanionLibraryName;
}

// One call the stand-in received: its function and its arguments as words.
struct ReceivedCall {
  std::string function;
  std::vector<std::uintptr_t> words;
  bool operator==(const ReceivedCall &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const ReceivedCall &call) {
  out << call.function << "(";
  for (std::size_t i = 0; i < call.words.size(); ++i)
    out << (i > 0 ? ", " : "") << "0x" << std::hex << call.words[i] << std::dec;
  return out << ")";
}

class XmlBridgeTest : public PrivateEnvironment {
 protected:
  void SetUp() override {
    PrivateEnvironment::SetUp();
    for (const char *variant : {"complete", "lacking"})
      if (!std::filesystem::exists(StandinPath(variant)))
        GTEST_SKIP() << "stand-in companion not built: " << StandinPath(variant);
    xml::ForgetCompanionForTesting();
    UseCompanion("complete");
    Standin().reset();
  }
  void TearDown() override {
    for (KQControlStruct &control : sessions_) CloseSession(control);
    xml::ForgetCompanionForTesting();
    companionPath_.reset();
    PrivateEnvironment::TearDown();
  }

  // Names the companion the next binding takes (KQXMLLIBRARY); a variant
  // of the stand-in, or any path.
  void UseCompanion(const char *variant) { UseCompanionAt(StandinPath(variant)); }
  void UseCompanionAt(const std::string &path) {
    companionPath_.reset();
    companionPath_.emplace(xml::kCompanionPathVariable, path.c_str());
  }

  // The record and answers of a stand-in variant (loaded here when it is
  // not loaded; it stays loaded).
  static const XmlStandinControl &Standin(const char *variant = "complete") {
    void *library = dlopen(StandinPath(variant).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) std::abort();
    auto entry = reinterpret_cast<KqtestXmlStandinEntry>(dlsym(library, "kqtest_xml_standin"));
    if (entry == nullptr) std::abort();
    return *entry();
  }

  // The calls the complete stand-in received since its last reset.
  static std::vector<ReceivedCall> Received() {
    const XmlStandinControl &standin = Standin();
    std::vector<ReceivedCall> calls;
    for (int i = 0; i < standin.callCount(); ++i) {
      const XmlStandinCall *call = standin.call(i);
      calls.push_back({call->function, {call->words, call->words + call->wordCount}});
    }
    return calls;
  }

  // Calls an exported XML call with NULL for every argument but the control
  // record, the status list and, when given, one more.
  static int CallByName(const std::string &name, KQStatusList *status,
                        KQControlStruct *control = nullptr, int argument = 0,
                        const void *value = nullptr) {
    for (std::size_t i = 0; i < kXmlCallInvokerCount; ++i) {
      const XmlCallInvoker &call = kXmlCallInvokers[i];
      if (name != call.name) continue;
      std::uintptr_t words[kStandinMaxWords] = {};
      words[1] = reinterpret_cast<std::uintptr_t>(control);
      words[call.arguments] = reinterpret_cast<std::uintptr_t>(status);
      if (argument > 0) words[argument] = reinterpret_cast<std::uintptr_t>(value);
      return call.invoke(words);
    }
    ADD_FAILURE() << "no XML call " << name;
    return -1;
  }

  // A new session, ended by TearDown unless the test ends it first.
  KQControlStruct &OpenSession() {
    KQControlStruct &control = sessions_.emplace_back();
    OwnedStatus status;
    EXPECT_EQ(KQInitialization(&control, &status), 0);
    return control;
  }
  static SessionContext &SessionOf(KQControlStruct &control) {
    return *static_cast<SessionContext *>(control.session);
  }

 private:
  std::optional<ScopedEnv> companionPath_;
  std::deque<KQControlStruct> sessions_;  // stable references
};

}  // namespace kq::test
