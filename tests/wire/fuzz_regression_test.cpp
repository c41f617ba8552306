// Inputs the decoders must survive, replayed through the fuzz targets' own
// entry points (tests/fuzz/fuzz_inputs.h), so that what the fuzzers found
// stays fixed: every layout's sample with its words corrupted or cut short,
// and nests of lists that announce far more elements than the bytes that
// follow. Each input must decode or fail cleanly (ASan checks the rest)
// without holding more memory than its budget.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_inputs.h"
#include "kq/wire_types.h"
#include "wire/wire_filters.h"

namespace {

using kq::fuzz::AllocationBudget;
using kq::fuzz::AllocationMeter;
using kq::fuzz::DecodeLayoutInput;
using kq::fuzz::LayoutInput;
using kq::fuzz::NestedMenuLists;

constexpr uint8_t kVersion20 = (20 - 7) << 2;
constexpr uint8_t kRecordStream = 0x80;

void PutWord(std::vector<uint8_t> &bytes, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
}

size_t LayoutIndex(const char *name) {
  const kq::wire::LayoutInfo *layout = kq::wire::FindLayout(name);
  EXPECT_NE(layout, nullptr) << name;
  return layout != nullptr ? static_cast<size_t>(layout - kq::wire::kLayouts) : 0;
}

TEST(FuzzRegression, NestedListsHoldNoMoreThanTheirBudget) {
  struct Case {
    const char *what;
    uint8_t sessionByte;
    bool countsFromBytesLeft;
  };
  // Before array blocks grew with their elements, 20 kB of such lists held
  // 680 MB in memory and 64 kB per level on a TCP stream.
  const Case cases[] = {
      {"memory stream, counts the bytes left would allow", kVersion20, true},
      {"record stream, counts the bytes left would allow", kVersion20 | kRecordStream, true},
      {"record stream, huge counts", kVersion20 | kRecordStream, false},
      {"record stream between character sets, huge counts", kVersion20 | kRecordStream | 2, false},
  };
  const size_t menu = LayoutIndex("KQCharMenuStruct");
  for (const Case &c : cases) {
    const std::vector<uint8_t> input =
        LayoutInput(menu, c.sessionByte, NestedMenuLists(1000, c.countsFromBytesLeft));
    AllocationMeter meter;
    ASSERT_TRUE(meter.ok());
    EXPECT_FALSE(DecodeLayoutInput(input.data(), input.size())) << c.what;
    EXPECT_LE(meter.peak(), AllocationBudget(input.size())) << c.what;
  }
}

// Inputs the decode_layout fuzzer saved, one file each in
// fuzz_regression_inputs/ (drop a new finding there).
TEST(FuzzRegression, SavedInputsHoldNoMoreThanTheirBudget) {
  const std::filesystem::path directory =
      std::filesystem::path(KQ_TEST_SOURCE_DIR) / "wire" / "fuzz_regression_inputs";
  size_t replayed = 0;
  for (const auto &entry : std::filesystem::directory_iterator(directory)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<uint8_t> input((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    AllocationMeter meter;
    ASSERT_TRUE(meter.ok());
    DecodeLayoutInput(input.data(), input.size());
    EXPECT_LE(meter.peak(), AllocationBudget(input.size())) << entry.path().filename();
    ++replayed;
  }
  EXPECT_GT(replayed, 0u);
}

// Lists of lists whose blocks grow many times on the way decode to the same
// values on both kinds of stream.
TEST(FuzzRegression, GrowingListsDecodeTheSameOnEveryStream) {
  constexpr uint32_t kLists = 300;
  std::vector<uint8_t> bytes;
  PutWord(bytes, kLists);
  for (uint32_t list = 0; list < kLists; ++list) {
    PutWord(bytes, list);
    for (uint32_t id = 0; id < list; ++id) PutWord(bytes, list * 1000 + id);
  }
  const auto filter = reinterpret_cast<xdrproc_t>(xdr_KQInternalIdListList);
  kq::test::FakeWireSession session(65, 65);
  for (const bool recordStream : {false, true}) {
    KQInternalIdListList decoded{};
    bool ok;
    if (recordStream) {
      kq::fuzz::RecordStream stream(bytes.data(), bytes.size());
      ok = filter(stream.get(), &decoded, 0) != 0;
    } else {
      ok = kq::test::Decode(filter, &decoded, bytes.data(), bytes.size());
    }
    ASSERT_TRUE(ok) << recordStream;
    ASSERT_EQ(decoded.numItems, kLists);
    for (uint32_t list = 0; list < kLists; ++list) {
      ASSERT_EQ(decoded.items[list].numItems, list);
      for (uint32_t id = 0; id < list; ++id)
        ASSERT_EQ(decoded.items[list].items[id], list * 1000 + id);
    }
    kq::xdr::FreeDecoded(filter, &decoded);
  }
}

// Every layout's sample, on a memory stream without conversion and on a
// record stream converting between ISO-8859-1 and UTF-8, whole, cut short and with each of its
// first words replaced by a large or a small count.
TEST(FuzzRegression, CorruptedSamplesOfEveryLayoutFailCleanly) {
  const uint8_t sessions[] = {kVersion20, kVersion20 | kRecordStream | 3};
  const uint32_t replacements[] = {0xFFFFFFFFu, 0x00010000u};
  constexpr size_t kWordsCorrupted = 6;
  for (size_t index = 0; index < kq::wire::kLayoutCount; ++index) {
    const kq::wire::LayoutInfo &layout = kq::wire::kLayouts[index];
    std::vector<uint8_t> bytes;
    {
      kq::test::FakeWireSession session(65, 65);
      kq::fuzz::Record sample(layout.size);
      layout.sample(sample.get(), 1);
      ASSERT_TRUE(kq::test::Encode(layout.filter, sample.get(), bytes)) << layout.name;
      kq::xdr::FreeDecoded(layout.filter, sample.get());
    }
    std::vector<std::vector<uint8_t>> variants{bytes};
    variants.emplace_back(bytes.begin(), bytes.begin() + bytes.size() / 2);
    for (size_t word = 0; word < kWordsCorrupted && 4 * word + 4 <= bytes.size(); ++word) {
      for (uint32_t replacement : replacements) {
        std::vector<uint8_t> corrupted = bytes;
        for (int i = 0; i < 4; ++i)
          corrupted[4 * word + i] = static_cast<uint8_t>(replacement >> (24 - 8 * i));
        variants.push_back(std::move(corrupted));
      }
    }
    for (uint8_t sessionByte : sessions) {
      for (const std::vector<uint8_t> &variant : variants) {
        const std::vector<uint8_t> input = LayoutInput(index, sessionByte, variant);
        AllocationMeter meter;
        DecodeLayoutInput(input.data(), input.size());
        EXPECT_LE(meter.peak(), AllocationBudget(input.size())) << layout.name;
      }
    }
  }
}

}  // namespace
