// Server, login and connection records: the port and program settings, the
// choice of connection and program, closing connections, the address texts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine_fixture.h"
#include "platform/rpc_runtime.h"
#include "session/connections/connection_choice.h"
#include "session/connections/host_address.h"
#include "session/connections/network_connections.h"

namespace kq::test {
namespace {

using ConnectionTest = EngineTest;

// Each case sets a port and a program on the server "other". A rejected program gives one status
// of type 2 and code 8201 whose appended text is the program. A port outside 0 to 65535 gives code
// 8202 with the port as text, as 65536 and -1 do. The accepted cases sit beside rejected ones, as
// 390619 beside 390618 and 390694 beside 390695. This shows where each accepted program range
// ends.
TEST_F(ConnectionTest, SetServerPortChecksProgramAndPort) {
  // statuses lists the (type, code) pairs the call must leave, and is empty when it succeeds.
  // appended is the text its one item must carry, or nullptr when the call succeeds.
  struct Case {
    int port;
    int program;
    std::vector<std::pair<unsigned, int>> statuses;
    const char *appended;
  };
  const Case cases[] = {
      {0, 390603, {{2, 8201}}, "390603"},
      {0, 390670, {{2, 8201}}, "390670"},
      {0, 390679, {{2, 8201}}, "390679"},
      {0, 390695, {{2, 8201}}, "390695"},
      {0, 390618, {{2, 8201}}, "390618"},
      {0, -5, {{2, 8201}}, "-5"},
      {65536, 0, {{2, 8202}}, "65536"},
      {-1, 0, {{2, 8202}}, "-1"},
      {0, 0, {}, nullptr},
      {65535, 390600, {}, nullptr},
      {7, 390619, {}, nullptr},
      {7, 390669, {}, nullptr},
      {7, 390680, {}, nullptr},
      {7, 390694, {}, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.port) + " " + std::to_string(c.program));
    OwnedStatus status;
    const int result = KQSetServerPort(&control_, "other", c.port, c.program, &status);
    // The result is 0 when no status is left and 2 when the call reports an error.
    EXPECT_EQ(result, c.statuses.empty() ? 0 : 2);
    EXPECT_EQ(Entries(status), c.statuses);
    if (c.appended != nullptr) {
      ASSERT_EQ(status.numItems, 1u);
      EXPECT_STREQ(status.items[0].appendedText, c.appended);
      // A rejected call ends the case here, because the record is not the thing under test.
      continue;
    }
    // Only an accepted call gets here, and it must store both values as given, zeroes included.
    ServerRecord *record = GetServerRecord(session_, "other");
    EXPECT_EQ(record->port.load(), c.port);
    EXPECT_EQ(record->fixedProgram.load(), c.program);
  }
  // stranger never went through initialization, so it holds no session.
  KQControlStruct stranger{};
  OwnedStatus first, second;
  // A null status pointer gives 4 even with a valid control.
  EXPECT_EQ(KQSetServerPort(&control_, "other", 0, 0, nullptr), 4);
  // The control without a session gives 3, and the same two results are checked for
  // KQCloseNetworkConnections.
  EXPECT_EQ(KQSetServerPort(&stranger, "other", 0, 0, &first), 3);
  EXPECT_EQ(KQCloseNetworkConnections(&control_, nullptr), 4);
  EXPECT_EQ(KQCloseNetworkConnections(&stranger, &second), 3);
}

// The connection calls may run beside another thread's call: they leave the
// server whose version that call codes for as it is.
TEST_F(ConnectionTest, ConnectionCallsLeaveTheCurrentServerAlone) {
  ServerRecord *current = GetServerRecord(session_, control_.server);
  ASSERT_NE(current, nullptr);
  OwnedStatus status;
  // The port goes to the record of "elsewhere", which is not the session's current server.
  EXPECT_EQ(KQSetServerPort(&control_, "elsewhere", 7, 0, &status), 0);
  EXPECT_EQ(session_->currentServer, current);
  // A copy of the control naming "elsewhere" closes that server's connections and not the current
  // one's.
  KQControlStruct other = control_;
  std::strcpy(other.server, "elsewhere");
  EXPECT_EQ(KQCloseNetworkConnections(&other, &status), 0);
  EXPECT_EQ(session_->currentServer, current);
  // Closing connections keeps the port set for the record.
  EXPECT_EQ(GetServerRecord(session_, "elsewhere", false)->port.load(), 7);
}

TEST_F(ConnectionTest, SetServerPortDropsOnlyWhatChanged) {
  OwnedStatus status;
  // A first call opens the main handle, so there is something for the later calls to drop or keep.
  ASSERT_TRUE(Cancel(status));
  ServerRecord *record = Server();
  // An extra handle is opened straight to the test server and put in the second slot. Then the
  // second slot can be seen to survive a program change and to drop on a port change.
  CLIENT *spare = rpc::ConnectDirect("127.0.0.1", server_.port(), 390696, 5);
  ASSERT_NE(spare, nullptr);
  record->secondClient.StoreInUse(spare);
  // Ending its use leaves the slot holding a handle that no call is using.
  record->secondClient.End(spare);
  // A nonzero state lets the test see it go back to 0 when the main handle is dropped.
  record->connectionState = 3;

  // The same port and program: nothing changes.
  EXPECT_EQ(KQSetServerPort(&control_, "127.0.0.1", server_.port(), 0, &status), 0);
  EXPECT_FALSE(record->mainClient.Empty());
  EXPECT_EQ(record->connectionState.load(), 3);
  // A new program on the same port drops the main handle only.
  EXPECT_EQ(KQSetServerPort(&control_, "127.0.0.1", server_.port(), 390620, &status), 0);
  EXPECT_TRUE(record->mainClient.Empty());
  EXPECT_FALSE(record->secondClient.Empty());
  EXPECT_EQ(record->connectionState.load(), 0);
  // A new port drops both.
  EXPECT_EQ(KQSetServerPort(&control_, "127.0.0.1", 1, 390620, &status), 0);
  EXPECT_TRUE(record->secondClient.Empty());

  // The next call reconnects on the program now fixed for the server.
  EXPECT_EQ(KQSetServerPort(&control_, "127.0.0.1", server_.port(), 390620, &status), 0);
  server_.ClearCalls();
  // Exactly one call must reach the server, and it must carry the program fixed for the server
  // rather than a default one.
  ASSERT_TRUE(Cancel(status, 30, Queue::kList));
  ASSERT_EQ(server_.Calls().size(), 1u);
  EXPECT_EQ(server_.Calls()[0].program, 390620u);
}

// A session started with KQTCPPORT set reaches every server at that port:
// the port KQSetServerPort gives a server is then not used.
TEST_F(ConnectionTest, TheTcpPortSettingWinsOverThePortSetForAServer) {
  // The environment setting takes effect when a session starts, so the fixture's session is closed
  // first and a new one is started under it.
  CloseSession(control_);
  // The variable holds the test server's real port for the lifetime of tcpPort.
  ScopedEnv tcpPort("KQTCPPORT", std::to_string(server_.port()).c_str());
  std::strcpy(control_.user, "Demo");
  std::strcpy(control_.server, "127.0.0.1");
  OwnedStatus started;
  // Initialization may return 0 or 1, and both count as a started session here.
  ASSERT_LE(KQInitialization(&control_, &started), 1);
  session_ = static_cast<SessionContext *>(control_.session);
  OwnedStatus portStatus;
  // Port 1 is stored on the record (checked next), yet the call below still reaches the test
  // server at the KQTCPPORT port.
  ASSERT_EQ(KQSetServerPort(&control_, "127.0.0.1", 1, 0, &portStatus), 0);
  EXPECT_EQ(Server()->port.load(), 1);

  server_.ClearCalls();
  OwnedStatus status;
  EXPECT_TRUE(Cancel(status));
  EXPECT_EQ(server_.Calls().size(), 1u);
}

TEST_F(ConnectionTest, CloseNetworkConnectionsDropsTheHandlesAndTheNextCallReconnects) {
  OwnedStatus status;
  // The first call leaves an open main handle to close.
  ASSERT_TRUE(Cancel(status));
  EXPECT_FALSE(Server()->mainClient.Empty());
  EXPECT_EQ(KQCloseNetworkConnections(&control_, &status), 0);
  EXPECT_TRUE(Server()->mainClient.Empty());
  EXPECT_TRUE(session_->connectionsClosed);
  // The second Cancel has to open a new handle. Both Cancels reach the server, which makes 2
  // calls.
  ASSERT_TRUE(Cancel(status));
  EXPECT_EQ(server_.Calls().size(), 2u);
}

TEST_F(ConnectionTest, SpareClientSlotsAreReleasedOnce) {
  OwnedStatus status;
  ASSERT_TRUE(Cancel(status));
  // Borrowing the main handle and giving it back yields a pointer that the main slot still owns.
  CLIENT *shared = Server()->mainClient.Begin();
  ASSERT_NE(shared, nullptr);
  Server()->mainClient.End(shared);
  // Slot 1 gets the same handle as the main slot. Closing it must also empty the main slot
  // (checked below), so the handle is let go once and not twice.
  session_->spareClient[1] = shared;
  // Slot 2 gets a handle of its own on the list program.
  session_->spareClient[2] = rpc::ConnectDirect("127.0.0.1", server_.port(), kListProgram, 20);
  ASSERT_NE(session_->spareClient[2], nullptr);
  CloseQueueClient(&control_, 1);
  EXPECT_EQ(session_->spareClient[1], nullptr);
  EXPECT_TRUE(Server()->mainClient.Empty());
  DestroyQueueClient(session_, 2);
  EXPECT_EQ(session_->spareClient[2], nullptr);
  // A second destroy on an emptied slot must do nothing.
  DestroyQueueClient(session_, 2);  // nothing left
}

TEST_F(ConnectionTest, NoServerListeningGives90WithTheRuntimesText) {
  // A port nobody listens on: bound once, then released.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length), 0);
  close(probe);
  OwnedStatus portStatus;
  ASSERT_EQ(KQSetServerPort(&control_, "127.0.0.1", ntohs(address.sin_port), 0, &portStatus), 0);

  OwnedStatus status;
  EXPECT_FALSE(Cancel(status));
  // A failed connect gives one status of type 2 and code 90. Its text begins with the host and the
  // RPC runtime's own message.
  ASSERT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, 90}}));
  const std::string text = status.items[0].appendedText;
  EXPECT_EQ(text.rfind("127.0.0.1 : RPC: ", 0), 0u) << text;
  // The failed connect leaves the main version at 20.
  EXPECT_EQ(Server()->mainVersion, 20);
}

