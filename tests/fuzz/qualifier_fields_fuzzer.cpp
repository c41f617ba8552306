// The qualifier language's parser over a form whose fields the input
// describes as a server would (see qualifier_fields_inputs.h).
#include <cstddef>
#include <cstdint>

#include "qualifier_fields_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::QualifierFieldsInput(data, size);
  return 0;
}
