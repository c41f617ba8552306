// The RPC runtime layer against the loopback server: clients through the port
// mapper and by direct port, creation errors, calls, the server's scripted
// faults as the caller sees them, and runtime contexts.
#include "platform/rpc_runtime.h"
#include "platform/reply_budget.h"
#include "platform/xdr_runtime.h"
#include "server/loopback_server.h"
#include "support/counting_allocator.h"
#include "support/python_runner.h"
#include "support/unanswered_listener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace kq::rpc {
namespace {

// The empty argument and result of the null procedure, in the coder shape
// the client calls take (xdr_void is declared without parameters).
bool_t CodeNothing(XDR *, void *) {
  // Reads and writes no bytes, so the null procedure's argument and result are empty on the wire
  // and this coder reports success on both sides.
  return TRUE;
}

using test::Fault;
using test::FaultKind;
using test::LoopbackServer;

// The procedure numbers that SetUp gives handlers on the server. A number with no handler, such as
// 99 in the fault cases, is answered as an unavailable procedure.
constexpr uint32_t kEchoProcedure = 5;
constexpr uint32_t kListProcedure = 6;
// Ten seconds is passed to every Call. Where a test sets a shorter time-out on the handle with
// SetTimeout, the expectations show that shorter one ending the call well before these ten
// seconds.
constexpr timeval kCallTimeout{10, 0};

// A counted array in the shape xdr::Array decodes into: items is allocated during decoding and
// count says how many there are. Every result of this type therefore goes through xdr::FreeDecoded
// after the call, whether the call succeeded or failed.
struct IntList {
  int32_t *items;
  uint32_t count;
};

// Codes a count followed by that many 32-bit integers, with no upper bound on the count. The
// element size tells the array coder how far apart the items lie in memory.
bool_t CodeIntList(XDR *stream, IntList *list) {
  return xdr::Array(stream, reinterpret_cast<void **>(&list->items), &list->count, xdr::kUnbounded,
                    sizeof(int32_t), reinterpret_cast<xdrproc_t>(xdr::Long32));
}

// Both coders are cast to xdrproc_t, the untyped shape that Call and the typed handlers take.
const auto kLong = reinterpret_cast<xdrproc_t>(xdr::Long32);
const auto kIntList = reinterpret_cast<xdrproc_t>(CodeIntList);

// Each test gets a freshly started loopback server in this process, with the echo and list
// handlers already set.
class RpcRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start()) << server_.error();
    // Echo: answers the negated argument. List: answers n, n+1, ... n+15.
    server_.SetHandler(kEchoProcedure, test::TypedHandler<int32_t, int32_t>(
                                           kLong, kLong,
                                           [](const test::ReceivedCall &, const int32_t &in,
                                              int32_t &out) { out = -in; }));
    // The list handler writes into the fixture's own array, which outlives the encoding of the
    // reply, so out only borrows that storage. With an argument of 3 the reply holds 3 through 18.
    server_.SetHandler(
        kListProcedure,
        test::TypedHandler<int32_t, IntList>(
            kLong, kIntList, [this](const test::ReceivedCall &, const int32_t &in, IntList &out) {
              for (uint32_t i = 0; i < kListLength; ++i)
                list_items_[i] = in + static_cast<int32_t>(i);
              out = {list_items_, kListLength};
            }));
  }

  // Connects by direct port to the server's program and does not go through the port mapper. Every
  // test that uses the default version 20 expects its calls to be accepted.
  CLIENT *Connect(uint32_t version = 20) {
    return ConnectDirect("127.0.0.1", server_.port(), test::kAdminProgram, version);
  }

  LoopbackServer server_;
  static constexpr uint32_t kListLength = 16;
  // Zeroed storage that the list handler overwrites on each call, so one reply's items never
  // depend on the previous call.
  int32_t list_items_[kListLength] = {};
};

