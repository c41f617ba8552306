/*
 * Tests the process-wide security configuration. InitializeSecurity fills a configured and a
 * negotiated SecurityRecord, and its first successful call fixes the FIPS mode that later calls
 * must match. GetEncryptConfig and GetEncryptConfigInt read names and numbers from these records
 * by option id. Other tests cover CheckEncryptionPolicy's outcomes, the FIPS adjustment of a
 * negotiated algorithm, the support tests and the last error they set, GetEncryptConfigValue, and
 * the default public-key type. The fixture resets the shared state before and after each test so
 * that results do not depend on order.
 */
#include "crypto/security_policy.h"

#include <atomic>
#include <string>
#include <thread>

#include "crypto/public_key.h"
#include "crypto_test_util.h"

namespace kq::crypto {
namespace {

class SecurityPolicyTest : public testing::Test {
 protected:
  void SetUp() override { ResetSecurityForTesting(); }
  void TearDown() override { ResetSecurityForTesting(); }
};

TEST_F(SecurityPolicyTest, BeforeAnyConfiguration) {
  // With nothing configured, option 7 reads as a single space, its number is -1, and no error is
  // recorded.
  EXPECT_STREQ(GetEncryptConfig(7), " ");
  EXPECT_EQ(GetEncryptConfigInt(7), -1);
  EXPECT_EQ(GetLastCryptoError(), 0u);
}

TEST_F(SecurityPolicyTest, FipsModeIsFixedByTheFirstConfiguration) {
  // Data algorithm 8 under policy 2 is not FIPS.
  EXPECT_EQ(InitializeSecurity(0, 8, -1, 4, -1, 2), 0u);
  EXPECT_EQ(ConfiguredSecurity().fips, 0);
  // Algorithm 9 under policy 1 is refused with 9018 once the mode is fixed as non-FIPS, and that
  // status becomes the last error.
  EXPECT_EQ(InitializeSecurity(0, 9, -1, 4, -1, 1), 9018u);
  EXPECT_EQ(GetLastCryptoError(), 9018u);

  ResetSecurityForTesting();
  ASSERT_EQ(InitializeSecurity(0, 8, -1, 4, -1, 1), 0u);
  EXPECT_EQ(ConfiguredSecurity().fips, 1);
  // Once the first configuration was FIPS, a non-FIPS call returns 9019.
  EXPECT_EQ(InitializeSecurity(0, 1, -1, 4, -1, 0), 9019u);
  EXPECT_EQ(GetLastCryptoError(), 9019u);
  EXPECT_EQ(InitializeSecurity(0, 9, -1, 4, -1, 0), 9019u);  // FIPS, but not policy 1
  // Refused calls leave the configured record as the first call set it.
  SecurityRecord kept = ConfiguredSecurity();
  EXPECT_EQ(kept.dataAlgorithm, 8);
  EXPECT_EQ(kept.policy, 1);
  // A matching FIPS call succeeds, and the negotiated record takes its algorithm and both
  // settings.
  EXPECT_EQ(InitializeSecurity(0, 9, 7, 6, 8, 1), 0u);
  SecurityRecord negotiated = NegotiatedSecurity();
  EXPECT_EQ(negotiated.dataAlgorithm, 9);
  EXPECT_EQ(negotiated.setting1, 7);
  EXPECT_EQ(negotiated.setting2, 8);
  EXPECT_EQ(negotiated.initialised, 1);
}

// Two sessions configuring security at once: the first configuration fixes
// the FIPS mode, so exactly one of a FIPS and a non-FIPS configuration may
// succeed, and the record kept is whole.
TEST_F(SecurityPolicyTest, ConcurrentConfigurationsNeverBothPass) {
  // Two hundred rounds give the two threads many chances to interleave.
  for (int round = 0; round < 200; ++round) {
    ResetSecurityForTesting();
    std::atomic<int> passed{0};
    std::thread fips([&] { passed += InitializeSecurity(0, 8, 1, 4, 1, 1) == 0; });
    std::thread plain([&] { passed += InitializeSecurity(0, 1, 2, 4, 2, 0) == 0; });
    fips.join();
    plain.join();
    // Exactly one call passes in every round, whichever thread gets in first.
    ASSERT_EQ(passed.load(), 1) << "round " << round;
    const SecurityRecord kept = ConfiguredSecurity();
    // Each setting and policy belongs to only one of the two calls, so a kept record mixing fields
    // from both would fail here.
    EXPECT_EQ(kept.setting1, kept.dataAlgorithm == 8 ? 1 : 2);
    EXPECT_EQ(kept.policy, kept.dataAlgorithm == 8 ? 1 : 0);
  }
}

TEST_F(SecurityPolicyTest, PolicyCheckTable) {
  struct Case {
    std::int32_t policy, algorithm, type;
    CryptoStatus expected;
  } cases[] = {{0, 8, 4, 9020}, {0, 9, 6, 9020}, {1, 9, 4, 9006}, {1, 8, 4, 9006},
               {1, 9, 6, 0},    {0, 1, 4, 0},    {2, 8, 4, 0},    {1, 1, 4, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(CheckEncryptionPolicy(c.policy, c.algorithm, c.type), c.expected)
        << c.policy << "," << c.algorithm << "," << c.type;
}

TEST_F(SecurityPolicyTest, DisabledPolicyReadsDisabled) {
  // Under policy 2, most options read "Disabled", their numbers read 0, and option 6 is invalid.
  ASSERT_EQ(InitializeSecurity(0, 1, -1, 4, -1, 2), 0u);
  for (int option : {1, 2, 3, 4, 5, 9, 12, 13, 16})
    EXPECT_STREQ(GetEncryptConfig(option), "Disabled") << option;
  for (int option : {13, 16, 20}) EXPECT_EQ(GetEncryptConfigInt(option), 0) << option;
  EXPECT_STREQ(GetEncryptConfig(7), "Disabled");
  EXPECT_STREQ(GetEncryptConfig(6), "Invalid Option");
}

TEST_F(SecurityPolicyTest, NamesAndNumbersOfAConfiguration) {
  ASSERT_EQ(InitializeSecurity(0, 1, 11, 4, 12, 1), 0u);
  EXPECT_STREQ(GetEncryptConfig(4), "DES");
  EXPECT_STREQ(GetEncryptConfig(7), "Required");
  EXPECT_STREQ(GetEncryptConfig(9), "RSA 512-bit");
  EXPECT_EQ(GetEncryptConfigInt(8), 11);
  EXPECT_EQ(GetEncryptConfigInt(10), 12);
  // An option with no number of its own reads 0.
  EXPECT_EQ(GetEncryptConfigInt(99), 0);
  // Ids from a server outside the name tables read "Unknown".
  ASSERT_EQ(InitializeSecurity(0, 77, -1, -5, -1, 1), 0u);
  EXPECT_STREQ(GetEncryptConfig(4), "Unknown");
  EXPECT_STREQ(GetEncryptConfig(9), "Unknown");
  ASSERT_EQ(InitializeSecurity(0, 1, -1, 4, -1, 42), 0u);
  EXPECT_STREQ(GetEncryptConfig(7), "Unknown");
  // The name lookups also answer directly, without any configuration.
  EXPECT_STREQ(DataAlgorithmName(9), "FIPS AES (256)");
  EXPECT_STREQ(PublicKeyTypeName(6), "RSA 2048-bit");
  EXPECT_STREQ(PolicyName(-1), "Unknown");
}

TEST_F(SecurityPolicyTest, FipsAdjustmentOfTheNegotiatedAlgorithm) {
  ASSERT_EQ(InitializeSecurity(0, 7, -1, 6, -1, 1), 0u);
  // With option 11 set to 1, determineEncryptionValue turns the configured algorithm 7 into 9.
  // Option 13 then reads the configured 7 and option 20 the chosen 9.
  SetEncryptConfigInt(11, 0, 1);
  std::int32_t algorithm = 0;
  EXPECT_EQ(determineEncryptionValue(&algorithm), 0u);
  EXPECT_EQ(algorithm, 9);
  EXPECT_EQ(GetEncryptConfigInt(13), 7);
  EXPECT_EQ(GetEncryptConfigInt(20), 9);
  // With option 11 back at 0, SetFipsConfig returns the configured algorithm 7.
  SetEncryptConfigInt(11, 0, 0);
  EXPECT_EQ(SetFipsConfig(&algorithm), 0u);
  EXPECT_EQ(algorithm, 7);
  // The configured record is left as it was.
  EXPECT_EQ(ConfiguredSecurity().dataAlgorithm, 7);
}

TEST_F(SecurityPolicyTest, SupportTestsAndTheirLastError) {
  // Each data-algorithm support test overwrites the last error: 9007 for an unsupported id and 0
  // for a supported one.
  EXPECT_FALSE(IsDataEncryptAlgSupported(2));
  EXPECT_EQ(GetLastCryptoError(), 9007u);
  EXPECT_TRUE(IsDataEncryptAlgSupported(1));
  EXPECT_EQ(GetLastCryptoError(), 0u);
  EXPECT_FALSE(IsNewDataEncryptAlgSupported(6));
  EXPECT_EQ(GetLastCryptoError(), 9007u);
  EXPECT_FALSE(IsPublicKeyAlgSupported(5));
  EXPECT_EQ(GetLastCryptoError(), 9007u);  // the public-key test leaves it alone
  std::uint32_t type = 0, algorithm = 0;
  // With nothing configured, the defaults are key type 4 and data algorithm 1.
  EXPECT_EQ(GetEncryptAlgDefaults(&type, &algorithm), 0u);
  EXPECT_EQ(type, 4u);
  EXPECT_EQ(algorithm, 1u);
}

TEST_F(SecurityPolicyTest, ConfigurationDecisions) {
  struct Case {
    std::int32_t kind;
    std::uint32_t flags;
    std::int32_t algorithm;
    std::int32_t expected;
  } cases[] = {{1, 1, 1, 1}, {1, 0, 1, 0}, {1, 0, 6, 1}, {1, 0, 9, 1}, {2, 0, 8, 1}, {2, 0, 7, 0},
               {4, 0, 5, 5}, {6, 2, 1, 1}, {6, 0, 7, 1}, {6, 0, 8, 0}, {3, 3, 8, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(GetEncryptConfigValue(c.kind, c.flags, c.algorithm), c.expected)
        << c.kind << "," << c.algorithm;
}

TEST_F(SecurityPolicyTest, DefaultPublicKeyType) {
  EXPECT_EQ(GetDefaultPublicKeyType(), 4);
  ASSERT_EQ(InitializeSecurity(0, 1, -1, 6, -1, 1), 0u);
  // The configured type 6 becomes the default, but setting option 11 to 1 brings back 4 and
  // rewrites the negotiated record's type as well.
  EXPECT_EQ(GetDefaultPublicKeyType(), 6);
  SetEncryptConfigInt(11, 0, 1);
  EXPECT_EQ(GetDefaultPublicKeyType(), 4);
  EXPECT_EQ(NegotiatedSecurity().publicKeyType, 4);
}

TEST_F(SecurityPolicyTest, ContextIsCleared) {
  CryptoContext context;
  // Filling the words with a nonzero pattern shows that InitCryptoContext clears every one of
  // them.
  for (auto &word : context.words) word = 0xABCDEF;
  EXPECT_EQ(InitCryptoContext(&context), 0u);
  for (auto word : context.words) EXPECT_EQ(word, 0u);
  EXPECT_EQ(ReleaseCryptoContext(&context), 0u);
}

}  // namespace
}  // namespace kq::crypto
