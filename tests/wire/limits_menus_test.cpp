// Field limits, character menus, export items, server and full-text settings
// and tasks: xdrlib references (xdr/limits_menus_golden.py), some of them
// built in C, the tag table of every union in each layout, the two paths of
// the SQL-menu filter, and menus nested deeper than the decoder allows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "fake_wire_session.h"
#include "platform/charset.h"
#include "platform/decode_limits.h"
#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"
#include "wire_golden.h"

namespace {

using kq::test::FakeWireSession;
using kq::test::wire_golden::DecodeCounting;
using kq::test::wire_golden::EncodeHex;
using kq::test::wire_golden::ExpectEachReencodes;
using kq::test::wire_golden::ExpectTagTable;
using kq::test::wire_golden::Reencode;
using kq::test::wire_golden::References;
using kq::test::wire_golden::TagTable;

const References kReferences("limits_menus_golden.py");

TEST(LimitsMenus, EveryReferenceDecodesAndEncodesBack) {
  FakeWireSession session(65, 65);
  const auto &golden = kReferences.all();
  ASSERT_FALSE(golden.empty());
  // A field limit of each tag of the newest layout.
  for (int tag : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 33, 34, 42, 43}) {
    EXPECT_EQ(golden.count("KQFieldLimitStruct:limit_" + std::to_string(tag)), 1u) << tag;
  }
  ExpectEachReencodes(golden);
}

TEST(LimitsMenus, ValuesBuiltInMemoryMatchReferences) {
  FakeWireSession session(65, 65);
  static char digits[] = "$DIGIT$", y[] = "y", d[] = "d", sql[] = "select a, b from t";

  KQFieldLimitStruct charLimit{};
  charLimit.dataType = KQ_DATA_TYPE_CHAR;
  KQCharLimitsStruct &c = charLimit.u.charLimits;
  c = {255, 1, 2, "Menu", digits, 4, 1, 2};
  EXPECT_EQ(EncodeHex(xdr_KQFieldLimitStruct, &charLimit),
            kReferences.get("KQFieldLimitStruct:limit_4"));

  // The attachment limits of versions 7 to 11 are two numbers.
  KQFieldLimitStructV10 attachV10{};
  attachV10.dataType = KQ_DATA_TYPE_ATTACH;
  attachV10.u.attachLimits = {1000, 1};
  EXPECT_EQ(EncodeHex(xdr_KQFieldLimitStructV10, &attachV10),
            kReferences.get("KQFieldLimitStructV10:limit_11"));

  // The qualifier of a query-driven enumeration is held in place and sent
  // as optional: a condition travels behind a flag of 1, none as a flag of 0.
  KQFieldLimitStruct query{};
  query.dataType = KQ_DATA_TYPE_ENUM;
  query.u.enumLimits.listStyle = 3;
  KQEnumQueryStruct &q = query.u.enumLimits.u.queryList;
  std::strcpy(q.schema, "Form");
  std::strcpy(q.server, "srv");
  q.nameField = 8;
  q.numberField = 9;
  EXPECT_EQ(EncodeHex(xdr_KQFieldLimitStruct, &query),
            kReferences.get("KQFieldLimitStruct:limit_6_query_unqualified"));
  q.qualifier.operation = 5;
  q.qualifier.u.id = 7;
  EXPECT_EQ(EncodeHex(xdr_KQFieldLimitStruct, &query),
            kReferences.get("KQFieldLimitStruct:limit_6_query"));

  // The menu the protocol spells out: the second item holds a sub-menu.
  KQCharMenuItemStruct deepItem{"Deep", {1, {d}}};
  KQCharMenuStruct subMenu{};
  subMenu.menuType = 1;
  subMenu.u.menuList = {1, &deepItem};
  KQCharMenuItemStruct items[2] = {{"Yes", {1, {y}}}, {"More", {}}};
  items[1].item.itemType = 2;
  items[1].item.u.childMenu = &subMenu;
  KQCharMenuStruct menu{};
  menu.menuType = 1;
  menu.u.menuList = {2, items};
  EXPECT_EQ(EncodeHex(xdr_KQCharMenuStruct, &menu),
            kReferences.get("KQCharMenuStruct:menu_spelled"));

  KQCharMenuStruct sqlMenu{};
  sqlMenu.menuType = 4;
  std::strcpy(sqlMenu.u.menuSQL.server, "db");
  sqlMenu.u.menuSQL.sqlCommand = sql;
  const int32_t labels[5] = {1, 2, 3, 4, 5};
  std::memcpy(sqlMenu.u.menuSQL.labelIndex, labels, sizeof labels);
  sqlMenu.u.menuSQL.valueIndex = -1;
  EXPECT_EQ(EncodeHex(xdr_KQCharMenuStruct, &sqlMenu),
            kReferences.get("KQCharMenuStruct:menu_sql"));

  // Version 7: a query menu has one label field.
  KQCharMenuStructV7 queryV7{};
  queryV7.menuType = 2;
  std::strcpy(queryV7.u.menuQuery.schema, "Form");
  std::strcpy(queryV7.u.menuQuery.server, "srv");
  queryV7.u.menuQuery.labelField = 536870913;
  queryV7.u.menuQuery.valueField = 179;
  queryV7.u.menuQuery.sortOnLabel = 1;
  EXPECT_EQ(EncodeHex(xdr_KQCharMenuStructV7, &queryV7),
            kReferences.get("KQCharMenuStructV7:menu_query"));

  // Export items name their elements with 255-byte names; each travels as a
  // counted string that includes its NUL.
  KQNameType names[2] = {"f1", "field two"};
  KQStructItemStruct item{1, "Form", {2, names}};
  EXPECT_EQ(EncodeHex(xdr_KQStructItemStruct, &item),
            kReferences.get("KQStructItemStruct:struct_item"));
}

