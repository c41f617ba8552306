/*
 * Tests GenRandomBytes and GatherEntropy. Both write exactly the requested number of bytes and
 * leave the rest of the buffer untouched, and two draws in a row differ. A negative count is
 * refused with 9005.
 */
#include "crypto/random_bytes.h"

#include <cstring>
#include <vector>

#include "crypto_test_util.h"

namespace kq::crypto {
namespace {

TEST(RandomBytesTest, CountsAreHonouredExactly) {
  // The 0xEE fill marks bytes that a call must leave alone.
  std::vector<std::uint8_t> buffer(64, 0xEE);
  // A count of zero returns 0 and writes nothing.
  EXPECT_EQ(GenRandomBytes(nullptr, 0, buffer.data()), 0u);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, 0xEE));
  ASSERT_EQ(GenRandomBytes(nullptr, 40, buffer.data()), 0u);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 40, buffer.end()),
            std::vector<std::uint8_t>(24, 0xEE));

  // Gathering always succeeds; what it writes is what matters.
  std::vector<std::uint8_t> entropy(64, 0xEE);
  GatherEntropy(nullptr, entropy.data(), 0);
  EXPECT_EQ(entropy, std::vector<std::uint8_t>(64, 0xEE));
  // 45 bytes take three passes (20, 20 and 5 bytes).
  GatherEntropy(nullptr, entropy.data(), 45);
  EXPECT_EQ(std::vector<std::uint8_t>(entropy.begin() + 45, entropy.end()),
            std::vector<std::uint8_t>(19, 0xEE));
  EXPECT_NE(std::memcmp(entropy.data(), entropy.data() + 20, 20), 0);  // even and odd passes differ
}

TEST(RandomBytesTest, DrawsDiffer) {
  std::uint8_t first[32], second[32];
  ASSERT_EQ(GenRandomBytes(nullptr, 32, first), 0u);
  ASSERT_EQ(GenRandomBytes(nullptr, 32, second), 0u);
  EXPECT_NE(std::memcmp(first, second, 32), 0);
}

TEST(RandomBytesTest, NegativeCountFails) {
  std::uint8_t buffer[4];
  EXPECT_EQ(GenRandomBytes(nullptr, -1, buffer), 9005u);
}

}  // namespace
}  // namespace kq::crypto
