/*
 * Tests the checks of form and field definitions and of container objects. Each check runs on a
 * fresh status list through Checked, and ExpectFaults compares the numbers in the order the caller
 * sees them, with KQ_MESSAGE_ERROR when any fault appears. Where an item of a list is at fault, a
 * number for the list or the object comes before the number for the item, so a case often expects
 * a pair. Cases shrink numItems or alter one member and re-run the check to show which entry or
 * value causes a fault. Missing permission lists give warnings rather than errors, and the call
 * goes on.
 */
#include "checks/form_field_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "checks/checks_fixture.h"
#include "checks/container_checks.h"

namespace kq::checks {
namespace {

using namespace kq::checks::test;

// Both lists of two fail. Setting numItems to 1 passes, so the second entry {2, 3} is the one
// rejected.
TEST(FormFieldChecks, PermissionsSortOrdersIndexesAndListFields) {
  KQPermissionStruct permissions[] = {{1, 2}, {2, 3}};
  KQPermissionList list{2, permissions};
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckPermissionList(&list, false, s); }),
               {KQ_ERROR_BAD_PERMISSION_LIST, KQ_ERROR_BAD_PERMISSION});
  list.numItems = 1;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckPermissionList(&list, false, s); }), {});

  // A missing list where one is required is a warning: the call goes on.
  KQPermissionList none{0, nullptr};
  // The warning result, not KQ_MESSAGE_ERROR, means ExpectFaults cannot express this case, so the
  // result is compared directly.
  const Outcome warned =
      Checked([&](KQStatusList *s) { return CheckPermissionList(&none, false, s); });
  EXPECT_EQ(warned.result, KQ_MESSAGE_WARNING);
  EXPECT_EQ(warned.numbers, std::vector<int>{KQ_WARN_NO_PERMISSIONS});
  // A control field needs none; another field is warned about.
  const KQPermissionList *perField[] = {&none, &none};
  // The data types go with perField by position. Only the KQ_DATA_TYPE_CHAR field draws a warning,
  // so one NO_PERMISSIONS is expected for two empty lists.
  uint32_t types[] = {kControlFieldDataType, KQ_DATA_TYPE_CHAR};
  KQUnsignedIntList dataTypes{2, types};
  const Outcome lists =
      Checked([&](KQStatusList *s) { return CheckPermissionLists(2, perField, &dataTypes, s); });
  EXPECT_EQ(lists.result, KQ_MESSAGE_WARNING);
  EXPECT_EQ(lists.numbers, std::vector<int>{KQ_WARN_NO_PERMISSIONS});
  // Without data types, no field is warned about.
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckPermissionLists(2, perField, nullptr, s); }), {});

  // Three orders fail and the first two pass, which puts the fault on {3, 3}.
  KQPermissionStruct orders[] = {{1, 1}, {2, 2}, {3, 3}};
  KQSortList sort{3, orders};
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckSortList(&sort, s); }),
               {KQ_ERROR_BAD_SORT_LIST, KQ_ERROR_BAD_SORT_ORDER});
  sort.numItems = 2;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckSortList(&sort, s); }), {});

  // The second index starts with 0 fields and is rejected, as is 17. Index 0 keeps 16 and passes
  // throughout, and 1 field passes.
  KQIndexStruct indexes[2] = {};
  indexes[0].numFields = 16;
  KQIndexList indexList{2, indexes};
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckIndexList(&indexList, s); }),
               {KQ_ERROR_BAD_INDEX});
  indexes[1].numFields = 17;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckIndexList(&indexList, s); }),
               {KQ_ERROR_BAD_INDEX});
  indexes[1].numFields = 1;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckIndexList(&indexList, s); }), {});

  // The first two entries pass and the third {2, 0, ""} fails. numItems, not the array's size,
  // decides how many are checked.
  KQEntryListFieldStruct fields[3] = {{99, 0, ""}, {1, 10, ""}, {2, 0, ""}};
  KQEntryListFieldList fieldList{2, fields};
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckEntryListFieldList(&fieldList, kBytes, s); }), {});
  fieldList.numItems = 3;
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckEntryListFieldList(&fieldList, kBytes, s); }),
      {KQ_ERROR_BAD_ENTRY_LIST_FIELD});
}

