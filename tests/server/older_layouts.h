// The loopback server answering procedures in the layouts of whatever
// protocol version a call arrives with, as servers of versions 7 to 19 do:
// the arguments must decode, to their last byte, with the filter of that
// version's stub (a call in any other layout gets GARBAGE_ARGS), and the
// answer is that version's reply record, zero-filled unless the test fills
// it.
#pragma once

#include <cstdint>
#include <functional>

#include "server/loopback_server.h"

namespace kq::test {

// Fills a zero-filled reply record of the layout of `version` (the result
// record of the procedure's stub of that version) from the decoded
// arguments of the same version. What it allocates is released with the
// reply's filter after encoding.
using ReplyFill = std::function<void(uint32_t version, const void *arguments, void *reply)>;

// Serves `procedure` on `server` at every version that has a stub of it
// (PROC_UNAVAIL at the others).
void ServeInOlderLayouts(LoopbackServer &server, uint32_t procedure, ReplyFill fill = {});

}  // namespace kq::test