// Session program 390620, or a server fixed to 390620, sends queues 1 and 2 to connection 1.
// Program 390600 sends them to connection 0. A plain server maps queue 0 to 0 and queue 1 to 1,
// and so does a null server for queue 1.
TEST_F(ConnectionTest, ChooseConnection) {
  ServerRecord *plain = GetServerRecord(session_, "127.0.0.1");
  ServerRecord *fixedFast = GetServerRecord(session_, "fixed-fast");
  fixedFast->fixedProgram = 390620;
  ServerRecord *fixedAdmin = GetServerRecord(session_, "fixed-admin");
  fixedAdmin->fixedProgram = 390600;
  struct Case {
    uint32_t sessionProgram;
    ServerRecord *server;
    int queue;
    int expected;
  };
  const Case cases[] = {
      {390620, nullptr, 0, 0}, {390620, nullptr, 1, 1}, {390620, nullptr, 2, 1},
      {390600, nullptr, 1, 0}, {390600, nullptr, 2, 0}, {0, fixedFast, 0, 0},
      {0, fixedFast, 1, 1},    {0, fixedFast, 2, 1},    {0, fixedAdmin, 1, 0},
      {0, fixedAdmin, 2, 0},   {0, plain, 0, 0},        {0, plain, 1, 1},
      {0, nullptr, 1, 1},
  };
  for (const Case &c : cases) {
    uint8_t unknown = 0;
    EXPECT_EQ(ChooseConnection(&control_, c.sessionProgram, c.server, QueueOfConnection(c.queue),
                               ProgramKind::kMain, &unknown),
              c.expected)
        << c.sessionProgram << " " << c.queue;
    // None of these choices depends on an unknown server version, so the flag stays 0.
    EXPECT_EQ(unknown, 0);
  }

  // The list queue rests on the version known from a login of connection 0
  // or 1 of the server.
  uint8_t unknown = 0;
  // With no login record on the server, the list queue goes to connection 2 and the version is
  // flagged as unknown.
  EXPECT_EQ(ChooseConnection(&control_, 0, plain, Queue::kList, ProgramKind::kMain, &unknown), 2);
  EXPECT_EQ(unknown, 1);
  // A login on connection 0 with main version 7 makes the version known, and the list queue then
  // goes to connection 1.
  LoginRecord *login = AddLoginRecord(session_, control_, 0);
  ASSERT_NE(login, nullptr);
  login->mainVersion = 7;
  unknown = 0;
  EXPECT_EQ(ChooseConnection(&control_, 0, plain, Queue::kList, ProgramKind::kMain, &unknown), 1);
  EXPECT_EQ(unknown, 0);
  uint8_t known = 0;
  // The version from that login is reported as known.
  EXPECT_EQ(GetServerVersion(&control_, ProgramKind::kMain, &known), 7);
  EXPECT_EQ(known, 1);
  EXPECT_EQ(GetServerVersion(&control_, ProgramKind::kSecond, &known), 5);
  std::strcpy(control_.server, "elsewhere");
  // A server with no login record reports 20 with known set to 0.
  EXPECT_EQ(GetServerVersion(&control_, ProgramKind::kMain, &known), 20);
  EXPECT_EQ(known, 0);
}

