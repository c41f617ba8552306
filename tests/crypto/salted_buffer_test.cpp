/*
 * Tests the salted-buffer layer. SaltEncrypt wraps data in a salted frame, EncryptData applies the
 * data cipher over that frame, and EncryptSaltedBuffer and DecryptSaltedBuffer do both layers in
 * one call. Seal builds frames by hand, so the tests can show that DecryptSaltedBuffer refuses bad
 * length words and misshapen salted buffers with 9014 and allocates nothing. The CRYPTLIB_
 * wrappers over KQBufStruct are checked for round trips and for missing arguments.
 */
#include "crypto/salted_buffer.h"

#include <cstdlib>
#include <cstring>

#include "crypto/data_cipher.h"
#include "crypto_test_util.h"
#include "kq/wire_types.h"

namespace kq::crypto {
namespace {

using test::Bytes;

// Owned frees its output when it leaves scope, so an early ASSERT return loses nothing; std::free
// on null does nothing.
struct Owned {
  std::uint8_t *bytes = nullptr;
  std::uint32_t count = 0;
  ~Owned() { std::free(bytes); }
  Bytes Get() const { return Bytes(bytes, bytes + count); }
};

class SaltedBufferTest : public testing::Test {
 protected:
  Bytes material_ = test::PatternBytes(24, 42);
  // material_ is declared before key_ and so is initialised first, which means key_ points at
  // filled bytes.
  CryptoKeyRecord key_{material_.data(), 24, {}, kDataAlgorithmDes, nullptr};