TEST(FormFieldChecks, EscalationTimesAndArchiveSettings) {
  auto interval = [](int32_t seconds) {
    KQEscalationTmStruct time{};
    time.escalationTmType = KQ_ESCALATION_TIME_INTERVAL;
    time.u.interval = seconds;
    return time;
  };
  auto days = [](int32_t monthday, int32_t weekday, int32_t hours, uint32_t minute) {
    KQEscalationTmStruct time{};
    time.escalationTmType = KQ_ESCALATION_TIME_DAYS;
    time.u.date = {monthday, weekday, hours, minute};
    return time;
  };
  // Intervals must be positive. A days time needs a monthday or weekday, a non-zero hour and a
  // minute below 60, so 59 passes and 60 fails.
  const struct {
    KQEscalationTmStruct time;
    int number;
  } times[] = {
      {interval(1), 0},
      {interval(0), KQ_ERROR_BAD_ESCALATION_INTERVAL},
      {days(1, 0, 1, 59), 0},
      {days(0, 1, 1, 0), 0},
      {days(0, 0, 1, 0), KQ_ERROR_ESCALATION_DAYS_MISSING},
      {days(1, 0, 0, 0), KQ_ERROR_ESCALATION_HOURS_MISSING},
      {days(1, 0, 1, 60), KQ_ERROR_BAD_ESCALATION_MINUTE},
  };
  // CheckEscalationTime takes no status list and returns the number it would report, with 0 for a
  // valid time.
  for (const auto &t : times) EXPECT_EQ(CheckEscalationTime(&t.time), t.number);
  KQEscalationTmStruct other{};
  other.escalationTmType = 3;
  EXPECT_EQ(CheckEscalationTime(&other), KQ_ERROR_BAD_ESCALATION_TIME_TYPE);
  // A null time counts as valid.
  EXPECT_EQ(CheckEscalationTime(nullptr), 0);

  struct Case {
    const char *label;
    std::function<void(KQArchiveInfoStruct &)> change;
    std::vector<int> numbers;
  };
  // With type 0, this fills every setting and is rejected. Clearing only the minute, or only
  // enable, makes it pass.
  auto allSet = [](KQArchiveInfoStruct &a) {
    a.archiveType = 0;
    a.enable = 1;
    a.archiveWhen = {1, 1, 1, 1};
    a.query.operation = 5;
  };
  const Case cases[] = {
      {"to a form", [](KQArchiveInfoStruct &) {}, {}},
      {"none, everything set", allSet, {KQ_ERROR_BAD_ARCHIVE_SETTINGS}},
      {"none, minute 0",
       [&](KQArchiveInfoStruct &a) {
         allSet(a);
         a.archiveWhen.minute = 0;
       },
       {}},
      {"none, not enabled",
       [&](KQArchiveInfoStruct &a) {
         allSet(a);
         a.enable = 0;
       },
       {}},
      {"neither form nor delete",
       [](KQArchiveInfoStruct &a) { a.archiveType = 4; },
       {KQ_ERROR_BAD_ARCHIVE_SETTINGS}},
      {"to a form without its name",
       [](KQArchiveInfoStruct &a) { a.archiveDest.u.formName[0] = '\0'; },
       {KQ_ERROR_ARCHIVE_FORM_MISSING}},
      {"without days",
       [](KQArchiveInfoStruct &a) { a.archiveWhen.monthday = 0; },
       {KQ_ERROR_ESCALATION_DAYS_MISSING}},
      {"minute 60",
       [](KQArchiveInfoStruct &a) { a.archiveWhen.minute = 60; },
       {KQ_ERROR_BAD_ESCALATION_MINUTE}},
  };
  for (const Case &c : cases) {
    // The baseline passes: archiving to the form "Archive" every monthday-1 at hour 1 and minute
    // 30. Each case changes one thing.
    KQArchiveInfoStruct archive{};
    archive.archiveType = 1;
    Put(archive.archiveDest.u.formName, "Archive");
    archive.archiveWhen = {1, 0, 1, 30};
    c.change(archive);
    ExpectFaults(Checked([&](KQStatusList *s) { return CheckArchiveInfo(&archive, s); }), c.numbers,
                 c.label);
  }
}