// With nothing fixed, connections 0, 1 and 2 get 390600, 390620 and 390635. A session program
// replaces the program of connection 1, and that of connection 2 only while programFixed is 1. A
// server program fills in where the session names none. Connection 0 keeps 390600 in every case
// shown.
TEST_F(ConnectionTest, ProgramOfAConnection) {
  ServerRecord *server = GetServerRecord(session_, "127.0.0.1");
  struct Case {
    uint32_t sessionProgram;
    uint32_t fixedSwitch;
    int32_t serverProgram;
    int index;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 390600},      {0, 0, 0, 1, 390620},           {0, 0, 0, 2, 390635},
      {390650, 0, 0, 1, 390650}, {390650, 1, 390660, 2, 390650}, {0, 0, 390660, 1, 390660},
      {0, 1, 390660, 2, 390660},  // a fixed 0 names no program
      {390650, 1, 0, 0, 390600},
  };
  for (const Case &c : cases) {
    session_->fixedProgram = c.sessionProgram;
    session_->programFixed = c.fixedSwitch;
    server->fixedProgram = c.serverProgram;
    EXPECT_EQ(ProgramForConnection(*session_, *server, c.index), c.expected)
        << c.sessionProgram << " " << c.fixedSwitch << " " << c.serverProgram << " " << c.index;
  }
  // The session and server settings go back to zero so that nothing after the loop sees the last
  // case's values.
  session_->fixedProgram = 0;
  session_->programFixed = 0;
  server->fixedProgram = 0;
}

