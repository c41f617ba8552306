// Replies the encrypted reply path must refuse cleanly, replayed through the
// fuzz target's own entry point (tests/fuzz/fuzz_inputs.h): ciphertext that
// is cut, altered or not ciphertext at all, and plaintext that decrypts but
// does not decode, including nested lists that announce far more elements
// than the bytes that follow. ASan checks that nothing leaks or overruns.
#include <gtest/gtest.h>

#include <vector>

#include "fuzz/fuzz_inputs.h"

namespace kq::crypto {
namespace {

using fuzz::AllocationBudget;
using fuzz::AllocationMeter;
using fuzz::DecryptReplyInput;

constexpr uint8_t kEncryptFirst = 0;
constexpr uint8_t kRawCiphertext = 1;
constexpr uint8_t kVersion20 = (20 - 7) << 2;
constexpr int kAnyRefusal = -2;  // any non-zero status

size_t LayoutIndex(const char *name) {
  const wire::LayoutInfo *layout = wire::FindLayout(name);
  EXPECT_NE(layout, nullptr) << name;
  return layout != nullptr ? static_cast<size_t>(layout - wire::kLayouts) : 0;
}

std::vector<uint8_t> ReplyInput(uint8_t mode, const char *layout,
                                const std::vector<uint8_t> &bytes) {
  std::vector<uint8_t> input{mode};
  const std::vector<uint8_t> rest = fuzz::LayoutInput(LayoutIndex(layout), kVersion20, bytes);
  input.insert(input.end(), rest.begin(), rest.end());
  return input;
}

// The XDR bytes of an id list holding 1, 2 and 3.
const std::vector<uint8_t> kIdList = {0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};

TEST(FuzzRegression, RepliesThatDoNotDecryptOrDecodeAreRefused) {
  ResetProviderBindingForTesting();  // the built-in operations, whatever another test bound
  const fuzz::FixedServerKey key;
  ASSERT_TRUE(key.ok());
  struct Case {
    const char *what;
    std::vector<uint8_t> input;
    int status;
  };
  const std::vector<uint8_t> cut(kIdList.begin(), kIdList.end() - 4);
  std::vector<uint8_t> huge = kIdList;
  huge[0] = 0x7F;
  const Case cases[] = {
      {"a good reply", ReplyInput(kEncryptFirst, "KQInternalIdList", kIdList), 0},
      {"plaintext cut short", ReplyInput(kEncryptFirst, "KQInternalIdList", cut),
       KQ_ERROR_DECRYPTION_REFUSED},
      {"a count beyond the plaintext", ReplyInput(kEncryptFirst, "KQInternalIdList", huge),
       KQ_ERROR_DECRYPTION_REFUSED},
      {"nested lists announcing what the bytes left allow",
       ReplyInput(kEncryptFirst, "KQCharMenuStruct", fuzz::NestedMenuLists(1000, true)),
       KQ_ERROR_DECRYPTION_REFUSED},
      {"no ciphertext", ReplyInput(kRawCiphertext, "KQInternalIdList", {}), kAnyRefusal},
      {"less than a MAC block",
       ReplyInput(kRawCiphertext, "KQInternalIdList", std::vector<uint8_t>(23, 0x5A)), kAnyRefusal},
      {"one MAC block",
       ReplyInput(kRawCiphertext, "KQInternalIdList", std::vector<uint8_t>(24, 0x5A)), kAnyRefusal},
      {"not a whole block",
       ReplyInput(kRawCiphertext, "KQInternalIdList", std::vector<uint8_t>(37, 0x5A)), kAnyRefusal},
      {"blocks of noise",
       ReplyInput(kRawCiphertext, "KQInternalIdList", std::vector<uint8_t>(64, 0xA5)), kAnyRefusal},
  };
  for (const Case &c : cases) {
    AllocationMeter meter;
    ASSERT_TRUE(meter.ok());
    const int status = DecryptReplyInput(key, c.input.data(), c.input.size());
    if (c.status == kAnyRefusal) {
      EXPECT_GT(status, 0) << c.what;  // refused, whichever way
    } else {
      EXPECT_EQ(status, c.status) << c.what;
    }
    EXPECT_LE(meter.peak(), AllocationBudget(c.input.size())) << c.what;
  }
}

}  // namespace
}  // namespace kq::crypto
