/*
 * Checks the DES-CBC data cipher and the message format built on it against outside tools. The
 * cipher steps and the EncryptData output are compared with the openssl command line, the MAC with
 * Python's hmac, and GenDataEncryptKeys with a Python rebuild of its derivation. A message is the
 * padded DES-CBC data part followed by a 24-byte part holding the enciphered HMAC-MD5 of the
 * plaintext, both enciphered from the key's IV. Tests run both with a key prepared once and reused
 * and with a key prepared per message. Cut, altered and random texts must be refused with 9004,
 * and no buffer is handed back.
 */
#include "crypto/data_cipher.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "crypto/cipher_steps.h"
#include "crypto/openssl_context.h"
#include "crypto/prepared_key.h"
#include "crypto_test_util.h"

namespace kq::crypto {
namespace {

using test::Bytes;
using test::Hex;

// A key record over bytes the test owns; prepared, it keeps its cipher state
// from message to message as a login's keys do.
struct OwnedKey {
  // Owns the bytes that record.keyMaterial points into, so the record is usable only while this
  // object lives and the vector is not reallocated.
  Bytes material;
  CryptoKeyRecord record{};
  OwnedKey(Bytes bytes, Bytes mac, std::uint32_t algorithm = kDataAlgorithmDes,
           bool prepared = false)
      : material(std::move(bytes)) {
    record.keyMaterial = material.data();
    record.keyLength = static_cast<std::uint32_t>(material.size());
    // Copies exactly 8 bytes, so mac must hold at least 8.
    std::memcpy(record.macKey, mac.data(), 8);
    record.algorithm = algorithm;
    // With prepared set, the record carries a prepared key whose cipher contexts stay with it
    // across calls; otherwise each call sets up its own.
    if (prepared) record.prepared = NewPreparedDataKey();
  }
  // Runs for both kinds of record, so FreePreparedDataKey also gets the prepared field of a record
  // that never had a key prepared.
  ~OwnedKey() { FreePreparedDataKey(record.prepared); }
};

// Receives a buffer from the cipher calls, which is released with std::free; count says how many
// bytes of it are filled.
struct Output {
  std::uint8_t *bytes = nullptr;
  std::uint32_t count = 0;
  ~Output() { std::free(bytes); }
  Bytes Get() const { return Bytes(bytes, bytes + count); }
};

// Copies count bytes starting at offset from; there is no bounds check, so from + count must not
// pass bytes.size().
Bytes Slice(const Bytes &bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<long>(from),
               bytes.begin() + static_cast<long>(from + count));
}

// One keyed cipher per direction runs every message, each from an IV of its
// own, as a prepared key does; the one-shot runs key a cipher per message.
TEST(DataCipherTest, DesCbcStepsMatchOpensslCommandLine) {
  // Each of four key and IV patterns keys one encrypting and one decrypting CbcCipher, which then
  // serve all eight lengths, so any state left by one message would spoil the next.
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    Bytes key = test::PatternBytes(8, seed), start = test::PatternBytes(8, seed + 50);
    CbcCipher encrypt, decrypt;
    ASSERT_EQ(encrypt.Key(DesCbcCipher(), key.data(), start.data(), 0, true), 0u);
    ASSERT_EQ(decrypt.Key(DesCbcCipher(), key.data(), start.data(), 0, false), 0u);
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 16u, 57u, 100u}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " length " + std::to_string(length));
      // The IV passed with each message differs from the start IV given to Key, so a match with
      // openssl shows that the per-message IV is the one used.
      Bytes iv = test::PatternBytes(8, seed * 100 + static_cast<std::uint32_t>(length));
      Bytes data = test::PatternBytes(length, seed * 31 + static_cast<std::uint32_t>(length));
      const Bytes expected = test::OpensslDes(true, key, iv, data);
      // Room for one extra block, because padding adds 1 to 8 bytes: 8 data bytes give 16, and 0
      // give 8.
      Bytes out(length + 8), once(length + 8);
      std::size_t written = 0, writtenOnce = 0;
      ASSERT_EQ(encrypt.Encrypt(iv.data(), data.data(), length, out.data(), &written), 0u);
      ASSERT_EQ(RunCipherEncrypt(DesCbcCipher(), key.data(), iv.data(), 0, data.data(), length,
                                 once.data(), &writtenOnce),
                0u);
      out.resize(written);
      once.resize(writtenOnce);
      EXPECT_EQ(out, expected);
      EXPECT_EQ(once, expected);
      // Deciphered text is never longer than the ciphertext, so out.size() is room enough.
      Bytes back(out.size()), backOnce(out.size());
      ASSERT_EQ(decrypt.Decrypt(iv.data(), out.data(), out.size(), back.data(), &written), 0u);
      ASSERT_EQ(RunCipherDecrypt(DesCbcCipher(), key.data(), iv.data(), 0, out.data(), out.size(),
                                 backOnce.data(), &writtenOnce),
                0u);
      back.resize(written);
      backOnce.resize(writtenOnce);
      EXPECT_EQ(back, data);
      EXPECT_EQ(backOnce, data);
    }
  }
}

