#include "crypto/encrypted_payload.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypto/crypto_trace.h"
#include "crypto/data_cipher.h"
#include "crypto/prepared_key.h"
#include "crypto/provider_binding.h"
#include "crypto_test_util.h"
#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"

namespace kq::crypto {
namespace {

using test::Bytes;

// Two data keys derived the way a key exchange derives them.
struct KeyPair {
  CryptoKeyRecord server{}, client{};
  KeyPair() {
    const Bytes secret = test::PatternBytes(kSecretBytes, 1);
    const Bytes serverValue = test::PatternBytes(kExchangeValueBytes, 2);
    const Bytes clientValue = test::PatternBytes(kExchangeValueBytes, 3);
    EXPECT_EQ(GenDataEncryptKeys(nullptr, kDataAlgorithmDes, secret.data(), serverValue.data(),
                                 clientValue.data(), &server, &client),
              0u);
  }
  ~KeyPair() {
    ReleaseDataKey(&server);
    ReleaseDataKey(&client);
  }
};

struct Ciphertext {
  std::uint8_t *bytes = nullptr;
  std::uint32_t length = 0;
  ~Ciphertext() { std::free(bytes); }
  Bytes Get() const { return Bytes(bytes, bytes + length); }
};

xdrproc_t IdListFilter() {
  return reinterpret_cast<xdrproc_t>(xdr_KQInternalIdList);
}

// A record with nothing to code.
bool_t CodesNothing(XDR *, void *) {
  return TRUE;
}

// Sizes like any filter but refuses to encode into a real buffer.
bool_t FailingOnEncode(XDR *stream, void *record) {
  if (stream->x_op == XDR_ENCODE && xdr::RemainingBytes(stream) >= 0) return FALSE;
  return xdr_u_int(stream, static_cast<u_int *>(record));
}

class EncryptedPayloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProviderBindingForTesting();
    BindBuiltInEncryption();
  }
  KeyPair keys;
};

// The plaintext of a request is exactly the record's XDR text: the first
// part of the ciphertext, decrypted by the openssl command line, equals what
// Python's xdrlib makes of the same list.
TEST_F(EncryptedPayloadTest, RequestPlaintextIsTheRecordsXdrText) {
  KQInternalId ids[] = {1, 2, 0xDEADBEEF};
  KQInternalIdList list{3, ids};
  Ciphertext out;
  ASSERT_EQ(
      EncodeEncryptedRequest(nullptr, &keys.client, IdListFilter(), &list, &out.bytes, &out.length),
      0u);
  ASSERT_GT(out.length, kMacPartBytes);
  const Bytes whole = out.Get();
  const Bytes body(whole.begin(), whole.end() - kMacPartBytes);
  const Bytes material(keys.client.keyMaterial, keys.client.keyMaterial + keys.client.keyLength);
  const Bytes plain = test::OpensslDes(false, Bytes(material.begin(), material.begin() + 8),
                                       Bytes(material.begin() + 8, material.begin() + 16), body);
  const std::string expected = test::Python(
      "import warnings\nwarnings.simplefilter('ignore')\nimport xdrlib\n"
      "p = xdrlib.Packer()\np.pack_array([1, 2, 0xDEADBEEF], p.pack_uint)\n"
      "print(p.get_buffer().hex())\n");
  EXPECT_EQ(test::Hex(plain) + "\n", expected);
}

// Small records are coded in one pass, large ones (beyond the first try's
// room) sized first: both come back whole. The reply's bytes, deciphered in
// place, hold no plaintext afterwards.
TEST_F(EncryptedPayloadTest, ReplyDecodedWithTheSameKeyGivesTheRecordBack) {
  for (std::uint32_t count : {4u, 1023u, 1024u, 5000u}) {
    SCOPED_TRACE(count);
    std::vector<KQInternalId> ids(count);
    for (std::uint32_t i = 0; i < count; ++i) ids[i] = i * 2654435761u;
    KQInternalIdList list{count, ids.data()};
    Ciphertext out;
    ASSERT_EQ(EncodeEncryptedRequest(nullptr, &keys.server, IdListFilter(), &list, &out.bytes,
                                     &out.length),
              0u);
    EXPECT_EQ(out.length, (4 + 4 * count) / 8 * 8 + 8 + kMacPartBytes);
    KQInternalIdList back{};
    ASSERT_EQ(
        DecodeEncryptedReply(nullptr, &keys.server, IdListFilter(), out.bytes, out.length, &back),
        0u);
    ASSERT_EQ(back.numItems, count);
    EXPECT_EQ(std::memcmp(back.items, ids.data(), count * sizeof(KQInternalId)), 0);
    EXPECT_EQ(out.Get(), Bytes(out.length, 0));
    xdr::FreeDecoded(IdListFilter(), &back);
  }
}

