// The qualifier language's parser over any text, against a fixed form (see
// qualifier_language_inputs.h).
#include <cstddef>
#include <cstdint>

#include "qualifier_language_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::QualifierLanguageInput(data, size);
  return 0;
}
