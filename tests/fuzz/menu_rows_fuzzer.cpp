// A menu built from rows of texts: see menu_inputs.h for the input.
#include <cstddef>
#include <cstdint>

#include "menu_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::MenuRowsInput(data, size);
  return 0;
}
