// An active link's report texts as a caller or a definition read from a
// server could give them: see definition_text_inputs.h. A caller's text not
// given back is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "definition_text_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!kq::fuzz::ReportLinesInput(data, size)) {
    std::fprintf(stderr, "a caller's text was not given back\n");
    std::abort();
  }
  return 0;
}
