// Condition trees, assignments and definition details: encodings against
// xdrlib references (xdr/qualifier_assign_golden.py), the tag tables of
// every union in each layout, and trees deeper than the decoder allows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fake_wire_session.h"
#include "platform/decode_limits.h"
#include "support/python_runner.h"
#include "wire/layout_registry.h"
#include "wire/wire_filters.h"
#include "wire_golden.h"

namespace {

using kq::test::Encode;
using kq::test::FakeWireSession;
using kq::test::wire_golden::EncodeHex;
using kq::test::wire_golden::ExpectBuiltMatchReferences;
using kq::test::wire_golden::Object;
using kq::test::wire_golden::Reencode;
using kq::test::wire_golden::References;

const References kReferences("qualifier_assign_golden.py");

// ------------------------------------------------------ value builders
static char kLike[] = "a%", kEcho[] = "echo hi", kX[] = "x", kSvc[] = "svc", kTopic[] = "topic",
            kItem[] = "item", kPath[] = "path", kCmd[] = "cmd", kSelect[] = "SELECT 1",
            kArchivePath[] = "/var/archive";

KQValueStruct IntValue(int32_t v) {
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_INTEGER;
  value.u.intVal = v;
  return value;
}

KQValueStruct CharValue(char *text) {
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_CHAR;
  value.u.charVal = text;
  return value;
}

KQFieldValueOrArithStruct FieldOperand(uint32_t id) {
  KQFieldValueOrArithStruct operand{};
  operand.tag = 1;
  operand.u.fieldId = id;
  return operand;
}

KQFieldValueOrArithStruct ValueOperand(KQValueStruct value) {
  KQFieldValueOrArithStruct operand{};
  operand.tag = 2;
  operand.u.value = value;
  return operand;
}

KQQualifierStruct RelQualifier(KQRelOpStruct *relOp) {
  KQQualifierStruct qualifier{};
  qualifier.operation = 4;
  qualifier.u.relOp = relOp;
  return qualifier;
}

KQAssignStruct IntAssign(int32_t v) {
  KQAssignStruct assign{};
  assign.assignType = 1;
  assign.u.value = IntValue(v);
  return assign;
}

// The library's own encoding of a nested AND/OR/NOT tree built in C:
// (field 1 = 5 OR NOT field 8 LIKE "a%") AND (field 2 + 1.5) > status history.
std::string NestedQualifierHex() {
  KQRelOpStruct equal{1, FieldOperand(1), ValueOperand(IntValue(5))};
  KQQualifierStruct equalQ = RelQualifier(&equal);
  KQRelOpStruct like{7, FieldOperand(8), ValueOperand(CharValue(kLike))};
  KQQualifierStruct likeQ = RelQualifier(&like);
  KQQualifierStruct notQ{};
  notQ.operation = 3;
  notQ.u.notQual = &likeQ;
  KQQualifierStruct orQ{};
  orQ.operation = 2;
  orQ.u.andor = {&equalQ, &notQ};

  KQValueStruct real{};
  real.dataType = KQ_DATA_TYPE_REAL;
  real.u.realVal = 1.5;
  KQArithOpStruct add{1, FieldOperand(2), ValueOperand(real)};
  KQFieldValueOrArithStruct arith{};
  arith.tag = 3;
  arith.u.arithOp = &add;
  KQFieldValueOrArithStruct history{};
  history.tag = 4;
  history.u.statHistory = {3, 2};
  KQRelOpStruct greater{2, arith, history};
  KQQualifierStruct greaterQ = RelQualifier(&greater);

  KQQualifierStruct andQ{};
  andQ.operation = 1;
  andQ.u.andor = {&orQ, &greaterQ};
  return EncodeHex(xdr_KQQualifierStruct, &andQ);
}

// One assignment of each kind, built in C.
std::string AssignmentHex(uint32_t kind) {
  KQAssignStruct assign{};
  assign.assignType = kind;
  KQAssignFieldStruct field{};
  KQArithOpAssignStruct arith{};
  KQAssignStruct parameter{};
  KQFunctionAssignStruct function{};
  KQDDEStruct dde{kSvc, kTopic, kItem, 3, kPath, kCmd};
  KQAssignSQLStruct sql{};
  KQAssignStruct input = IntAssign(7);
  KQAssignFilterApiStruct filterApi{};
  switch (kind) {
    case 1:
      assign.u.value = IntValue(-3);
      break;
    case 2:
      std::strcpy(field.server, "srv");
      std::strcpy(field.schema, "Form");
      field.dataField.tag = 1;
      field.dataField.u.fieldId = 536870913;
      field.firstOption = 1;
      field.secondOption = 2;
      assign.u.field = &field;
      break;
    case 3:
      assign.u.process = kEcho;
      break;
    case 4:
      arith = {2, IntAssign(1), IntAssign(2)};
      assign.u.arithOp = &arith;
      break;
    case 5:
      parameter.assignType = 1;
      parameter.u.value = CharValue(kX);
      function = {14, {1, &parameter}};
      assign.u.function = &function;
      break;
    case 6:
      assign.u.dde = &dde;
      break;
    case 7:
      std::strcpy(sql.server, "srv");
      sql.sqlCommand = kSelect;
      sql.valueIndex = 1;
      sql.noMatchOption = 2;
      sql.multiMatchOption = 4;
      assign.u.sql = &sql;
      break;
    case 8:
      std::strcpy(filterApi.serviceName, "Svc");
      filterApi.inputValues = {1, &input};
      filterApi.valueIndex = 2;
      assign.u.filterApi = &filterApi;
      break;
    default:
      break;
  }
  return EncodeHex(xdr_KQAssignStruct, &assign);
}

std::string IndexHex() {
  KQIndexStruct index{};
  index.numFields = 2;
  index.fieldIds[0] = 1;
  index.fieldIds[1] = 7;
  index.unique = 1;
  std::strcpy(index.indexName, "ix");
  index.indexOption = 9;
  return EncodeHex(xdr_KQIndexStruct, &index);
}

std::string ArchivePathHex() {
  KQArchiveInfoStruct archive{};
  archive.enable = 1;
  archive.archiveType = 4;
  archive.archiveDest.type = 4;
  archive.archiveDest.u.dirPath = kArchivePath;
  archive.archiveWhen = {3, 5, 4096, 30};
  std::strcpy(archive.archiveFrom, "Source");
  return EncodeHex(xdr_KQArchiveInfoStruct, &archive);
}

// Which registry layout reads each reference case.
const std::map<std::string, const char *> kCaseLayouts = {
    {"qualifier_nested", "KQQualifierStruct"},
    {"qualifier_operands", "KQQualifierStruct"},
    {"qualifier_operand_tags", "KQQualifierStruct"},
    {"assign_field_v7", "KQAssignStructV7"},
    {"field_assign_list", "KQFieldAssignList"},
    {"index", "KQIndexStruct"},
    {"index_v7", "KQIndexStructV7"},
    {"archive_form", "KQArchiveInfoStruct"},
    {"archive_nothing", "KQArchiveInfoStruct"},
    {"archive_path", "KQArchiveInfoStruct"},
    {"audit", "KQAuditInfoStruct"},
    {"audit_v12", "KQAuditInfoStructV12"},
    {"display_instances", "KQDisplayInstanceList"},
    {"workflow_connect", "WorkflowConnectWire"},
    {"workflow_connect_v7", "WorkflowConnectWireV7"},
    {"automation", "KQAutomationStruct"},
    {"statistics", "KQStatisticsResultStruct"},
    {"assign_0", "KQAssignStruct"},
    {"assign_1", "KQAssignStruct"},
    {"assign_2", "KQAssignStruct"},
    {"assign_3", "KQAssignStruct"},
    {"assign_4", "KQAssignStruct"},
    {"assign_5", "KQAssignStruct"},
    {"assign_6", "KQAssignStruct"},
    {"assign_7", "KQAssignStruct"},
    {"assign_8", "KQAssignStruct"},
};

TEST(QualifierAssign, ValuesBuiltInCMatchIndependentEncodings) {
  FakeWireSession session(65, 65);
  const std::map<std::string, std::string> golden = kReferences.all();
  ASSERT_FALSE(golden.empty());

  std::map<std::string, std::function<std::string()>> built = {
      {"qualifier_nested", NestedQualifierHex},
      {"index", IndexHex},
      {"archive_path", ArchivePathHex},
  };
  for (uint32_t kind = 0; kind <= 8; ++kind) {
    built["assign_" + std::to_string(kind)] = [kind] { return AssignmentHex(kind); };
  }
  ExpectBuiltMatchReferences(built, golden);
}

// Every reference encoding decodes in full with its layout and encodes back
// to the same bytes; the older layouts read the same trees where they hold
// nothing newer.
TEST(QualifierAssign, ReferenceEncodingsDecodeAndEncodeBack) {
  FakeWireSession session(65, 65);
  const std::map<std::string, std::string> golden = kReferences.all();
  EXPECT_EQ(golden.size(), kCaseLayouts.size());
  for (const auto &[name, hex] : golden) {
    SCOPED_TRACE(name);
    ASSERT_EQ(kCaseLayouts.count(name), 1u);
    EXPECT_EQ(Reencode(kCaseLayouts.at(name), hex), hex);
  }
  for (const char *name : {"qualifier_nested", "assign_1", "assign_3", "assign_4"}) {
    SCOPED_TRACE(name);
    const char *v7 =
        std::string(name).rfind("assign", 0) == 0 ? "KQAssignStructV7" : "KQQualifierStructV7";
    EXPECT_EQ(Reencode(v7, golden.at(name)), golden.at(name));
  }
  // Newer parts the version-7 layouts do not know.
  for (const auto &[name, v7] : std::map<std::string, const char *>{
           {"qualifier_operands", "KQQualifierStructV7"},      // currency part (6)
           {"qualifier_operand_tags", "KQQualifierStructV7"},  // an id of tag 24
           {"assign_2", "KQAssignStructV7"},                   // a 255-byte form name
           {"assign_8", "KQAssignStructV7"},                   // filter API
           {"index", "KQIndexStructV7"}}) {
    SCOPED_TRACE(name);
    EXPECT_NE(Reencode(v7, golden.at(name)), golden.at(name));
  }
}

// ------------------------------------------------------ tag tables
struct UnionTags {
  const char *layout;
  std::set<uint32_t> accepted;
};

std::set<uint32_t> Range(uint32_t first, uint32_t last, std::set<uint32_t> more = {}) {
  for (uint32_t tag = first; tag <= last; ++tag) more.insert(tag);
  return more;
}

const UnionTags kUnionTags[] = {
    {"KQFieldValueOrArithStruct",
     Range(12, 26, {0, 1, 2, 3, 4, 5, 6, 50, 51, 52, 53, 54, 55, 56, 99})},
    {"KQFieldValueOrArithStructV7", Range(12, 23, {0, 1, 2, 3, 4, 5, 50, 51, 52, 53, 99})},
    {"KQQualifierStruct", Range(0, 5)},
    {"KQQualifierStructV7", Range(0, 4)},
    {"KQAssignStruct", Range(0, 8)},
    {"KQAssignStructV7", Range(0, 7)},
    {"KQAssignFieldDataStruct", {1, 4, 6}},
    {"KQCOMValueDataStruct", {0, 1, 2}},
    {"KQWorkflowConnectStruct", {0, 1}},
    {"WorkflowConnectWire", {0, 1}},
    {"WorkflowConnectWireV7", {0, 1}},
    {"KQArchiveDestStruct", {0, 1, 2, 3, 4, 8}},
};

// A union encodes exactly the tags of its table (with an empty arm: a null
// pointer, an empty text, a zero id) and decodes exactly those tags when
// followed by zeros; any other tag fails both ways.
TEST(QualifierAssign, UnionsAcceptOnlyTheirTags) {
  FakeWireSession session(65, 65);
  std::vector<uint32_t> probes;
  for (uint32_t tag = 0; tag <= 130; ++tag) probes.push_back(tag);
  for (uint32_t tag : {255u, 256u, 0x80000000u, 0xFFFFFFFFu}) probes.push_back(tag);

  for (const UnionTags &row : kUnionTags) {
    const kq::wire::LayoutInfo *layout = kq::wire::FindLayout(row.layout);
    ASSERT_NE(layout, nullptr) << row.layout;
    for (uint32_t tag : probes) {
      SCOPED_TRACE(std::string(row.layout) + " tag " + std::to_string(tag));
      const bool accepted = row.accepted.count(tag) == 1;

      Object object(layout->size);
      std::memcpy(object.get(), &tag, sizeof tag);  // the discriminant leads every union
      std::vector<uint8_t> bytes;
      EXPECT_EQ(Encode(layout->filter, object.get(), bytes), accepted);

      std::vector<uint8_t> wire(1024, 0);
      for (int i = 0; i < 4; ++i) wire[i] = static_cast<uint8_t>(tag >> (24 - 8 * i));
      Object decoded(layout->size);
      EXPECT_EQ(kq::test::Decode(layout->filter, decoded.get(), wire.data(), wire.size()),
                accepted);
      kq::xdr::FreeDecoded(layout->filter, decoded.get());
    }
  }
}

// A bad tag deep inside a record fails the whole record, and what was
// decoded before it is released (ASan watches).
TEST(QualifierAssign, BadTagInsideARecordFailsTheRecord) {
  FakeWireSession session(65, 65);
  const std::map<std::string, std::string> golden = kReferences.all();
  struct Case {
    const char *name;
    size_t offset;  // byte offset of the tag to spoil
    uint32_t badTag;
  };
  // field_assign_list: count, (id, kind 1, int value), (id, kind 3 ...).
  // qualifier_nested: the right operand of the LIKE under the NOT.
  const Case cases[] = {{"field_assign_list", 24, 9},
                        {"qualifier_nested", 4 * 20, 27},
                        {"archive_form", 8, 5},
                        {"assign_2", 8 + 65 + 3 + 255 + 1 + 4, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string raw = kq::test::FromHex(golden.at(c.name));
    ASSERT_LT(c.offset + 4, raw.size());
    for (int i = 0; i < 4; ++i) raw[c.offset + i] = static_cast<char>(c.badTag >> (24 - 8 * i));
    const kq::wire::LayoutInfo *layout = kq::wire::FindLayout(kCaseLayouts.at(c.name));
    Object object(layout->size);
    EXPECT_FALSE(kq::test::Decode(layout->filter, object.get(),
                                  reinterpret_cast<const uint8_t *>(raw.data()), raw.size()));
    kq::xdr::FreeDecoded(layout->filter, object.get());
  }
}

TEST(QualifierAssign, StringBoundsOfAssignmentsAndAutomation) {
  FakeWireSession session(65, 65);
  std::string process(256, 'p');
  KQAssignStruct assign{};
  assign.assignType = 3;
  assign.u.process = process.data();
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQAssignStruct), &assign, bytes));
  process += 'p';
  assign.u.process = process.data();
  EXPECT_FALSE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQAssignStruct), &assign, bytes));

  struct Bound {
    char *KQAutomationStruct::*member;
    size_t bound;
  };
  for (const Bound &b :
       {Bound{&KQAutomationStruct::autoServerName, 1025}, Bound{&KQAutomationStruct::clsId, 128},
        Bound{&KQAutomationStruct::action, 2000}}) {
    for (size_t length : {b.bound, b.bound + 1}) {
      std::string text(length, 'a');
      KQAutomationStruct automation{};
      automation.*b.member = text.data();
      EXPECT_EQ(Encode(reinterpret_cast<xdrproc_t>(xdr_KQAutomationStruct), &automation, bytes),
                length == b.bound)
          << length;
    }
  }
}

