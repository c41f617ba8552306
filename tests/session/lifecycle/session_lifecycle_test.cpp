// Start and end of sessions, finding a session from a control record, the
// callbacks, the server list and the stubs' reply buffers.
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/message_numbers.h"
#include "session/core/session_context.h"
#include "session/core/session_seams.h"
#include "session/engine/result_slots.h"
#include "session_fixture.h"
#include "wire/wire_session_view.h"

namespace kq::test {
namespace {

using Pairs = std::vector<std::pair<unsigned, int>>;
// The one status entry that every refusal of a record naming no live session is expected to leave.
const Pairs kInvalidSession = {{2, KQ_ERROR_INVALID_SESSION}};

class SessionLifecycleTest : public PrivateEnvironment {
 protected:
  // Restores the default seams and clears the sleep hook, so that a replacement made in one test
  // does not carry into the next.
  void TearDown() override {
    ReplaceSessionSeams(DefaultSessionSeams());
    platform::SetSleepHook(nullptr);
    PrivateEnvironment::TearDown();
  }
};

// KQInitialization attaches a session and makes it current on this thread. KQTermination detaches
// it and clears the current session. A second termination of the now-empty record still returns 0
// and adds no status entry.
TEST_F(SessionLifecycleTest, AttachesASessionAndEndsItOnce) {
  KQControlStruct control{};
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&control, &status), 0);
  EXPECT_EQ(status.numItems, 0u);
  SessionContext *session = GetSessionContext(&control, &status);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session, control.session);
  EXPECT_EQ(session->magic, kSessionContextMagic);
  EXPECT_EQ(GetSessionContext(nullptr, nullptr), session);  // current on this thread
  EXPECT_EQ(session->serverTextCharSetOverride, -1);

  EXPECT_EQ(KQTermination(&control, &status), 0);
  EXPECT_EQ(control.session, nullptr);
  EXPECT_EQ(GetSessionContext(nullptr, nullptr), nullptr);

  EXPECT_EQ(KQTermination(&control, &status), 0);
  EXPECT_EQ(status.numItems, 0u);
}

// The filters ask for the session's view many times per call; what they get
// must follow every change of the thread's current session and every new
// lookup, wherever it was installed.
TEST_F(SessionLifecycleTest, TheWireFiltersSeeTheThreadsCurrentSession) {
  KQControlStruct first{};
  KQControlStruct second{};
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&first, &status), 0);
  ASSERT_EQ(KQInitialization(&second, &status), 0);
  auto *a = static_cast<SessionContext *>(first.session);
  auto *b = static_cast<SessionContext *>(second.session);
  // Two rounds show that switching back from b to a is seen as well, and the repeated call shows
  // that repeated asks give the same view.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(GetSessionContext(&first, &status), a);
    EXPECT_EQ(wire::CurrentWireSession(), &a->wire);
    EXPECT_EQ(wire::CurrentWireSession(), &a->wire);
    ASSERT_EQ(GetSessionContext(&second, &status), b);
    EXPECT_EQ(wire::CurrentWireSession(), &b->wire);
  }
  static wire::WireSessionView elsewhere{};
  wire::WireSessionLookup previous = nullptr;
  // The lookup is installed from another thread but takes effect on this one, so it applies to the
  // whole process. Putting the previous lookup back brings back b's view.
  std::thread([&] { previous = wire::SetWireSessionLookup([] { return &elsewhere; }); }).join();
  EXPECT_EQ(wire::CurrentWireSession(), &elsewhere);
  wire::SetWireSessionLookup(previous);
  EXPECT_EQ(wire::CurrentWireSession(), &b->wire);
  // Ending the session leaves the thread without one.
  EXPECT_EQ(KQTermination(&second, &status), 0);
  EXPECT_EQ(wire::CurrentWireSession(), nullptr);
  EXPECT_EQ(KQTermination(&first, &status), 0);
}

