// Every layout of the schema: a sample value survives an encode/decode round
// trip, no proper prefix of its encoding decodes, and releasing what was
// decoded (also after a failure) leaves nothing behind (run under ASan).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fake_wire_session.h"
#include "wire/layout_registry.h"
#include "wire_golden.h"

namespace {

using kq::test::wire_golden::Object;
using kq::wire::kLayoutCount;
using kq::wire::kLayouts;
using kq::wire::LayoutInfo;

// Enough seeds to reach every arm of the widest union (the value union).
constexpr uint32_t kSeeds = 24;

void ExpectNoPrefixDecodes(const LayoutInfo &layout, const std::vector<uint8_t> &bytes) {
  // Every length up to 256 bytes; beyond that a sample of lengths, and the last few.
  for (size_t length = 0; length < bytes.size(); ++length) {
    const bool sampled = length < 256 || length % 37 == 0 || bytes.size() - length <= 8;
    if (!sampled) {
      continue;
    }
    Object partial(layout.size);
    EXPECT_FALSE(kq::test::Decode(layout.filter, partial.get(), bytes.data(), length))
        << layout.name << ": a prefix of " << length << " of " << bytes.size() << " bytes decoded";
    kq::xdr::FreeDecoded(layout.filter, partial.get());
  }
}

// The layouts are many and each is checked over many prefixes, so they are
// checked in shards (every kShards-th layout) that ctest runs side by side.
constexpr size_t kShards = 16;

class EveryLayout : public ::testing::TestWithParam<size_t> {};

TEST_P(EveryLayout, RoundTripsAndRefusesEveryPrefix) {
  kq::test::FakeWireSession session(65, 65);
  ASSERT_GT(kLayoutCount, 0u);
  for (size_t i = GetParam(); i < kLayoutCount; i += kShards) {
    const LayoutInfo &layout = kLayouts[i];
    std::set<std::vector<uint8_t>> seen;
    for (uint32_t seed = 0; seed < kSeeds; ++seed) {
      Object original(layout.size);
      layout.sample(original.get(), seed);
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(kq::test::Encode(layout.filter, original.get(), bytes))
          << layout.name << " seed " << seed;
      if (seen.insert(bytes).second) {
        Object decoded(layout.size);
        EXPECT_TRUE(kq::test::Decode(layout.filter, decoded.get(), bytes.data(), bytes.size()))
            << layout.name;
        std::vector<uint8_t> again;
        EXPECT_TRUE(kq::test::Encode(layout.filter, decoded.get(), again)) << layout.name;
        EXPECT_EQ(bytes, again) << layout.name << " seed " << seed;
        kq::xdr::FreeDecoded(layout.filter, decoded.get());
        ExpectNoPrefixDecodes(layout, bytes);
      }
      kq::xdr::FreeDecoded(layout.filter, original.get());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LayoutRegistry, EveryLayout, ::testing::Range<size_t>(0, kShards));

TEST(LayoutRegistry, NamesAreUniqueAndFindable) {
  std::set<std::string> names;
  for (size_t i = 0; i < kLayoutCount; ++i) {
    EXPECT_TRUE(names.insert(kLayouts[i].name).second) << kLayouts[i].name;
    EXPECT_EQ(kq::wire::FindLayout(kLayouts[i].name), &kLayouts[i]);
  }
  EXPECT_EQ(kq::wire::FindLayout("NoSuchLayout"), nullptr);
}

}  // namespace
