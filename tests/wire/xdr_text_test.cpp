// The text primitives: when they convert, what they send and receive, the
// KQCHECKCONVERSION checks, bounds and cuts, raw members and suspension.
// Expected conversions come from Python's codecs, not from the library.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_wire_session.h"
#include "platform/charset.h"
#include "support/counting_allocator.h"
#include "support/python_runner.h"
#include "wire/protocol_version.h"
#include "wire/wire_filters.h"
#include "wire/xdr_text.h"

namespace {

using kq::test::Decode;
using kq::test::Encode;
using kq::test::FakeWireSession;
using kq::test::FromHex;
using kq::test::ToHex;

// EXPECT_GE only records a failure for an unknown name; the negative code is still returned, so
// the test goes on with it.
int Set(const char *name) {
  const int code = kq::platform::CharSetCode(name);
  EXPECT_GE(code, 0) << name;
  return code;
}

// Python's view of a conversion: `text` (bytes) from one codec to another, as
// hexadecimal, or "error".
std::map<std::string, std::string> PythonConversions(
    const std::vector<std::tuple<std::string, std::string, std::string>> &cases) {
  // Each case becomes one tuple literal. Codec names and hex must contain no quote or whitespace,
  // since the output is read back one whitespace-separated field at a time.
  std::ostringstream script;
  script << "cases = [\n";
  for (const auto &[from, to, hex] : cases) {
    script << "  ('" << from << "', '" << to << "', '" << hex << "'),\n";
  }
  // Any exception from decoding with the first codec or encoding with the second prints "error" in
  // place of the hex, so a conversion that cannot be done still yields a line.
  script << "]\nfor f, t, h in cases:\n"
            "    try:\n        out = bytes.fromhex(h).decode(f).encode(t).hex()\n"
            "    except Exception:\n        out = 'error'\n"
            "    print(f, t, h, out)\n";
  std::string output;
  EXPECT_EQ(kq::test::RunPython(KQ_PYTHON, script.str(), output), 0) << output;
  std::map<std::string, std::string> result;
  std::istringstream lines(output);
  std::string from, to, hex, out;
  // Keys are "from:to:hex"; for example "latin-1:utf-8:636166e9" maps to "636166c3a9".
  while (lines >> from >> to >> hex >> out) {
    result[from + ":" + to + ":" + hex] = out;
  }
  return result;
}

// XDR pads data to four bytes, which is eight hex digits. For example "636166c3a9" (10 digits)
// becomes "636166c3a9000000"; an empty string stays empty.
std::string Padded(const std::string &hex) {
  std::string out = hex;
  while (out.size() % 8 != 0) out += "00";
  return out;
}

// Writes the low 32 bits of length most significant byte first, as an XDR length word; 5 gives
// "00000005".
std::string LengthHex(size_t length) {
  const uint8_t be[4] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                         static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  return ToHex(be, 4);
}

// Adapts xdr_ConvertedString to the two-argument filter shape, with the largest 32-bit value as
// its bound.
bool_t StringFilter(XDR *xdrs, char **text) {
  return xdr_ConvertedString(xdrs, text, 0xFFFFFFFFu);
}

// Sets the variable, or unsets it when value is null, and puts back the earlier value or absence
// on destruction. Only the name pointer is kept, so the name must outlive the object.
struct ScopedEnv {
  ScopedEnv(const char *name, const char *value) : name_(name) {
    // The old value is copied into saved_, because setenv may invalidate the pointer getenv
    // returned.
    if (const char *old = std::getenv(name)) saved_ = old, had_ = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, saved_.c_str(), 1);
    else
      unsetenv(name_);
  }
  const char *name_;
  std::string saved_;
  bool had_ = false;
};

