// Form and field records: xdrlib references (xdr/records_forms_fields_golden.py)
// decoded and encoded back, some built in C, a decoded reply read member by
// member, and the tags that each layout of the form kind and of the field
// mapping accepts.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "fake_wire_session.h"
#include "platform/charset.h"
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

const References kReferences("records_forms_fields_golden.py");

TEST(FormFieldRecords, EveryReferenceDecodesAndEncodesBack) {
  FakeWireSession session(65, 65);
  const auto &golden = kReferences.all();
  ASSERT_EQ(golden.size(), 11u);
  ExpectEachReencodes(golden);
}

TEST(FormFieldRecords, RequestsBuiltInMemoryMatchReferences) {
  FakeWireSession session(65, 65);
  static char form[] = "Form", help[] = "New help", newName[] = "New", f[] = "F";

  // A change of the help text alone: every other member travels empty.
  SetSchemaArgs schema{};
  schema.name = form;
  schema.givenMask = KQ_SCHEMA_SET_HELP;
  schema.helpText = help;
  EXPECT_EQ(EncodeHex(xdr_SetSchemaArgs, &schema), kReferences.get("SetSchemaArgs:help_only"));

  // Version 7 sends no mapping in a field change: the option follows the mask.
  SetFieldArgsV7 oldest{};
  oldest.formName = f;
  oldest.id = 536870913;
  oldest.givenMask = KQ_FIELD_SET_OPTION;
  oldest.option = 1;
  EXPECT_EQ(EncodeHex(xdr_SetFieldArgsV7, &oldest), kReferences.get("SetFieldArgsV7:no_mapping"));

  KQFieldValueStruct property{60000, {}};
  property.value.dataType = KQ_DATA_TYPE_INTEGER;
  property.value.u.intVal = 1;
  SetFieldArgs field{};
  field.formName = form;
  field.id = 600;
  field.newName = newName;
  field.givenMask = KQ_FIELD_SET_NAME | KQ_FIELD_SET_MAPPING;
  field.mapping.fieldType = 5;
  field.mapping.u.type5 = {"X", 1, 2};
  field.properties = {1, &property};
  EXPECT_EQ(EncodeHex(xdr_SetFieldArgs, &field), kReferences.get("SetFieldArgs:kind5"));
}

TEST(FormFieldRecords, DecodedRepliesHoldTheirMembers) {
  FakeWireSession session(65, 65);
  const std::string fieldBytes = kq::test::FromHex(kReferences.get("GetFieldResult:join"));
  GetFieldResult field{};
  const auto fieldFilter = reinterpret_cast<xdrproc_t>(xdr_GetFieldResult);
  ASSERT_EQ(DecodeCounting(fieldFilter, &field, fieldBytes),
            static_cast<int64_t>(fieldBytes.size()));
  EXPECT_STREQ(field.fieldName, "Status");
  EXPECT_EQ(field.mapping.fieldType, KQ_FIELD_MAPPING_JOIN);
  EXPECT_EQ(field.mapping.u.join.schemaIndex, 1u);
  EXPECT_EQ(field.mapping.u.join.fieldId, 7u);
  EXPECT_EQ(field.defaultValue.u.intVal, 42);
  ASSERT_EQ(field.secondPermissions.numItems, 1u);
  EXPECT_EQ(field.secondPermissions.items[0].groupId, 4u);
  EXPECT_EQ(field.limit.dataType, KQ_DATA_TYPE_INTEGER);
  EXPECT_EQ(field.limit.u.intLimits.y, 100);
  ASSERT_EQ(field.display.instances.numItems, 1u);
  EXPECT_EQ(field.display.instances.items[0].vuiId, 536870912u);
  EXPECT_EQ(std::string(field.changeDiary, field.changeDiaryLength), "Diary");
  ASSERT_EQ(field.properties.numItems, 1u);
  EXPECT_EQ(field.properties.items[0].fieldId, 7u);
  ASSERT_EQ(field.status.numItems, 1u);
  kq::xdr::FreeDecoded(fieldFilter, &field);

  // The oldest view kind: 256 unconverted characters, then a 31-byte name.
  const std::string schemaBytes = kq::test::FromHex(kReferences.get("GetSchemaResultV7:view"));
  GetSchemaResultV7 schema{};
  const auto schemaFilter = reinterpret_cast<xdrproc_t>(xdr_GetSchemaResultV7);
  ASSERT_EQ(DecodeCounting(schemaFilter, &schema, schemaBytes),
            static_cast<int64_t>(schemaBytes.size()));
  EXPECT_EQ(schema.schema.schemaType, KQ_SCHEMA_VIEW);
  EXPECT_STREQ(schema.schema.u.view.viewTableName, "T_VIEW");
  EXPECT_STREQ(schema.schema.u.view.name, "Key");
  EXPECT_STREQ(schema.schema.u.view.text, "text");
  ASSERT_EQ(schema.indexes.numItems, 1u);
  EXPECT_EQ(schema.indexes.items[0].numFields, 2u);
  EXPECT_STREQ(schema.owner, "Owner");
  kq::xdr::FreeDecoded(schemaFilter, &schema);
}