TEST_F(RpcRuntime, DirectClientCallsEveryAddressOfTheServer) {
  std::vector<const char *> hosts = {"127.0.0.1", "localhost"};
  // The IPv6 loopback address is tried only where the server also listens on it.
  if (server_.serves_ipv6()) hosts.push_back("::1");
  for (const char *host : hosts) {
    SCOPED_TRACE(host);
    // The program and version here differ from Connect's, so the recorded call checked after the
    // loop shows that the given ones went out on the wire.
    CLIENT *client = ConnectDirect(host, server_.port(), test::kFastProgram, 12);
    ASSERT_NE(client, nullptr) << CreationErrorText();
    int32_t argument = 41;
    int32_t result = 0;
    EXPECT_EQ(Call(client, kEchoProcedure, kLong, &argument, kLong, &result, kCallTimeout),
              RPC_SUCCESS);
    EXPECT_EQ(result, -41);
    int socket = -1;
    // CLGET_FD yields the handle's socket. Its inode is saved so that the check after destruction
    // can tell a closed socket from a number that was reused at once.
    ASSERT_TRUE(clnt_control(client, CLGET_FD, reinterpret_cast<char *>(&socket)));
    struct stat before {};
    ASSERT_EQ(fstat(socket, &before), 0);
    DestroyClient(client);
    // The loopback server runs in this process, so its thread may take the freed number at
    // once: the socket is gone when the number is free or names another file.
    struct stat after {};
    const bool closed = fstat(socket, &after) != 0 || after.st_ino != before.st_ino;
    EXPECT_TRUE(closed) << "destroying a client closes its socket";
  }
  // One call per host reached the server, and calls are recorded in order, so calls[0] is the one
  // made to 127.0.0.1.
  const std::vector<test::ReceivedCall> calls = server_.Calls();
  ASSERT_EQ(calls.size(), hosts.size());
  EXPECT_EQ(calls[0].program, test::kFastProgram);
  EXPECT_EQ(calls[0].version, 12u);
  EXPECT_EQ(calls[0].procedure, kEchoProcedure);
}

// A connection's calls are numbered from a random first xid, one up per
// call: nobody who knows when it was made can tell its xids (a forged reply
// must carry the xid of the call it answers).
TEST_F(RpcRuntime, EachConnectionNumbersItsCallsFromARandomXid) {
  constexpr int kConnections = 3;
  for (int i = 0; i < kConnections; ++i) {
    CLIENT *client = Connect();
    ASSERT_NE(client, nullptr) << CreationErrorText();
    for (int32_t argument : {1, 2}) {
      int32_t result = 0;
      EXPECT_EQ(Call(client, kEchoProcedure, kLong, &argument, kLong, &result, kCallTimeout),
                RPC_SUCCESS);
    }
    DestroyClient(client);
  }
  const std::vector<test::ReceivedCall> calls = server_.Calls();
  ASSERT_EQ(calls.size(), 2u * kConnections);
  // Seconds since the epoch. A first xid taken from the clock would fall within 1000 of this value
  // and fail the check below.
  const auto now = static_cast<int64_t>(std::time(nullptr));
  std::set<uint32_t> firsts;
  for (int i = 0; i < kConnections; ++i) {
    // Each connection made exactly two calls, recorded in order, so indices 2i and 2i+1 are one
    // connection's pair.
    const uint32_t first = calls[2 * i].xid;
    EXPECT_EQ(calls[2 * i + 1].xid, first + 1);
    // Not the clock (the chance that a random number falls this close is
    // below one in two million).
    EXPECT_GT(std::llabs(static_cast<int64_t>(first) - now), 1000) << first;
    firsts.insert(first);
  }
  // All three first xids differ, so no two connections started from the same number.
  EXPECT_EQ(firsts.size(), static_cast<std::size_t>(kConnections));
}

TEST_F(RpcRuntime, CallRecordReadsTheSameInPython) {
  CLIENT *client = Connect();
  ASSERT_NE(client, nullptr);
  int32_t argument = -2;
  int32_t result = 0;
  ASSERT_EQ(Call(client, kEchoProcedure, kLong, &argument, kLong, &result, kCallTimeout),
            RPC_SUCCESS);
  DestroyClient(client);
  const std::vector<test::ReceivedCall> calls = server_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  // The raw call record as the server received it, converted to hex for the parser in the test
  // support directory.
  const std::string hex = test::ToHex(calls[0].record.data(), calls[0].record.size());
  std::string output;
  const std::string script = "import sys; sys.path.insert(0, '" KQ_TEST_SOURCE_DIR
                             "/support')\n"
                             "import rpc_wire\n"
                             "h, args = rpc_wire.parse_call(bytes.fromhex('" +
                             hex +
                             "'))\n"
                             "print(h['rpcvers'], h['prog'], h['vers'], h['proc'], args.hex())\n";
  ASSERT_EQ(test::RunPython(KQ_PYTHON, script, output), 0) << output;
  // The expected output is RPC version 2, program 390600 (the admin program Connect uses), version
  // 20, procedure 5, and the argument -2 as the big-endian two's-complement word fffffffe.
  EXPECT_EQ(output, "2 390600 20 5 fffffffe\n");
}