// Strings both ways between sets, against Python's codecs.
TEST(XdrText, StringsConvertBothWaysAsPythonCodecsDo) {
  // Library set names for the session, the matching Python codec names, and the text in the
  // client's set.
  struct Case {
    const char *client, *server, *python_client, *python_server, *text_hex;
  };
  const Case cases[] = {
      {"ISO-8859-1", "UTF-8", "latin-1", "utf-8", "636166e9"},  // café
      {"UTF-8", "ISO-8859-1", "utf-8", "latin-1", "636166c3a9"},
      {"WINDOWS-1252", "UTF-8", "cp1252", "utf-8", "80"},                  // euro sign
      {"SHIFT_JIS", "UTF-8", "shift_jis", "utf-8", "93fa967b"},            // nihon
      {"UTF-8", "KOI8-R", "utf-8", "koi8-r", "d0bfd180d0b8d0b2d0b5d182"},  // privet
  };
  std::vector<std::tuple<std::string, std::string, std::string>> requests;
  for (const Case &c : cases) requests.emplace_back(c.python_client, c.python_server, c.text_hex);
  // A single Python run answers every case.
  const auto python = PythonConversions(requests);

  for (const Case &c : cases) {
    SCOPED_TRACE(c.text_hex);
    // at() throws if Python printed no line for this key, for example when the script failed.
    const std::string serverHex =
        python.at(std::string(c.python_client) + ":" + c.python_server + ":" + c.text_hex);
    FakeWireSession session(Set(c.client), Set(c.server));
    std::string text = FromHex(c.text_hex);
    char *pointer = text.data();
    std::vector<uint8_t> bytes;
    // The text is sent in the server's set: the converted length, then the converted bytes padded.
    // Café in Latin-1 gives "00000005636166c3a9000000".
    ASSERT_TRUE(Encode(reinterpret_cast<xdrproc_t>(StringFilter), &pointer, bytes));
    EXPECT_EQ(ToHex(bytes.data(), bytes.size()),
              LengthHex(serverHex.size() / 2) + Padded(serverHex));

    // Decoding converts back to the client's set, so the round trip must give the original text.
    // The decoded string is allocated and is released through FreeDecoded.
    char *decoded = nullptr;
    ASSERT_TRUE(
        Decode(reinterpret_cast<xdrproc_t>(StringFilter), &decoded, bytes.data(), bytes.size()));
    EXPECT_EQ(std::string(decoded), text);
    kq::xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(StringFilter), &decoded);
  }
}

TEST(XdrText, EqualSetsCodeByteForByteAndEmptyArraysGoUnchanged) {
  KQEntryIdType id;
  // Exactly 16 bytes, with a NUL at index 2 and a non-ASCII byte after it, so the check also
  // covers bytes past the terminator.
  std::memcpy(id, "ab\0XYZ\xe9\x01\x02\x03\x04\x05\x06\x07\x08\x09", 16);
  for (const auto &[client, server] :
       {std::pair{"ISO-8859-1", "ISO-8859-1"}, std::pair{"ISO-8859-1", "UTF-8"}}) {
    SCOPED_TRACE(server);
    FakeWireSession session(Set(client), Set(server));
    // With differing sets the first byte becomes NUL: the text is empty, and all 16 bytes must
    // still go out exactly as they are in the array.
    if (std::string(server) != client) id[0] = '\0';  // empty array, differing sets
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQEntryIdType), id, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(id, 16));
  }
}

