// The chunks of an export as a server could send them: see
// definition_text_inputs.h. A payload that holds more than it may for the
// bytes that arrived is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "definition_text_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  size_t held = 0;
  kq::fuzz::ExportChunksInput(data, size, &held);
  if (held > kq::fuzz::ExportPayloadBudget(size)) {
    std::fprintf(stderr, "%zu bytes of chunks made a payload of %zu bytes\n", size, held);
    std::abort();
  }
  return 0;
}
