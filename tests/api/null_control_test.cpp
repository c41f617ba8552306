// A NULL control record names no session: every exported call that takes
// one (generated list, support/exported_calls.py: each call whose first
// argument is the control record) answers it as it answers a record whose
// session is invalid, and leaves the session current on the thread alone.
//
// Oracle: the same call with the same arguments (each made from its type)
// and a control record whose session pointer is NULL; a live session is
// current on the thread all along, its server the loopback server, which
// must see no call, and the session must still be there at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "kqapi.h"
#include "server/loopback_server.h"
#include "session/core/session_context.h"
#include "session/session_fixture.h"

namespace kq::test {
namespace {

// What a call gave back: its result and every status list it was given.
struct Outcome {
  int result = 0;
  std::vector<std::vector<std::pair<unsigned, int>>> statuses;
  bool operator==(const Outcome &) const = default;
};

std::string Describe(const Outcome &outcome) {
  std::string text = "returns " + std::to_string(outcome.result) + ", statuses";
  for (const auto &list : outcome.statuses) {
    text += " [";
    for (const auto &[type, number] : list)
      text += " " + std::to_string(type) + "/" + std::to_string(number);
    text += " ]";
  }
  return text;
}

template <class A>
constexpr bool kIsStatusList = std::is_same_v<A, KQStatusList *>;

// Calls with every argument made from its type (zero, NULL), the control
// record given and a fresh list for every status-list argument.
template <class... A, std::size_t... I>
Outcome CallWith(int (*call)(A...), KQControlStruct *control, std::index_sequence<I...>) {
  std::tuple<std::conditional_t<kIsStatusList<A>, OwnedStatus, char>...> lists;
  std::tuple<A...> values{};
  std::get<0>(values) = control;
  (
      [&] {
        if constexpr (kIsStatusList<A>) std::get<I>(values) = &std::get<I>(lists);
      }(),
      ...);
  Outcome outcome;
  outcome.result = std::apply(call, values);
  (
      [&] {
        if constexpr (kIsStatusList<A>) outcome.statuses.push_back(Entries(std::get<I>(lists)));
      }(),
      ...);
  return outcome;
}

class NullControlTest : public PrivateEnvironment {
 protected:
  void SetUp() override {
    PrivateEnvironment::SetUp();
    ASSERT_TRUE(server_.Start()) << server_.error();
    ASSERT_NO_FATAL_FAILURE(OpenLoopbackSession(control_, server_.port(), "pw", session_));
  }
  void TearDown() override {
    CloseSession(control_);
    server_.Stop();
    PrivateEnvironment::TearDown();
  }

  // The NULL record against an invalid one, with the session current.
  template <class R, class... A>
  void Probe(const char *name, R (*call)(A...)) {
    if constexpr (std::is_same_v<R, int> && sizeof...(A) > 0) {
      using First = std::tuple_element_t<0, std::tuple<A...>>;
      if constexpr (std::is_same_v<First, KQControlStruct *>) {
        // The session's start fills the record it is given, whatever it
        // held: a NULL one gives it nowhere to start (below).
        if (std::strncmp(name, "KQInitialization", 16) == 0) return;
        ++probed_;
        const auto indexes = std::index_sequence_for<A...>{};
        KQControlStruct invalid = control_;
        invalid.session = nullptr;
        GetSessionContext(&control_, nullptr);
        const Outcome expected = CallWith(call, &invalid, indexes);
        GetSessionContext(&control_, nullptr);
        const Outcome given = CallWith(call, nullptr, indexes);
        if (!(given == expected))
          differing_ += std::string("\n  ") + name + ": " + Describe(given) + " instead of " +
                        Describe(expected);
        if (SessionUse(&control_, nullptr).get() != session_) {
          differing_ += std::string("\n  ") + name + " ended the current session";
          ASSERT_NO_FATAL_FAILURE(OpenLoopbackSession(control_, server_.port(), "pw", session_));
        }
      }
    }
  }

  LoopbackServer server_;
  KQControlStruct control_{};
  SessionContext *session_ = nullptr;
  int probed_ = 0;
  std::string differing_;
};

TEST_F(NullControlTest, EveryCallAnswersANullRecordAsAnInvalidSession) {
#define KQ_EXPORTED_CALL(name) Probe(#name, &name);
#include "exported_calls.inc"
#undef KQ_EXPORTED_CALL
  EXPECT_GT(probed_, 200);
  EXPECT_TRUE(differing_.empty()) << "a NULL control record answered otherwise:" << differing_;
  EXPECT_TRUE(server_.Calls().empty()) << server_.Calls().size() << " calls reached the server";

  OwnedStatus status;
  EXPECT_EQ(KQInitialization(nullptr, &status), KQ_MESSAGE_ERROR);
  EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, 161}}));
  EXPECT_EQ(CurrentSession(), session_);
}

// The keyword expansion has no status list: a NULL record gives the values
// that need a session as empty, as an invalid session does.
TEST_F(NullControlTest, KeywordsOfANullRecordHaveNoSession) {
  KQControlStruct invalid = control_;
  invalid.session = nullptr;
  auto expand = [](KQControlStruct *control) {
    char work[256];
    unsigned dataType = KQ_DATA_TYPE_CHAR;
    char *allocated = nullptr;
    int cell = 0;
    std::string text =
        KQExpandKeywords(control, work, "[$LASTCOUNT$|$INBULKTRANSACTION$]", &dataType, nullptr,
                         nullptr, KQ_EXPAND_KEYWORD_VALUES, &allocated, &cell);
    KQFree(allocated);
    return text;
  };
  EXPECT_EQ(expand(&control_), "[0|0]");
  EXPECT_EQ(expand(&invalid), "[|]");
  EXPECT_EQ(expand(nullptr), "[|]");
}

}  // namespace
}  // namespace kq::test
