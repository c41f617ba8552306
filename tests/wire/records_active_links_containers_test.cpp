// Active-link and container requests and replies against xdrlib references
// (xdr/active_links_containers_golden.py), two change requests built in
// memory, and the reference data union, which a hostile reply may give any
// tag.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_wire_session.h"
#include "wire/wire_filters.h"
#include "wire_golden.h"

namespace {

using kq::test::FakeWireSession;
using kq::test::wire_golden::EncodeHex;
using kq::test::wire_golden::ExpectTagTable;
using kq::test::wire_golden::Reencode;
using kq::test::wire_golden::References;
using kq::test::wire_golden::TagTable;

const References kReferences("active_links_containers_golden.py");

TEST(ActiveLinkContainerRecords, EveryReferenceDecodesAndEncodesBack) {
    FakeWireSession session(65, 65);
    ASSERT_EQ(kReferences.all().size(), 12u);
    for (const auto &[layout, hex] : kReferences.all()) {
        SCOPED_TRACE(layout);
        EXPECT_EQ(Reencode(layout, hex), hex);
    }
}

// Members the caller did not give travel empty; the two trailing texts are
// left null and travel as empty strings.
TEST(ActiveLinkContainerRecords, ChangeRequestsBuiltInMemoryMatchReferences) {
    FakeWireSession session(65, 65);
    static char activeLink[] = "AL:One", container[] = "Tools", label[] = "New label", empty[] = "";

    SetActiveLinkArgs link{};
    link.name = activeLink;
    link.givenParts = KQ_ACTIVE_LINK_SET_FOCUS_FIELD;
    link.newName = empty;
    link.focusField = 536870921;
    link.enable = 1;
    link.helpText = link.owner = link.changeDiary = link.errorHandler = empty;
    EXPECT_EQ(KQ_ACTIVE_LINK_SET_FOCUS_FIELD, 0x40u);
    EXPECT_EQ(EncodeHex(xdr_SetActiveLinkArgs, &link), kReferences.get("SetActiveLinkArgs"));

    SetContainerArgs box{};
    box.name = container;
    box.givenParts = KQ_CONTAINER_SET_LABEL;
    box.newName = empty;
    box.label = label;
    box.description = box.helpText = box.owner = box.changeDiary = empty;
    box.flag = 1;
    EXPECT_EQ(KQ_CONTAINER_SET_LABEL, 0x40u);
    EXPECT_EQ(EncodeHex(xdr_SetContainerArgs, &box), kReferences.get("SetContainerArgs"));
}

TEST(ActiveLinkContainerRecords, ReferenceDataHasOnlyNameAndExternalArms) {
    FakeWireSession session(65, 65);
    for (const char *layout : {"KQReferenceDataStruct", "KQReferenceDataStructV7"}) {
        ExpectTagTable(TagTable{layout, {0, 1}, nullptr}, 4);
    }
}

// A reply whose second reference claims data type 2 fails as a whole (and
// releases what it had read: ASan watches).
TEST(ActiveLinkContainerRecords, ReplyWithUnknownReferenceTypeFails) {
    FakeWireSession session(65, 65);
    std::string hex = kReferences.get("GetContainerResult");
    // The external reference's tag follows its label "Site", description
    // "Home" and reference type 32794 (0x801a).
    const std::string marker = std::string("00000004486f6d65") + "0000801a" + "00000001";
    const size_t at = hex.find(marker);
    ASSERT_NE(at, std::string::npos);
    hex.replace(at + marker.size() - 8, 8, "00000002");
    EXPECT_EQ(Reencode("GetContainerResult", hex), "decode failed");
}

}  // namespace
