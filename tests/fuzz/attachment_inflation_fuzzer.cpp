// Inflation of a received attachment value: see attachment_inflation_inputs.h
// for the input and the checks, whose failure is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "attachment_inflation_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!kq::fuzz::AttachmentInflationInput(data, size).withinBounds) {
    std::fprintf(stderr, "an inflated attachment went past its bound\n");
    std::abort();
  }
  return 0;
}
