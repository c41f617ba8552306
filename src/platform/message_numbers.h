// Named message numbers of the message catalogue, expanded from
// message_numbers.def: the statuses every layer reports, from the
// encryption library up to the exported calls.
#ifndef KQ_PLATFORM_MESSAGE_NUMBERS_H
#define KQ_PLATFORM_MESSAGE_NUMBERS_H

namespace kq {

enum MessageNumber : int {
#define KQ_MESSAGE(name, number) name = (number),
#include "platform/message_numbers.def"
};

}  // namespace kq

#endif