TEST(XdrText, CheckConversionModes) {
  // U+0080 is four bytes in GB18030 and two in UTF-8: eight-bit text that
  // does not grow. 'e acute' in Latin-1 grows from one byte to two.
  struct Case {
    const char *mode;
    const char *client;
    const char *server;
    const char *text;
    bool sent;
  };
  // By this table, the values 1, 3, 0x3, 01 and 1junk refuse the GB18030-to-UTF-8 text, while
  // unset, 0, 2 and junk1 let it through. Text that grows (Latin-1) and a target other than UTF-8
  // are sent under 1. Client text that is not valid in its set is refused.
  const Case cases[] = {
      {nullptr, "GB18030", "UTF-8", "\x81\x30\x81\x30", true},
      {"0", "GB18030", "UTF-8", "\x81\x30\x81\x30", true},
      {"1", "GB18030", "UTF-8", "\x81\x30\x81\x30", false},
      {"3", "GB18030", "UTF-8", "\x81\x30\x81\x30", false},
      {"0x3", "GB18030", "UTF-8", "\x81\x30\x81\x30", false},
      {"01", "GB18030", "UTF-8", "\x81\x30\x81\x30", false},
      {"2", "GB18030", "UTF-8", "\x81\x30\x81\x30", true},
      {"1junk", "GB18030", "UTF-8", "\x81\x30\x81\x30", false},
      {"junk1", "GB18030", "UTF-8", "\x81\x30\x81\x30", true},
      {"1", "ISO-8859-1", "UTF-8", "caf\xe9", true},
      {"1", "GB18030", "ISO-8859-1", "\x81\x30\x81\x30", true},  // target not UTF-8
      {"1", "UTF-8", "ISO-8859-1", "\xff", false},               // not valid client text
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.mode ? c.mode : "unset") + " " + c.client + " " + c.server);
    // Each case sees only its own value, and the variable is restored once the iteration ends.
    ScopedEnv env("KQCHECKCONVERSION", c.mode);
    FakeWireSession session(Set(c.client), Set(c.server));
    std::string text = c.text;
    char *pointer = text.data();
    std::vector<uint8_t> bytes;
    EXPECT_EQ(Encode(reinterpret_cast<xdrproc_t>(StringFilter), &pointer, bytes), c.sent);
  }
}

bool_t CountedFilter(XDR *xdrs, KQCountedString *text) {
  return xdr_KQCountedString(xdrs, text);
}

TEST(XdrText, CountedTextCarriesItsNulOnEncodeOnly) {
  FakeWireSession session(Set("ISO-8859-1"), Set("UTF-8"));
  char text[] = "\xe9";
  // 99 is deliberately wrong. The encoder measures the text itself: é becomes c3 a9 plus the NUL,
  // giving length 3, padded to "00000003c3a90000".
  KQCountedString counted{99, text};  // the caller's length is not used
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(Encode(reinterpret_cast<xdrproc_t>(CountedFilter), &counted, bytes));
  EXPECT_EQ(ToHex(bytes.data(), bytes.size()), "00000003c3a90000");

  KQCountedString decoded{};
  ASSERT_TRUE(
      Decode(reinterpret_cast<xdrproc_t>(CountedFilter), &decoded, bytes.data(), bytes.size()));
  // On decode the length leaves out the NUL (1) and the text is back in Latin-1.
  EXPECT_EQ(decoded.length, 1u);
  EXPECT_STREQ(decoded.text, "\xe9");
  kq::xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(CountedFilter), &decoded);
}

TEST(XdrText, NameOf254CharactersFitsAndLongerConvertedNamesFail) {
  FakeWireSession session(Set("ISO-8859-1"), Set("UTF-8"));
  KQNameType name;
  std::memset(name, 'a', 254);
  name[254] = '\0';
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQNameType), name, bytes));
  // 254 characters plus the NUL are 255 bytes, padded to 256, after the 4-byte length.
  EXPECT_EQ(bytes.size(), 4u + 256u);
  KQNameType back;
  ASSERT_TRUE(
      Decode(reinterpret_cast<xdrproc_t>(xdr_KQNameType), back, bytes.data(), bytes.size()));
  EXPECT_STREQ(back, name);

  // 127 é become 254 UTF-8 bytes, and 255 with the NUL, which fits. 128 would need 257 bytes.
  std::memset(name, '\xe9', 127);  // 254 bytes in UTF-8: fits
  name[127] = '\0';
  EXPECT_TRUE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQNameType), name, bytes));
  std::memset(name, '\xe9', 128);  // 256 bytes in UTF-8: does not
  name[128] = '\0';
  EXPECT_FALSE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQNameType), name, bytes));
  // The whole buffer is filled, so the encoder finds no terminator within the name's size and
  // fails.
  std::memset(name, 'a', sizeof name);  // no terminator inside the buffer
  EXPECT_FALSE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQNameType), name, bytes));

  // A server name that converts to 255 bytes or more does not fit either.
  FakeWireSession reverse(Set("UTF-8"), Set("ISO-8859-1"));
  // The length word is 254, then one e9 followed by 253 zero bytes, then two pad bytes to reach
  // 260. Only one character converts (two UTF-8 bytes), so the name fits.
  const std::string wire = LengthHex(254) + std::string(254 * 2, '0').replace(0, 2, "e9") + "0000";
  const std::string raw = FromHex(wire);
  EXPECT_TRUE(Decode(reinterpret_cast<xdrproc_t>(xdr_KQNameType), back,
                     reinterpret_cast<const uint8_t *>(raw.data()), raw.size()));
  std::string full = LengthHex(254) + std::string();
  // 254 e9 bytes convert to 508 UTF-8 bytes, which is far beyond the name's size, so the decode
  // fails.
  for (int i = 0; i < 254; ++i) full += "e9";
  full += "0000";
  const std::string raw2 = FromHex(full);
  EXPECT_FALSE(Decode(reinterpret_cast<xdrproc_t>(xdr_KQNameType), back,
                      reinterpret_cast<const uint8_t *>(raw2.data()), raw2.size()));
}