// Without a status list, initialization returns 4 and attaches nothing. Termination without one
// returns 0 but ends nothing, so the final call is what frees the session.
TEST_F(SessionLifecycleTest, WithoutAStatusListNothingHappens) {
  KQControlStruct control{};
  EXPECT_EQ(KQInitialization(&control, nullptr), 4);
  EXPECT_EQ(control.session, nullptr);
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&control, &status), 0);
  EXPECT_EQ(KQTermination(&control, nullptr), 0);
  EXPECT_NE(control.session, nullptr);  // still attached
  KQTermination(&control, &status);
}

TEST_F(SessionLifecycleTest, RefusesRecordsThatNameNoLiveSession) {
  KQControlStruct control{};
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&control, &status), 0);
  KQControlStruct stale = control;  // a copy that outlives the session
  KQTermination(&control, &status);
  long forgedTarget[8] = {0x1a942f50};
  KQControlStruct forged{};
  forged.session = forgedTarget;  // begins with the magic number, but was never a session
  KQControlStruct empty{};

  // Each record, whether stale, forged or empty, is refused with the same single entry.
  for (KQControlStruct *record : {&stale, &forged, &empty}) {
    OwnedStatus refused;
    EXPECT_EQ(GetSessionContext(record, &refused), nullptr);
    EXPECT_EQ(Entries(refused), kInvalidSession);
  }
  for (KQControlStruct *record : {&stale, &forged, &empty}) {
    OwnedStatus refused;
    EXPECT_EQ(KQSetUserNameSource(record, nullptr, &refused), 3);
    EXPECT_EQ(Entries(refused), kInvalidSession);
    // The list is emptied between calls so that each call's entries start from nothing.
    FreeKQStatusList(&refused, 0);
    EXPECT_EQ(KQSetAuthStringSource(record, nullptr, &refused), 3);
    FreeKQStatusList(&refused, 0);
    EXPECT_EQ(KQSetNativeAuthenticationSource(record, nullptr, &refused), 3);
    FreeKQStatusList(&refused, 0);
    // A refused record returns 3 even when there is no status list to report in.
    EXPECT_EQ(KQSetUserNameSource(record, nullptr, nullptr), 3);
    // Termination of a record that names no live session returns 0 and adds no entry.
    EXPECT_EQ(KQTermination(record, &refused), 0);
    EXPECT_EQ(refused.numItems, 0u);
  }
  EXPECT_EQ(GetSessionContext(&empty, nullptr), nullptr);
}

// A null control record ends nothing, not even the session current on this thread.
TEST_F(SessionLifecycleTest, TerminationWithoutAControlRecordEndsNothing) {
  KQControlStruct control{};
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&control, &status), 0);  // current on this thread
  EXPECT_EQ(KQTermination(nullptr, &status), 0);
  EXPECT_EQ(status.numItems, 0u);
  EXPECT_NE(GetSessionContext(&control, nullptr), nullptr);
  EXPECT_EQ(KQTermination(&control, &status), 0);
  EXPECT_EQ(control.session, nullptr);
}

// Callbacks with the signatures the three setters take; their bodies are never run here.
void UserName(char *user) {
  std::strcpy(user, "from callback");
}
void AuthString(char *) {}
int NativeAuthentication(int, char **) {
  return 0;
}

// The entry added beforehand stays the only one, so successful setters add no status. Passing
// nullptr clears a stored callback.
TEST_F(SessionLifecycleTest, StoresTheCallbacksWithoutTouchingTheStatusList) {
  KQControlStruct control{};
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&control, &status), 0);
  KQAddStatus(&status, 1, 10, nullptr);
  EXPECT_EQ(KQSetUserNameSource(&control, UserName, &status), 0);
  EXPECT_EQ(KQSetAuthStringSource(&control, AuthString, nullptr), 0);
  EXPECT_EQ(KQSetNativeAuthenticationSource(&control, NativeAuthentication, &status), 0);
  EXPECT_EQ(status.numItems, 1u);
  SessionContext *session = GetSessionContext(&control, nullptr);
  EXPECT_EQ(session->userNameSource, UserName);
  EXPECT_EQ(session->authStringSource, AuthString);
  EXPECT_EQ(session->nativeAuthenticationSource, NativeAuthentication);
  EXPECT_EQ(KQSetUserNameSource(&control, nullptr, &status), 0);
  EXPECT_EQ(session->userNameSource, nullptr);
  FreeKQStatusList(&status, 0);
  KQTermination(&control, &status);
}