// Decryption keeps what a padded run keeps: a last block with wrong padding
// gives nothing, a length that is not whole blocks keeps its whole blocks.
TEST(DataCipherTest, DecryptionLeavesBadPaddingOut) {
  const Bytes key = test::PatternBytes(8, 7), iv = test::PatternBytes(8, 8);
  const Bytes first = test::PatternBytes(8, 9);
  struct Case {
    const char *name;
    Bytes lastBlock;
    std::size_t cut;  // bytes cut off the ciphertext's end
    std::size_t kept;
  } cases[] = {
      {"one pad byte", {1, 2, 3, 4, 5, 6, 7, 1}, 0, 15},
      {"a whole pad block", Bytes(8, 8), 0, 8},
      {"pad byte 0", {1, 2, 3, 4, 5, 6, 7, 0}, 0, 8},
      {"pad byte beyond the block", {9, 9, 9, 9, 9, 9, 9, 9}, 0, 8},
      {"pad bytes that differ", {1, 2, 3, 4, 5, 3, 2, 3}, 0, 8},
      {"a cut last block", {1, 2, 3, 4, 5, 6, 7, 1}, 3, 8},
  };
  CbcCipher decrypt;
  ASSERT_EQ(decrypt.Key(DesCbcCipher(), key.data(), iv.data(), 0, false), 0u);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds 16 plaintext bytes from a fixed first block and lastBlock, enciphers them,
    // cuts cut bytes off the end, and expects kept plaintext bytes back.
    Bytes plain = first;
    plain.insert(plain.end(), c.lastBlock.begin(), c.lastBlock.end());
    // The trailing false leaves the 16 bytes unpadded, so the end of lastBlock is what the
    // decrypter reads as padding.
    Bytes cipher = test::OpensslDes(true, key, iv, plain, false);
    cipher.resize(cipher.size() - c.cut);
    Bytes out(cipher.size());
    std::size_t written = 0;
    ASSERT_EQ(decrypt.Decrypt(iv.data(), cipher.data(), cipher.size(), out.data(), &written), 0u);
    // For example, pad byte 1 keeps 15 bytes; a bad pad drops the whole last block and keeps 8; a
    // 13-byte cut text keeps its one whole block, 8 bytes.
    ASSERT_EQ(written, c.kept);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(written)),
              Bytes(plain.begin(), plain.begin() + static_cast<long>(written)));
  }
}

