// Keyword expansion over any text, mode and default text (see
// keyword_expansion_inputs.h).
#include <cstddef>
#include <cstdint>

#include "keyword_expansion_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::KeywordExpansionInput(data, size);
  return 0;
}
