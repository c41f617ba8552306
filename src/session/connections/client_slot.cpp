#include "session/connections/client_slot.h"

#include <sys/socket.h>

#include "platform/rpc_runtime.h"

namespace kq {

ClientSlot::~ClientSlot() {
  rpc::DestroyClient(client_);
  if (closing_ != client_) rpc::DestroyClient(closing_);
}

CLIENT *ClientSlot::Begin() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (client_ != nullptr) ++uses_;
  return client_;
}

void ClientSlot::StoreInUse(CLIENT *client) {
  int socket = -1;
  // Read the socket now, while nobody else can use the handle: asking a
  // handle in use for it would wait for the call to end.
  if (client != nullptr && !clnt_control(client, CLGET_FD, reinterpret_cast<char *>(&socket)))
    socket = -1;
  std::lock_guard<std::mutex> hold(mutex_);
  client_ = client;
  socket_ = socket;
  uses_ = client != nullptr ? 1 : 0;
  lastTimeout_ = 0;
}

bool ClientSlot::DropClosingUse(CLIENT *client) {
  if (closing_ != client) return true;
  if (closingUses_ > 1) {
    --closingUses_;
    return false;
  }
  closing_ = nullptr;
  closingUses_ = 0;
  return true;
}

bool ClientSlot::End(CLIENT *client) {
  if (client == nullptr) return false;
  std::unique_lock<std::mutex> hold(mutex_);
  if (client_ == client) {
    if (uses_ > 0) --uses_;
    return true;
  }
  if (!DropClosingUse(client)) return false;
  hold.unlock();
  rpc::DestroyClient(client);
  return false;
}

void ClientSlot::Discard(CLIENT *client) {
  if (client == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (client_ == client) {
      client_ = nullptr;
      socket_ = -1;
      const uint32_t others = uses_ > 0 ? uses_ - 1 : 0;
      uses_ = 0;
      if (others > 0) {
        // The call that a nested call served still holds the handle: it is
        // not cached any more and goes when that call ends its use.
        closing_ = client;
        closingUses_ = others;
        return;
      }
    } else if (!DropClosingUse(client)) {
      return;
    }
  }
  rpc::DestroyClient(client);
}

bool ClientSlot::WasClosed(CLIENT *client) const {
  std::lock_guard<std::mutex> hold(mutex_);
  return client_ != client;
}

void ClientSlot::Close() {
  CLIENT *idle = nullptr;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (client_ == nullptr) return;
    if (uses_ > 0) {
      if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
      closing_ = client_;
      closingUses_ = uses_;
    } else {
      idle = client_;
    }
    client_ = nullptr;
    socket_ = -1;
    uses_ = 0;
  }
  rpc::DestroyClient(idle);
}

bool ClientSlot::Empty() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return client_ == nullptr;
}

bool ClientSlot::Holds(const CLIENT *client) const {
  std::lock_guard<std::mutex> hold(mutex_);
  return client != nullptr && client_ == client;
}

}  // namespace kq
