// A TCP port on 127.0.0.1 that never completes a connection: the listener's
// accept queue is filled and never served, so the kernel drops every further
// connection request and a client's connect waits until it gives up. Shows
// that connection set-up ends by its deadline rather than the kernel's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kq::test {

class UnansweredListener {
 public:
  UnansweredListener() = default;
  ~UnansweredListener();
  UnansweredListener(const UnansweredListener &) = delete;
  UnansweredListener &operator=(const UnansweredListener &) = delete;

  // Listens and fills the queue. False with error() set when it cannot.
  bool Start();
  uint16_t port() const { return port_; }
  const std::string &error() const { return error_; }

 private:
  int listener_ = -1;
  std::vector<int> queued_;  // the connections that fill the queue
  uint16_t port_ = 0;
  std::string error_;
};

}  // namespace kq::test