// A login record is found only by the same connection index, user, and auth string, and the user
// must match in case and length.
TEST_F(ConnectionTest, LoginRecordsMatchOnEveryKeyExactly) {
  LoginRecord *login = AddLoginRecord(session_, control_, 1);
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(FindLoginRecord(&control_, 1, nullptr), login);
  EXPECT_EQ(FindLoginRecord(&control_, 0, nullptr), nullptr);
  KQControlStruct other = control_;
  std::strcpy(other.user, "demo");
  EXPECT_EQ(FindLoginRecord(&other, 1, nullptr), nullptr);
  other = control_;
  std::strcpy(other.authString, "x");
  EXPECT_EQ(FindLoginRecord(&other, 1, nullptr), nullptr);
  // A key's prefix or extension is another key.
  for (const char *user : {"Dem", "Demo2", ""}) {
    other = control_;
    std::strcpy(other.user, user);
    EXPECT_EQ(FindLoginRecord(&other, 1, nullptr), nullptr) << user;
  }
  // The longest user a record keeps matches; a member filled to its end
  // without a terminator is longer than any record's.
  KQControlStruct longest = control_;
  // The user is filled to one short of the member's size and terminated. That is the longest user
  // a record can keep.
  std::memset(longest.user, 'u', sizeof longest.user - 1);
  longest.user[sizeof longest.user - 1] = '\0';
  LoginRecord *longestLogin = AddLoginRecord(session_, longest, 1);
  ASSERT_NE(longestLogin, nullptr);
  EXPECT_EQ(FindLoginRecord(&longest, 1, nullptr), longestLogin);
  // Overwriting the terminator makes the member all 'u' with no end, and such a user must not
  // match.
  longest.user[sizeof longest.user - 1] = 'u';
  EXPECT_EQ(FindLoginRecord(&longest, 1, nullptr), nullptr);
  RemoveLoginRecord(session_, 1, longestLogin);
  // Removing a login record leaves the server record in place.
  EXPECT_EQ(GetServerRecord(session_, "127.0.0.1"), Server());
  // Server info does not exist until it is added, and a new entry starts with language en_US.ascii
  // and a cutoff of -1.
  EXPECT_EQ(FindServerInfo(session_, "127.0.0.1"), nullptr);
  ServerInfoRecord *info = AddServerInfo(session_, "127.0.0.1");
  EXPECT_EQ(FindServerInfo(session_, "127.0.0.1"), info);
  EXPECT_STREQ(info->language, "en_US.ascii");
  EXPECT_EQ(info->twoDigitYearCutoff, -1);
  RemoveLoginRecord(session_, 1, login);
  EXPECT_EQ(FindLoginRecord(&control_, 1, nullptr), nullptr);
}

