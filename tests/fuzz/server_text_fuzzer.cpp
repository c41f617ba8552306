// The parsers of texts a server sends (version text, debug-queue list) and
// the base64 decoder: see fuzz_inputs.h for the input.
#include <cstddef>
#include <cstdint>

#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::ServerTextInput(data, size);
  return 0;
}
