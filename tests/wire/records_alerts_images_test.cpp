// Records of localized messages, form-cache validation, alert registration,
// images, the workflow debugger, multiple fields and a procedure without a
// caller, against xdrlib references (xdr/alerts_images_golden.py): each
// decodes and encodes back, some are built in C, the alert address takes its
// bound from the server's protocol version, and image bytes travel unchanged
// between different character sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_wire_session.h"
#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"
#include "wire_golden.h"

namespace {

using kq::test::FakeWireSession;
using kq::test::wire_golden::EncodeHex;
using kq::test::wire_golden::ExpectEachReencodes;
using kq::test::wire_golden::Reencode;
using kq::test::wire_golden::References;

constexpr int kUtf8 = 65;
constexpr int kWindows1252 = 0;

const References kReferences("alerts_images_golden.py");

TEST(AlertsImagesRecords, EveryReferenceDecodesAndEncodesBack) {
  FakeWireSession session(kUtf8, kUtf8);
  const auto &golden = kReferences.all();
  ASSERT_FALSE(golden.empty());
  ExpectEachReencodes(golden);
}

TEST(AlertsImagesRecords, RecordsBuiltInMemoryMatchReferences) {
  FakeWireSession session(kUtf8, kUtf8);

  // A request of message type 0 sends its name and the type alone, even
  // when its numbers hold something.
  KQLocalizedRequestStruct requests[2]{};
  std::strcpy(requests[0].messageName, "MsgA");
  requests[0].data = {0, 99, 98};
  std::strcpy(requests[1].messageName, "MsgB");
  requests[1].data = {2, 7, -1};
  GetMultipleLocalizedValuesArgs localized{};
  localized.requests = {2, requests};
  localized.wantedMask = KQ_LOCALIZED_WANT_VALUE | KQ_LOCALIZED_WANT_TIMESTAMP;
  EXPECT_EQ(EncodeHex(xdr_GetMultipleLocalizedValuesArgs, &localized),
            kReferences.get("GetMultipleLocalizedValuesArgs:two_requests"));

  // A breakpoint without a condition sends operation 0 in its place.
  static char a[] = "a", b[] = "b";
  WfdSetBreakpointArgs breakpoint{};
  breakpoint.breakpoint = {9, 1, 0, nullptr, a, b, 0, 0, 0};
  EXPECT_EQ(EncodeHex(xdr_WfdSetBreakpointArgs, &breakpoint),
            kReferences.get("WfdSetBreakpointArgs:none"));

  // The reserved text is sent null, and the image bytes as they are.
  static char logo[] = "Logo", png[] = "png", description[] = "a logo", extra[] = "x";
  static char bytes[] = "\x89PNG\r\n\x1a\n\xff\xfe\x80";
  ImageArgs image{};
  image.name = logo;
  image.givenParts = KQ_SET_IMAGE_IMAGE_DATA | KQ_SET_IMAGE_TYPE | KQ_SET_IMAGE_DESCRIPTION;
  image.imageType = png;
  image.description = description;
  image.imageData = {sizeof bytes - 1, bytes};
  image.extraText = extra;
  EXPECT_EQ(EncodeHex(xdr_ImageArgs, &image), kReferences.get("ImageArgs:set"));

  // One optional char present, one absent.
  CharItem letter = 'A';
  Proc143Args chars{};
  chars.first = &letter;
  chars.value.dataType = KQ_DATA_TYPE_INTEGER;
  chars.value.u.intVal = 9;
  EXPECT_EQ(EncodeHex(xdr_Proc143Args, &chars), kReferences.get("Proc143Args:chars"));
}

TEST(AlertsImagesRecords, MultipleFieldChangeSendsOneElementPerField) {
  FakeWireSession session(kUtf8, kUtf8);
  // Three fields, only the second given an owner: three owners travel, the
  // first and third empty, and the second mask has the owner bit.
  static char form[] = "Form";
  KQInternalId ids[3] = {536870913, 536870914, 536870915};
  uint32_t given[3] = {0, KQ_SET_MULTIPLE_FIELDS_OWNER, 0};
  KQNameType owners[3]{};
  std::strcpy(owners[1], "Demo");
  SetMultipleFieldsArgs args{};
  args.formName = form;
  args.fieldIds = {3, ids};
  args.givenParts = {3, given};
  args.owners = {3, owners};
  EXPECT_EQ(EncodeHex(xdr_SetMultipleFieldsArgs, &args),
            kReferences.get("SetMultipleFieldsArgs:one_owner"));

  KQNameTypeV8 fixedOwners[3]{};
  std::strcpy(fixedOwners[1], "Demo");
  SetMultipleFieldsArgsV14 older{};
  older.formName = form;
  older.fieldIds = {3, ids};
  older.givenParts = {3, given};
  older.owners = {3, fixedOwners};
  EXPECT_EQ(EncodeHex(xdr_SetMultipleFieldsArgsV14, &older),
            kReferences.get("SetMultipleFieldsArgsV14:one_owner"));
}

TEST(AlertsImagesRecords, BreakpointConditionsArriveBehindPointers) {
  FakeWireSession session(kUtf8, kUtf8);
  WfdListBreakpointsResult result{};
  ASSERT_TRUE(
      kReferences.decode(xdr_WfdListBreakpointsResult, &result, "WfdListBreakpointsResult:two"));
  ASSERT_EQ(result.breakpoints.numItems, 2u);
  const KQWfdBreakpointStruct &none = result.breakpoints.items[0];
  const KQWfdBreakpointStruct &some = result.breakpoints.items[1];
  EXPECT_EQ(none.condition, nullptr);
  EXPECT_STREQ(none.firstName, "Filter A");
  ASSERT_NE(some.condition, nullptr);
  EXPECT_EQ(some.condition->operation, 4u);
  EXPECT_EQ(some.fourthNumber, 8u);
  EXPECT_EQ(some.secondFlag, 1);
  kq::xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_WfdListBreakpointsResult), &result);
}

