// Qualifiers a caller builds in a loop, thousands to a million levels deep,
// through the calls that walk them: an entry list over the loopback server,
// the copy, the server-text encoder and the release. Every walk either goes
// without recursion (copy, release) or refuses a tree deeper than a request
// can carry before it recurses, with the status that says so and nothing
// sent. Run under AddressSanitizer, whose frames are large, a walk that
// recursed once per level would overflow the stack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "api/entry/entry_fixture.h"
#include "kq/codecs.h"
#include "platform/decode_limits.h"
#include "server/older_layouts.h"
#include "stubs/client_stubs.h"
#include "support/deep_trees.h"

namespace kq::test {
namespace {

constexpr uint32_t kMaxTreeDepth = limits::kMaxTreeDepth;

class DeepTreeTest : public EntryTest {
 protected:
  // The numbers of the statuses a call left, first first.
  static std::vector<int> Numbers(const KQStatusList &status) {
    std::vector<int> numbers;
    for (unsigned i = 0; i < status.numItems; ++i) numbers.push_back(status.items[i].messageNum);
    return numbers;
  }

  int List(KQQualifierStruct *qualifier, OwnedEntryList &entries, OwnedStatus &status) {
    return KQGetListEntry(&control_, kForm, qualifier, nullptr, nullptr, 0, 0, 0, &entries, nullptr,
                          &status);
  }
};

struct DeepCase {
  Chain shape;
  size_t levels;
};

class TooDeepTreeTest : public DeepTreeTest, public ::testing::WithParamInterface<DeepCase> {};

// The list and the encoder refuse the tree with the status that says why,
// and nothing reaches the server; the copy and the release take it whole.
TEST_P(TooDeepTreeTest, IsRefusedCopiedAndReleased) {
  ChainOwner tree{BuildChain(GetParam().shape, GetParam().levels, kCountField)};
  ASSERT_NE(tree.root, nullptr);

  loopback_.ClearCalls();
  OwnedEntryList entries;
  OwnedStatus listStatus;
  EXPECT_EQ(List(tree.root, entries, listStatus), KQ_MESSAGE_ERROR);
  EXPECT_EQ(Numbers(listStatus), std::vector<int>{KQ_ERROR_NESTED_TOO_DEEPLY});
  EXPECT_TRUE(loopback_.Calls().empty());

  char *text = nullptr;
  OwnedStatus textStatus;
  EXPECT_EQ(KQEncodeKQQualifierStruct(&control_, tree.root, &text, &textStatus), KQ_MESSAGE_ERROR);
  EXPECT_EQ(Numbers(textStatus), std::vector<int>{KQ_ERROR_NESTED_TOO_DEEPLY});
  EXPECT_EQ(text, nullptr);

  KQQualifierStruct copy{};
  EXPECT_EQ(KQCopyQualifierStruct(&copy, tree.root), 0);
  EXPECT_TRUE(SameChain(&copy, tree.root));
  FreeKQQualifierStruct(&copy, 0);
  EXPECT_EQ(copy.operation, 0u);

  FreeKQQualifierStruct(tree.root, 1);
  tree.root = nullptr;
}

// Each shape at 5,000 (just past what a request carries), 200,000 and a
// million levels.
INSTANTIATE_TEST_SUITE_P(
    Chains, TooDeepTreeTest,
    ::testing::Values(DeepCase{Chain::kLeftDeep, 5000}, DeepCase{Chain::kRightDeep, 5000},
                      DeepCase{Chain::kNot, 5000}, DeepCase{Chain::kLeftDeep, 200000},
                      DeepCase{Chain::kRightDeep, 200000}, DeepCase{Chain::kNot, 200000},
                      DeepCase{Chain::kLeftDeep, 1000000}, DeepCase{Chain::kRightDeep, 1000000},
                      DeepCase{Chain::kNot, 1000000}),
    [](const ::testing::TestParamInfo<DeepCase> &info) {
      std::string name = ChainName(info.param.shape);
      name = name == "NOT" ? "Not" : name == "left-deep" ? "Left" : "Right";
      return name + std::to_string(info.param.levels);
    });

// A tree as deep as a request can carry goes to the server and selects; one
// level more is refused before anything is sent.
TEST_F(DeepTreeTest, TreesAtTheLimitGoEndToEnd) {
  AddEntries(5);
  for (const Chain shape : {Chain::kLeftDeep, Chain::kRightDeep, Chain::kNot}) {
    SCOPED_TRACE(ChainName(shape));
    ChainOwner deepest{BuildChain(shape, kMaxTreeDepth, kCountField)};
    ASSERT_NE(deepest.root, nullptr);
    OwnedEntryList entries;
    OwnedStatus status;
    ASSERT_EQ(List(deepest.root, entries, status), 0) << Describe(status);
    // The chains of ORs select counts 0 to 4, the NOTs of "count = 0" the
    // entry of count 0 or all others, by the number of NOTs.
    const size_t expected = shape != Chain::kNot ? 5 : ((kMaxTreeDepth - 1) % 2 == 0 ? 1 : 4);
    EXPECT_EQ(entries.numItems, expected);

    char *text = nullptr;
    OwnedStatus textStatus;
    EXPECT_EQ(KQEncodeKQQualifierStruct(&control_, deepest.root, &text, &textStatus), 0)
        << Describe(textStatus);
    KQQualifierStruct decoded{};
    OwnedStatus decodedStatus;
    EXPECT_EQ(KQDecodeKQQualifierStruct(&control_, text, &decoded, &decodedStatus), 0)
        << Describe(decodedStatus);
    EXPECT_TRUE(SameChain(&decoded, deepest.root));
    FreeKQQualifierStruct(&decoded, 0);
    std::free(text);

    ChainOwner deeper{BuildChain(shape, kMaxTreeDepth + 1, kCountField)};
    loopback_.ClearCalls();
    OwnedEntryList none;
    OwnedStatus refused;
    EXPECT_EQ(List(deeper.root, none, refused), KQ_MESSAGE_ERROR);
    EXPECT_EQ(Numbers(refused), std::vector<int>{KQ_ERROR_NESTED_TOO_DEEPLY});
    EXPECT_TRUE(loopback_.Calls().empty());
  }
}

class OldestLayoutTreeTest : public DeepTreeTest {
 protected:
  OldestLayoutTreeTest() { highestVersion_ = 7; }
};

// The oldest layouts are reached by a conversion that takes a few steps per
// level of a tree: a tree deeper than it follows is refused as nested too
// deeply, before anything is sent.
TEST_F(OldestLayoutTreeTest, ATreeTooDeepForTheConversionIsRefusedAsSuch) {
  ServeInOlderLayouts(loopback_, KQGETLISTENTRY);
  ChainOwner tree{BuildChain(Chain::kLeftDeep, 300, kCountField)};
  // The first call finds the server's version; the second knows it.
  for (const bool versionKnown : {false, true}) {
    loopback_.ClearCalls();
    OwnedEntryList entries;
    OwnedStatus status;
    EXPECT_EQ(List(tree.root, entries, status), KQ_MESSAGE_ERROR);
    EXPECT_EQ(Numbers(status), std::vector<int>{KQ_ERROR_NESTED_TOO_DEEPLY}) << Describe(status);
    if (versionKnown) {
      EXPECT_TRUE(loopback_.Calls().empty());
    }
  }
}

}  // namespace
}  // namespace kq::test
