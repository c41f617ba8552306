// The generated filters of the basic records against encodings made with
// Python's xdrlib from the protocol's layouts (xdr/golden_records.py), and the
// value union's tag table.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fake_wire_session.h"
#include "wire/wire_filters.h"
#include "wire_golden.h"

namespace {

using kq::test::Encode;
using kq::test::FakeWireSession;
using kq::test::wire_golden::EncodeHex;
using kq::test::wire_golden::ExpectBuiltMatchReferences;
using kq::test::wire_golden::References;

// The script runs only at the first call of all(), and its output is kept for every later test in
// this program.
const References kReferences("golden_records.py");

// The value is taken by copy, so encoding cannot change the caller's value. The session exists
// only for the encode, and serverVersion picks the attachment layout, defaulting to 20, the
// newest.
std::string EncodeValue(KQValueStruct value, int serverVersion = 20) {
  FakeWireSession session(65, 65, serverVersion);
  return EncodeHex(xdr_KQValueStruct, &value);
}

// A zero-filled value with only the tag set, so every arm's number is 0 and every pointer is null
// unless a case sets it.
KQValueStruct Value(uint32_t dataType) {
  KQValueStruct value{};
  value.dataType = dataType;
  return value;
}

// Each case builds its record in C under the name of a reference and must match that reference's
// hex exactly. The final count check catches references that no case builds.
TEST(WireFilters, BasicRecordsMatchIndependentEncodings) {
  const std::map<std::string, std::string> golden = kReferences.all();
  ASSERT_FALSE(golden.empty());

  // These are writable arrays because the record fields are non-const char pointers. Being static,
  // they can also be named by the lambdas that capture nothing.
  static char abc[] = "abc", d[] = "d", decimal[] = "12.50", one5[] = "1.5", two[] = "2.0",
              view[] = "v", disp[] = "disp", name[] = "a.txt", xyz[] = "xyz", hello[] = "hello",
              exists[] = "Entry does not exist", note[] = "note", extra[] = "extra";
  unsigned char bytes3[] = {1, 2, 0xff}, bytes2[] = {9, 8};

  std::map<std::string, std::function<std::string()>> cases;
  // The three control layouts are encoded zero-filled, so only their field layouts and sizes
  // decide the bytes.
  cases["control_V12"] = [] {
    FakeWireSession s(65, 65);
    RPCControlStruct c{};
    return EncodeHex(xdr_RPCControlStruct, &c);
  };
  cases["control_V11"] = [] {
    FakeWireSession s(65, 65);
    RPCControlStructV11 c{};
    return EncodeHex(xdr_RPCControlStructV11, &c);
  };
  cases["control_V7"] = [] {
    FakeWireSession s(65, 65);
    RPCControlStructV7 c{};
    return EncodeHex(xdr_RPCControlStructV7, &c);
  };
  cases["status_list"] = [&] {
    FakeWireSession s(65, 65);
    // The first item has a null appended text and the second has one, so both encodings of that
    // field are compared.
    KQStatusStruct items[2] = {{2, 302, exists, nullptr}, {1, 66, note, extra}};
    KQStatusList list{2, items};
    return EncodeHex(xdr_KQStatusList, &list);
  };
  cases["empty_status_list"] = [] {
    FakeWireSession s(65, 65);
    KQStatusList list{};
    return EncodeHex(xdr_KQStatusList, &list);
  };
  cases["byte_list"] = [&] {
    KQByteList b{7, 3, bytes3};
    return EncodeHex(xdr_KQByteList, &b);
  };
  cases["buffer"] = [&] {
    KQBufStruct b{5, hello};
    return EncodeHex(xdr_KQBufStruct, &b);
  };

  // A generic lambda: it makes a value of the given type, lets the setter fill its arm and encodes
  // it at version 20.
  auto scalar = [](uint32_t type, auto set) {
    KQValueStruct v = Value(type);
    set(v);
    return EncodeValue(v);
  };
  cases["value_0"] = [&] { return EncodeValue(Value(0)); };
  cases["value_1"] = [&] { return scalar(1, [](KQValueStruct &v) { v.u.keyNum = 5; }); };
  cases["value_2"] = [&] { return scalar(2, [](KQValueStruct &v) { v.u.intVal = -42; }); };
  cases["value_3"] = [&] { return scalar(3, [](KQValueStruct &v) { v.u.realVal = 3.25; }); };
  cases["value_4"] = [&] { return scalar(4, [&](KQValueStruct &v) { v.u.charVal = abc; }); };
  cases["value_5"] = [&] { return scalar(5, [&](KQValueStruct &v) { v.u.diaryVal = d; }); };
  cases["value_6"] = [&] { return scalar(6, [](KQValueStruct &v) { v.u.enumVal = 3; }); };
  cases["value_7"] = [&] { return scalar(7, [](KQValueStruct &v) { v.u.timeVal = 1700000000; }); };
  cases["value_8"] = [&] { return scalar(8, [](KQValueStruct &v) { v.u.maskVal = 5; }); };
  KQByteList byteList{0, 2, bytes2};
  cases["value_9"] = [&] {
    return scalar(9, [&](KQValueStruct &v) { v.u.byteListVal = &byteList; });
  };
  cases["value_10"] = [&] {
    return scalar(10, [&](KQValueStruct &v) { v.u.decimalVal = decimal; });
  };

  // Only a buffer locator (type 2) gets the length 3 and the bytes "xyz"; with locator 0 the
  // buffer stays zero.
  auto attachment = [&](int version, uint32_t locator) {
    KQAttachStruct a{};
    a.name = name;
    a.origSize = 10;
    a.compSize = 5;
    a.loc.locType = locator;
    if (locator == KQ_LOC_BUFFER) {
      a.loc.u.buf.length = 3;
      a.loc.u.buf.buffer = xyz;
    }
    KQValueStruct v = Value(KQ_DATA_TYPE_ATTACH);
    v.u.attachVal = &a;
    std::string hex = EncodeValue(v, version);
    // Encoding may write tag 49 or 50 on the wire, but the caller's value must still read data
    // type 11 afterwards.
    EXPECT_EQ(v.dataType, KQ_DATA_TYPE_ATTACH);
    return hex;
  };
  cases["value_11_v7"] = [&] { return attachment(7, 2); };
  cases["value_11_v8"] = [&] { return attachment(8, 2); };
  cases["value_11_v12"] = [&] { return attachment(12, 2); };
  // The reference named v8 is built at version 11 here, while value_11_v8 uses version 8, so one
  // reference stands for both versions.
  cases["value_11_v8_none"] = [&] { return attachment(11, 0); };
  cases["value_11_v12_none"] = [&] { return attachment(12, 0); };

  KQFuncCurrencyStruct euro{two, "EUR"};
  KQCurrencyStruct currency{one5, "USD", 100, {1, &euro}};
  cases["value_12"] = [&] {
    return scalar(12, [&](KQValueStruct &v) { v.u.currencyVal = &currency; });
  };
  cases["value_13"] = [&] { return scalar(13, [](KQValueStruct &v) { v.u.dateVal = 2460000; }); };
  cases["value_14"] = [&] { return scalar(14, [](KQValueStruct &v) { v.u.timeOfDayVal = 3600; }); };
  // Types 30 to 32 have empty arms, so a zero-filled value with just the tag is the whole record.
  for (uint32_t empty : {30u, 31u, 32u}) {
    cases["value_" + std::to_string(empty)] = [empty] { return EncodeValue(Value(empty)); };
  }
  cases["value_40"] = [&] {
    return scalar(40, [](KQValueStruct &v) { v.u.ulongVal = 4000000000u; });
  };
  KQCoordStruct point{1, -2};
  KQCoordList coords{1, &point};
  cases["value_41"] = [&] {
    return scalar(41, [&](KQValueStruct &v) { v.u.coordListVal = &coords; });
  };
  cases["value_42"] = [&] { return scalar(42, [&](KQValueStruct &v) { v.u.viewVal = view; }); };
  cases["value_43"] = [&] { return scalar(43, [&](KQValueStruct &v) { v.u.displayVal = disp; }); };

  // A case without a reference stops the check at once. The size comparison then catches
  // references that have no case.
  ASSERT_NO_FATAL_FAILURE(ExpectBuiltMatchReferences(cases, golden));
  EXPECT_EQ(cases.size(), golden.size());
}

TEST(WireFilters, ControlRecordSizesByLayout) {
  FakeWireSession session(65, 65);
  RPCControlStruct newest{};
  RPCControlStructV11 v11{};
  RPCControlStructV7 v7{};
  // Encoded sizes of zero-filled control records: 100 bytes for the newest layout, 184 for V11 and
  // 140 for V7.
  EXPECT_EQ(kq::xdr::EncodedSize(reinterpret_cast<xdrproc_t>(xdr_RPCControlStruct), &newest), 100u);
  EXPECT_EQ(kq::xdr::EncodedSize(reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV11), &v11), 184u);
  EXPECT_EQ(kq::xdr::EncodedSize(reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV7), &v7), 140u);
}