// RefuseBinding returns refusedProvider, which each case sets. CountRelease counts how many
// provider contexts are released.
int refusedProvider = 0;
int releasedProviderContexts = 0;
int RefuseBinding() {
  return refusedProvider;
}
int RefuseContext(SessionContext &) {
  return 9011;
}
void CountRelease(SessionContext &) {
  ++releasedProviderContexts;
}

// If either the provider binding or the provider context fails, initialization returns 2 with the
// seam's code 9011. No session is attached or current, and the release seam is not called.
TEST_F(SessionLifecycleTest, AProviderFailureLeavesNoSession) {
  struct Case {
    const char *name;
    int bind;
    bool failContext;
    int releases;
  };
  // In the binding case the bind seam itself returns 9011. In the context case binding succeeds
  // with 0 and the context seam fails.
  const Case cases[] = {{"binding", 9011, false, 0}, {"context", 0, true, 0}};
  for (const Case &c : cases) {
    SessionSeams seams = DefaultSessionSeams();
    refusedProvider = c.bind;
    releasedProviderContexts = 0;
    seams.bindEncryptionProvider = RefuseBinding;
    if (c.failContext) seams.initProviderContext = RefuseContext;
    seams.releaseProviderContext = CountRelease;
    ReplaceSessionSeams(seams);

    KQControlStruct control{};
    OwnedStatus status;
    EXPECT_EQ(KQInitialization(&control, &status), 2) << c.name;
    EXPECT_EQ(Entries(status), (Pairs{{2, 9011}})) << c.name;
    EXPECT_EQ(control.session, nullptr) << c.name;
    EXPECT_EQ(GetSessionContext(nullptr, nullptr), nullptr) << c.name;
    EXPECT_EQ(releasedProviderContexts, c.releases) << c.name;
  }
}

// The end-of-session seam writes another login's identity into the record it
// gets, as ending each login's server session does.
std::string serverSeenAtEnd;
// Records the server the seam was given, then overwrites the user and password of the record it
// received.
void EndWithOtherLogins(SessionContext &, KQControlStruct *privateControl) {
  serverSeenAtEnd = privateControl->server;
  std::strcpy(privateControl->user, "other user");
  std::strcpy(privateControl->password, "other password");
}

// The seam gets a record that carries the caller's server. The caller's user and password come out
// unchanged, so the seam wrote into a separate record.
TEST_F(SessionLifecycleTest, EndsServerSessionsWithAPrivateControlRecord) {
  SessionSeams seams = DefaultSessionSeams();
  seams.endServerSessions = EndWithOtherLogins;
  ReplaceSessionSeams(seams);
  KQControlStruct control{};
  std::strcpy(control.server, "alpha");
  std::strcpy(control.user, "caller");
  std::strcpy(control.password, "secret");
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&control, &status), 0);
  EXPECT_EQ(KQTermination(&control, &status), 0);
  EXPECT_EQ(serverSeenAtEnd, "alpha");
  EXPECT_STREQ(control.user, "caller");
  EXPECT_STREQ(control.password, "secret");
}

// While callerManagedSessionIds is set, termination leaves the context attached and findable.
// Clearing the flag lets the next termination detach and end it.
TEST_F(SessionLifecycleTest, CallerManagedSessionIdsKeepTheContextAttached) {
  KQControlStruct control{};
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&control, &status), 0);
  SessionContext *session = GetSessionContext(&control, nullptr);
  session->callerManagedSessionIds = true;
  EXPECT_EQ(KQTermination(&control, &status), 0);
  EXPECT_EQ(control.session, session);
  EXPECT_EQ(GetSessionContext(&control, nullptr), session);
  session->callerManagedSessionIds = false;
  KQTermination(&control, &status);
  EXPECT_EQ(control.session, nullptr);
}

