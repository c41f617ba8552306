/*
 * Makes a runtime CLIENT handle whose operations run each call through a CallStream on an already
 * connected socket. The handle is the first member of a heap record that cl_private points back
 * to. Each call turns the handle's time-out, or else the caller's, into whole seconds, bounds it
 * by the thread's call deadline, and leaves its error in the record for GetError.
 */
#include "platform/stream_client.h"

#include <unistd.h>

#include <algorithm>
#include <new>
#include <type_traits>

#include "platform/deadline.h"
#include "platform/rpc_stream_call.h"

namespace kq::rpc {
namespace {

// Stays at one address once made, since the stream's reads and writes and cl_private refer to it
// there.
struct StreamClient {
  CLIENT client{};  // the handle callers hold: the record's first member
  int fd = -1;
  bool closesSocket = true;
  uint32_t program = 0;
  uint32_t version = 0;
  timeval timeout{0, 0};  // the handle's own; {0, 0}: none
  rpc_err error{};
  CallStream stream;
};

StreamClient &Of(CLIENT *client) {
  return *static_cast<StreamClient *>(client->cl_private);
}

bool HasTime(const timeval &time) {
  return time.tv_sec != 0 || time.tv_usec != 0;
}

clnt_stat Call(CLIENT *client, rpcproc_t procedure, xdrproc_t encode_arguments, void *arguments,
               xdrproc_t decode_result, void *result, timeval timeout) {
  StreamClient &self = Of(client);
  const timeval &wait = HasTime(self.timeout) ? self.timeout : timeout;
  // Whole seconds, rounded up, and at least one.
  const auto seconds =
      static_cast<uint32_t>(std::max<time_t>(1, wait.tv_sec + (wait.tv_usec > 0 ? 1 : 0)));
  // For example, a wait of {2, 500000} becomes 3 seconds and {0, 0} becomes 1, before Earlier
  // combines it with CurrentCallDeadline().
  const Deadline deadline = Deadline::After(seconds).Earlier(CurrentCallDeadline());
  return self.stream.Call({self.program, self.version, static_cast<uint32_t>(procedure)},
                          encode_arguments, arguments, decode_result, result, deadline,
                          &self.error);
}

void Abort(CLIENT *) {}

void GetError(CLIENT *client, rpc_err *error) {
  *error = Of(client).error;
}

// Frees a decoded result by running its own filter in XDR_FREE mode. The handle's state plays no
// part.
bool_t FreeResults(CLIENT *, xdrproc_t filter, void *result) {
  XDR release{};
  release.x_op = XDR_FREE;
  return filter(&release, result);
}

void Destroy(CLIENT *client) {
  StreamClient *self = &Of(client);
  // After CLSET_FD_NCLOSE the socket stays open for whoever owns it.
  if (self->closesSocket && self->fd >= 0) close(self->fd);
  delete self;
}

bool_t Control(CLIENT *client, u_int request, void *info) {
  StreamClient &self = Of(client);
  switch (request) {
    case CLSET_FD_CLOSE:
      self.closesSocket = true;
      return TRUE;
    case CLSET_FD_NCLOSE:
      self.closesSocket = false;
      return TRUE;
  }
  // The two close switches need no argument. Every other request goes through info, so null
  // refuses it.
  if (info == nullptr) return FALSE;
  switch (request) {
    case CLSET_TIMEOUT: {
      const timeval &timeout = *static_cast<const timeval *>(info);
      // Negative parts and microseconds of a second or more are refused and leave the old value.
      // {0, 0} is taken and clears the handle's own time-out, so each call's argument applies
      // again.
      if (timeout.tv_sec < 0 || timeout.tv_usec < 0 || timeout.tv_usec >= 1000000) return FALSE;
      self.timeout = timeout;
      return TRUE;
    }
    case CLGET_TIMEOUT:
      *static_cast<timeval *>(info) = self.timeout;
      return TRUE;
    case CLGET_FD:
      *static_cast<int *>(info) = self.fd;
      return TRUE;
    case CLGET_PROG:
      *static_cast<rpcprog_t *>(info) = self.program;
      return TRUE;
    case CLGET_VERS:
      *static_cast<rpcvers_t *>(info) = self.version;
      return TRUE;
    case CLSET_VERS:
      // Later calls carry this version number in their call header.
      self.version = static_cast<uint32_t>(*static_cast<const rpcvers_t *>(info));
      return TRUE;
    default:
      return FALSE;
  }
}

// The runtime's CLIENT names its operations through a pointer to a
// modifiable table; this one is never changed.
std::remove_pointer_t<decltype(CLIENT::cl_ops)> operations = {Call,        Abort,   GetError,
                                                              FreeResults, Destroy, Control};

}  // namespace

CLIENT *CreateStreamClient(int fd, uint32_t program, uint32_t version) {
  auto *self = new (std::nothrow) StreamClient;
  if (self == nullptr) return nullptr;
  // Opens the stream before any field is set, so a failure frees a record nothing points at yet.
  if (!self->stream.Open(fd)) {
    delete self;
    return nullptr;
  }
  self->fd = fd;
  self->program = program;
  self->version = version;
  self->client.cl_ops = &operations;
  // Of reads the record back through this pointer.
  self->client.cl_private = self;
  self->client.cl_auth = authnone_create();
  return &self->client;
}

}  // namespace kq::rpc
