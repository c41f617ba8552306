// The ONC RPC runtime as the session core uses it: runtime contexts made
// current per thread, client handles created through the port mapper or on a
// direct TCP connection, calls, their errors and time-outs. A thin layer over
// libtirpc (port mapper, XDR); the handles it makes have operations of their
// own (stream_client.h), whose calls a time-out bounds as a whole. The rest
// of the library reaches libtirpc's client side only here.
//
// Thread rules: the current runtime context, the creation error and the call
// deadline are per thread. A client handle is used by one thread at a time
// (the session's call lock serialises its calls).
#pragma once

#include <rpc/rpc.h>

#include <cstdint>
#include <string>

#include "platform/deadline.h"

namespace kq::rpc {

// The allocator pair of a runtime context. Memory that decoders allocate is
// handed to callers, who release it with the library's release functions, so
// the pair must use the C heap (as the library's own RpcAllocate/RpcFree do).
using AllocateFunction = void *(*)(uint32_t size);
using ReleaseFunction = void (*)(void *pointer);

struct RuntimeContext;

// Creates a context. A null allocator pair takes the parent's, or the C heap
// when there is no parent. Returns null when memory runs out. The caller owns
// the context and destroys it with DestroyRuntimeContext.
RuntimeContext *CreateRuntimeContext(RuntimeContext *parent, AllocateFunction allocate,
                                     ReleaseFunction release);

// Makes the context current for the calling thread (null clears) and returns it.
RuntimeContext *MakeRuntimeContextCurrent(RuntimeContext *context);

// The calling thread's current context, or null.
RuntimeContext *CurrentRuntimeContext();

// Destroys a context (null is ignored) and clears it from the calling thread
// when it is current there. Another thread on which it is still current keeps
// allocating and releasing with its pair (the C heap in the library) until it
// makes another context current; the destroyed context is not read again.
void DestroyRuntimeContext(RuntimeContext *context);

// Allocation through the current context's pair (the C heap without one).
// AllocateZeroed returns zero-filled memory, null for size 0 or when memory
// runs out. While a reply is decoded, each allocation is charged to its
// budget (reply_budget.h) and one past it is refused (null). Release
// ignores null.
void *AllocateZeroed(size_t size);

// A zero-filled array of `count` elements of T, null when the size overflows or memory is out.
template <class T>
T *AllocateZeroedArray(size_t count) {
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T *>(AllocateZeroed(count * sizeof(T)));
}
// The same without clearing, for blocks the caller fills whole.
void *Allocate(size_t size);
void Release(void *pointer);

// The network type for clients created through the port mapper: a connection-
// oriented transport, TCP over IPv4 or IPv6 (the only one CreateClient takes).
inline constexpr const char *kCircuitNetType = "circuit_n";

// Creates a client for a program and version on host through the port mapper
// (rpcbind). Returns null on failure; CreationErrorStatus and CreationErrorText
// then tell why (RPC_TIMEDOUT when the deadline passed while connecting or
// asking the port mapper). The caller destroys the handle with
// DestroyClient.
CLIENT *CreateClient(const char *host, uint32_t program, uint32_t version,
                     const char *net_type = kCircuitNetType, const Deadline &deadline = {});

// Creates a client on a direct TCP connection to host:port, without the port
// mapper: the host's addresses are tried in the order of the network
// configuration's TCP entries ("tcp6" for IPv6, "tcp" for IPv4). The handle
// closes its socket when destroyed. Returns null on failure with the creation
// error set (an unknown host, or the last connection error; RPC_TIMEDOUT
// when no address answered before the deadline).
CLIENT *ConnectDirect(const char *host, uint16_t port, uint32_t program, uint32_t version,
                      const Deadline &deadline = {});

// The calling thread's last creation error status (clnt_stat numbering, e.g.
// 15 for a program not registered) and its text, as the runtime writes it with
// an empty prefix (": RPC: Program not registered"): callers show it from its
// third character.
clnt_stat CreationErrorStatus();
std::string CreationErrorText();

// Calls procedure with the argument and result filters. Returns the RPC
// status (RPC_SUCCESS when the result record was decoded). The handle's own
// time-out, once set with SetTimeout, takes precedence over the one given
// here; either bounds the whole call (sending the request and receiving the
// whole reply), not each read, and so does the thread's ScopedCallDeadline.
// A connection closed by the peer fails the call; it never raises SIGPIPE.
clnt_stat Call(CLIENT *client, uint32_t procedure, xdrproc_t encode_arguments, void *arguments,
               xdrproc_t decode_result, void *result, timeval timeout);

// The error of the handle's last call: the status and, for RPC_AUTHERROR,
// the authentication failure reason (AUTH_BADCRED = 1, AUTH_REJECTEDCRED =
// 2, AUTH_TOOWEAK = 5 ...); reason is AUTH_OK for other statuses.
struct CallError {
  clnt_stat status;
  auth_stat reason;
  int errorNumber = 0;  // the system's, when the status carries one
};
CallError LastError(CLIENT *client);

// The text of that error with an empty prefix (": RPC: ...").
std::string CallErrorText(CLIENT *client);

// Sets the time-out every later call on the handle uses (0 is refused and
// leaves it as it was). False when it was not set.
bool SetTimeout(CLIENT *client, uint32_t seconds);

// Destroys a handle; null is ignored.
void DestroyClient(CLIENT *client);

}  // namespace kq::rpc
