// The local codecs' decoders over any text: KQ_CODEC_TARGET names which
// (see codec_inputs.h). A decoder that holds more memory than a fixed
// multiple of its text is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "codec_inputs.h"
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::AllocationMeter meter;
  kq::fuzz::CodecInput(kq::fuzz::CodecTarget::KQ_CODEC_TARGET, data, size);
  if (meter.peak() > kq::fuzz::AllocationBudget(size)) {
    std::fprintf(stderr, "decoding %zu bytes held %zu bytes\n", size, meter.peak());
    std::abort();
  }
  return 0;
}