TEST(FormFieldChecks, KindsOfFormAndFieldMappings) {
  // A zeroed schema passes when the flag is true. With false it reports COMPOUND_FORM_MISSING,
  // while types 1 and 3 to 6 pass and 7 is unknown.
  KQCompoundSchema schema{};
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckCompoundSchema(&schema, true, kBytes, s); }), {});
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckCompoundSchema(&schema, false, kBytes, s); }),
      {KQ_ERROR_COMPOUND_FORM_MISSING});
  for (uint32_t passes : {1u, 3u, 4u, 5u, 6u}) {
    schema.schemaType = passes;
    ExpectFaults(
        Checked([&](KQStatusList *s) { return CheckCompoundSchema(&schema, false, kBytes, s); }),
        {});
  }
  schema.schemaType = 7;
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckCompoundSchema(&schema, false, kBytes, s); }),
      {KQ_ERROR_BAD_FORM_TYPE});
  schema = {};
  schema.schemaType = KQ_SCHEMA_JOIN;
  // memberA filled to its end with no terminator is reported as a bad join member whose name is
  // too long.
  std::memset(schema.u.join.memberA, 'a', sizeof schema.u.join.memberA);
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckCompoundSchema(&schema, false, kBytes, s); }),
      {KQ_ERROR_BAD_JOIN_MEMBER, KQ_ERROR_NAME_TOO_LONG});
  Put(schema.u.join.memberA, "A");
  // With the member fixed, only the qualifier's operation 9 remains at fault.
  schema.u.join.joinQual.operation = 9;
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckCompoundSchema(&schema, false, kBytes, s); }),
      {KQ_ERROR_BAD_JOIN_QUALIFIER, KQ_ERROR_BAD_QUALIFIER_OPERATION});

  struct Case {
    uint32_t type;
    uint32_t joinIndex;
    const char *name;
    std::vector<int> numbers;
  };
  const Case mappings[] = {
      {KQ_FIELD_MAPPING_REGULAR, 0, "", {}},
      {KQ_FIELD_MAPPING_JOIN, 1, "", {}},
      {KQ_FIELD_MAPPING_JOIN, 2, "", {KQ_ERROR_BAD_JOIN_MAPPING}},
      {KQ_FIELD_MAPPING_VIEW, 0, "column", {}},
      {KQ_FIELD_MAPPING_VIEW, 0, "", {KQ_ERROR_BAD_VIEW_MAPPING, KQ_ERROR_NAME_MISSING}},
      {KQ_FIELD_MAPPING_VENDOR, 0, "", {KQ_ERROR_BAD_VENDOR_MAPPING, KQ_ERROR_NAME_MISSING}},
      {5, 0, "", {KQ_ERROR_BAD_MAPPING_TYPE}},
  };
  for (const Case &c : mappings) {
    KQFieldMappingStruct mapping{};
    mapping.fieldType = c.type;
    // Every type but a join gets its name through u.view.fieldName. A view without a name fails,
    // and so does a vendor mapping even with an empty name.
    if (c.type == KQ_FIELD_MAPPING_JOIN)
      mapping.u.join.schemaIndex = c.joinIndex;
    else
      Put(mapping.u.view.fieldName, c.name);
    ExpectFaults(
        Checked([&](KQStatusList *s) { return CheckFieldMapping(&mapping, false, kBytes, s); }),
        c.numbers);
    // An array of one gives exactly the single mapping's numbers, so the array check adds nothing
    // of its own for a faulty item.
    KQFieldMappingList list{1, &mapping};
    ExpectFaults(
        Checked([&](KQStatusList *s) { return CheckFieldMappingArray(&list, false, kBytes, s); }),
        c.numbers);
  }
  ExpectFaults(
      Checked([](KQStatusList *s) { return CheckFieldMapping(nullptr, false, kBytes, s); }),
      {KQ_ERROR_FIELD_MAPPING_MISSING});
  ExpectFaults(
      Checked([](KQStatusList *s) { return CheckFieldMappingArray(nullptr, false, kBytes, s); }),
      {KQ_ERROR_FIELD_MAPPING_MISSING});
  // A pointer array whose entry is null passes, unlike a null mapping or a null array.
  const KQFieldMappingStruct *absent[] = {nullptr};
  ExpectFaults(Checked([&](KQStatusList *s) {
                 return CheckFieldMappingPointers(1, absent, false, kBytes, s);
               }),
               {});
}