// Which data types the value union accepts, when encoding and when decoding.
TEST(WireFilters, ValueDataTypesAcceptedAndRefused) {
  FakeWireSession session(65, 65);
  // Types up to 60 cover every accepted range and the gaps between them.
  for (uint32_t type = 0; type <= 60; ++type) {
    SCOPED_TRACE(type);
    const bool known = type <= 14 || (type >= 30 && type <= 32) || (type >= 40 && type <= 43);
    const bool textArm = type == 4 || type == 5 || type == 10 || type == 42 || type == 43;
    KQValueStruct value = Value(type);
    static char empty[] = "";
    // The text arms need a non-null pointer to encode, and an empty text is enough for that.
    if (textArm) value.u.charVal = empty;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(Encode(reinterpret_cast<xdrproc_t>(xdr_KQValueStruct), &value, bytes), known);

    // Decoding: the tag followed by zeros, which is an empty arm, a zero
    // number, an empty text or an absent pointer.
    const bool wireTag = known || type == 49 || type == 50;
    // The tag is the first big-endian word (type 60 still fits in the low byte). The twelve zero
    // bytes after it fill whatever arm the tag selects.
    uint8_t wire[16] = {0, 0, 0, static_cast<uint8_t>(type)};
    KQValueStruct decoded{};
    EXPECT_EQ(kq::test::Decode(reinterpret_cast<xdrproc_t>(xdr_KQValueStruct), &decoded, wire,
                               sizeof wire),
              wireTag);
    if (type == 49 || type == 50) {
      EXPECT_EQ(decoded.dataType, KQ_DATA_TYPE_ATTACH);
    }
    kq::xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQValueStruct), &decoded);
  }
}

