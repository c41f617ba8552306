// The message numbers live below the session, in platform/message_numbers.h.
#include "platform/message_numbers.h"