// The element sizes that callers and the list release functions rely on,
// checked when the tests compile.
static_assert(sizeof(KQFieldLimitStruct) == 688 && sizeof(KQFieldLimitStructV14) == 688 &&
              sizeof(KQFieldLimitStructV12) == 688 && sizeof(KQFieldLimitStructV10) == 688);
static_assert(sizeof(KQFieldLimitStructV8) == 368 && sizeof(KQFieldLimitStructV7) == 144);
static_assert(sizeof(KQCharMenuStruct) == 704 && sizeof(KQCharMenuStructV10) == 704 &&
              sizeof(KQCharMenuStructV8) == 384 && sizeof(KQCharMenuStructV7) == 144);
static_assert(sizeof(KQCharMenuItemStruct) == 272 && sizeof(KQCharMenuItemStructV7) == 48);
static_assert(sizeof(KQEnumItemStruct) == 260 && sizeof(KQEnumItemStructV8) == 260);
static_assert(sizeof(KQStructItemStruct) == 280 && sizeof(KQStructItemStructV7) == 36);
static_assert(sizeof(KQCountedString) == 16 && sizeof(KQCurrencyDetailStruct) == 8);
static_assert(sizeof(KQServerInfoStruct) == 24 && sizeof(KQFullTextInfoStruct) == 24);
static_assert(sizeof(KQTaskObjectStruct) == 260 && sizeof(KQTaskObjectInfoStruct) == 280);
static_assert(sizeof(KQTaskInfoStruct) == 816 && sizeof(KQCheckpointInfoStruct) == 320);

template <typename Limit>
void ChooseNameList(void *object, uint32_t tag) {
  if (tag == KQ_DATA_TYPE_ENUM || tag == KQ_DATA_TYPE_BITMASK) {
    static_cast<Limit *>(object)->u.enumLimits.listStyle = 1;
  }
}

std::set<uint32_t> Tags(std::initializer_list<uint32_t> tags) {
  return tags;
}

TEST(LimitsMenus, EachUnionLayoutAcceptsItsTagsOnly) {
  FakeWireSession session(65, 65);
  const std::set<uint32_t> limits =
      Tags({0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 33, 34, 42, 43});
  const std::set<uint32_t> limitsV7 = Tags({0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 33, 34});
  const std::set<uint32_t> menus = Tags({0, 1, 2, 3, 4, 5, 6});
  const std::set<uint32_t> none1or2 = Tags({0, 1, 2});
  const TagTable tables[] = {
      {"KQFieldLimitStruct", limits, ChooseNameList<KQFieldLimitStruct>},
      {"KQFieldLimitStructV14", limits, ChooseNameList<KQFieldLimitStructV14>},
      {"KQFieldLimitStructV12", limits, ChooseNameList<KQFieldLimitStructV12>},
      {"KQFieldLimitStructV10", limits, ChooseNameList<KQFieldLimitStructV10>},
      {"KQFieldLimitStructV8", limits, ChooseNameList<KQFieldLimitStructV8>},
      {"KQFieldLimitStructV7", limitsV7, nullptr},
      {"KQEnumLimitsStruct", Tags({1, 2, 3}), nullptr},
      {"KQEnumLimitsStructV8", Tags({1, 2, 3}), nullptr},
      {"KQCharMenuStruct", menus, nullptr},
      {"KQCharMenuStructV10", menus, nullptr},
      {"KQCharMenuStructV8", menus, nullptr},
      {"KQCharMenuStructV7", Tags({0, 1, 2, 3, 4}), nullptr},
      {"KQCharMenuItemDataStruct", none1or2, nullptr},
      {"KQCharMenuItemDataStructV10", none1or2, nullptr},
      {"KQCharMenuItemDataStructV8", none1or2, nullptr},
      {"KQCharMenuItemDataStructV7", none1or2, nullptr},
      {"KQCharMenuDDDataStruct", none1or2, nullptr},
      {"KQCharMenuDDDataStructV8", none1or2, nullptr},
      {"KQFullTextInfoStruct", Tags({0, 1, 2, 3, 4, 5, 6}), nullptr},
  };
  for (const TagTable &table : tables) {
    ExpectTagTable(table, 60);
  }
}

