// How much the process's resident memory grew at its highest over a stretch
// of work: the kernel's high-water mark of resident memory is reset when
// the stretch begins (writing 5 to /proc/self/clear_refs) and read through
// getrusage when it ends. It counts every allocation of the process,
// whatever allocator made it, as resident pages; under AddressSanitizer
// that includes the shadow (an eighth more) and the quarantine, which keeps
// freed blocks resident, so the growth is about what the stretch allocated
// in all, a bound tests can hold a decoder to without timing anything.
#pragma once

#include <cstdint>

namespace kq::test {

class ResidentPeak {
 public:
  ResidentPeak();
  // False when the high-water mark could not be reset (no /proc).
  bool available() const { return available_; }
  // The highest resident size since construction less the resident size at
  // construction, in bytes (0 when not available).
  uint64_t growth() const;

 private:
  bool available_ = false;
  uint64_t start_ = 0;
};

}  // namespace kq::test