TEST(XdrText, FixedArraysAreCutToTheirSize) {
  {
    FakeWireSession session(Set("ISO-8859-1"), Set("UTF-8"));
    KQEntryIdType id;
    std::memset(id, '\xe9', 10);
    std::memset(id + 10, 0, 6);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQEntryIdType), id, bytes));
    // Ten é become 20 UTF-8 bytes. Only the first 16 are sent, with no terminator in the output.
    EXPECT_EQ(ToHex(bytes.data(), bytes.size()), "c3a9c3a9c3a9c3a9c3a9c3a9c3a9c3a9");
  }
  {
    FakeWireSession session(Set("UTF-8"), Set("ISO-8859-1"));
    const uint8_t wire[16] = {0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9,
                              0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9};  // no NUL
    KQEntryIdType id;
    ASSERT_TRUE(Decode(reinterpret_cast<xdrproc_t>(xdr_KQEntryIdType), id, wire, sizeof wire));
    // Sixteen e9 become 32 UTF-8 bytes, cut to 15 plus a NUL. The cut falls inside a character, so
    // a lone c3 is left before the 00.
    EXPECT_EQ(ToHex(id, 16), "c3a9c3a9c3a9c3a9c3a9c3a9c3a9c300");
  }
}

// A server that fills a fixed text to its size must not leave the caller a
// text without a terminator, whether or not the sets differ.
TEST(XdrText, DecodedFixedTextsAreAlwaysTerminated) {
  const uint8_t wire[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                            '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  for (const char *server : {"UTF-8", "ISO-8859-1"}) {
    FakeWireSession session(Set("UTF-8"), Set(server));
    KQEntryIdType id;
    ASSERT_TRUE(Decode(reinterpret_cast<xdrproc_t>(xdr_KQEntryIdType), id, wire, sizeof wire));
    // The 16 received characters keep only 15, so the last byte becomes the terminator. This holds
    // even when both sides use UTF-8 and nothing is converted.
    EXPECT_STREQ(id, "0123456789abcde") << server;
  }
  // Bytes that are not text of the server's set are kept as received: cut
  // all the same.
  const std::vector<uint8_t> invalid(16, 0xFF);
  FakeWireSession session(Set("ISO-8859-1"), Set("UTF-8"));
  KQEntryIdType id;
  // The x fill makes sure the NUL found below comes from the decode and not from earlier contents.
  std::memset(id, 'x', sizeof id);
  ASSERT_TRUE(
      Decode(reinterpret_cast<xdrproc_t>(xdr_KQEntryIdType), id, invalid.data(), invalid.size()));
  // 0xFF is not UTF-8 text, so the bytes are kept as received. They are still cut to 15 and
  // terminated; strnlen stays inside the array.
  EXPECT_EQ(std::string(id, strnlen(id, sizeof id)), std::string(15, '\xFF'));
}