TEST(FormFieldChecks, DefaultValues) {
  // 256 't' plus a terminator: one byte past the 255 a default text may hold.
  char text256[257];
  std::memset(text256, 't', 256);
  text256[256] = '\0';
  char text255[256];
  std::memset(text255, 't', 255);
  text255[255] = '\0';
  auto value = [](uint32_t type) {
    KQValueStruct v{};
    v.dataType = type;
    return v;
  };
  auto text = [&](char *t) {
    KQValueStruct v = value(KQ_DATA_TYPE_CHAR);
    v.u.charVal = t;
    return v;
  };
  auto display = [&](char *t) {
    KQValueStruct v = value(KQ_DATA_TYPE_DISPLAY);
    v.u.displayVal = t;
    return v;
  };
  struct Case {
    const char *label;
    KQValueStruct value;
    uint32_t fieldType;
    std::vector<int> numbers;
  };
  // A keyword is accepted on an integer field, but an integer on a text field is of another type.
  // Data type 45 is reported as both a bad default and a bad data type.
  const Case cases[] = {
      {"null value", value(KQ_DATA_TYPE_NULL), KQ_DATA_TYPE_ATTACH, {}},
      {"on an attachment field",
       value(KQ_DATA_TYPE_INTEGER),
       KQ_DATA_TYPE_ATTACH,
       {KQ_ERROR_BAD_DEFAULT_VALUE}},
      {"integer on an integer field", value(KQ_DATA_TYPE_INTEGER), KQ_DATA_TYPE_INTEGER, {}},
      {"keyword on an integer field", value(KQ_DATA_TYPE_KEYWORD), KQ_DATA_TYPE_INTEGER, {}},
      {"integer on a text field",
       value(KQ_DATA_TYPE_INTEGER),
       KQ_DATA_TYPE_CHAR,
       {KQ_ERROR_DEFAULT_OF_OTHER_TYPE}},
      {"text of 255", text(text255), KQ_DATA_TYPE_CHAR, {}},
      {"text of 256", text(text256), KQ_DATA_TYPE_CHAR, {KQ_ERROR_DEFAULT_TEXT_TOO_LONG}},
      {"display text of 256",
       display(text256),
       KQ_DATA_TYPE_DISPLAY,
       {KQ_ERROR_DEFAULT_TEXT_TOO_LONG}},
      {"bad value",
       value(45),
       KQ_DATA_TYPE_CHAR,
       {KQ_ERROR_BAD_DEFAULT_VALUE, KQ_ERROR_BAD_DATA_TYPE}},
  };
  for (const Case &c : cases) {
    KQValueStruct v = c.value;
    const Outcome outcome = Checked(
        [&](KQStatusList *s) { return CheckDefaultValue(&v, c.fieldType, 536870913, kBytes, s); });
    ExpectFaults(outcome, c.numbers, c.label);
    if (!c.numbers.empty()) {
      EXPECT_EQ(outcome.appended[0], "536870913") << c.label;
    }
  }
  // Several fields: each value against its field's type and id.
  KQValueStruct integer = value(KQ_DATA_TYPE_INTEGER);
  // Field 7 has no value and is skipped. The integer given to text field 8 is the one fault, and
  // its status carries "8".
  KQValueStruct *values[] = {nullptr, &integer};
  uint32_t types[] = {KQ_DATA_TYPE_INTEGER, KQ_DATA_TYPE_CHAR};
  KQInternalId ids[] = {7, 8};
  KQUnsignedIntList dataTypes{2, types};
  KQInternalIdList fieldIds{2, ids};
  const Outcome several = Checked([&](KQStatusList *s) {
    return CheckDefaultValues(2, values, &dataTypes, &fieldIds, kBytes, s);
  });
  ExpectFaults(several, {KQ_ERROR_DEFAULT_OF_OTHER_TYPE});
  EXPECT_EQ(several.appended[0], "8");
  // Without data types, no value is compared with its field's type.
  ExpectFaults(Checked([&](KQStatusList *s) {
                 return CheckDefaultValues(2, values, nullptr, &fieldIds, kBytes, s);
               }),
               {});
}

