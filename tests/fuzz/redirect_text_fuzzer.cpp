// The text a server sends with status 9100 and the password part of its
// command: see redirect_inputs.h for the input.
#include <cstddef>
#include <cstdint>

#include "redirect_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::RedirectInput(data, size);
  return 0;
}