// A memory stream that never offers an inline buffer, so that filters take
// their item-by-item path.
class StreamWithoutInline {
 public:
  StreamWithoutInline(void *buffer, uint32_t size, xdr_op operation) {
    xdrmem_create(&stream_, static_cast<char *>(buffer), size, operation);
    ops_ = *stream_.x_ops;
    ops_.x_inline = [](XDR *, u_int) -> int32_t * { return nullptr; };
    stream_.x_ops = &ops_;
  }
  XDR *get() { return &stream_; }

 private:
  XDR stream_;
  std::remove_const_t<std::remove_pointer_t<decltype(XDR::x_ops)>> ops_;
};

TEST(LimitsMenus, SqlMenuColumnsCodeTheSameWithAndWithoutTheInlineBuffer) {
  FakeWireSession session(65, 65);
  static char command[] = "select a from t";
  KQCharMenuSQLStruct menu{"db", command, {7, -8, 0x7fffffff, -2147483647 - 1, 0}, 65535};

  std::vector<uint8_t> fast;
  ASSERT_TRUE(kq::test::Encode(reinterpret_cast<xdrproc_t>(xdr_KQCharMenuSQLStruct), &menu, fast));
  std::vector<uint8_t> slow(fast.size() + 16, 0xAA);
  StreamWithoutInline encoder(slow.data(), static_cast<uint32_t>(slow.size()), XDR_ENCODE);
  ASSERT_TRUE(xdr_KQCharMenuSQLStruct(encoder.get(), &menu));
  slow.resize(xdr_getpos(encoder.get()));
  EXPECT_EQ(fast, slow);

  for (bool inlineBuffer : {true, false}) {
    SCOPED_TRACE(inlineBuffer ? "inline" : "item by item");
    KQCharMenuSQLStruct decoded{};
    std::vector<uint8_t> copy = fast;
    bool_t ok;
    if (inlineBuffer) {
      kq::xdr::MemoryStream decoder(copy.data(), static_cast<uint32_t>(copy.size()), XDR_DECODE);
      ok = xdr_KQCharMenuSQLStruct(decoder.get(), &decoded);
    } else {
      StreamWithoutInline decoder(copy.data(), static_cast<uint32_t>(copy.size()), XDR_DECODE);
      ok = xdr_KQCharMenuSQLStruct(decoder.get(), &decoded);
    }
    ASSERT_TRUE(ok);
    EXPECT_STREQ(decoded.server, "db");
    EXPECT_STREQ(decoded.sqlCommand, command);
    EXPECT_EQ(0, std::memcmp(decoded.labelIndex, menu.labelIndex, sizeof menu.labelIndex));
    EXPECT_EQ(decoded.valueIndex, 65535);
    kq::xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQCharMenuSQLStruct), &decoded);
  }

  // Fewer than the six numbers left: neither path reads past the end.
  for (size_t cut = 1; cut <= 24; cut += 4) {
    std::vector<uint8_t> copy(fast.begin(), fast.end() - static_cast<long>(cut));
    copy.push_back(0);
    StreamWithoutInline decoder(copy.data(), static_cast<uint32_t>(copy.size() - 1), XDR_DECODE);
    KQCharMenuSQLStruct decoded{};
    EXPECT_FALSE(xdr_KQCharMenuSQLStruct(decoder.get(), &decoded)) << cut;
    kq::xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQCharMenuSQLStruct), &decoded);
  }
}

// A list menu nested `levels` deep, as a server would send it: each level a
// list of one item with an empty label whose data is a sub-menu; the
// innermost menu is of type 0.
std::string NestedMenuBytes(uint32_t levels) {
  std::string bytes;
  auto put = [&bytes](uint32_t word) {
    const uint32_t wire = htonl(word);
    bytes.append(reinterpret_cast<const char *>(&wire), sizeof wire);
  };
  for (uint32_t level = 0; level < levels; ++level) {
    put(1);  // list menu
    put(1);  // one item
    put(0);  // empty label
    put(2);  // a sub-menu
    put(1);  // present
  }
  put(0);  // no menu
  return bytes;
}