// An address list as getaddrinfo hands it out.
class AddressList {
 public:
  // The text is parsed as IPv4 first and as IPv6 otherwise. Text that is neither fails the test,
  // and the address family is copied into the addrinfo.
  void Add(const char *text) {
    auto &entry = entries_.emplace_back();
    std::memset(&entry.storage, 0, sizeof entry.storage);
    if (inet_pton(AF_INET, text, &reinterpret_cast<sockaddr_in &>(entry.storage).sin_addr) == 1) {
      entry.storage.ss_family = AF_INET;
      entry.info.ai_addrlen = sizeof(sockaddr_in);
    } else {
      ASSERT_EQ(
          inet_pton(AF_INET6, text, &reinterpret_cast<sockaddr_in6 &>(entry.storage).sin6_addr), 1);
      entry.storage.ss_family = AF_INET6;
      entry.info.ai_addrlen = sizeof(sockaddr_in6);
    }
    entry.info.ai_family = entry.storage.ss_family;
  }
  // The address and next pointers are set only here, because growing the vector in Add moves the
  // entries and would leave earlier pointers dangling. An empty list gives nullptr.
  const addrinfo *Head() {
    for (size_t i = 0; i < entries_.size(); ++i) {
      entries_[i].info.ai_addr = reinterpret_cast<sockaddr *>(&entries_[i].storage);
      entries_[i].info.ai_next = i + 1 < entries_.size() ? &entries_[i + 1].info : nullptr;
    }
    return entries_.empty() ? nullptr : &entries_[0].info;
  }

 private:
  // Each entry keeps its addrinfo beside storage large enough for either address family.
  struct Entry {
    addrinfo info{};
    sockaddr_storage storage{};
  };
  std::vector<Entry> entries_;
};

// The caller's password a login keeps is wiped when the record ends, so it
// does not stay behind in freed memory.
TEST(LoginRecordMemory, ThePasswordIsWipedWhenTheRecordEnds) {
  // The record is built in a local buffer with placement new. After its destructor runs, the test
  // can read its bytes without touching freed memory.
  alignas(LoginRecord) unsigned char storage[sizeof(LoginRecord)]{};
  auto *login = new (storage) LoginRecord;
  std::strcpy(login->password, "secret pw");
  login->~LoginRecord();
  const char secret[] = "secret pw";
  // The password is searched for without its terminator, and reaching the end of the buffer means
  // it was not found.
  EXPECT_EQ(std::search(storage, storage + sizeof storage, secret, secret + sizeof secret - 1),
            storage + sizeof storage);
}