// Prepared, one key runs all the messages on the same contexts, each from
// the key's IV with the MAC started again. Both decryptions, into a buffer
// of their own and in place, give the plaintext back.
TEST(DataCipherTest, CiphertextLayoutMatchesOutsideTools) {
  for (bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepared key" : "key prepared per message");
    OwnedKey key(test::PatternBytes(16, 9), test::PatternBytes(8, 10), kDataAlgorithmDes, prepared);
    // The 16 key bytes split into the DES key (bytes 0-7) and the IV (bytes 8-15); both the data
    // part and the MAC part start from that IV.
    Bytes desKey = Slice(key.material, 0, 8), iv = Slice(key.material, 8, 8);
    // 8 appears twice so that a second message of the same length checks that the prepared key
    // started again from its IV.
    for (std::size_t length : {0u, 7u, 8u, 33u, 8u}) {
      Bytes data = test::PatternBytes(length, 11);
      Output out;
      ASSERT_EQ(EncryptData(nullptr, &key.record, data.data(), static_cast<std::uint32_t>(length),
                            &out.bytes, &out.count),
                0u);
      // Padding adds between 1 byte and a whole block: 0 and 7 give 8, 8 gives 16, and 33 gives
      // 40; the 24 bytes after that are the MAC part.
      std::size_t dataPart = 8 * (length / 8 + 1);
      ASSERT_EQ(out.count, dataPart + 24);
      Bytes ciphertext = out.Get();
      EXPECT_EQ(Slice(ciphertext, 0, dataPart), test::OpensslDes(true, desKey, iv, data));
      std::string mac = test::Python(
          "import hmac, hashlib, sys\n"
          "key, data = sys.argv[1].split(':')\n"
          "print(hmac.new(bytes.fromhex(key), bytes.fromhex(data), hashlib.md5).hexdigest())\n",
          Hex(Bytes(key.record.macKey, key.record.macKey + 8)) + ":" + Hex(data));
      // The MAC part deciphers on its own from the same IV; its 24 bytes are the 16-byte HMAC-MD5
      // plus a full pad block.
      Bytes macPart = test::OpensslDes(false, desKey, iv, Slice(ciphertext, dataPart, 24));
      // Python's print adds the newline.
      EXPECT_EQ(Hex(macPart) + "\n", mac);
      Output back;
      ASSERT_EQ(DecryptData(nullptr, &key.record, out.bytes, out.count, &back.bytes, &back.count),
                0u);
      EXPECT_EQ(back.Get(), data);
      std::uint32_t plainCount = 0;
      // Deciphers the copy in ciphertext where it lies; the plaintext starts at offset 0, and
      // plainCount gives its length.
      ASSERT_EQ(DecryptDataInPlace(nullptr, &key.record, ciphertext.data(), out.count, &plainCount),
                0u);
      EXPECT_EQ(Slice(ciphertext, 0, plainCount), data);
    }
  }
}

TEST(DataCipherTest, LengthsAndRoundTrip) {
  OwnedKey key(test::PatternBytes(16, 1), test::PatternBytes(8, 2));
  struct Case {
    std::uint32_t plain;
    std::uint32_t cipher;
  } cases[] = {{0, 32}, {7, 32}, {8, 40}, {15, 40}, {16, 48}, {1000, 1032}};
  for (const Case &c : cases) {
    Bytes data = test::PatternBytes(c.plain, c.plain);
    Output first, second, back;
    ASSERT_EQ(EncryptData(nullptr, &key.record, data.data(), c.plain, &first.bytes, &first.count),
              0u);
    ASSERT_EQ(EncryptData(nullptr, &key.record, data.data(), c.plain, &second.bytes, &second.count),
              0u);
    EXPECT_EQ(first.count, c.cipher);
    EXPECT_EQ(first.Get(), second.Get());  // no chaining between messages
    ASSERT_EQ(DecryptData(nullptr, &key.record, first.bytes, first.count, &back.bytes, &back.count),
              0u);
    EXPECT_EQ(back.Get(), data);
  }
}