// KQInitializationWithLogs on a record that already holds a session attaches a new session and
// copies the client address into it. The old session stays live, and the copy named first is what
// ends it.
TEST_F(SessionLifecycleTest, ANewSessionOnAnAttachedRecordKeepsTheClientAddress) {
  KQControlStruct control{};
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&control, &status), 0);
  KQControlStruct first = control;
  std::strcpy(GetSessionContext(&control, nullptr)->clientAddress, "192.0.2.7");
  ASSERT_EQ(KQInitializationWithLogs(&control, nullptr, nullptr, 1, &status), 0);
  EXPECT_NE(control.session, first.session);
  EXPECT_STREQ(GetSessionContext(&control, nullptr)->clientAddress, "192.0.2.7");
  EXPECT_NE(GetSessionContext(&first, nullptr), nullptr);  // the old one still lives
  KQTermination(&control, &status);
  KQTermination(&first, &status);
}

// ServerList holds names separated by the escaped "\0". The list ends at the first empty name, and
// each name is cut to 64 characters.
TEST_F(SessionLifecycleTest, ListsTheConfiguredServers) {
  const std::string longName(100, 's');
  struct Case {
    const char *name;
    std::vector<std::string> config;
    std::vector<std::string> servers;
  };
  const Case cases[] = {
      {"no value", {}, {}},
      {"empty list", {"ServerList=\\0"}, {}},
      {"two servers", {"ServerList=alpha\\0beta\\0\\0"}, {"alpha", "beta"}},
      {"ends at the first empty text", {"ServerList=alpha\\0\\0beta\\0\\0"}, {"alpha"}},
      {"long name cut to 64", {"ServerList=" + longName + "\\0\\0"}, {std::string(64, 's')}},
  };
  KQControlStruct control{};
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&control, &status), 0);
  for (const Case &c : cases) {
    WriteConfig(c.config);
    // The count starts at 99 so the test can see that the call overwrites it.
    KQServerNameList list{99, nullptr};
    EXPECT_EQ(KQGetListServer(&control, &list, &status), 0) << c.name;
    std::vector<std::string> servers(list.items, list.items + list.numItems);
    EXPECT_EQ(servers, c.servers) << c.name;
    std::free(list.items);
  }
  // A null list is refused with a missing-result entry and returns 2.
  EXPECT_EQ(KQGetListServer(&control, nullptr, &status), 2);
  EXPECT_EQ(Entries(status), (Pairs{{2, KQ_ERROR_MISSING_RESULT_ARGUMENT}}));
  FreeKQStatusList(&status, 0);
  KQServerNameList list{5, nullptr};
  // Without a status list the call returns 4, but the count it was given is still reset to 0.
  EXPECT_EQ(KQGetListServer(&control, &list, nullptr), 4);
  EXPECT_EQ(list.numItems, 0u);
  KQTermination(&control, &status);
  // After termination the same record is refused as an invalid session.
  EXPECT_EQ(KQGetListServer(&control, &list, &status), 3);
  EXPECT_EQ(Entries(status), kInvalidSession);
}

// Result slots exist only while a session is current. The same index returns the same buffer and a
// different index a different one. With base 2538, the index 2538 + 399 still gets a buffer, while
// 2538 + 400 and -1 get none.
TEST_F(SessionLifecycleTest, ResultSlotsAreKeptPerStubAndBounded) {
  SetCurrentSession(nullptr);
  EXPECT_EQ(GetResultSlot(16, 0, 2538), nullptr);  // no session
  KQControlStruct control{};
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&control, &status), 0);
  void *first = GetResultSlot(64, 7, 2538);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetResultSlot(64, 7, 2538), first);
  EXPECT_NE(GetResultSlot(64, 8, 2538), first);
  EXPECT_NE(GetResultSlot(8, 2538 + 399, 2538), nullptr);
  EXPECT_EQ(GetResultSlot(8, 2538 + 400, 2538), nullptr);
  EXPECT_EQ(GetResultSlot(8, -1, 2538), nullptr);
  // Termination is expected to free every slot buffer; ASan reports any left.
  KQTermination(&control, &status);  // releases the buffers (ASan checks)
}

