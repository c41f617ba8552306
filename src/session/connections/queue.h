// The queues a call goes on and the server programs it may address.
#ifndef KQ_SESSION_QUEUE_H
#define KQ_SESSION_QUEUE_H

#include <cstdint>

namespace kq {

// The three connections a session keeps to a server, as the calls name them
// (the call engine maps a queue to a connection index, see
// connection_choice.h).
enum class Queue : int32_t { kAdmin = 0, kFast = 1, kList = 2 };

// The server program a call addresses: its main program (every call of the
// library), or the second one.
enum class ProgramKind : int32_t { kMain = 1, kSecond = 2 };

// A queue as the wire and the public interface number it.
constexpr int32_t QueueNumber(Queue queue) {
  return static_cast<int32_t>(queue);
}
// The queue of a connection index (0, 1 or 2): the engine repeats an
// attempt on the connection the previous attempt used.
constexpr Queue QueueOfConnection(int index) {
  return static_cast<Queue>(index);
}

}  // namespace kq

#endif
