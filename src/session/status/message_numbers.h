// Named message numbers, expanded from message_numbers.def.
#ifndef KQ_SESSION_MESSAGE_NUMBERS_H
#define KQ_SESSION_MESSAGE_NUMBERS_H

namespace kq {

enum MessageNumber : int {
#define KQ_MESSAGE(name, number) name = (number),
#include "session/status/message_numbers.def"
};

}  // namespace kq

#endif
