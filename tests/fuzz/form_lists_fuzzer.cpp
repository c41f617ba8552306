// The form lists of a get-several reply as a server could send them: see
// form_list_inputs.h for how an input is read. A name handed over without
// its NUL, or a decoder holding more memory than its budget, is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "form_list_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::AllocationMeter meter;
  kq::fuzz::FormListsInput(data, size);
  if (meter.peak() > kq::fuzz::AllocationBudget(size)) {
    std::fprintf(stderr, "decoding %zu bytes held %zu bytes at once\n", size, meter.peak());
    std::abort();
  }
  return 0;
}