// ------------------------------------------------------ depth
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (24 - 8 * i)));
  }
  return bytes;
}

void Append(std::vector<uint8_t> &to, const std::vector<uint8_t> &what, size_t times = 1) {
  for (size_t i = 0; i < times; ++i) to.insert(to.end(), what.begin(), what.end());
}

// n AND nodes, each holding the next as its left side and an empty
// condition as its right side.
std::vector<uint8_t> AndChain(size_t n) {
  std::vector<uint8_t> bytes;
  Append(bytes, Words({1, 1}), n);
  Append(bytes, Words({0}));
  Append(bytes, Words({1, 0}), n);
  return bytes;
}

// A relational operation whose left operand is n arithmetic operations
// nested on their left side.
std::vector<uint8_t> ArithChain(size_t n) {
  std::vector<uint8_t> bytes = Words({4, 1, 1});
  Append(bytes, Words({3, 1, 1}), n);
  Append(bytes, Words({0}));
  Append(bytes, Words({0}), n);  // the right operands
  Append(bytes, Words({0}));     // the relation's right operand
  return bytes;
}

// n arithmetic assignments nested on their left side.
std::vector<uint8_t> AssignChain(size_t n) {
  std::vector<uint8_t> bytes;
  Append(bytes, Words({4, 1, 1}), n);
  Append(bytes, Words({0}));
  Append(bytes, Words({0}), n);
  return bytes;
}

