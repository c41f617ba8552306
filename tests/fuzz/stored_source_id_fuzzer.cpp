// The stored source identifier read back from the configuration store: see
// fuzz_inputs.h for the input.
#include <cstddef>
#include <cstdint>

#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::StoredSourceIdInput(data, size);
  return 0;
}
