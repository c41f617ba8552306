// The step tables' conversion of older servers' replies up to the newest
// layout: see fuzz_inputs.h for how an input picks the reply and the
// session. An input that makes the decoding and conversion hold more memory
// than its budget is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::AllocationMeter meter;
  kq::fuzz::StepReplyInput(data, size);
  if (meter.peak() > kq::fuzz::AllocationBudget(size)) {
    std::fprintf(stderr, "converting %zu bytes held %zu bytes at once\n", size, meter.peak());
    std::abort();
  }
  return 0;
}