TEST(HostAddressText, ChoosesThePreferredAddress) {
  struct Case {
    std::vector<const char *> addresses;
    size_t size;
    int result;
    const char *text;
  };
  const Case cases[] = {
      {{"::1", "fe80::1", "10.0.0.5"}, 64, 0, "10.0.0.5"},
      {{"fe80::1", "fe80::2"}, 64, -1, "NAME or SERVICE is unknown"},
      {{"10.0.0.5"}, 4, -1, "Mem"},
      {{"::1", "127.0.0.1"}, 64, 0, "127.0.0.1"},
      {{"127.0.0.1", "2001:db8::7", "10.1.1.1", "10.2.2.2"}, 64, 0, "10.1.1.1"},
      {{"::1", "2001:db8::7"}, 64, 0, "2001:db8::7"},
      {{"::1"}, 64, 0, "::1"},
      {{}, 64, -1, "NAME or SERVICE is unknown"},
      {{"10.0.0.5"}, 9, 0, "10.0.0.5"},
      {{"10.0.0.5"}, 8, -1, "Memory "},
  };
  for (const Case &c : cases) {
    AddressList list;
    for (const char *address : c.addresses) list.Add(address);
    char buffer[64];
    // Filling the buffer with 'x' makes STREQ fail unless the function writes its own terminator.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(ChooseHostAddressText(buffer, c.size, list.Head()), c.result) << c.text;
    EXPECT_STREQ(buffer, c.text);
  }
  char buffer[64];
  EXPECT_EQ(GetHostAddressText(buffer, sizeof buffer, "127.0.0.1"), 0);
  EXPECT_STREQ(buffer, "127.0.0.1");
  // Names under the .invalid domain never resolve, so the lookup fails with the unknown-name text.
  EXPECT_EQ(GetHostAddressText(buffer, sizeof buffer, "no-such-host.invalid"), -1);
  EXPECT_STREQ(buffer, "NAME or SERVICE is unknown");
}

TEST(HostAddressText, ErrorTexts) {
  const std::pair<int, const char *> cases[] = {
      {8, "Memory allocation failure"},
      {10022, "Invalid value for ai_flags"},
      {10044, "ai_socktype not supported"},
      {10047, "ai_family not supported"},
      {10109, "SERVICE not supported for ai_socktype"},
      {11001, "NAME or SERVICE is unknown"},
      {11002, "Temporary failure in name resolution"},
      {11003, "Nonrecoverable failure in name resolution"},
      {0, "Unknown error"},
      {11004, "Unknown error"},
  };
  // Each listed code maps to its text, and codes outside the table, such as 0 and 11004, give
  // "Unknown error".
  for (const auto &[code, text] : cases) EXPECT_STREQ(GetAddrInfoErrorText(code), text);

  // What the resolver reports reaches the caller as the table's text, not
  // as an unknown name whatever went wrong.
  const std::pair<int, const char *> resolver[] = {
      {EAI_AGAIN, "Temporary failure in name resolution"},
      {EAI_FAIL, "Nonrecoverable failure in name resolution"},
      {EAI_NONAME, "NAME or SERVICE is unknown"},
      {EAI_MEMORY, "Memory allocation failure"},
      {EAI_BADFLAGS, "Invalid value for ai_flags"},
      {EAI_FAMILY, "ai_family not supported"},
      {EAI_SOCKTYPE, "ai_socktype not supported"},
      {EAI_SERVICE, "SERVICE not supported for ai_socktype"},
      {EAI_SYSTEM, "Unknown error"},
  };
  // The resolver's EAI codes are first turned into the table's codes, and EAI_SYSTEM has no entry
  // of its own.
  for (const auto &[code, text] : resolver)
    EXPECT_STREQ(GetAddrInfoErrorText(AddressErrorOfGetAddrInfo(code)), text) << code;
}

TEST(AddressHelpers, PortAndCopy) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  // The port is written in network byte order at the field of the given family.
  SetAddressPort(reinterpret_cast<sockaddr *>(&v4), AF_INET, 0x1234);
  EXPECT_EQ(v4.sin_port, htons(0x1234));
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  SetAddressPort(reinterpret_cast<sockaddr *>(&v6), AF_INET6, 80);
  EXPECT_EQ(v6.sin6_port, htons(80));
  // The copy is a heap block of the given length, equal byte for byte to the original, and the
  // test releases it with std::free.
  sockaddr *copy = CopyAddress(reinterpret_cast<sockaddr *>(&v6), sizeof v6);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, &v6, sizeof v6), 0);
  std::free(copy);
}

}  // namespace
}  // namespace kq::test
