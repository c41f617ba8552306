// Every layout's filter over bytes a server could send: see fuzz_inputs.h
// for how an input picks the layout, the session and the stream. An input
// that makes the decoder hold more memory than its budget is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::AllocationMeter meter;
  kq::fuzz::DecodeLayoutInput(data, size);
  if (meter.peak() > kq::fuzz::AllocationBudget(size)) {
    std::fprintf(stderr, "decoding %zu bytes held %zu bytes at once\n", size, meter.peak());
    std::abort();
  }
  return 0;
}
