// The reply stream of one call as a server sends it: see rpc_reply_inputs.h
// for the input.
#include <cstddef>
#include <cstdint>

#include "rpc_reply_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::RpcReplyInput(data, size);
  return 0;
}
