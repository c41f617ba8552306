// The attachment arm of the value union: its wire tag and layout follow the
// server's protocol version; in memory it is always data type 11.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_wire_session.h"
#include "support/python_runner.h"
#include "wire/wire_filters.h"

namespace {

using kq::test::FakeWireSession;
using kq::test::FromHex;

// The value union's filter cast once to the generic filter type that Decode, Encode and
// FreeDecoded take, so each test passes it without repeating the cast.
const xdrproc_t kValue = reinterpret_cast<xdrproc_t>(xdr_KQValueStruct);

// Tag, presence, name "a", sizes 1 and 2, then the locator as given.
std::string Reply(const char *tag, const char *locator) {
  // Each field is one 4-byte big-endian word given in hexadecimal; the name "a" travels as its
  // length 1 and then the byte 0x61 padded with zeros to a full word. The locator hex is appended
  // unchanged, so each case supplies only the part whose layout differs.
  return FromHex(std::string(tag) +
                 "00000001"
                 "00000001"
                 "61000000"
                 "00000001"
                 "00000002" +
                 locator);
}

// The expected locator type and length come from the case table, not from the locator's first
// word. In the version 11 case that word is 0 and the tag 50 case has 1, yet both yield a buffer
// locator of type 2. In the oldest layout the bytes x and y come as separate words 0x78 and 0x79;
// the newer layouts pack them as 7879 padded to a word.
TEST(ValueAttachment, RepliesDecodeByTagAndServerVersion) {
  struct Case {
    const char *what;
    int version;
    const char *tag;
    const char *locator;
    uint32_t locType;
    uint32_t length;
  };
  const Case cases[] = {
      {"tag 11: oldest layout, counted bytes", 7, "0000000b",
       "00000002"
       "00000002"
       "00000078"
       "00000079",
       2, 2},
      {"tag 49 from version 11: buffer always", 11, "00000031",
       "00000000"
       "00000002"
       "78790000",
       2, 2},
      {"tag 49 from version 12: locator union", 12, "00000031",
       "00000002"
       "00000002"
       "78790000",
       2, 2},
      {"tag 49 from version 12, no contents", 12, "00000031", "00000000", 0, 0},
      {"tag 50 whatever the version", 20, "00000032",
       "00000001"
       "00000002"
       "78790000",
       2, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The third argument sets the server version that the value filter consults when it chooses
    // the attachment layout for tags 49 and 50.
    FakeWireSession session(65, 65, c.version);
    const std::string reply = Reply(c.tag, c.locator);
    KQValueStruct value{};
    ASSERT_TRUE(kq::test::Decode(kValue, &value, reinterpret_cast<const uint8_t *>(reply.data()),
                                 reply.size()));
    EXPECT_EQ(value.dataType, KQ_DATA_TYPE_ATTACH);
    ASSERT_NE(value.u.attachVal, nullptr);
    EXPECT_STREQ(value.u.attachVal->name, "a");
    EXPECT_EQ(value.u.attachVal->loc.locType, c.locType);
    // The buffer is read only for buffer locators; the case with no contents decodes locator type
    // 0 and has no bytes to compare.
    if (c.locType == KQ_LOC_BUFFER) {
      EXPECT_EQ(value.u.attachVal->loc.u.buf.length, c.length);
      EXPECT_EQ(std::string(value.u.attachVal->loc.u.buf.buffer, c.length), "xy");
    }
    // Released whatever version the session has meanwhile (ASan checks).
    session.setVersion(c.version <= 11 ? 20 : 7);
    // Versions 11 and below switch to 20 and the others to 7, so freeing never runs under the
    // layout that decoded the value.
    kq::xdr::FreeDecoded(kValue, &value);
    // Freeing also clears the arm's pointer, so a second release of the same value finds nothing
    // left to free.
    EXPECT_EQ(value.u.attachVal, nullptr);
  }
}

TEST(ValueAttachment, FileNameLocatorRoundTripsWithTheNewestLayout) {
  FakeWireSession session(65, 65, 20);
  char name[] = "report.pdf", path[] = "/tmp/report.pdf";
  KQAttachStruct attach{};
  attach.name = name;
  attach.loc.locType = KQ_LOC_FILENAME;
  attach.loc.u.filename = path;
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_ATTACH;
  value.u.attachVal = &attach;
  std::vector<uint8_t> bytes;
  // Version 20 takes the newest layout, which is the only kind with a file-name locator.
  ASSERT_TRUE(kq::test::Encode(kValue, &value, bytes));
  KQValueStruct back{};
  ASSERT_TRUE(kq::test::Decode(kValue, &back, bytes.data(), bytes.size()));
  EXPECT_EQ(back.dataType, KQ_DATA_TYPE_ATTACH);
  EXPECT_STREQ(back.u.attachVal->loc.u.filename, path);
  kq::xdr::FreeDecoded(kValue, &back);
}

// Only the newest layout has a file-name locator; the older ones would read
// the name's pointer as a buffer, so such a value is not sent to them.
TEST(ValueAttachment, FileNameLocatorFailsForOlderServers) {
  char name[] = "report.pdf", path[] = "/tmp/report.pdf";
  KQAttachStruct attach{};
  attach.name = name;
  attach.loc.locType = KQ_LOC_FILENAME;
  attach.loc.u.filename = path;
  // Versions 7, 8 and 11 must refuse the file-name locator, while 12 and 20 encode it.
  for (int version : {7, 8, 11, 12, 20}) {
    SCOPED_TRACE(version);
    FakeWireSession session(65, 65, version);
    KQValueStruct value{};
    value.dataType = KQ_DATA_TYPE_ATTACH;
    value.u.attachVal = &attach;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(kq::test::Encode(kValue, &value, bytes), version >= 12);
    // Whether or not encoding succeeds, the caller's value and locator are left as they were.
    EXPECT_EQ(value.dataType, KQ_DATA_TYPE_ATTACH);
    EXPECT_EQ(attach.loc.u.filename, path);
  }
}

TEST(ValueAttachment, FailedDecodeStillLeavesDataType11) {
  FakeWireSession session(65, 65, 20);
  // The reply is valid up to the locator, so the name is decoded before the filter fails.
  const std::string reply = Reply("00000031", "00000005");  // locator type 5 fails
  KQValueStruct value{};
  EXPECT_FALSE(kq::test::Decode(kValue, &value, reinterpret_cast<const uint8_t *>(reply.data()),
                                reply.size()));
  EXPECT_EQ(value.dataType, KQ_DATA_TYPE_ATTACH);
  // FreeDecoded still runs on the failed decode to release what it had already allocated, such as
  // the name.
  kq::xdr::FreeDecoded(kValue, &value);
}

}  // namespace