TEST(AlertsImagesRecords, AlertAddressBoundFollowsServerVersion) {
  struct Case {
    size_t length;
    int version;
    bool encodes;
  };
  const Case cases[] = {
      {16, 8, true},  {17, 18, false}, {20, 18, false}, {20, 19, true},
      {20, 20, true}, {47, 19, true},  {48, 19, false}, {48, 20, false},
  };
  FakeWireSession session(kUtf8, kUtf8);
  static char host[] = "client.example";
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " characters, version " + std::to_string(c.version));
    session.setVersion(c.version);
    std::string address(c.length, '9');
    AlertRegistrationArgs args{};
    args.clientHost = host;
    args.serverAddress = address.data();
    AlertRegistrationArgsV8 older{};
    older.clientHost = host;
    older.serverAddress = address.data();
    EXPECT_EQ(EncodeHex(xdr_AlertRegistrationArgs, &args) != "encode failed", c.encodes);
    EXPECT_EQ(EncodeHex(xdr_AlertRegistrationArgsV8, &older) != "encode failed", c.encodes);
  }
  // The same reference decodes for a version-19 server and not for an
  // older one.
  session.setVersion(19);
  EXPECT_EQ(Reencode("AlertRegistrationArgs", kReferences.get("AlertRegistrationArgs:register")),
            kReferences.get("AlertRegistrationArgs:register"));
  session.setVersion(18);
  EXPECT_EQ(
      Reencode("AlertRegistrationArgsV8", kReferences.get("AlertRegistrationArgsV8:register")),
      "decode failed");
}

TEST(AlertsImagesRecords, ImageBytesTravelUnchangedBetweenCharacterSets) {
  FakeWireSession session(kUtf8, kWindows1252);
  GetImageResult result{};
  ASSERT_TRUE(kReferences.decode(xdr_GetImageResult, &result, "GetImageResult:raw"));
  const std::string image = "\x89PNG\r\n\x1a\n\xff\xfe\x80";
  const std::string checksum = "\xde\xad\xbe\xef\x80";
  EXPECT_EQ(std::string(result.imageData.text, result.imageData.length), image);
  EXPECT_EQ(std::string(result.checksum, result.checksumLength), checksum);
  EXPECT_STREQ(result.imageType, "png");
  EXPECT_STREQ(result.owner, "Demo");
  EXPECT_EQ(EncodeHex(xdr_GetImageResult, &result), kReferences.get("GetImageResult:raw"));
  kq::xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_GetImageResult), &result);

  // Several images: the checksums and the joined data keep their bytes,
  // and the status text after them is converted again (é from the
  // server's Windows-1252 arrives as UTF-8).
  GetMultipleImagesResult many{};
  ASSERT_TRUE(
      kReferences.decode(xdr_GetMultipleImagesResult, &many, "GetMultipleImagesResult:two"));
  ASSERT_EQ(many.names.numItems, 2u);
  EXPECT_STREQ(many.names.items[1], "Icon");
  ASSERT_EQ(many.imageSizes.numItems, 2u);
  EXPECT_EQ(many.imageSizes.items[0] + many.imageSizes.items[1], many.imageDataLength);
  EXPECT_EQ(std::string(many.imageData, many.imageDataLength),
            std::string("\x89\x00\xff\xfe\x80", 5));
  ASSERT_EQ(many.checksums.numItems, 2u);
  EXPECT_EQ(std::string(many.checksums.items[1].text, many.checksums.items[1].length), "\xbe\x80");
  ASSERT_EQ(many.status.numItems, 1u);
  EXPECT_STREQ(many.status.items[0].messageText, "caf\xc3\xa9");
  EXPECT_EQ(EncodeHex(xdr_GetMultipleImagesResult, &many),
            kReferences.get("GetMultipleImagesResult:two"));
  kq::xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_GetMultipleImagesResult), &many);
}

}  // namespace
