// A cached client handle that a call on one thread may be using while
// another thread closes the server's connections. Closing never destroys a
// handle under a running call: it shuts the socket down, which wakes the call
// with a receive error, and the handle is destroyed when that call ends.
//
// Thread rules: every member function is safe from any thread. Begin and
// End/Discard are called by the call engine under the session's call lock;
// Close may come from any thread without it.
#ifndef KQ_SESSION_CLIENT_SLOT_H
#define KQ_SESSION_CLIENT_SLOT_H

#include <rpc/rpc.h>

#include <cstdint>
#include <mutex>

namespace kq {

class ClientSlot {
 public:
  ClientSlot() = default;
  ~ClientSlot();  // destroys a handle still held
  ClientSlot(const ClientSlot &) = delete;
  ClientSlot &operator=(const ClientSlot &) = delete;

  // Takes the cached handle for a call (null when there is none). The slot
  // then treats it as in use until End or Discard. A call that another call
  // makes while it is served (an emulated procedure) takes it once more:
  // each Begin needs its End or Discard, and a handle discarded while an
  // outer use holds it is destroyed when the last use ends.
  CLIENT *Begin();
  // Stores a newly created handle, in use by the caller, and forgets the
  // time-out last set (a new handle has none).
  void StoreInUse(CLIENT *client);
  // Ends the use of the handle. Returns false when it was closed meanwhile
  // (it is then destroyed here); true when it stays cached.
  bool End(CLIENT *client);
  // Ends the use and destroys the handle (a failed call never reuses it).
  void Discard(CLIENT *client);
  // Whether the handle taken with Begin was closed by another thread.
  bool WasClosed(CLIENT *client) const;

  // Drops the cached handle: destroyed at once when idle; when in use, its
  // socket is shut down and it is destroyed when the call ends.
  void Close();
  bool Empty() const;
  // The same handle is in another slot too (the spare client slots).
  bool Holds(const CLIENT *client) const;

  // The time-out last set on the cached handle (seconds; 0 after creation).
  uint32_t lastTimeout() const { return lastTimeout_; }
  void setLastTimeout(uint32_t seconds) { lastTimeout_ = seconds; }

 private:
  // Ends one use of the closing handle under the mutex: true when it was
  // the last (or the handle is not the closing one), so it is to go.
  bool DropClosingUse(CLIENT *client);

  mutable std::mutex mutex_;
  CLIENT *client_ = nullptr;
  int socket_ = -1;
  uint32_t uses_ = 0;          // Begins of client_ not yet ended
  CLIENT *closing_ = nullptr;  // closed while in use; destroyed by the last End/Discard
  uint32_t closingUses_ = 0;   // the uses of closing_ still running
  uint32_t lastTimeout_ = 0;   // used only under the call lock
};

}  // namespace kq

#endif
