// A TCP proxy on 127.0.0.1 in front of a server that speaks ONC RPC with
// record marking (RFC 5531): it forwards every record both ways and lets a
// test rewrite each reply, knowing the procedure of the call it answers.
// Tests put it between the library and the loopback server to play someone
// on the network path.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kq::test {

class RecordProxy {
 public:
  // Called with the procedure of the call (0 when unknown) and the whole
  // reply message (record marks removed), which it may change.
  using Rewrite = std::function<void(uint32_t procedure, std::vector<uint8_t> &reply)>;

  RecordProxy(uint16_t targetPort, Rewrite rewrite);
  ~RecordProxy();  // stops
  RecordProxy(const RecordProxy &) = delete;
  RecordProxy &operator=(const RecordProxy &) = delete;

  // Listens on a free port and starts forwarding. False with error() set.
  bool Start();
  uint16_t port() const;
  const std::string &error() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kq::test