// Waits until the session's end has begun on another thread: from then on
// the calls of this thread are refused.
void AwaitEnding(const SessionContext &session) {
  while (!SessionRefusesCalls(session)) std::this_thread::yield();
}

// A call of one thread that is inside a session when another thread ends
// it: the end waits for the call, and calls that come meanwhile are refused
// with 161; nothing of the session goes while the call runs.
TEST_F(SessionLifecycleTest, TerminationOnAnotherThreadWaitsForTheCallInside) {
  KQControlStruct control{};
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&control, &status), 0);
  KQControlStruct stale = control;
  // The SessionUse holds a call inside the session until it is reset, so the count of calls in
  // progress reads one.
  auto use = std::make_unique<SessionUse>(&control, &status);
  SessionContext *session = use->get();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(SessionCallsInProgress(*session), 1);

  std::atomic<bool> ended{false};
  std::thread terminator([&control, &ended] {
    OwnedStatus own;
    EXPECT_EQ(KQTermination(&control, &own), 0);
    ended = true;
  });
  // The third thread's call is made only once the ending has begun, so its refusal with 3 comes
  // from the ending rather than from a race.
  AwaitEnding(*session);
  std::thread([&stale] {  // a call of a third thread is refused
    OwnedStatus refused;
    EXPECT_EQ(KQSetUserNameSource(&stale, nullptr, &refused), 3);
    EXPECT_EQ(Entries(refused), kInvalidSession);
  })
      .join();
  // The call inside still has its session, its locks and its records.
  EXPECT_FALSE(ended);
  EXPECT_EQ(session->magic, kSessionContextMagic);
  EXPECT_NE(session->runtimeContext, nullptr);
  // The call lock can still be taken and released, so the waiting termination does not hold it.
  platform::AcquireLock(&session->callLock);
  platform::ReleaseLock(&session->callLock);
  // While the terminator waits, the count of calls in progress reads two.
  EXPECT_EQ(SessionCallsInProgress(*session), 2);

  // Releasing the call lets the waiting termination finish. After that the session is no longer
  // live and the stale copy is refused.
  use.reset();  // the call ends; the termination goes on
  terminator.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(control.session, nullptr);
  EXPECT_FALSE(IsLiveSession(session));
  OwnedStatus late;
  EXPECT_EQ(KQSetUserNameSource(&stale, nullptr, &late), 3);
  EXPECT_EQ(Entries(late), kInvalidSession);
}

// Two threads end one session at once: the second finds it ending and
// releases nothing a second time; a callback that ends the session whose
// call it serves ends nothing.
std::atomic<int> providerReleases{0};
// Counts each release and still runs the default release, so the provider context is really freed.
void CountProviderRelease(SessionContext &session) {
  ++providerReleases;
  DefaultSessionSeams().releaseProviderContext(session);
}