TEST(XdrText, CharacterVectorsMustFitAfterConversion) {
  FakeWireSession session(Set("ISO-8859-1"), Set("UTF-8"));
  static KQViewSchema schema{};
  std::memset(schema.viewTableName, '\xe9', 1023);  // 2046 bytes in UTF-8
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQViewSchema), &schema, bytes));
  // Each element of the character vector goes as a 4-byte xdr_char word: 2048 elements times 4,
  // plus 256 bytes for the rest of the record.
  EXPECT_EQ(bytes.size(), 2048u * 4 + 256);
  // 0xc3 is negative as a signed char, so its word is sign-extended to ffffffc3.
  EXPECT_EQ(ToHex(bytes.data(), 8), "ffffffc3ffffffa9");  // xdr_char widens with sign

  static KQViewSchema back{};
  ASSERT_TRUE(
      Decode(reinterpret_cast<xdrproc_t>(xdr_KQViewSchema), &back, bytes.data(), bytes.size()));
  // 1023 é become 2046 bytes plus the NUL on the wire, and decode back to the 1023 Latin-1 bytes.
  EXPECT_EQ(std::string(back.viewTableName), std::string(1023, '\xe9'));

  std::memset(schema.viewTableName, '\xe9', 1024);  // 2048 bytes: no room for the NUL
  // 1024 é need 2048 bytes, which leaves no element for the NUL, so the encode fails.
  EXPECT_FALSE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQViewSchema), &schema, bytes));
}

TEST(XdrText, Field102IsSentUnconvertedAndDecodedConverted) {
  FakeWireSession session(Set("ISO-8859-1"), Set("UTF-8"));
  char text102[] = "\xe9", text8[] = "\xe9";
  KQFieldValueStruct items[2] = {};
  items[0].fieldId = 102;
  items[0].value.dataType = KQ_DATA_TYPE_CHAR;
  items[0].value.u.charVal = text102;
  items[1].fieldId = 8;
  items[1].value.dataType = KQ_DATA_TYPE_CHAR;
  items[1].value.u.charVal = text8;
  KQEntryFieldValueList list{2, items};
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQEntryFieldValueList), &list, bytes));
  // Field 102 (0x66) goes with length 1 and the raw e9. Field 8 goes with length 2 and the
  // converted c3a9.
  EXPECT_EQ(ToHex(bytes.data(), bytes.size()),
            "00000002"
            "00000066"
            "00000004"
            "00000001"
            "e9000000"
            "00000008"
            "00000004"
            "00000002"
            "c3a90000");
  // Field 102 pauses text conversion while it is coded, and the pause count must be back at 0
  // afterwards.
  EXPECT_EQ(kq::wire::ThreadConversionSuspension().text, 0);

  // A reply carries both in the server's set; both come back converted.
  const std::string reply = FromHex(
      "00000002"
      "00000066"
      "00000004"
      "00000002"
      "c3a90000"
      "00000008"
      "00000004"
      "00000002"
      "c3a90000");
  KQEntryFieldValueList decoded{};
  ASSERT_TRUE(Decode(reinterpret_cast<xdrproc_t>(xdr_KQEntryFieldValueList), &decoded,
                     reinterpret_cast<const uint8_t *>(reply.data()), reply.size()));
  EXPECT_STREQ(decoded.items[0].value.u.charVal, "\xe9");
  EXPECT_STREQ(decoded.items[1].value.u.charVal, "\xe9");
  kq::xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQEntryFieldValueList), &decoded);
}

TEST(XdrText, PasswordOfOldControlRecordsIsRaw) {
  FakeWireSession session(Set("ISO-8859-1"), Set("UTF-8"));
  RPCControlStructV7 control{};
  control.user[0] = '\xe9';
  control.password[0] = '\xe9';
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(Encode(reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV7), &control, bytes));
  // In the encoded record, the user field at byte 8 is converted while the password at byte 40
  // keeps its Latin-1 byte.
  EXPECT_EQ(ToHex(bytes.data() + 8, 4), "c3a90000");   // user converted
  EXPECT_EQ(ToHex(bytes.data() + 40, 4), "e9000000");  // password as given
  EXPECT_EQ(kq::wire::ThreadConversionSuspension().text, 0);
}