TEST(LimitsMenus, NestedMenusDecodeUpToTheDepthLimitOnly) {
  FakeWireSession session(65, 65);
  const auto filter = reinterpret_cast<xdrproc_t>(xdr_KQCharMenuStruct);
  struct Case {
    const char *what;
    std::string bytes;
    bool decodes;
  };
  const std::string deep = NestedMenuBytes(kq::limits::kMaxCodingDepth + 10);
  const std::string fine = NestedMenuBytes(200);
  // Each level is a counted list and a pointer: two levels of nesting.
  const std::string deepest = NestedMenuBytes(kq::limits::kMaxCodingDepth / 2 - 1);
  const Case cases[] = {
      {"200 levels", fine, true},
      {"the deepest menu allowed", deepest, true},
      {"deeper than the limit", deep, false},
      {"200 levels, cut short", fine.substr(0, fine.size() / 2), false},
      {"deeper than the limit, cut short", deep.substr(0, deep.size() / 2 + 2), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    KQCharMenuStruct menu{};
    const int64_t read = DecodeCounting(filter, &menu, c.bytes);
    EXPECT_EQ(read >= 0, c.decodes);
    if (c.decodes) {
      EXPECT_EQ(static_cast<size_t>(read), c.bytes.size());
      std::vector<uint8_t> again;
      EXPECT_TRUE(kq::test::Encode(filter, &menu, again));
      EXPECT_EQ(std::string(again.begin(), again.end()), c.bytes);
    }
    kq::xdr::FreeDecoded(filter, &menu);  // what was decoded is released (LeakSanitizer)
  }
}

TEST(LimitsMenus, HostileOrOversizedMembersFail) {
  FakeWireSession session(65, 65);
  struct Case {
    const char *what;
    const char *layout;
    std::string hex;
  };
  const std::string name254(254, 'n');
  const std::string name255(255, 'n');
  auto structItem = [](const std::string &element) {
    std::string bytes = kq::test::FromHex("00000001") + std::string(255, '\0') +
                        std::string(1, '\0') + kq::test::FromHex("00000001");
    const uint32_t length = htonl(static_cast<uint32_t>(element.size() + 1));
    bytes.append(reinterpret_cast<const char *>(&length), 4);
    bytes += element + std::string(1, '\0');
    bytes.append((4 - bytes.size() % 4) % 4, '\0');
    return kq::test::ToHex(bytes.data(), bytes.size());
  };
  // The query of a query-driven enumeration with a presence flag of 2.
  std::string badFlag = kReferences.get("KQFieldLimitStruct:limit_6_query");
  const size_t flagAt = (4 + 4 + 4 + 4 + 68) * 2;  // tag, kind, name "Form", server
  badFlag.replace(flagAt, 8, "00000002");
  const Case cases[] = {
      {"element name of 255 characters", "KQStructItemStruct", structItem(name255)},
      {"enumeration query with a presence flag of 2", "KQFieldLimitStruct", badFlag},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Reencode(c.layout, c.hex), "decode failed");
  }
  // The longest element name that fits comes back whole.
  const std::string fits = structItem(name254);
  EXPECT_EQ(Reencode("KQStructItemStruct", fits), fits);
}

TEST(LimitsMenus, ExportElementNamesCarryTheirNulThroughConversion) {
  // A Latin-1 client and a UTF-8 server: the name grows by one byte and
  // its length counts the NUL that travels with it.
  FakeWireSession session(kq::platform::CharSetCode("ISO-8859-1"),
                          kq::platform::CharSetCode("UTF-8"));
  KQNameType names[1] = {"caf\xe9"};
  KQStructItemStruct item{2, "", {1, names}};
  const std::string hex = EncodeHex(xdr_KQStructItemStruct, &item);
  const std::string element =
      "00000006"
      "636166c3a900"
      "0000";
  ASSERT_GE(hex.size(), element.size());
  EXPECT_EQ(hex.substr(hex.size() - element.size()), element);

  const std::string bytes = kq::test::FromHex(hex);
  KQStructItemStruct decoded{};
  const auto filter = reinterpret_cast<xdrproc_t>(xdr_KQStructItemStruct);
  ASSERT_EQ(DecodeCounting(filter, &decoded, bytes), static_cast<int64_t>(bytes.size()));
  ASSERT_EQ(decoded.selectedElements.numItems, 1u);
  EXPECT_STREQ(decoded.selectedElements.items[0], "caf\xe9");
  kq::xdr::FreeDecoded(filter, &decoded);
}

}  // namespace