TEST_F(RpcRuntime, ServerSideFaultsReachTheCaller) {
  struct FaultCase {
    const char *name;
    Fault fault;
    uint32_t procedure;
    clnt_stat status;
    auth_stat reason;
  };
  // The two cut replies differ only in their procedure. The list reply is cut inside its results
  // and is reported as a decoding failure. The echo reply is cut in its header and is reported as
  // a receive failure.
  const FaultCase cases[] = {
      {"program unavailable",
       {FaultKind::ProgramUnavailable},
       kEchoProcedure,
       RPC_PROGUNAVAIL,
       AUTH_OK},
      {"version mismatch",
       {FaultKind::VersionMismatch},
       kEchoProcedure,
       RPC_PROGVERSMISMATCH,
       AUTH_OK},
      {"bad credentials",
       {FaultKind::AuthError, test::kAnyProcedure, 1, AUTH_BADCRED},
       kEchoProcedure,
       RPC_AUTHERROR,
       AUTH_BADCRED},
      {"rejected credentials",
       {FaultKind::AuthError, test::kAnyProcedure, 1, AUTH_REJECTEDCRED},
       kEchoProcedure,
       RPC_AUTHERROR,
       AUTH_REJECTEDCRED},
      {"too weak",
       {FaultKind::AuthError, test::kAnyProcedure, 1, AUTH_TOOWEAK},
       kEchoProcedure,
       RPC_AUTHERROR,
       AUTH_TOOWEAK},
      {"dropped connection", {FaultKind::DropConnection}, kEchoProcedure, RPC_CANTRECV, AUTH_OK},
      {"garbage results", {FaultKind::GarbageReply}, kListProcedure, RPC_CANTDECODERES, AUTH_OK},
      {"reply cut in its results",
       {FaultKind::TruncatedReply},
       kListProcedure,
       RPC_CANTDECODERES,
       AUTH_OK},
      {"reply cut in its header",
       {FaultKind::TruncatedReply},
       kEchoProcedure,
       RPC_CANTRECV,
       AUTH_OK},
      {"delay beyond the time-out",
       {FaultKind::Delay, test::kAnyProcedure, 1, AUTH_OK, 3000},
       kEchoProcedure,
       RPC_TIMEDOUT,
       AUTH_OK},
      {"unknown procedure", {FaultKind::Delay}, 99, RPC_PROCUNAVAIL, AUTH_OK},
  };
  for (const FaultCase &fault_case : cases) {
    SCOPED_TRACE(fault_case.name);
    server_.ScriptFault(fault_case.fault);
    CLIENT *client = Connect();
    ASSERT_NE(client, nullptr);
    // Sets a one-second handle time-out, which the 3000 ms delay case goes past.
    ASSERT_TRUE(SetTimeout(client, 1));
    // Counts allocations only from here on, so the checks after the call see what the call and its
    // reply decoding allocated.
    test::CountingAllocatorScope allocations;
    int32_t argument = 7;
    IntList list{};
    int32_t result = 0;
    // Only the list procedure has a result that allocates; every other case decodes into a plain
    // integer.
    const bool wants_list = fault_case.procedure == kListProcedure;
    const clnt_stat status =
        Call(client, fault_case.procedure, kLong, &argument, wants_list ? kIntList : kLong,
             wants_list ? static_cast<void *>(&list) : &result, kCallTimeout);
    EXPECT_EQ(status, fault_case.status);
    const CallError error = LastError(client);
    EXPECT_EQ(error.status, fault_case.status);
    EXPECT_EQ(error.reason, fault_case.reason);
    // Whatever the fault, the text begins with ": RPC: " followed by the message for the status.
    EXPECT_EQ(CallErrorText(client).substr(0, 7), ": RPC: ");
    // Freed even when the call fails, because a decode that stopped partway may already have
    // allocated the array in list.
    xdr::FreeDecoded(kIntList, &list);
    // Even when the reply is garbage or cut short, no single allocation is larger than 64 KiB plus
    // one byte.
    EXPECT_LE(allocations.largest(), size_t{64} * 1024 + 1);
    EXPECT_EQ(allocations.live(), 0u);
    DestroyClient(client);
  }
}

