/*
 * Tests how the encryption provider gets bound. LoadEncryptionProviderFrom opens a library, and if
 * every required entry is present its table becomes the one ProviderTable returns. Otherwise the
 * built-in table stays bound, and wrappers such as ProviderGenRandomBytes and ProviderCheckPolicy
 * dispatch to it. The binding is process-wide, so the fixture resets it before each test and
 * rebinds the built-ins afterwards. The test provider libraries come in a complete, an incomplete
 * and a reporting variant, and tests skip when they are absent.
 */
#include "crypto/provider_binding.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "crypto/crypto_trace.h"
#include "crypto/encrypted_payload.h"
#include "crypto/security_policy.h"
#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"

namespace kq::crypto {
namespace {

// The stand-in provider libraries built by tests/support/provider.
std::string ProviderPath(const char *variant) {
  // The path joins the build directory fixed at compile time, the variant's subdirectory and the
  // library name from the header.
  return std::string(KQ_TEST_BINARY_DIR) + "/support/provider/" + variant + "/" +
         kProviderLibraryName;
}

class ProviderBindingTest : public ::testing::Test {
 protected:
  // Resetting first is needed because a complete library, once bound, stays bound and would
  // otherwise leak into later tests.
  void SetUp() override { ResetProviderBindingForTesting(); }
  // Later tests of this program expect the built-in provider.
  void TearDown() override {
    ResetProviderBindingForTesting();
    BindBuiltInEncryption();
  }
  static void RequireLibraries() {
    for (const char *variant : {"complete", "incomplete"})
      if (!std::filesystem::exists(ProviderPath(variant)))
        GTEST_SKIP() << "stand-in provider not built: " << ProviderPath(variant);
  }
};

TEST_F(ProviderBindingTest, WithoutLibraryTheBuiltInOperationsAreBound) {
  EXPECT_EQ(LoadEncryptionProvider(), 0u);
  EXPECT_FALSE(ProviderLibraryLoaded());
  EXPECT_EQ(&ProviderTable(), &BuiltInProviderTable());
  // A path that cannot be opened is not an error: the status is 0 and the built-in operations stay
  // bound.
  EXPECT_EQ(LoadEncryptionProviderFrom("/nonexistent/libkqencrypt81.so"), 0u);
  EXPECT_FALSE(ProviderLibraryLoaded());
  // The built-in operations answer through the wrappers.
  EXPECT_TRUE(ProviderIsPublicKeyAlgSupported(kPublicKeyRsa512));
  EXPECT_TRUE(ProviderIsDataEncryptAlgSupported(kDataAlgorithmDes));
  EXPECT_EQ(ProviderCheckPolicy(kPolicyRequired), 0u);
}

TEST_F(ProviderBindingTest, LibraryLackingAnEntryIsRefusedAndTheBuiltInsServe) {
  RequireLibraries();
  // The refusal's trace line is a whole line.
  const std::string trace = std::filesystem::temp_directory_path() / "kq_provider_binding.trace";
  std::filesystem::remove(trace);
  setenv("KQCRYPTOTRACE", trace.c_str(), 1);
  setenv("KQCRYPTOTRACELEVEL", "2", 1);
  // Trace settings come from the environment, and the trace state is reset both after setting the
  // variables and after clearing them, bracketing the one call whose trace is then read back.
  ResetCryptoTraceForTesting();
  EXPECT_EQ(LoadEncryptionProviderFrom(ProviderPath("incomplete").c_str()),
            static_cast<CryptoStatus>(KQ_ERROR_PROVIDER_INCOMPLETE));
  unsetenv("KQCRYPTOTRACE");
  unsetenv("KQCRYPTOTRACELEVEL");
  ResetCryptoTraceForTesting();
  std::ifstream written(trace);
  const std::string lines((std::istreambuf_iterator<char>(written)),
                          std::istreambuf_iterator<char>());
  // The search includes the line feed right after " missing", so a line cut short before its end
  // would not match.
  EXPECT_NE(lines.find(" missing\n"), std::string::npos) << lines;
  std::filesystem::remove(trace);
  EXPECT_FALSE(ProviderLibraryLoaded());
  EXPECT_EQ(&ProviderTable(), &BuiltInProviderTable());
  // The refused library is unloaded again.
  EXPECT_EQ(dlopen(ProviderPath("incomplete").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  std::uint8_t bytes[16] = {};
  ASSERT_EQ(ProviderGenRandomBytes(nullptr, sizeof bytes, bytes), 0u);
  // The complete library fills random bytes with 0xA5, so output that is not all 0xA5 shows the
  // built-in generator answered.
  EXPECT_NE(std::string(reinterpret_cast<char *>(bytes), sizeof bytes),
            std::string(sizeof bytes, '\xA5'));
  // An incomplete library leaves the next session free to try again.
  EXPECT_EQ(LoadEncryptionProviderFrom(ProviderPath("complete").c_str()), 0u);
  EXPECT_TRUE(ProviderLibraryLoaded());
}

TEST_F(ProviderBindingTest, CompleteLibraryIsBoundOnceAndUsed) {
  RequireLibraries();
  ASSERT_EQ(LoadEncryptionProviderFrom(ProviderPath("complete").c_str()), 0u);
  ASSERT_TRUE(ProviderLibraryLoaded());
  const EncryptionProviderTable *bound = &ProviderTable();
  EXPECT_NE(bound, &BuiltInProviderTable());

  // Bound once: later bindings change nothing.
  EXPECT_EQ(LoadEncryptionProviderFrom(ProviderPath("incomplete").c_str()), 0u);
  BindBuiltInEncryption();
  EXPECT_EQ(&ProviderTable(), bound);

  std::uint8_t bytes[8] = {};
  ASSERT_EQ(ProviderGenRandomBytes(nullptr, sizeof bytes, bytes), 0u);
  // Every byte being 0xA5 shows the call reached the library rather than the built-ins.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), sizeof bytes), std::string(8, '\xA5'));
  CryptoContext context{};
  EXPECT_EQ(InitProviderContext(&context), 0u);
  // This first context word is the value the library's context setup writes.
  EXPECT_EQ(context.words[0], 0x5EEDu);
  // Optional entries the library lacks answer with their defaults.
  EXPECT_EQ(GetProviderLastError(), -1);
  EXPECT_EQ(ProviderCheckPolicy(kPolicyRequired), 0u);
  EXPECT_EQ(ProviderInitializeSecurity(0, 1, -1, 4, -1, 1), 0u);

  // The payloads go through the library's cipher.
  void *library = dlopen(ProviderPath("complete").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto dataCalls = reinterpret_cast<int (*)()>(dlsym(library, "kqtest_provider_data_calls"));
  ASSERT_NE(dataCalls, nullptr);
  const int before = dataCalls();
  std::uint8_t material[16] = {0x21};
  // The record holds a 16-byte DES key whose first byte is 0x21; its other fields are left empty
  // or null.
  CryptoKeyRecord key{material, sizeof material, {}, kDataAlgorithmDes, nullptr};
  KQInternalId ids[] = {42, 43};
  KQInternalIdList list{2, ids};
  std::uint8_t *cipher = nullptr;
  std::uint32_t length = 0;
  const auto filter = reinterpret_cast<xdrproc_t>(xdr_KQInternalIdList);
  ASSERT_EQ(EncodeEncryptedRequest(&context, &key, filter, &list, &cipher, &length), 0u);
  // The 1 + 4 + 8 = 13 bytes are one leading byte from the library followed by the list's XDR
  // form: a 4-byte count and two 4-byte ids.
  EXPECT_EQ(length, 1u + 4u + 8u);
  EXPECT_EQ(cipher[0], 0x7E);
  KQInternalIdList back{};
  ASSERT_EQ(DecodeEncryptedReply(&context, &key, filter, cipher, length, &back), 0u);
  EXPECT_EQ(cipher[0], 0x7E);  // the library's plaintext came in a buffer of its own
  ASSERT_EQ(back.numItems, 2u);
  EXPECT_EQ(back.items[1], 43u);
  // Encoding and decoding each call the library's data cipher once.
  EXPECT_EQ(dataCalls(), before + 2);
  // The decoded list's items were allocated by the XDR filter and are freed through it; the caller
  // owns the ciphertext and frees it with std::free.
  xdr::FreeDecoded(filter, &back);
  std::free(cipher);
  dlclose(library);
  EXPECT_EQ(ReleaseProviderContext(&context), 0u);
}

// A provider's last error of -1 (its 32 bits all set) means "none", which
// the key exchange turns into 9007; it must not come out as 4294967295.
TEST_F(ProviderBindingTest, LastErrorOfTheLibraryIsSigned) {
  const std::string library = ProviderPath("reporting");
  if (!std::filesystem::exists(library)) GTEST_SKIP() << "stand-in provider not built: " << library;
  ASSERT_EQ(LoadEncryptionProviderFrom(library.c_str()), 0u);
  ASSERT_TRUE(ProviderLibraryLoaded());
  EXPECT_EQ(GetProviderLastError(), -1);
}

}  // namespace
}  // namespace kq::crypto