// A termination from inside this thread's own call ends nothing. When two other threads then end
// the session, the second returns at once. The provider is released exactly once, and only after
// the call inside has ended.
TEST_F(SessionLifecycleTest, ASessionEndsOnceWhoeverEndsIt) {
  SessionSeams seams = DefaultSessionSeams();
  seams.releaseProviderContext = CountProviderRelease;
  ReplaceSessionSeams(seams);
  providerReleases = 0;
  KQControlStruct control{};
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&control, &status), 0);
  KQControlStruct copy = control;
  auto use = std::make_unique<SessionUse>(&control, &status);
  SessionContext *session = use->get();

  // From inside a call of this thread: nothing ends.
  EXPECT_EQ(KQTermination(&copy, &status), 0);
  EXPECT_EQ(status.numItems, 0u);
  EXPECT_TRUE(IsLiveSession(session));
  EXPECT_FALSE(SessionRefusesCalls(*session));

  std::thread first([&control] {
    OwnedStatus own;
    EXPECT_EQ(KQTermination(&control, &own), 0);
  });
  AwaitEnding(*session);
  std::thread second([&copy] {
    OwnedStatus own;
    EXPECT_EQ(KQTermination(&copy, &own), 0);
    EXPECT_EQ(own.numItems, 0u);
  });
  second.join();  // returns at once: the session is ending already
  EXPECT_EQ(providerReleases, 0);
  use.reset();
  first.join();
  EXPECT_EQ(providerReleases, 1);
  EXPECT_FALSE(IsLiveSession(session));
}

// A thread whose current session another thread ended does not take the
// session that gets the same place for its own; a pointer the library never
// made, or one into the middle of a session, finds no session.
TEST_F(SessionLifecycleTest, StaleAndForgedPointersFindNoSession) {
  KQControlStruct control{};
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&control, &status), 0);  // current on this thread
  // Kept to check that the next session is placed at the same address.
  void *ended = control.session;
  KQControlStruct next{};
  std::thread([&control, &next] {
    OwnedStatus own;
    ASSERT_EQ(KQTermination(&control, &own), 0);
    ASSERT_EQ(KQInitialization(&next, &own), 0);
  }).join();
  ASSERT_EQ(next.session, ended);  // the place freed last is taken again
  // This thread's current session was the ended one. It is not handed the new session that now
  // lives at the same address.
  EXPECT_EQ(CurrentSession(), nullptr);
  EXPECT_EQ(GetSessionContext(nullptr, nullptr), nullptr);

  char bytes[sizeof(SessionContext) + 16] = {};
  // Zeroed bytes, a pointer 8 bytes into them, and a pointer 8 bytes into a live session are all
  // refused as invalid.
  for (void *forged : {static_cast<void *>(bytes), static_cast<void *>(bytes + 8),
                       static_cast<void *>(static_cast<char *>(next.session) + 8)}) {
    KQControlStruct record{};
    record.session = forged;
    OwnedStatus refused;
    EXPECT_EQ(KQSetUserNameSource(&record, nullptr, &refused), 3);
    EXPECT_EQ(Entries(refused), kInvalidSession);
  }
  KQTermination(&next, &status);
}

// A thousand rounds, each taking a result slot (i % 50 varies its index) and ending the session.
// Anything left over from a round shows as a leak.
TEST_F(SessionLifecycleTest, AThousandSessionsOneAfterAnother) {
  for (int i = 0; i < 1000; ++i) {
    KQControlStruct control{};
    OwnedStatus status;
    ASSERT_EQ(KQInitialization(&control, &status), 0);
    GetResultSlot(32, i % 50, 2538);
    ASSERT_EQ(KQTermination(&control, &status), 0);
  }
}

// Eight threads each start and end 50 sessions while one shared session stays live. Each thread's
// record must resolve to its own session, and the shared record must stay resolvable throughout.
TEST_F(SessionLifecycleTest, SessionsOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 8;
  std::atomic<int> failures{0};
  KQControlStruct shared{};
  OwnedStatus sharedStatus;
  ASSERT_EQ(KQInitialization(&shared, &sharedStatus), 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        KQControlStruct control{};
        OwnedStatus status;
        // Failures are counted in an atomic and checked once on the main thread after all threads
        // have joined.
        if (KQInitialization(&control, &status) != 0) ++failures;
        if (GetSessionContext(&control, nullptr) != control.session) ++failures;
        if (GetSessionContext(&shared, nullptr) != shared.session) ++failures;
        if (KQTermination(&control, &status) != 0 || control.session != nullptr) ++failures;
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  KQTermination(&shared, &sharedStatus);
}

}  // namespace
}  // namespace kq::test