  // E of a frame the test builds itself: salted, then the data cipher.
  Bytes Seal(const Bytes &frame) {
    Owned salted, sealed;
    EXPECT_EQ(SaltEncrypt(nullptr, frame.data(), static_cast<std::uint32_t>(frame.size()),
                          &salted.bytes, &salted.count),
              0u);
    EXPECT_EQ(EncryptData(nullptr, &key_, salted.bytes, salted.count, &sealed.bytes, &sealed.count),
              0u);
    return sealed.Get();
  }
  // Open removes both layers with the same key and flag that sealing used.
  CryptoStatus Open(const Bytes &sealed, Owned *out) {
    return DecryptSaltedBuffer(&key_, true, sealed.data(),
                               static_cast<std::uint32_t>(sealed.size()), &out->bytes, &out->count);
  }
};

TEST_F(SaltedBufferTest, LengthsOfEachLayer) {
  for (std::uint32_t n : {0u, 1u, 3u, 4u, 11u, 12u, 100u}) {
    Bytes data = test::PatternBytes(n, n);
    Owned sealed, opened;
    ASSERT_EQ(EncryptSaltedBuffer(&key_, true, data.data(), n, 0, &sealed.bytes, &sealed.count),
              0u);
    // The salted length is n + 4 rounded up past the next multiple of 8, plus 8. For example, n =
    // 3 gives 8 × (7/8 + 1) + 8 = 16 and n = 4 gives 8 × (8/8 + 1) + 8 = 24. The data cipher then
    // adds 32 bytes.
    std::uint32_t salted = 8 * ((n + 4) / 8 + 1) + 8;
    EXPECT_EQ(sealed.count, salted + 32) << n;
    ASSERT_EQ(Open(sealed.Get(), &opened), 0u);
    EXPECT_EQ(opened.Get(), data);
  }
}

TEST_F(SaltedBufferTest, BadLengthWordsAndShortFramesAreRefused) {
  struct Case {
    Bytes frame;
  } cases[] = {
      {{1, 2, 3}},                           // fewer than 4 bytes
      {{'a', 'b', 5, 0, 0, 0}},              // n = 5 > 6 - 4
      {{'a', 'b', 0xff, 0xff, 0xff, 0xff}},  // n + 4 would wrap
  };
  for (const Case &c : cases) {
    Owned opened;
    // Each bad frame passes both encryption layers intact, so only DecryptSaltedBuffer's own
    // checks reject it, and the outputs stay null and zero.
    EXPECT_EQ(Open(Seal(c.frame), &opened), 9014u);
    EXPECT_EQ(opened.bytes, nullptr);
    EXPECT_EQ(opened.count, 0u);
  }
  // A frame whose length word is exactly its bytes less 4 is fine.
  Owned opened;
  // The length word follows the data as four little-endian bytes; 2 equals the two bytes before
  // it, so "ab" comes back.
  ASSERT_EQ(Open(Seal({'a', 'b', 2, 0, 0, 0}), &opened), 0u);
  EXPECT_EQ(opened.Get(), (Bytes{'a', 'b'}));
}

TEST_F(SaltedBufferTest, SaltedBufferShapeIsCheckedBeforeReading) {
  // Whatever passes the data cipher must still look like a salted buffer.
  for (std::uint32_t length : {0u, 8u, 15u, 17u, 23u}) {
    Bytes inner = test::PatternBytes(length, 9);
    Owned sealed, opened;
    ASSERT_EQ(EncryptData(nullptr, &key_, inner.data(), length, &sealed.bytes, &sealed.count), 0u);
    EXPECT_EQ(Open(sealed.Get(), &opened), 9014u) << length;
  }
  Bytes fifteen(15, 1);
  Owned out;
  // SaltDecrypt alone refuses a 15-byte input with the same status.
  EXPECT_EQ(SaltDecrypt(nullptr, fifteen.data(), 15, &out.bytes, &out.count), 9014u);
}

TEST_F(SaltedBufferTest, RecordFormsAndMissingArguments) {
  KQBufStruct empty{0, nullptr};
  // The output starts with a nonzero length and a non-null pointer to show that an empty input
  // resets both.
  KQBufStruct out{7, reinterpret_cast<char *>(1)};
  EXPECT_EQ(CRYPTLIB_DecryptBuffer(&key_, true, &empty, &out), 0u);
  EXPECT_EQ(out.length, 0u);
  EXPECT_EQ(out.buffer, nullptr);
  // A null key, input record or output record each returns 9015.
  EXPECT_EQ(CRYPTLIB_DecryptBuffer(nullptr, true, &empty, &out), 9015u);
  EXPECT_EQ(CRYPTLIB_DecryptBuffer(&key_, true, nullptr, &out), 9015u);
  EXPECT_EQ(CRYPTLIB_DecryptBuffer(&key_, true, &empty, nullptr), 9015u);
  EXPECT_EQ(CRYPTLIB_EncryptBuffer(&key_, true, nullptr, 0, &out), 9015u);

  char text[] = "record form";
  KQBufStruct clear{11, text};
  KQBufStruct sealed{0, nullptr}, opened{0, nullptr}, salted{0, nullptr}, unsalted{0, nullptr};
  ASSERT_EQ(CRYPTLIB_EncryptBuffer(&key_, true, &clear, 5, &sealed), 0u);
  ASSERT_EQ(CRYPTLIB_DecryptBuffer(&key_, true, &sealed, &opened), 0u);
  EXPECT_EQ(std::string(opened.buffer, opened.length), "record form");
  ASSERT_EQ(CRYPTLIB_SaltBuffer(&clear, &salted, true), 0u);
  // Salting 11 bytes gives 8 × (15/8 + 1) + 8 = 24, the same rule as above.
  EXPECT_EQ(salted.length, 24u);
  ASSERT_EQ(CRYPTLIB_SaltBuffer(&salted, &unsalted, false), 0u);
  EXPECT_EQ(std::string(unsalted.buffer, unsalted.length), "record form");
  for (KQBufStruct *record : {&sealed, &opened, &salted, &unsalted}) std::free(record->buffer);

  CryptoKeyRecord rc4{material_.data(), 24, {}, 2, nullptr};
  // A key record with algorithm 2 is refused by the record encrypt wrapper with 9007.
  EXPECT_EQ(CRYPTLIB_EncryptBuffer(&rc4, true, &clear, 0, &out), 9007u);
}

}  // namespace
}  // namespace kq::crypto