TEST_F(EncryptedPayloadTest, RefusedRequestsAndReplies) {
  KQInternalId ids[] = {5};
  KQInternalIdList list{1, ids};
  Ciphertext good;
  ASSERT_EQ(EncodeEncryptedRequest(nullptr, &keys.server, IdListFilter(), &list, &good.bytes,
                                   &good.length),
            0u);

  // A record that codes to nothing, and one whose filter fails on encoding.
  Ciphertext none;
  EXPECT_EQ(EncodeEncryptedRequest(nullptr, &keys.client, reinterpret_cast<xdrproc_t>(CodesNothing),
                                   &list, &none.bytes, &none.length),
            static_cast<CryptoStatus>(KQ_ERROR_REQUEST_SIZE));
  EXPECT_EQ(none.bytes, nullptr);
  u_int word = 3;
  EXPECT_EQ(
      EncodeEncryptedRequest(nullptr, &keys.client, reinterpret_cast<xdrproc_t>(FailingOnEncode),
                             &word, &none.bytes, &none.length),
      static_cast<CryptoStatus>(KQ_ERROR_ENCRYPTED_REQUEST_NOT_ENCODED));

  struct Case {
    const char *what;
    Bytes bytes;
    const CryptoKeyRecord *key;
  };
  Bytes altered = good.Get();
  altered[3] ^= 0x01;
  const Case cases[] = {
      {"altered in transit", altered, &keys.server},
      {"shorter than 24 bytes", Bytes(good.bytes, good.bytes + 23), &keys.server},
      {"empty", Bytes(), &keys.server},
      {"under the other key", good.Get(), &keys.client},
  };
  for (Case c : cases) {
    KQInternalIdList back{};
    EXPECT_EQ(DecodeEncryptedReply(nullptr, c.key, IdListFilter(), c.bytes.data(),
                                   static_cast<std::uint32_t>(c.bytes.size()), &back),
              kDecryptionRefused)
        << c.what;
    if (c.bytes.size() >= kMacPartBytes) {
      EXPECT_EQ(c.bytes, Bytes(c.bytes.size(), 0)) << c.what;
    }
    EXPECT_EQ(back.numItems, 0u) << c.what;
    EXPECT_EQ(back.items, nullptr) << c.what;
  }
}

// A reply that decrypts but does not decode as the record is a failure, and
// what was decoded of it is released (the leak checker watches).
TEST_F(EncryptedPayloadTest, ReplyThatDoesNotDecodeIsRefusedAndReleased) {
  // A list of 3 ids with only 2 present, and a count far beyond the bytes.
  const Bytes plaintexts[] = {
      {0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2},
      {0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1},
  };
  for (const Bytes &plain : plaintexts) {
    Ciphertext cipher;
    ASSERT_EQ(EncryptData(nullptr, &keys.server, plain.data(),
                          static_cast<std::uint32_t>(plain.size()), &cipher.bytes, &cipher.length),
              0u);
    KQInternalIdList back{};
    EXPECT_EQ(DecodeEncryptedReply(nullptr, &keys.server, IdListFilter(), cipher.bytes,
                                   cipher.length, &back),
              kDecryptionRefused);
    EXPECT_EQ(back.items, nullptr);
  }
}

// Each trace line of the two operations ends where it ends: the next line
// starts on a line of its own with its time.
TEST_F(EncryptedPayloadTest, TraceLinesAreWholeLines) {
  const std::string path = test::ScratchPath("encrypted_payload.trace");
  std::remove(path.c_str());
  setenv("KQCRYPTOTRACE", path.c_str(), 1);
  setenv("KQCRYPTOTRACELEVEL", "256", 1);
  ResetCryptoTraceForTesting();
  std::uint32_t nothing = 0;
  Ciphertext request;
  EXPECT_NE(EncodeEncryptedRequest(nullptr, &keys.client, reinterpret_cast<xdrproc_t>(CodesNothing),
                                   &nothing, &request.bytes, &request.length),
            0u);
  const Bytes plain = {0, 0, 0, 3};
  Ciphertext cipher;
  ASSERT_EQ(EncryptData(nullptr, &keys.server, plain.data(),
                        static_cast<std::uint32_t>(plain.size()), &cipher.bytes, &cipher.length),
            0u);
  KQInternalIdList back{};
  EXPECT_EQ(DecodeEncryptedReply(nullptr, &keys.server, IdListFilter(), cipher.bytes, cipher.length,
                                 &back),
            kDecryptionRefused);
  unsetenv("KQCRYPTOTRACE");
  unsetenv("KQCRYPTOTRACELEVEL");
  ResetCryptoTraceForTesting();
  const Bytes written = test::ReadFile(path);
  const std::string trace(written.begin(), written.end());
  for (const char *line :
       {") EncodeEncryptedRequest\n", ") EncodeEncryptedRequest: the record codes to nothing\n",
        ") DecodeEncryptedReply\n", ") DecodeEncryptedReply: the reply does not decode\n",
        ") EncryptData\n", ") DecryptData\n"})
    EXPECT_NE(trace.find(line), std::string::npos) << line << " in:\n" << trace;
}

}  // namespace
}  // namespace kq::crypto
