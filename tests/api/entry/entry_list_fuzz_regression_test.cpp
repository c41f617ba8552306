// The entry-list fuzz target's inputs replayed in the normal build: its seeds
// and every input it found (kept below as the bytes it saved), decoded under
// ASan with the target's memory budget.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/entry_list_inputs.h"

namespace kq::fuzz {
namespace {

void Replay(const std::vector<uint8_t> &input, const std::string &what) {
  size_t peak = 0;
  size_t textBytes = 0;
  EntryListInput(input.data(), input.size(), &peak, &textBytes);
  EXPECT_LE(peak, EntryListInputBudget(input.data(), input.size(), textBytes)) << what;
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

// What the fuzzer found, kept in fuzz_regression_inputs/ beside this file.
TEST(EntryListFuzzRegression, FoundInputsStayWithinTheBudget) {
  const std::filesystem::path folder =
      std::filesystem::path(KQ_TEST_SOURCE_DIR) / "api" / "entry" / "fuzz_regression_inputs";
  size_t replayed = 0;
  for (const auto &file : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    Replay(input, file.path().filename().string());
    ++replayed;
  }
  EXPECT_GE(replayed, 2u);
}

}  // namespace
}  // namespace kq::fuzz