// n function assignments, each with one argument: the next function.
std::vector<uint8_t> FunctionChain(size_t n) {
  std::vector<uint8_t> bytes;
  Append(bytes, Words({5, 1, 1, 1}), n);
  Append(bytes, Words({0}));
  return bytes;
}

struct DeepCase {
  const char *layout;
  std::vector<uint8_t> (*build)(size_t);
  size_t levelsPerNode;  // pointers and arrays opened per node
};

// Trees as deep as the limit allows decode and encode back; one node more
// fails cleanly, as does every deep tree cut short. Run under ASan, a stack
// overflow or a leak fails the test.
TEST(QualifierAssign, DeepTreesStopAtTheDepthLimit) {
  FakeWireSession session(65, 65);
  const size_t limit = kq::limits::kMaxCodingDepth;
  const DeepCase cases[] = {
      {"KQQualifierStruct", AndChain, 1},   {"KQQualifierStructV7", AndChain, 1},
      {"KQQualifierStruct", ArithChain, 1}, {"KQQualifierStructV7", ArithChain, 1},
      {"KQAssignStruct", AssignChain, 1},   {"KQAssignStructV7", AssignChain, 1},
      {"KQAssignStruct", FunctionChain, 2},
  };
  for (const DeepCase &c : cases) {
    const kq::wire::LayoutInfo *layout = kq::wire::FindLayout(c.layout);
    ASSERT_NE(layout, nullptr);
    // The arithmetic chain opens one more pointer for the relation.
    const size_t deepest = c.build == ArithChain ? limit - 1 : limit / c.levelsPerNode;
    for (const auto &[nodes, accepted] :
         {std::pair{deepest, true}, std::pair{deepest + 1, false}}) {
      SCOPED_TRACE(std::string(c.layout) + " nodes " + std::to_string(nodes));
      const std::vector<uint8_t> bytes = c.build(nodes);
      Object object(layout->size);
      EXPECT_EQ(kq::test::Decode(layout->filter, object.get(), bytes.data(), bytes.size()),
                accepted);
      if (accepted) {
        std::vector<uint8_t> again;
        EXPECT_TRUE(Encode(layout->filter, object.get(), again));
        EXPECT_EQ(again, bytes);
      }
      kq::xdr::FreeDecoded(layout->filter, object.get());

      // The same tree cut in the middle and just before its end.
      for (size_t cut : {bytes.size() / 2, bytes.size() - 4}) {
        Object truncated(layout->size);
        EXPECT_FALSE(kq::test::Decode(layout->filter, truncated.get(), bytes.data(), cut));
        kq::xdr::FreeDecoded(layout->filter, truncated.get());
      }
    }
  }
}

}  // namespace
