// The entry-list text decoders and the joining of structured chunks over
// bytes a server could send: see entry_list_inputs.h for how an input picks
// the decoder and the session. A decoder that holds more memory than a fixed
// multiple of the text it read is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "entry_list_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  size_t peak = 0;
  size_t textBytes = 0;
  kq::fuzz::EntryListInput(data, size, &peak, &textBytes);
  if (peak > kq::fuzz::EntryListInputBudget(data, size, textBytes)) {
    std::fprintf(stderr, "decoding %zu bytes of text held %zu bytes at once\n", textBytes, peak);
    std::abort();
  }
  return 0;
}
