// The library's record-marking reader of replies, with a layout's filter
// decoding the results under a reply budget: see reply_records_inputs.h for
// the input. A reply that decodes past its budget, or a decode that holds
// more than the budget allowed, is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "reply_records_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::AllocationMeter meter;
  const kq::fuzz::ReplyRecordsOutcome outcome = kq::fuzz::ReplyRecordsInput(data, size);
  if (outcome.decoded && outcome.budget.over()) {
    std::fprintf(stderr, "a reply past its budget decoded\n");
    std::abort();
  }
  // The meter counts usable sizes, a little above what was asked.
  if (meter.peak() > outcome.budget.memory_allowed() + outcome.budget.memory_allowed() / 8) {
    std::fprintf(stderr, "decoding %llu bytes held %zu bytes at once (allowed %llu)\n",
                 static_cast<unsigned long long>(outcome.budget.received()), meter.peak(),
                 static_cast<unsigned long long>(outcome.budget.memory_allowed()));
    std::abort();
  }
  return 0;
}