// A prepared key that refused a text still serves the next one. Deciphering
// in place refuses the same texts and leaves nothing deciphered behind.
TEST(DataCipherTest, DecryptionRefusesShortMissingAndAlteredTexts) {
  for (bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepared key" : "key prepared per message");
    OwnedKey key(test::PatternBytes(16, 3), test::PatternBytes(8, 4), kDataAlgorithmDes, prepared);
    Bytes data = test::PatternBytes(20, 5);
    Output good;
    // 20 bytes give a 24-byte data part, so good.count is 48.
    ASSERT_EQ(EncryptData(nullptr, &key.record, data.data(), 20, &good.bytes, &good.count), 0u);
    auto refused = [&](const std::uint8_t *bytes, std::uint32_t count) {
      // The non-zero starting values show that a refusal writes nullptr and 0 back rather than
      // leaving the outputs alone.
      std::uint8_t *out = reinterpret_cast<std::uint8_t *>(1);
      std::uint32_t outCount = 7;
      CryptoStatus status = DecryptData(nullptr, &key.record, bytes, count, &out, &outCount);
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(outCount, 0u);
      // The in-place call works on a copy, so the caller's bytes stay intact for later cases, and
      // the copy shows what a refusal leaves behind.
      Bytes inPlace = bytes != nullptr ? Bytes(bytes, bytes + count) : Bytes();
      std::uint32_t plainCount = 7;
      // Both paths must give the same status for the same text.
      EXPECT_EQ(DecryptDataInPlace(nullptr, &key.record,
                                   bytes != nullptr ? inPlace.data() : nullptr, count, &plainCount),
                status);
      EXPECT_EQ(plainCount, 0u);
      // Only texts at least one MAC part long are expected to be wiped to zeros on refusal.
      if (count >= kMacPartBytes) {
        EXPECT_EQ(inPlace, Bytes(count, 0));
      }
      return status;
    };
    // A null text, an empty text, and 23 bytes, which is one byte short of a MAC part.
    EXPECT_EQ(refused(nullptr, 0), 9004u);
    EXPECT_EQ(refused(good.bytes, 0), 9004u);
    EXPECT_EQ(refused(good.bytes, 23), 9004u);
    // Cut short by a byte (not whole blocks) and by a block (a MAC part
    // that is not the MAC's).
    EXPECT_EQ(refused(good.bytes, good.count - 1), 9004u);
    EXPECT_EQ(refused(good.bytes + 8, good.count - 8), 9004u);
    // Any altered byte of the data part or of the MAC's 16 bytes.
    for (std::uint32_t i = 0; i < good.count - 8; ++i) {
      Bytes altered = good.Get();
      altered[i] ^= 0x01;
      EXPECT_EQ(refused(altered.data(), static_cast<std::uint32_t>(altered.size())), 9004u)
          << "byte " << i;
    }
    // After all the refusals, the same key still opens the good text.
    Output back;
    ASSERT_EQ(DecryptData(nullptr, &key.record, good.bytes, good.count, &back.bytes, &back.count),
              0u);
    EXPECT_EQ(back.Get(), data);
  }
}

// A server's reply is hostile input: whatever bytes arrive give 9004 (or, by
// chance, a text whose MAC matches), never a crash or an overrun.
TEST(DataCipherTest, ArbitraryRepliesAreRefusedCleanly) {
  OwnedKey key(test::PatternBytes(16, 31), test::PatternBytes(8, 32));
  // Every length from 0 to 299 is tried: empty, short, unaligned and many-block texts.
  for (std::uint32_t length = 0; length < 300; ++length) {
    Bytes garbage = test::PatternBytes(length, length * 13 + 1);
    Output out;
    EXPECT_EQ(DecryptData(nullptr, &key.record, garbage.data(), length, &out.bytes, &out.count),
              9004u)
        << length;
    // No buffer is handed back on refusal, so Output's destructor frees nothing.
    EXPECT_EQ(out.bytes, nullptr);
  }
}

