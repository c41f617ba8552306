// Named message numbers of the message catalogue: the statuses every layer
// reports, from the encryption library up to the exported calls. The names
// are the public ones (kq/message_numbers.h), generated from
// message_numbers.def with their texts.
#ifndef KQ_PLATFORM_MESSAGE_NUMBERS_H
#define KQ_PLATFORM_MESSAGE_NUMBERS_H

#include "kq/message_numbers.h"

#endif