TEST_F(RpcRuntime, ScriptedFaultsApplyToTheirProcedureAndCount) {
  // The fault is limited to the list procedure for two calls. The echo call before them passes,
  // and the third list call succeeds once those two are used up.
  Fault fault{FaultKind::ProgramUnavailable};
  fault.procedure = kListProcedure;
  fault.times = 2;
  server_.ScriptFault(fault);
  CLIENT *client = Connect();
  ASSERT_NE(client, nullptr);
  struct Step {
    uint32_t procedure;
    clnt_stat status;
  };
  const Step steps[] = {{kEchoProcedure, RPC_SUCCESS},
                        {kListProcedure, RPC_PROGUNAVAIL},
                        {kListProcedure, RPC_PROGUNAVAIL},
                        {kListProcedure, RPC_SUCCESS}};
  for (const Step &step : steps) {
    int32_t argument = 3;
    IntList list{};
    int32_t result = 0;
    const bool wants_list = step.procedure == kListProcedure;
    EXPECT_EQ(Call(client, step.procedure, kLong, &argument, wants_list ? kIntList : kLong,
                   wants_list ? static_cast<void *>(&list) : &result, kCallTimeout),
              step.status);
    if (wants_list && step.status == RPC_SUCCESS) {
      ASSERT_EQ(list.count, kListLength);
      // With argument 3 the last of the 16 items is 3 + 15 = 18.
      EXPECT_EQ(list.items[kListLength - 1], 3 + static_cast<int32_t>(kListLength) - 1);
    }
    xdr::FreeDecoded(kIntList, &list);
  }
  DestroyClient(client);
  // All four calls reached the server, including the two it refused, so a scripted fault is sent
  // back as an answer and the call is not dropped.
  EXPECT_EQ(server_.Calls().size(), 4u);
}

TEST_F(RpcRuntime, CallOnAConnectionThePeerClosedFailsWithoutSignal) {
  // The server closes the connection on the first call, so every later call on this handle writes
  // to a socket that is closed at the far end.
  server_.ScriptFault({FaultKind::DropConnection});
  CLIENT *client = Connect();
  ASSERT_NE(client, nullptr);
  int32_t argument = 1;
  int32_t result = 0;
  EXPECT_NE(Call(client, kEchoProcedure, kLong, &argument, kLong, &result, kCallTimeout),
            RPC_SUCCESS);
  // The socket is now closed at the far end: writing to it would raise
  // SIGPIPE, which would end this process unless the layer guards it.
  for (int attempt = 0; attempt < 3; ++attempt)
    EXPECT_NE(Call(client, kEchoProcedure, kLong, &argument, kLong, &result, kCallTimeout),
              RPC_SUCCESS);
  DestroyClient(client);
}

// Arguments that fail to encode are not sent, not even in part: the server
// sees only the next call on the handle, which gets its reply.
TEST_F(RpcRuntime, ArgumentsThatFailToEncodeLeaveTheHandleUsable) {
  CLIENT *client = Connect();
  ASSERT_NE(client, nullptr);
  // Writes the value into the stream and then reports failure, so part of the argument is already
  // encoded when the failure happens.
  const auto half_written = +[](XDR *stream, int32_t *value) -> bool_t {
    xdr::Long32(stream, value);
    return FALSE;
  };
  int32_t argument = 5;
  int32_t result = 0;
  EXPECT_EQ(Call(client, kEchoProcedure, reinterpret_cast<xdrproc_t>(half_written), &argument,
                 kLong, &result, kCallTimeout),
            RPC_CANTENCODEARGS);
  // The same handle is used again, and this call is the only one the server records.
  EXPECT_EQ(Call(client, kEchoProcedure, kLong, &argument, kLong, &result, kCallTimeout),
            RPC_SUCCESS);
  EXPECT_EQ(result, -5);
  DestroyClient(client);
  EXPECT_EQ(server_.Calls().size(), 1u);
}