TEST(DataCipherTest, KeyDerivationMatchesIndependentComputation) {
  Bytes secret = test::PatternBytes(40, 21), server = test::PatternBytes(20, 22),
        client = test::PatternBytes(20, 23);
  CryptoKeyRecord serverKey{}, clientKey{};
  // Each derived record gets 16 key bytes and an 8-byte MAC key, and the algorithm passed in is
  // stored in the record.
  ASSERT_EQ(GenDataEncryptKeys(nullptr, 1, secret.data(), server.data(), client.data(), &serverKey,
                               &clientKey),
            0u);
  ASSERT_EQ(serverKey.keyLength, 16u);
  ASSERT_EQ(clientKey.keyLength, 16u);
  // Prefix area of 16 bytes: pass i sets its first (i mod 16) + 1 bytes to
  // 0x52 + i; block i = MD5(secret || SHA-1(prefix || secret || server || client)).
  std::string expected = test::Python(
      "import hashlib, sys\n"
      "secret, server, client = (bytes.fromhex(x) for x in sys.argv[1].split(':'))\n"
      "prefix = bytearray(16)\n"
      "blocks = []\n"
      "for i in range(3):\n"
      "    prefix[: i % 16 + 1] = bytes([0x52 + i]) * (i % 16 + 1)\n"
      "    h = hashlib.sha1(bytes(prefix) + secret + server + client).digest()\n"
      "    blocks.append(hashlib.md5(secret + h).digest())\n"
      "print((blocks[0][:8] + blocks[1][:8]).hex(), (blocks[0][8:] + blocks[1][8:]).hex(),\n"
      "      blocks[2][:8].hex(), blocks[2][8:].hex())\n",
      Hex(secret) + ":" + Hex(server) + ":" + Hex(client));
  // Same order and spacing as the Python print, newline included.
  std::string ours = Hex(serverKey.keyMaterial, 16) + " " + Hex(clientKey.keyMaterial, 16) + " " +
                     Hex(serverKey.macKey, 8) + " " + Hex(clientKey.macKey, 8) + "\n";
  EXPECT_EQ(ours, expected);
  EXPECT_EQ(serverKey.algorithm, 1u);

  // What one direction encrypts, the other direction's key refuses.
  Output sealed, opened;
  ASSERT_EQ(EncryptData(nullptr, &serverKey, secret.data(), 40, &sealed.bytes, &sealed.count), 0u);
  // The client record has different key bytes and a different MAC key, so the MAC check fails and
  // gives 9004.
  EXPECT_EQ(
      DecryptData(nullptr, &clientKey, sealed.bytes, sealed.count, &opened.bytes, &opened.count),
      9004u);
  ASSERT_EQ(
      DecryptData(nullptr, &serverKey, sealed.bytes, sealed.count, &opened.bytes, &opened.count),
      0u);
  EXPECT_EQ(opened.Get(), secret);
  // Records from GenDataEncryptKeys own their material, so they are released here, unlike the
  // records of OwnedKey.
  ReleaseDataKey(&serverKey);
  ReleaseDataKey(&clientKey);
}

TEST(DataCipherTest, UnservedAlgorithmsAndShortKeysAreRefused) {
  Bytes secret(40, 1), value(20, 2);
  // Each of these values, from 0 up to one near the top of the 32-bit range, is refused with 9007
  // by derivation, encryption and decryption alike.
  for (std::uint32_t algorithm : {0u, 2u, 6u, 9u, 4000000000u}) {
    CryptoKeyRecord serverKey{}, clientKey{};
    EXPECT_EQ(GenDataEncryptKeys(nullptr, algorithm, secret.data(), value.data(), value.data(),
                                 &serverKey, &clientKey),
              9007u);
    // A refused derivation leaves the server record's material unset.
    EXPECT_EQ(serverKey.keyMaterial, nullptr);
    OwnedKey key(Bytes(16, 3), Bytes(8, 4), algorithm);
    Output out;
    EXPECT_EQ(EncryptData(nullptr, &key.record, value.data(), 20, &out.bytes, &out.count), 9007u);
    EXPECT_EQ(DecryptData(nullptr, &key.record, secret.data(), 40, &out.bytes, &out.count), 9007u);
    EXPECT_EQ(out.bytes, nullptr);
  }
  // 15 key bytes, one short of the 16 that hold the DES key and the IV, give 9014 in both
  // directions.
  OwnedKey shortKey(Bytes(15, 3), Bytes(8, 4));
  Output out;
  EXPECT_EQ(EncryptData(nullptr, &shortKey.record, value.data(), 20, &out.bytes, &out.count),
            9014u);
  EXPECT_EQ(DecryptData(nullptr, &shortKey.record, secret.data(), 40, &out.bytes, &out.count),
            9014u);
}

}  // namespace
}  // namespace kq::crypto
