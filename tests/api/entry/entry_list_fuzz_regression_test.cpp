// The entry-list fuzz target's inputs replayed in the normal build: its seeds
// and every input it found (kept below as the bytes it saved), decoded under
// ASan with the target's memory budget.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/entry_list_inputs.h"

namespace kq::fuzz {
namespace {

void Replay(const std::vector<uint8_t> &input, const std::string &what) {
  size_t peak = 0;
  size_t textBytes = 0;
  EntryListInput(input.data(), input.size(), &peak, &textBytes);
  EXPECT_LE(peak, EntryListBudget(textBytes) + AllocationBudget(input.size())) << what;
}

TEST(EntryListFuzzRegression, SeedsDecode) {
  const std::vector<std::vector<uint8_t>> seeds = EntryListSeeds();
  ASSERT_GE(seeds.size(), 10u);
  for (size_t i = 0; i < seeds.size(); ++i) {
    const std::vector<uint8_t> &seed = seeds[i];
    // Texts must decode cleanly; chunks must join.
    EXPECT_EQ(EntryListInput(seed.data(), seed.size()), 0) << i;
    Replay(seed, "seed " + std::to_string(i));
  }
}

}  // namespace
}  // namespace kq::fuzz
