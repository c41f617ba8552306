// The encrypted reply path (decrypt, verify, then decode with a layout's
// filter) under fixed session keys: see fuzz_inputs.h for the input. An
// input that makes the decoder hold more memory than its budget is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const kq::fuzz::FixedServerKey key;
  kq::fuzz::AllocationMeter meter;
  kq::fuzz::DecryptReplyInput(key, data, size);
  if (meter.peak() > kq::fuzz::AllocationBudget(size)) {
    std::fprintf(stderr, "decrypting %zu bytes held %zu bytes at once\n", size, meter.peak());
    std::abort();
  }
  return 0;
}