TEST_F(RpcRuntime, ServedVersionRangeIsEnforced) {
  LoopbackServer older;
  test::ServerOptions options;
  // A second server whose highest accepted version is 12.
  options.highest_version = 12;
  ASSERT_TRUE(older.Start(options)) << older.error();
  struct VersionCase {
    uint32_t program;
    uint32_t version;
    clnt_stat status;
  };
  // Version 12 is the highest this server accepts and 13 is past it. Version 6 is refused for the
  // admin program, while the list program takes version 7. Program 390601 is not served at all.
  const VersionCase cases[] = {
      {test::kAdminProgram, 12, RPC_SUCCESS},
      {test::kListProgram, 7, RPC_SUCCESS},
      {test::kAdminProgram, 13, RPC_PROGVERSMISMATCH},
      {test::kAdminProgram, 6, RPC_PROGVERSMISMATCH},
      {390601, 12, RPC_PROGUNAVAIL},
  };
  for (const VersionCase &version_case : cases) {
    SCOPED_TRACE(version_case.version);
    CLIENT *client =
        ConnectDirect("127.0.0.1", older.port(), version_case.program, version_case.version);
    ASSERT_NE(client, nullptr);
    // NULLPROC with empty coders, so the only thing checked is whether the program and version are
    // accepted.
    EXPECT_EQ(Call(client, NULLPROC, reinterpret_cast<xdrproc_t>(CodeNothing), nullptr,
                   reinterpret_cast<xdrproc_t>(CodeNothing), nullptr, kCallTimeout),
              version_case.status);
    DestroyClient(client);
  }
}

TEST_F(RpcRuntime, DirectCreationErrors) {
  // A port nobody listens on: take one from a socket and close it.
  LoopbackServer gone;
  ASSERT_TRUE(gone.Start());
  // The port of a server that has just stopped, so a connection to it is refused rather than left
  // unanswered.
  const uint16_t closed_port = gone.port();
  gone.Stop();
  struct ErrorCase {
    const char *host;
    uint16_t port;
    clnt_stat status;
    const char *text;
  };
  // A null host is reported in the same way as a name that does not resolve; names under .invalid
  // never resolve.
  const ErrorCase cases[] = {
      {"127.0.0.1", closed_port, RPC_SYSTEMERROR, "RPC: Remote system error - Connection refused"},
      {"no-such-host.invalid", server_.port(), RPC_UNKNOWNHOST, "RPC: Unknown host"},
      {nullptr, server_.port(), RPC_UNKNOWNHOST, "RPC: Unknown host"},
  };
  for (const ErrorCase &error_case : cases) {
    SCOPED_TRACE(error_case.text);
    EXPECT_EQ(ConnectDirect(error_case.host, error_case.port, test::kAdminProgram, 20), nullptr);
    EXPECT_EQ(CreationErrorStatus(), error_case.status);
    // The first two characters of the creation error text are dropped before the comparison.
    EXPECT_EQ(CreationErrorText().substr(2), error_case.text);
  }
}

// Measures elapsed seconds on the monotonic clock, so changes to the wall clock cannot skew the
// timing bounds.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Time-outs are deadlines: a connection that is never accepted, and a reply
// that arrives a byte at a time or never ends, give up when the time-out has
// passed, however the peer spreads its bytes.
TEST_F(RpcRuntime, ConnectionNeverAcceptedEndsAtItsDeadline) {
  test::UnansweredListener silent;
  ASSERT_TRUE(silent.Start()) << silent.error();
  const auto start = std::chrono::steady_clock::now();
  // Deadline::After(1) limits the creation of the connection itself, because no call is ever made
  // here.
  EXPECT_EQ(ConnectDirect("127.0.0.1", silent.port(), test::kAdminProgram, 20, Deadline::After(1)),
            nullptr);
  const double seconds = SecondsSince(start);
  EXPECT_EQ(CreationErrorStatus(), RPC_TIMEDOUT);
  EXPECT_EQ(CreationErrorText().substr(2), "RPC: Timed out");
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 4.0);
}

