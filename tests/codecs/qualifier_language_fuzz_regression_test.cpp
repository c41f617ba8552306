// The qualifier language fuzz target's seeds (which must parse) and every
// input it found, kept under fuzz_regression_inputs/qualifier_language/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/qualifier_language_inputs.h"

namespace kq::fuzz {
namespace {

// Every seed must make the fuzz entry point return 0. On failure the seed text is printed.
TEST(QualifierLanguageFuzzRegression, SeedsParse) {
  for (const std::string &seed : QualifierLanguageSeeds())
    EXPECT_EQ(QualifierLanguageInput(reinterpret_cast<const uint8_t *>(seed.data()), seed.size()),
              0)
        << seed;
}

// The return value is ignored. The test only requires each stored input to run through the entry
// point without crashing.
TEST(QualifierLanguageFuzzRegression, FoundInputsAreHandled) {
  const std::filesystem::path folder = std::filesystem::path(KQ_TEST_SOURCE_DIR) / "codecs" /
                                       "fuzz_regression_inputs" / "qualifier_language";
  // Fails when the folder is absent, so a wrong path cannot pass by reading zero inputs.
  ASSERT_TRUE(std::filesystem::exists(folder));
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    // Opened in binary mode so the bytes reach the target unchanged.
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<uint8_t> input((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    QualifierLanguageInput(input.data(), input.size());
  }
}

}  // namespace
}  // namespace kq::fuzz
