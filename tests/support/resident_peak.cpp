/*
 * Measures peak resident growth by resetting the kernel's high-water mark at construction and
 * recording the current resident size. Later it subtracts that size from getrusage's maximum.
 * available_ stays false when either the reset or the first reading fails, and growth then reports
 * 0.
 */
#include "support/resident_peak.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace kq::test {
namespace {

// The resident size now, from the second field of /proc/self/statm (pages).
uint64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0;
  uint64_t resident = 0;
  if (!(statm >> size >> resident)) return 0;
  // statm counts pages, so 1000 resident pages of 4096 bytes give 4096000.
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

ResidentPeak::ResidentPeak() {
  std::ofstream reset("/proc/self/clear_refs");
  reset << "5";
  reset.flush();
  available_ = static_cast<bool>(reset);
  start_ = ResidentBytes();
  available_ = available_ && start_ != 0;
}

uint64_t ResidentPeak::growth() const {
  if (!available_) return 0;
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  // On Linux ru_maxrss is in kibibytes, hence the factor of 1024.
  const uint64_t peak = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  // Clamps to 0 when the peak is below the starting size.
  return peak > start_ ? peak - start_ : 0;
}

}  // namespace kq::test
