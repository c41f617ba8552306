// The download fuzz target's inputs replayed in the normal build: its seeds
// hand over their content whole, and hostile chunk runs end with an error and
// no buffer, under ASan, whether the chunks are copied into the sink or
// decoded straight into it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/download_inputs.h"

namespace kq::fuzz {
namespace {

TEST(DownloadFuzzRegression, SeedsHandOverTheirContent) {
  const std::vector<std::vector<uint8_t>> seeds = DownloadSeeds();
  ASSERT_EQ(seeds.size(), 8u);
  for (size_t i = 0; i < seeds.size(); ++i) {
    // Copied in, and decoded straight into the sink.
    for (const uint8_t gathered : {0, 2}) {
      std::vector<uint8_t> seed = seeds[i];
      seed[0] = static_cast<uint8_t>((seed[0] & ~2) | gathered);
      std::string content;
      EXPECT_EQ(DownloadInput(seed.data(), seed.size(), &content), 0) << i;
      if ((seed[0] & 1) == 0) {
        EXPECT_EQ(content, "attachment content, a few words long, repeated repeated repeated") << i;
      }
    }
  }
}

TEST(DownloadFuzzRegression, HostileChunksFailWithoutContent) {
  struct Case {
    const char *what;
    std::vector<std::string> chunks;
  };
  const Case cases[] = {
      {"first chunk shorter than its header", {std::string("\0\0\0", 3)}},
      {"more content than announced", {DownloadHeader(false, 3) + "abcd"}},
      {"more content than announced, over two chunks", {DownloadHeader(false, 3) + "ab", "cd"}},
      {"less content than announced", {DownloadHeader(false, 9) + "abc"}},
      {"2 GiB announced", {DownloadHeader(false, 0x80000000u) + "abc"}},
      {"compressed content that does not inflate", {DownloadHeader(true, 4) + "junk"}},
  };
  for (const Case &c : cases) {
    for (const uint8_t locator : {0, 1, 2, 3}) {
      std::vector<uint8_t> input{locator};
      for (const std::string &chunk : c.chunks) AppendDownloadChunk(input, chunk);
      std::string content = "unchanged";
      EXPECT_EQ(DownloadInput(input.data(), input.size(), &content), 2)
          << c.what << ((locator & 1) ? " (file)" : " (memory)")
          << ((locator & 2) ? " gathered" : " copied");
      EXPECT_EQ(content, "unchanged") << c.what;
    }
  }
}

// What the fuzzer found, kept in download_fuzz_inputs/ beside this file.
TEST(DownloadFuzzRegression, FoundInputsReplay) {
  const std::filesystem::path folder =
      std::filesystem::path(KQ_TEST_SOURCE_DIR) / "api" / "entry" / "download_fuzz_inputs";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no inputs found so far";
  for (const auto &file : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    DownloadInput(input.data(), input.size());
  }
}

}  // namespace
}  // namespace kq::fuzz