TEST(FormFieldRecords, FormKindsAndFieldMappingsByLayout) {
  FakeWireSession session(65, 65);
  // Dialog and regular forms code their kind alone; kind 6 fails everywhere.
  // The vendor mapping (4) exists from version 8, kind 5 from version 10.
  const std::set<uint32_t> kinds{0, 1, 2, 3, 4, 5};
  const TagTable tables[] = {
      {"KQCompoundSchema", kinds, nullptr},
      {"KQCompoundSchemaV8", kinds, nullptr},
      {"KQCompoundSchemaV7", kinds, nullptr},
      {"KQFieldMappingStruct", {0, 1, 2, 3, 4, 5}, nullptr},
      {"KQFieldMappingStructV8", {0, 1, 2, 3, 4}, nullptr},
      {"KQFieldMappingStructV7", {0, 1, 2, 3}, nullptr},
  };
  for (const TagTable &table : tables) {
    ExpectTagTable(table, 8);
  }
}

TEST(FormFieldRecords, OlderViewTableNamesTravelUnconverted) {
  // A Latin-1 client and a UTF-8 server: the 256 characters of the table
  // name keep their bytes, one per four-byte item, while the name after
  // them is converted.
  FakeWireSession session(kq::platform::CharSetCode("ISO-8859-1"),
                          kq::platform::CharSetCode("UTF-8"));
  KQCompoundSchemaV8 schema{};
  schema.schemaType = KQ_SCHEMA_VIEW;
  std::strcpy(schema.u.view.viewTableName, "caf\xe9");
  std::strcpy(schema.u.view.name, "caf\xe9");
  const std::string hex = EncodeHex(xdr_KQCompoundSchemaV8, &schema);
  ASSERT_EQ(hex.size(), 2u * (4 + 256 * 4 + 256));
  EXPECT_EQ(hex.substr(8, 24), "000000630000006100000066");
  EXPECT_EQ(hex.substr(38, 2), "e9");  // how the item widens the byte is the runtime's
  EXPECT_EQ(hex.substr(2 * (4 + 1024), 12), "636166c3a900");

  const std::string bytes = kq::test::FromHex(hex);
  KQCompoundSchemaV8 decoded{};
  const auto filter = reinterpret_cast<xdrproc_t>(xdr_KQCompoundSchemaV8);
  ASSERT_EQ(DecodeCounting(filter, &decoded, bytes), static_cast<int64_t>(bytes.size()));
  EXPECT_STREQ(decoded.u.view.viewTableName, "caf\xe9");
  EXPECT_STREQ(decoded.u.view.name, "caf\xe9");
  kq::xdr::FreeDecoded(filter, &decoded);
}

}  // namespace
