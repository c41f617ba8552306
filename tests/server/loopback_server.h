// The loopback server: a real ONC RPC server (RFC 5531, record marking over
// TCP) on 127.0.0.1 and ::1 for tests and the example. It serves programs
// 390600, 390620 and 390635 (or the programs configured) for versions 7 up to
// a configured highest version, answers procedure 0 with an empty reply and
// every other procedure through a handler that tests install, and can be told
// to misbehave (see Fault). Each connection is served on a thread of its own.
#pragma once

#include <rpc/rpc.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kq::test {

inline constexpr uint32_t kAdminProgram = 390600;
inline constexpr uint32_t kFastProgram = 390620;
inline constexpr uint32_t kListProgram = 390635;
inline constexpr uint32_t kLowestVersion = 7;
inline constexpr uint32_t kHighestVersion = 20;

// One call as the server received it.
struct ReceivedCall {
  uint32_t xid = 0;
  uint32_t program = 0;
  uint32_t version = 0;
  uint32_t procedure = 0;
  uint32_t credential_flavor = 0;
  uint32_t connection = 0;         // the connection it came on, numbered from 1
  std::vector<uint8_t> arguments;  // the XDR bytes after the call header
  std::vector<uint8_t> record;     // the whole call message, record marks removed
};

// Answers one call: writes the XDR result bytes and returns SUCCESS, or
// returns another accept status (GARBAGE_ARGS when the arguments do not
// decode, SYSTEM_ERR ...), whose reply carries no results.
using Handler = std::function<accept_stat(const ReceivedCall &call, std::vector<uint8_t> &results)>;

// A handler that decodes the arguments with args_filter into a zeroed Args,
// lets answer fill a zeroed Result and encodes it with result_filter. The
// decoded arguments are released after the answer; what answer puts into the
// result stays answer's (it is not released here).
template <class Args, class Result>
Handler TypedHandler(xdrproc_t args_filter, xdrproc_t result_filter,
                     std::function<void(const ReceivedCall &, const Args &, Result &)> answer);

enum class FaultKind {
  ProgramUnavailable,  // accepted, PROG_UNAVAIL
  VersionMismatch,     // accepted, PROG_MISMATCH with the served range
  AuthError,           // denied, AUTH_ERROR with auth_reason
  Delay,               // the normal reply, sent after delay_ms
  DropConnection,      // the connection is closed instead of a reply (after
                       // delay_ms)
  GarbageReply,        // a success header followed by `payload` as the results
  TruncatedReply,      // the normal reply cut to half its length, then the
                       // connection is closed
  SlowReply,           // the normal reply (record mark included), one byte
                       // every delay_ms
  EndlessReply,        // a record that never ends, one byte every delay_ms
                       // (at full speed without a delay) until the peer or
                       // the server closes
  ForeignReplyFirst,   // a success reply of another xid, then the normal one
  EndlessResults,      // a success header with `payload` as the start of the
                       // results, then bytes without end in a record that
                       // never ends, as EndlessReply sends them
  FlippedBit,          // the normal reply with the low bit of the middle byte
                       // of its results flipped (changed on the way)
};

inline constexpr uint32_t kAnyProcedure = 0xFFFFFFFFu;

// A fault applies to the next `times` calls of `procedure` (any procedure
// with kAnyProcedure), in the order the faults were scripted.
struct Fault {
  FaultKind kind;
  uint32_t procedure = kAnyProcedure;
  uint32_t times = 1;
  auth_stat auth_reason = AUTH_BADCRED;
  uint32_t delay_ms = 0;
  std::vector<uint8_t> payload{0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF};
};

struct ServerOptions {
  std::vector<uint32_t> programs{kAdminProgram, kFastProgram, kListProgram};
  uint32_t highest_version = kHighestVersion;
  // Register every program and version with rpcbind for "tcp" and "tcp6"
  // (removed again on Stop).
  bool register_with_rpcbind = false;
};

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();  // stops the server
  LoopbackServer(const LoopbackServer &) = delete;
  LoopbackServer &operator=(const LoopbackServer &) = delete;

  // Listens on a free port of 127.0.0.1 (and ::1 when the host has IPv6)
  // and starts serving. False with error() set when it cannot.
  bool Start(const ServerOptions &options = {});
  void Stop();

  uint16_t port() const;
  bool serves_ipv6() const;
  const std::string &error() const;

  void SetHandler(uint32_t procedure, Handler handler);
  void ScriptFault(const Fault &fault);
  void ClearFaults();

  // The calls received so far, oldest first.
  std::vector<ReceivedCall> Calls() const;
  void ClearCalls();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Encodes a record with its filter into bytes; false when encoding fails.
bool EncodeRecord(xdrproc_t filter, void *record, std::vector<uint8_t> &bytes);
// Decodes bytes into a record with its filter; the caller releases the
// record with kq::xdr::FreeDecoded also when decoding fails.
bool DecodeRecord(const std::vector<uint8_t> &bytes, xdrproc_t filter, void *record);
// DecodeRecord as a server reads a request: false unless the record takes
// every byte.
bool DecodeWholeRecord(const std::vector<uint8_t> &bytes, xdrproc_t filter, void *record);

template <class Args, class Result>
Handler TypedHandler(xdrproc_t args_filter, xdrproc_t result_filter,
                     std::function<void(const ReceivedCall &, const Args &, Result &)> answer) {
  return [=](const ReceivedCall &call, std::vector<uint8_t> &results) {
    Args args{};
    const bool decoded = DecodeRecord(call.arguments, args_filter, &args);
    accept_stat status = GARBAGE_ARGS;
    if (decoded) {
      Result result{};
      answer(call, args, result);
      status = EncodeRecord(result_filter, &result, results) ? SUCCESS : SYSTEM_ERR;
    }
    xdr_free(args_filter, reinterpret_cast<char *>(&args));
    return status;
  };
}

}  // namespace kq::test
