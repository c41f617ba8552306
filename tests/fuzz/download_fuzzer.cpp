// The chunks of an attachment download as a server could send them, into
// memory or a file: see download_inputs.h for how an input is read. A sink
// that writes past what it gathered, or holds more than the bytes it was
// given (or, compressed, their inflation), is a fault.
#include <cstddef>
#include <cstdint>

#include "download_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::DownloadInput(data, size);
  return 0;
}