TEST_F(RpcRuntime, WholeCallEndsByTheTimeout) {
  struct SlowCase {
    const char *name;
    FaultKind kind;
    uint32_t byte_delay_ms;
    uint32_t handle_timeout;   // seconds; 0 leaves the handle's unset
    uint32_t scoped_deadline;  // seconds of a ScopedCallDeadline; 0 none
    clnt_stat status;
  };
  // The echo reply is 32 bytes with its record mark.
  const SlowCase cases[] = {
      {"32-byte reply at 100 ms a byte, 1 s time-out", FaultKind::SlowReply, 100, 1, 0,
       RPC_TIMEDOUT},
      {"endless reply, 1 s time-out", FaultKind::EndlessReply, 50, 1, 0, RPC_TIMEDOUT},
      {"endless reply at full speed", FaultKind::EndlessReply, 0, 1, 0, RPC_TIMEDOUT},
      {"the thread's deadline before the handle's", FaultKind::EndlessReply, 50, 10, 1,
       RPC_TIMEDOUT},
      {"32 bytes at 10 ms a byte within 3 s", FaultKind::SlowReply, 10, 3, 0, RPC_SUCCESS},
      {"a reply of another xid first", FaultKind::ForeignReplyFirst, 0, 3, 0, RPC_SUCCESS},
  };
  for (const SlowCase &slow : cases) {
    SCOPED_TRACE(slow.name);
    test::Fault fault{slow.kind};
    fault.delay_ms = slow.byte_delay_ms;
    server_.ScriptFault(fault);
    CLIENT *client = Connect();
    ASSERT_NE(client, nullptr);
    if (slow.handle_timeout != 0) {
      ASSERT_TRUE(SetTimeout(client, slow.handle_timeout));
    }
    int32_t argument = 9;
    int32_t result = 0;
    const auto start = std::chrono::steady_clock::now();
    clnt_stat status;
    {
      // The time-out ends these calls, however many bytes an endless reply
      // brings meanwhile.
      ReplyBudget unlimited(UINT64_MAX);
      ScopedReplyBudget reading(unlimited);
      std::optional<ScopedCallDeadline> bounded;
      // The scoped deadline covers calls this thread makes while bounded lives, and it ends with
      // the enclosing block.
      if (slow.scoped_deadline != 0) bounded.emplace(Deadline::After(slow.scoped_deadline));
      status = Call(client, kEchoProcedure, kLong, &argument, kLong, &result, kCallTimeout);
    }
    const double seconds = SecondsSince(start);
    EXPECT_EQ(status, slow.status);
    EXPECT_EQ(LastError(client).status, slow.status);
    if (slow.status == RPC_SUCCESS) {
      EXPECT_EQ(result, -9);
    } else {
      // Every failing case has a one-second limit, so it must end no earlier than 0.9 s and no
      // later than 2.5 s.
      EXPECT_GE(seconds, 0.9);
      EXPECT_LT(seconds, 2.5);
    }
    DestroyClient(client);
  }
}

// Reports whether a client for rpcbind version 4 on the local host could be created. The client is
// destroyed at once, and afterwards only its pointer is compared.
bool PortMapperAnswers() {
  CLIENT *client = CreateClient("127.0.0.1", RPCBPROG, RPCBVERS4);
  DestroyClient(client);
  return client != nullptr;
}

TEST(RpcRuntimePortMapper, ClientThroughRpcbindCallsTheServer) {
  if (!PortMapperAnswers())
    GTEST_SKIP() << "rpcbind is not running (tools/start-rpcbind.sh starts it)";
  // A program of the transient range unique to this process, so that test
  // programs running at once do not collide in rpcbind.
  const uint32_t program = 0x40000000u + static_cast<uint32_t>(getpid() % 0x100000);
  LoopbackServer server;
  test::ServerOptions options;
  options.programs = {program};
  options.highest_version = 8;
  options.register_with_rpcbind = true;
  ASSERT_TRUE(server.Start(options)) << server.error();

  // Created through rpcbind, so the client learns the port from the server's registration and not
  // from server.port().
  CLIENT *client = CreateClient("localhost", program, 8);
  ASSERT_NE(client, nullptr) << CreationErrorText();
  EXPECT_EQ(Call(client, NULLPROC, reinterpret_cast<xdrproc_t>(CodeNothing), nullptr,
                 reinterpret_cast<xdrproc_t>(CodeNothing), nullptr, kCallTimeout),
            RPC_SUCCESS);
  DestroyClient(client);
  ASSERT_EQ(server.Calls().size(), 1u);

  server.Stop();
  EXPECT_EQ(CreateClient("localhost", program, 8), nullptr)
      << "the registration ends with the server";
}