// A 130-character description passes the newest layout and fails V7. Cut to 129 it passes V7 as
// well, so V7's longest text is 129.
TEST(WireFilters, ShortDescriptionBoundsByLayout) {
  FakeWireSession session(65, 65);
  std::string text(130, 'd');
  KQEntryListStruct entry{{0, nullptr}, text.data()};
  KQEntryListStructV7 old{{0, nullptr}, text.data()};
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQEntryListStruct), &entry, bytes));
  EXPECT_FALSE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQEntryListStructV7), &old, bytes));
  text.resize(129);
  old.shortDesc = text.data();
  EXPECT_TRUE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQEntryListStructV7), &old, bytes));
}

TEST(WireFilters, QualifierOperationFiveOnlyInTheNewerLayout) {
  FakeWireSession session(65, 65);
  KQQualifierStruct qualifier{};
  qualifier.operation = 5;
  KQQualifierStructV7 old{};
  old.operation = 5;
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQQualifierStruct), &qualifier, bytes));
  // Operation 5 encodes in the newer qualifier layout only; V7 refuses it.
  EXPECT_FALSE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQQualifierStructV7), &old, bytes));
}

// A NOT chain as a hostile server could send it: n nested NOT nodes, each a
// tag 3 and a presence flag, ending in an empty qualifier.
std::vector<uint8_t> NotChain(size_t depth) {
  // Each node takes 8 bytes and the final empty qualifier takes 4, so a depth of 1000 gives 8004
  // bytes.
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < depth; ++i) {
    for (uint8_t b : {0, 0, 0, 3, 0, 0, 0, 1}) bytes.push_back(b);
  }
  for (int i = 0; i < 4; ++i) bytes.push_back(0);
  return bytes;
}

TEST(WireFilters, DeepQualifierTreesStopAtTheDepthLimit) {
  FakeWireSession session(65, 65);
  const xdrproc_t filter = reinterpret_cast<xdrproc_t>(xdr_KQQualifierStruct);
  for (const auto &[depth, accepted] :
       {std::pair{size_t{1000}, true}, std::pair{size_t{100000}, false}}) {
    SCOPED_TRACE(depth);
    const std::vector<uint8_t> bytes = NotChain(depth);
    KQQualifierStruct decoded{};
    // A depth of 1000 is within the limit and 100,000 is not. The accepted tree must encode back
    // to exactly the same bytes.
    EXPECT_EQ(kq::test::Decode(filter, &decoded, bytes.data(), bytes.size()), accepted);
    if (accepted) {
      std::vector<uint8_t> again;
      EXPECT_TRUE(Encode(filter, &decoded, again));
      EXPECT_EQ(again, bytes);
    }
    // The release runs for the refused tree too, freeing whatever nodes were built before the
    // limit stopped the decode.
    kq::xdr::FreeDecoded(filter, &decoded);
  }
}

}  // namespace
