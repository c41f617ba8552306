// A menu text read into a list menu: see menu_inputs.h for the input.
#include <cstddef>
#include <cstdint>

#include "menu_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::MenuFileInput(data, size);
  return 0;
}