TEST(RpcRuntimePortMapper, UnregisteredProgramGivesStatus15) {
  if (!PortMapperAnswers())
    GTEST_SKIP() << "rpcbind is not running (tools/start-rpcbind.sh starts it)";
  // Program 390697 was never registered. Status 15 is RPC_PROGNOTREGISTERED in the clnt_stat
  // numbering, as the error text confirms.
  EXPECT_EQ(CreateClient("localhost", 390697, 20), nullptr);
  EXPECT_EQ(CreationErrorStatus(), 15);
  EXPECT_EQ(CreationErrorText().substr(2), "RPC: Program not registered");
}

TEST(RpcRuntimeContext, CurrentPerThreadWithInheritedAllocator) {
  // Static so that the captureless lambda can count through it and still convert to a plain
  // function pointer.
  static int allocations = 0;
  const auto allocate = +[](uint32_t size) -> void * {
    ++allocations;
    return malloc(size);
  };
  RuntimeContext *parent = CreateRuntimeContext(nullptr, allocate, free);
  // A null allocator and release make the child use its parent's pair, so the single allocation
  // below goes through the counting function.
  RuntimeContext *child = CreateRuntimeContext(parent, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(MakeRuntimeContextCurrent(child), child);
  EXPECT_EQ(CurrentRuntimeContext(), child);
  void *memory = AllocateZeroed(16);
  EXPECT_EQ(allocations, 1) << "the child allocates with its parent's pair";
  Release(memory);
  RuntimeContext *seen_elsewhere = child;
  // A new thread starts with no current context, even though this thread has one.
  std::thread([&] { seen_elsewhere = CurrentRuntimeContext(); }).join();
  EXPECT_EQ(seen_elsewhere, nullptr);
  DestroyRuntimeContext(child);
  EXPECT_EQ(CurrentRuntimeContext(), nullptr) << "destroying the current context clears it";
  DestroyRuntimeContext(parent);
  EXPECT_EQ(MakeRuntimeContextCurrent(nullptr), nullptr);
  // With no context current, a zeroed allocation of zero bytes returns null.
  EXPECT_EQ(AllocateZeroed(0), nullptr);
}

// A session ended on one thread destroys its context while another thread,
// which called into that session before, still has it current: that thread's
// later allocations and releases must not read the destroyed context.
TEST(RpcRuntimeContext, ContextDestroyedOnAnotherThreadIsNotReadAgain) {
  RuntimeContext *context = CreateRuntimeContext(nullptr, nullptr, nullptr);
  ASSERT_NE(context, nullptr);
  MakeRuntimeContextCurrent(context);
  // The context is destroyed on another thread while it is still current on this one.
  std::thread([context] { DestroyRuntimeContext(context); }).join();
  void *memory = AllocateZeroed(32);
  ASSERT_NE(memory, nullptr);
  // The last of the 32 bytes reads zero, so zeroed allocation still works on this thread after its
  // current context was destroyed elsewhere.
  EXPECT_EQ(static_cast<unsigned char *>(memory)[31], 0);
  Release(memory);
  // Whatever this thread sees as current after the destruction on the other thread is used as the
  // parent of the new context.
  RuntimeContext *next = CreateRuntimeContext(CurrentRuntimeContext(), nullptr, nullptr);
  ASSERT_NE(next, nullptr);
  MakeRuntimeContextCurrent(next);
  Release(AllocateZeroed(8));
  DestroyRuntimeContext(next);
  // Destroying the context that is current on this thread leaves none current.
  EXPECT_EQ(CurrentRuntimeContext(), nullptr);
}

}  // namespace
}  // namespace kq::rpc
