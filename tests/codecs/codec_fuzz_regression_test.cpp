// The codec fuzz targets' inputs replayed in the normal build: the seeds of
// each target (which must decode) and every input the fuzzers found, kept
// as files under fuzz_regression_inputs/<target>/, within the targets'
// memory budget.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/codec_inputs.h"
#include "fuzz/fuzz_inputs.h"

namespace kq::fuzz {
namespace {

int Replay(CodecTarget target, const std::vector<uint8_t> &input, const std::string &what) {
  AllocationMeter meter;
  const int result = CodecInput(target, input.data(), input.size());
  EXPECT_LE(meter.peak(), AllocationBudget(input.size())) << what;
  return result;
}

TEST(CodecFuzzRegression, SeedsDecode) {
  for (const CodecTarget target : kCodecTargets) {
    const std::vector<std::vector<uint8_t>> seeds = CodecSeeds(target);
    for (size_t index = 0; index < seeds.size(); ++index) {
      const std::string what =
          std::string(CodecTargetName(target)) + " seed " + std::to_string(index);
      EXPECT_EQ(Replay(target, seeds[index], what), 0) << what;
    }
  }
}

TEST(CodecFuzzRegression, FoundInputsAreHandled) {
  const std::filesystem::path root =
      std::filesystem::path(KQ_TEST_SOURCE_DIR) / "codecs" / "fuzz_regression_inputs";
  size_t replayed = 0;
  for (const CodecTarget target : kCodecTargets) {
    const std::filesystem::path folder = root / CodecTargetName(target);
    if (!std::filesystem::exists(folder)) continue;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream file(entry.path(), std::ios::binary);
      const std::vector<uint8_t> input((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
      Replay(target, input, entry.path().string());
      ++replayed;
    }
  }
  RecordProperty("replayed", static_cast<int>(replayed));
}

}  // namespace
}  // namespace kq::fuzz
