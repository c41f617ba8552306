// An import text as a caller or a file could give it: see
// definition_text_inputs.h.
#include <cstddef>
#include <cstdint>

#include "definition_text_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::ImportTextInput(data, size);
  return 0;
}
