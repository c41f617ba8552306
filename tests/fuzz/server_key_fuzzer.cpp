// A server's public key as the key exchange uses it: the client's secret is
// encrypted under whatever modulus the server sent. See fuzz_inputs.h.
#include <cstddef>
#include <cstdint>

#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::ServerPublicKeyInput(data, size);
  return 0;
}
