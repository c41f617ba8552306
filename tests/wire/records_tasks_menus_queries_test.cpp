// Task and checkpoint records, the shared name-argument records, the
// character-menu records and the multi-form list request: xdrlib references
// (xdr/records_tasks_menus_queries_golden.py), signed and unsigned trailing
// numbers, name bounds by layout, the tag tables of the multi-form unions and
// condition trees nested deeper than the decoder allows.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_wire_session.h"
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
using kq::test::wire_golden::References;
using kq::test::wire_golden::TagTable;

const References kReferences("records_tasks_menus_queries_golden.py");

TEST(TasksMenusQueries, EveryReferenceDecodesAndEncodesBack) {
  FakeWireSession session(65, 65);
  const auto &golden = kReferences.all();
  ASSERT_FALSE(golden.empty());
  ExpectEachReencodes(golden);
}

TEST(TasksMenusQueries, VersionFifteenNumbersAreSignedOnTheSameBytes) {
  FakeWireSession session(65, 65);
  EXPECT_EQ(kReferences.get("CreateTaskArgs:create"), kReferences.get("CreateTaskArgsV15:create"));

  // The given-parts mask is the last word of the create request.
  std::string bytes = kq::test::FromHex(kReferences.get("CreateTaskArgs:create"));
  ASSERT_GE(bytes.size(), 4u);
  const uint32_t high = htonl(0x80000001u);
  std::memcpy(&bytes[bytes.size() - 4], &high, sizeof high);

  CreateTaskArgs unsignedArgs{};
  const auto unsignedFilter = reinterpret_cast<xdrproc_t>(xdr_CreateTaskArgs);
  EXPECT_EQ(DecodeCounting(unsignedFilter, &unsignedArgs, bytes),
            static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(unsignedArgs.givenMask, 0x80000001u);
  kq::xdr::FreeDecoded(unsignedFilter, &unsignedArgs);

  CreateTaskArgsV15 signedArgs{};
  const auto signedFilter = reinterpret_cast<xdrproc_t>(xdr_CreateTaskArgsV15);
  EXPECT_EQ(DecodeCounting(signedFilter, &signedArgs, bytes), static_cast<int64_t>(bytes.size()));
  EXPECT_LT(signedArgs.givenMask, 0);
  kq::xdr::FreeDecoded(signedFilter, &signedArgs);
}

TEST(TasksMenusQueries, RecordsBuiltInMemoryMatchReferences) {
  FakeWireSession session(65, 65);
  static char form[] = "Some form", colours[] = "Colours", colors[] = "Colors";

  // The same name-and-number record carries a get's mask and a delete's option.
  ObjectNameArgs get{};
  get.name = form;
  get.number = 0x3F;
  EXPECT_EQ(EncodeHex(xdr_ObjectNameArgs, &get), kReferences.get("ObjectNameArgs:get"));

  // A version-7 rename: mask 0x1, every other member empty or zero.
  SetCharMenuArgsV7 rename{};
  rename.name = colours;
  rename.givenMask = KQ_CHARMENU_SET_NAME;
  rename.newName = colors;
  EXPECT_EQ(EncodeHex(xdr_SetCharMenuArgsV7, &rename), kReferences.get("SetCharMenuArgsV7:rename"));

  // A function operand names its source by a fixed alias for tag 50 and by
  // a string, with the function code, for tag 1.
  KQMultiSchemaFuncFieldValueOrArithStruct operand{};
  operand.tag = 50;
  std::strcpy(operand.u.fieldId.queryFromAlias, "S");
  operand.u.fieldId.fieldId = 6;
  EXPECT_EQ(EncodeHex(xdr_KQMultiSchemaFuncFieldValueOrArithStruct, &operand),
            kReferences.get("KQMultiSchemaFuncFieldValueOrArithStruct:tag_50"));
  operand = {};
  operand.tag = 1;
  std::strcpy(operand.u.fieldFunc.queryFromAlias, "S");
  operand.u.fieldFunc.fieldId = 6;
  operand.u.fieldFunc.funcId = 2;
  EXPECT_EQ(EncodeHex(xdr_KQMultiSchemaFuncFieldValueOrArithStruct, &operand),
            kReferences.get("KQMultiSchemaFuncFieldValueOrArithStruct:tag_1"));
}

TEST(TasksMenusQueries, NamesKeepTheBoundsOfTheirLayout) {
  FakeWireSession session(65, 65);
  std::string name31(31, 'n'), name32(32, 'n'), name255(255, 'n'), name256(256, 'n');
  struct Case {
    const char *what;
    std::string name;
    std::string owner;
    bool (*encode)(char *name, char *owner);
    bool encodes;
  };
  // Version 7 bounds the names to 31; versions 8 to 11 allow 255 for the
  // names but keep 31 for the owner; 12 on allow 255 for both.
  auto v7 = [](char *name, char *owner) {
    SetCharMenuArgsV7 args{};
    args.name = name;
    args.owner = owner;
    std::vector<uint8_t> bytes;
    return kq::test::Encode(reinterpret_cast<xdrproc_t>(xdr_SetCharMenuArgsV7), &args, bytes);
  };
  auto v11 = [](char *name, char *owner) {
    SetCharMenuArgsV11 args{};
    args.name = name;
    args.owner = owner;
    std::vector<uint8_t> bytes;
    return kq::test::Encode(reinterpret_cast<xdrproc_t>(xdr_SetCharMenuArgsV11), &args, bytes);
  };
  auto v12 = [](char *name, char *owner) {
    SetCharMenuArgsV12 args{};
    args.name = name;
    args.owner = owner;
    std::vector<uint8_t> bytes;
    return kq::test::Encode(reinterpret_cast<xdrproc_t>(xdr_SetCharMenuArgsV12), &args, bytes);
  };
  const Case cases[] = {
      {"v7 name of 31", name31, name31, +v7, true},
      {"v7 name of 32", name32, name31, +v7, false},
      {"v7 owner of 32", name31, name32, +v7, false},
      {"v11 name of 255", name255, name31, +v11, true},
      {"v11 name of 256", name256, name31, +v11, false},
      {"v11 owner of 32", name255, name32, +v11, false},
      {"v12 owner of 255", name255, name255, +v12, true},
      {"v12 owner of 256", name255, name256, +v12, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = c.name, owner = c.owner;
    EXPECT_EQ(c.encode(name.data(), owner.data()), c.encodes);
  }
}

TEST(TasksMenusQueries, AMenuTypeTheLayoutLacksFailsTheRecord) {
  FakeWireSession session(65, 65);
  static char name[] = "Server menu";
  CreateCharMenuArgsV7 v7{};
  v7.name = name;
  v7.menu.menuType = 5;  // server-side menus came with version 8
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(kq::test::Encode(reinterpret_cast<xdrproc_t>(xdr_CreateCharMenuArgsV7), &v7, bytes));
  CreateCharMenuArgsV8 v8{};
  v8.name = name;
  v8.menu.menuType = 5;
  EXPECT_TRUE(kq::test::Encode(reinterpret_cast<xdrproc_t>(xdr_CreateCharMenuArgsV8), &v8, bytes));
}

std::set<uint32_t> Tags(std::initializer_list<uint32_t> tags) {
  return tags;
}

TEST(TasksMenusQueries, EachMultiFormUnionAcceptsItsTagsOnly) {
  FakeWireSession session(65, 65);
  std::set<uint32_t> operands = Tags({0, 1, 2, 3, 4, 5, 6, 7, 50, 51, 54, 55, 56, 99});
  for (uint32_t tag = 12; tag <= 26; ++tag) {
    operands.insert(tag);
  }
  const std::set<uint32_t> qualifiers = Tags({0, 1, 2, 3, 4, 5});
  const std::set<uint32_t> sources = Tags({0, 1, 2});
  // Tags 52 and 53, valid in the single-form operand, fail here.
  const TagTable tables[] = {
      {"KQMultiSchemaFieldValueOrArithStructV14", operands, nullptr},
      {"KQMultiSchemaFieldValueOrArithStruct", operands, nullptr},
      {"KQMultiSchemaFuncFieldValueOrArithStruct", operands, nullptr},
      {"KQMultiSchemaQualifierStructV14", qualifiers, nullptr},
      {"KQMultiSchemaQualifierStruct", qualifiers, nullptr},
      {"KQMultiSchemaFuncQualifierStruct", qualifiers, nullptr},
      {"KQMultiSchemaQueryFromDataStruct", sources, nullptr},
      {"KQMultiSchemaFuncQueryFromDataStruct", sources, nullptr},
  };
  for (const TagTable &table : tables) {
    ExpectTagTable(table, 60);
  }
}

// A having condition of `levels` nested NOTs around no condition, as a
// hostile peer might send it inside the list request.
std::string NestedNotBytes(uint32_t levels) {
  std::string bytes;
  auto put = [&bytes](uint32_t word) {
    const uint32_t wire = htonl(word);
    bytes.append(reinterpret_cast<const char *>(&wire), sizeof wire);
  };
  for (uint32_t level = 0; level < levels; ++level) {
    put(3);  // not
    put(1);  // present
  }
  put(0);  // no condition
  return bytes;
}

TEST(TasksMenusQueries, ConditionTreesDecodeUpToTheDepthLimitOnly) {
  FakeWireSession session(65, 65);
  const auto filter = reinterpret_cast<xdrproc_t>(xdr_KQMultiSchemaFuncQualifierStruct);
  struct Case {
    const char *what;
    std::string bytes;
    bool decodes;
  };
  const std::string fine = NestedNotBytes(500);
  const std::string deepest = NestedNotBytes(kq::limits::kMaxCodingDepth);
  const std::string deep = NestedNotBytes(kq::limits::kMaxCodingDepth + 1);
  const Case cases[] = {
      {"500 levels", fine, true},
      {"the deepest tree allowed", deepest, true},
      {"deeper than the limit", deep, false},
      {"500 levels, cut short", fine.substr(0, fine.size() - 4), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    KQMultiSchemaFuncQualifierStruct qualifier{};
    const int64_t read = DecodeCounting(filter, &qualifier, c.bytes);
    EXPECT_EQ(read >= 0, c.decodes);
    if (c.decodes) {
      EXPECT_EQ(static_cast<size_t>(read), c.bytes.size());
      std::vector<uint8_t> again;
      EXPECT_TRUE(kq::test::Encode(filter, &qualifier, again));
      EXPECT_EQ(std::string(again.begin(), again.end()), c.bytes);
    }
    kq::xdr::FreeDecoded(filter, &qualifier);  // released under LeakSanitizer
  }
}

}  // namespace