TEST(XdrText, FailureInsideASuspendedStretchRestoresTheCounts) {
  FakeWireSession session(Set("ISO-8859-1"), Set("UTF-8"));
  BufferResult result{};
  char data[] = "\xe9\xe9";
  result.data = data;
  result.dataLength = 2;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(Encode(reinterpret_cast<xdrproc_t>(xdr_BufferResult), &result, bytes));
  // The buffer's length and data at byte 100 go out unconverted; both pause counts are back at 0
  // afterwards.
  EXPECT_EQ(ToHex(bytes.data() + 100, 8), "00000002e9e90000");  // bytes unconverted
  EXPECT_EQ(kq::wire::ThreadConversionSuspension().text, 0);
  EXPECT_EQ(kq::wire::ThreadConversionSuspension().bytes, 0);

  // Cut inside the bytes, inside the stretch.
  BufferResult decoded{};
  // 105 bytes end after the length word and one data byte, so the decode fails while conversion is
  // paused. The counts must still return to 0.
  EXPECT_FALSE(Decode(reinterpret_cast<xdrproc_t>(xdr_BufferResult), &decoded, bytes.data(), 105));
  EXPECT_EQ(kq::wire::ThreadConversionSuspension().text, 0);
  EXPECT_EQ(kq::wire::ThreadConversionSuspension().bytes, 0);
  kq::xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_BufferResult), &decoded);
  EXPECT_EQ(kq::wire::ThreadConversionSuspension().bytes, 0);
}

// A pause belongs to the thread that makes it: another thread of the same
// session goes on converting (and releasing pauses nothing).
TEST(XdrText, AConversionPauseIsTheCallingThreadsOwn) {
  FakeWireSession session(Set("ISO-8859-1"), Set("UTF-8"));
  char text[] = "\xe9";
  char *pointer = text;
  auto coded = [&] {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(Encode(reinterpret_cast<xdrproc_t>(StringFilter), &pointer, bytes));
    return ToHex(bytes.data(), bytes.size());
  };
  // This thread's pause keeps é raw: length 1 and e9.
  kq::wire::ScopedTextCount paused(1);
  EXPECT_EQ(coded(), "00000001e9000000");
  std::string other;
  // The other thread opens its own session and gets the converted "c3a9" with length 2. join()
  // comes before other is read.
  std::thread([&] {
    FakeWireSession mine(Set("ISO-8859-1"), Set("UTF-8"));
    other = coded();
  }).join();
  EXPECT_EQ(other, "00000002c3a90000");
}

TEST(XdrText, WithoutSessionNothingIsCodedButFreeReleases) {
  char text[] = "x";
  char *pointer = text;
  std::vector<uint8_t> bytes;
  // With no session, neither the text filter nor xdr_SuspendConversion codes anything.
  EXPECT_FALSE(Encode(reinterpret_cast<xdrproc_t>(StringFilter), &pointer, bytes));
  EXPECT_FALSE(Encode(reinterpret_cast<xdrproc_t>(xdr_SuspendConversion), nullptr, bytes));
  // Without a session the server version reads as 8.
  EXPECT_EQ(GetServerRPCVersion(), 8);

  KQStatusList decoded{};
  {
    FakeWireSession session(65, 65);
    const std::string reply = FromHex(
        "00000001"
        "00000002"
        "0000012e"
        "00000001"
        "61000000"
        "00000000");
    ASSERT_TRUE(Decode(reinterpret_cast<xdrproc_t>(xdr_KQStatusList), &decoded,
                       reinterpret_cast<const uint8_t *>(reply.data()), reply.size()));
  }
  // Releasing happens after the session has ended, and must still free the decoded list and reset
  // numItems to 0.
  kq::xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQStatusList), &decoded);  // ASan: no leak
  EXPECT_EQ(decoded.numItems, 0u);
}

