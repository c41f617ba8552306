/*
 * Makes a loopback listener that never accepts and fills its accept queue. Start listens with a
 * backlog of 0, then opens non-blocking connections until one fails to complete within 300 ms.
 * Those sockets stay open in queued_, holding their slots until the destructor closes them along
 * with the listener.
 */
#include "support/unanswered_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kq::test {
namespace {

constexpr int kMostQueued = 16;
// A connection the kernel has not completed in this time was dropped: the
// queue is full.
constexpr int kCompletionWaitMilliseconds = 300;

}  // namespace

UnansweredListener::~UnansweredListener() {
  for (int fd : queued_) close(fd);
  if (listener_ >= 0) close(listener_);
}

bool UnansweredListener::Start() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Binding port 0 lets the kernel choose the port, which getsockname then reports into address.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
      listen(listener_, 0) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    error_ = std::string("listener: ") + std::strerror(errno);
    return false;
  }
  port_ = ntohs(address.sin_port);
  for (int i = 0; i < kMostQueued; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    queued_.push_back(fd);
    // A connect that succeeds at once counts as queued, and the loop tries another.
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) continue;
    // Any error other than EINPROGRESS stops the filling, and Start reports failure.
    if (errno != EINPROGRESS) break;
    pollfd entry{fd, POLLOUT, 0};
    // A connection still not writable after the wait is taken to have been dropped, meaning the
    // queue is full. Completed sockets stay open.
    if (poll(&entry, 1, kCompletionWaitMilliseconds) == 0) return true;  // dropped: full
  }
  // Reached when all 16 connections completed, or when a socket or connect call failed.
  error_ = "the accept queue did not fill";
  return false;
}

}  // namespace kq::test