TEST(ContainerChecks, OwnersReferencesAndOverlays) {
  // Owner type 0 passes with no name. Types 2 and 3 each report a bad owner with a missing name,
  // giving four numbers until both are named.
  KQContainerOwnerObj owners[3] = {{0, ""}, {2, ""}, {3, ""}};
  KQContainerOwnerObjList ownerList{3, owners};
  // Every faulty owner is reported, the last first.
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckContainerOwnerList(&ownerList, kBytes, s); }),
      {KQ_ERROR_BAD_CONTAINER_OWNER, KQ_ERROR_NAME_MISSING, KQ_ERROR_BAD_CONTAINER_OWNER,
       KQ_ERROR_NAME_MISSING});
  Put(owners[1].ownerName, "Owner");
  Put(owners[2].ownerName, "Owner");
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckContainerOwnerList(&ownerList, kBytes, s); }), {});

  char label[] = "label", description[] = "description";
  // The faults appear one at a time: label, then description, then the reference's name.
  KQReferenceStruct reference{};
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckReference(&reference, kBytes, s); }),
               {KQ_ERROR_REFERENCE_LABEL_MISSING});
  reference.label = label;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckReference(&reference, kBytes, s); }),
               {KQ_ERROR_REFERENCE_DESCRIPTION_MISSING});
  reference.description = description;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckReference(&reference, kBytes, s); }),
               {KQ_ERROR_NAME_MISSING});
  // With dataType 1, the groups list claims one item but has no array. With dataType 2, the same
  // list is not looked at.
  reference.reference.dataType = 1;
  reference.reference.u.external.groups = {1, nullptr};
  KQReferenceList references{1, &reference};
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckReferenceList(&references, kBytes, s); }),
               {KQ_ERROR_LIST_ARRAY_MISSING});
  reference.reference.dataType = 2;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckReferenceList(&references, kBytes, s); }),
               {});
  ExpectFaults(Checked([](KQStatusList *s) { return CheckReference(nullptr, kBytes, s); }),
               {KQ_ERROR_REFERENCE_MISSING});

  // "Form__o1" is rejected as a type 1 name but accepted beside a second name under type 14. Type
  // 15 needs the second name, type 17 reports a missing name when both are null, and type 2 is no
  // overlay type.
  char marked[] = "Form__o1", plain[] = "Form", second[] = "Second";
  struct Case {
    uint32_t type;
    char *name;
    char *secondName;
    std::vector<int> numbers;
  };
  const Case overlays[] = {
      {1, plain, nullptr, {}},
      {1, marked, nullptr, {KQ_ERROR_OVERLAY_NAME_RESERVED}},
      {14, marked, second, {}},
      {15, nullptr, second, {}},
      {15, plain, nullptr, {KQ_ERROR_NAME_MISSING}},
      {2, plain, nullptr, {KQ_ERROR_BAD_OVERLAY_TYPE}},
      {17, nullptr, nullptr, {KQ_ERROR_NAME_MISSING}},
  };
  for (const Case &c : overlays) {
    KQOverlayObjectStruct object{};
    object.objectType = c.type;
    object.name = c.name;
    object.secondName = c.secondName;
    ExpectFaults(Checked([&](KQStatusList *s) { return CheckOverlayObject(&object, kBytes, s); }),
                 c.numbers);
  }
}

}  // namespace
}  // namespace kq::checks