// Texts decoded into a record of a DroppedTextScope are read past, bound
// and all, and dropped (a string left null, a fixed array empty); texts
// outside it are kept.
TEST(XdrText, TextsOfADroppedRecordAreReadPastAndOthersKept) {
  FakeWireSession session(Set("UTF-8"), Set("ISO-8859-1"));
  struct Record {
    char *dropped = nullptr;
    char fixed[4] = {};
    char *kept = nullptr;
  };
  // Unary + turns the captureless lambda into a plain function pointer so it can be cast to
  // xdrproc_t.
  const auto filter = +[](XDR *xdrs, Record *record) -> bool_t {
    // The scope gets the record and the offset of kept. By the cases below, the members before
    // that offset are dropped, while kept is decoded normally.
    const kq::wire::DroppedTextScope scope(record, offsetof(Record, kept));
    return xdr_ConvertedString(xdrs, &record->dropped, 4) &&
           xdr_ConvertedOpaque(xdrs, record->fixed, sizeof record->fixed) &&
           xdr_ConvertedString(xdrs, &record->kept, 4);
  };
  struct Case {
    const char *name;
    std::string wire;
    bool decodes;
  };
  // In the first case, dropped has length 3 and fixed holds four bytes, both read and then
  // discarded. kept has length 2, "65e9" in Latin-1, and arrives as e followed by c3a9.
  const Case cases[] = {
      {"all present",
       FromHex("00000003e9626300"
               "e9626300"
               "0000000265e90000"),
       true},
      {"empty dropped text",
       FromHex("00000000"
               "00000000"
               "0000000265e90000"),
       true},
      {"dropped text over its bound",
       FromHex("00000005"
               "6162636465000000"
               "00000000"),
       false},
      {"dropped text cut short",
       FromHex("00000003"
               "6162"),
       false},
      {"dropped array cut short",
       FromHex("00000000"
               "6162"),
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record each time, so a dropped member can only be non-null or non-zero if the decode
    // wrote to it.
    Record decoded;
    const bool ok = Decode(reinterpret_cast<xdrproc_t>(filter), &decoded,
                           reinterpret_cast<const uint8_t *>(c.wire.data()), c.wire.size());
    EXPECT_EQ(ok, c.decodes);
    // Checked even on failure: whatever the bytes were, dropped members are never filled.
    EXPECT_EQ(decoded.dropped, nullptr);
    EXPECT_EQ(std::string(decoded.fixed, sizeof decoded.fixed), std::string(4, '\0'));
    if (ok) {
      EXPECT_STREQ(decoded.kept, "e\xc3\xa9");
    }
    kq::xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(filter), &decoded);  // ASan: no leak
  }
}

TEST(XdrText, ServerVersionAndAddressLimit) {
  struct Case {
    int version;
    uint32_t limit;
  };
  // By these cases, versions 7 and 18 give an address limit of 16, and versions 19 and 20 give 47.
  for (const Case c : {Case{7, 16}, Case{18, 16}, Case{19, 47}, Case{20, 47}}) {
    FakeWireSession session(65, 65, c.version);
    EXPECT_EQ(GetServerRPCVersion(), c.version);
    EXPECT_EQ(GetClientAddressLimit(), c.limit);
  }
}

// Every allocation of a converting decode may fail: the filter then reports
// failure, and releasing the record leaves nothing allocated.
TEST(XdrText, ConvertingDecodeSurvivesEveryAllocationFailure) {
  FakeWireSession session(Set("UTF-8"), Set("ISO-8859-1"));
  // Two items. The first carries e9e9 in the server's Latin-1, which is expected as c3a9c3a9 when
  // the decode succeeds.
  const std::string reply = FromHex(
      "00000002"
      "00000008"
      "00000004"
      "00000002"
      "e9e90000"
      "00000009"
      "00000005"
      "00000001"
      "e9000000");
  const xdrproc_t filter = reinterpret_cast<xdrproc_t>(xdr_KQFieldValueList);
  const size_t allocations =
      kq::test::ForEachAllocationFailure([&](kq::test::CountingAllocatorScope &scope) {
        KQFieldValueList decoded{};
        const bool ok =
            Decode(filter, &decoded, reinterpret_cast<const uint8_t *>(reply.data()), reply.size());
        if (ok) {
          EXPECT_STREQ(decoded.items[0].value.u.charVal, "\xc3\xa9\xc3\xa9");
        }
        kq::xdr::FreeDecoded(filter, &decoded);
        // After every run, successful or not, releasing the record must leave no allocation of the
        // scope alive.
        EXPECT_EQ(scope.live(), 0u);
      });
  // More than four allocations were counted, so the run went through several separate failure
  // points.
  EXPECT_GT(allocations, 4u);
}

}  // namespace
