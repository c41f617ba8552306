/*
 * Runs the entry id, list and value checks on small structs built in the test's own storage,
 * comparing the fault numbers each check reports with ExpectFaults. EntryId wraps a vector of
 * parts without copying, so the vector must outlive the list it returns. Value seeds a zeroed
 * value of one data type. Several cases also read the struct back after the check, since
 * CheckValue is expected to turn some data types into KQ_DATA_TYPE_NULL.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "checks/checks_fixture.h"
#include "checks/list_checks.h"
#include "checks/value_checks.h"

namespace kq::checks {
namespace {

using namespace kq::checks::test;

// The list points into the vector's storage, so resizing or destroying parts invalidates it.
KQEntryIdList EntryId(std::vector<KQEntryIdType> &parts) {
  return KQEntryIdList{static_cast<uint32_t>(parts.size()), parts.data()};
}

// 15 characters and a terminator pass, a full unterminated part fails, and empty parts pass beside
// a filled one but not alone; no parts at all gives an empty list fault, or a missing id when
// missingIsNoId is true.
TEST(EntryIdChecks, PartsAndLists) {
  struct Case {
    const char *label;
    std::vector<std::string> parts;  // "#" marks a part of 16 bytes, unterminated
    bool missingIsNoId;
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {"one part", {"000000000000001"}, false, {}},
      {"an empty part beside a 15-byte one", {"", "000000000000001"}, false, {}},
      {"a 16-byte part", {"#"}, false, {KQ_ERROR_BAD_ENTRY_ID_PART}},
      {"only empty parts", {"", ""}, false, {KQ_ERROR_ENTRY_ID_MISSING}},
      {"no parts", {}, false, {KQ_ERROR_ENTRY_ID_LIST_EMPTY}},
      {"no parts, as no id", {}, true, {KQ_ERROR_ENTRY_ID_MISSING}},
  };
  for (const Case &c : cases) {
    std::vector<KQEntryIdType> parts(c.parts.size());
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      // Fills every byte of the part with '9', leaving no terminator.
      if (c.parts[i] == "#")
        std::memset(parts[i], '9', sizeof parts[i]);
      else
        Put(parts[i], c.parts[i]);
    }
    KQEntryIdList id = EntryId(parts);
    ExpectFaults(
        Checked([&](KQStatusList *s) { return CheckEntryId(&id, c.missingIsNoId, kBytes, s); }),
        c.numbers, c.label);
  }
  // An empty part on its own is accepted only when the second argument is true.
  EXPECT_EQ(CheckEntryIdPart("", true, kBytes), 0);
  EXPECT_EQ(CheckEntryIdPart("", false, kBytes), KQ_ERROR_ENTRY_ID_MISSING);

  // In a list of entry ids the first faulty one ends the check with its own
  // status.
  std::vector<KQEntryIdType> good(1), bad(1);
  Put(good[0], "1");
  std::memset(bad[0], '9', sizeof bad[0]);
  // Only bad's part fault is expected, so the empty third list adds no fault of its own.
  KQEntryIdList ids[] = {EntryId(good), EntryId(bad), KQEntryIdList{0, nullptr}};
  KQEntryIdListList list{3, ids};
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckEntryIdListList(&list, false, kBytes, s); }),
      {KQ_ERROR_BAD_ENTRY_ID_PART});
  // With no lists, false reports an empty list and true accepts it.
  list.numItems = 0;
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckEntryIdListList(&list, false, kBytes, s); }),
      {KQ_ERROR_ENTRY_ID_LIST_EMPTY});
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckEntryIdListList(&list, true, kBytes, s); }), {});
  // A nonzero count with a null array is a missing array even when an empty list is allowed.
  list.numItems = 2;
  list.items = nullptr;
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckEntryIdListList(&list, true, kBytes, s); }),
      {KQ_ERROR_LIST_ARRAY_MISSING});
}

// The second name is empty, so the list reports bad name then missing name; filled with
// unterminated bytes it reports too long instead.
TEST(ListChecks, NamesIdsAndSignals) {
  KQNameType names[2] = {};
  Put(names[0], "Form");
  KQNameList list{2, names};
  // The name's own status, then the list's.
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckNameList(&list, false, kBytes, s); }),
               {KQ_ERROR_BAD_NAME_IN_LIST, KQ_ERROR_NAME_MISSING});
  std::memset(names[1], 'x', sizeof names[1]);  // 255 bytes, unterminated
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckNameList(&list, false, kBytes, s); }),
               {KQ_ERROR_BAD_NAME_IN_LIST, KQ_ERROR_NAME_TOO_LONG});
  // Counting only the valid first name, the list passes.
  list.numItems = 1;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckNameList(&list, false, kBytes, s); }),
               {});
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckNameList(nullptr, false, kBytes, s); }),
               {KQ_ERROR_NAME_LIST_EMPTY});

  // A count of 3 with no array behind it.
  KQInternalIdList ids{3, nullptr};
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckIdList(&ids, s); }),
               {KQ_ERROR_LIST_ARRAY_MISSING});
  // A null counted array passes.
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckCountedArray(nullptr, s); }), {});

  // An empty signal list is reported as an empty request list, and a count without an array as a
  // missing array.
  KQSignalList signals{0, nullptr};
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckSignalList(&signals, s); }),
               {KQ_ERROR_REQUEST_LIST_EMPTY});
  signals.numItems = 1;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckSignalList(&signals, s); }),
               {KQ_ERROR_LIST_ARRAY_MISSING});
}

// All union members start zeroed, so pointer-typed cases begin with no data attached.
KQValueStruct Value(uint32_t type) {
  KQValueStruct value{};
  value.dataType = type;
  return value;
}

// Each case lists its faults and the data type the value must have afterwards: display values, and
// char, diary, attachment and coordinate values with no data, become null, while the other types
// keep theirs, rejected ones included.
TEST(ValueChecks, TypesKeywordsAttachmentsAndNullPointers) {
  char longName[300];
  std::memset(longName, 'a', sizeof longName);
  // A 256-character name, which the attachment case expects to be too long.
  longName[256] = '\0';
  char emptyName[] = "";
  KQAttachStruct named{}, unnamed{}, tooLong{};
  named.name = const_cast<char *>("file.txt");
  unnamed.name = emptyName;
  tooLong.name = longName;
  // A buffer location that claims 5 bytes but has no buffer pointer, expected to be a missing
  // array.
  KQAttachStruct sizedOnly{};
  sizedOnly.name = const_cast<char *>("file.txt");
  sizedOnly.loc.locType = KQ_LOC_BUFFER;
  sizedOnly.loc.u.buf.length = 5;
  struct Case {
    const char *label;
    KQValueStruct value;
    std::vector<int> numbers;
    uint32_t typeAfter;
  };
  auto with = [](uint32_t type, auto set) {
    KQValueStruct value = Value(type);
    set(value);
    return value;
  };
  // Keyword 53 passes and 54 fails, so 53 is the highest keyword accepted.
  const Case cases[] = {
      {"display", Value(KQ_DATA_TYPE_DISPLAY), {}, KQ_DATA_TYPE_NULL},
      {"data type 44", Value(44), {KQ_ERROR_BAD_DATA_TYPE}, 44},
      {"keyword 53",
       with(KQ_DATA_TYPE_KEYWORD, [](KQValueStruct &v) { v.u.keyNum = 53; }),
       {},
       KQ_DATA_TYPE_KEYWORD},
      {"keyword 54",
       with(KQ_DATA_TYPE_KEYWORD, [](KQValueStruct &v) { v.u.keyNum = 54; }),
       {KQ_ERROR_BAD_KEYWORD},
       KQ_DATA_TYPE_KEYWORD},
      {"text without its text", Value(KQ_DATA_TYPE_CHAR), {}, KQ_DATA_TYPE_NULL},
      {"diary without its text", Value(KQ_DATA_TYPE_DIARY), {}, KQ_DATA_TYPE_NULL},
      {"attachment named",
       with(KQ_DATA_TYPE_ATTACH, [&](KQValueStruct &v) { v.u.attachVal = &named; }),
       {},
       KQ_DATA_TYPE_ATTACH},
      {"attachment unnamed",
       with(KQ_DATA_TYPE_ATTACH, [&](KQValueStruct &v) { v.u.attachVal = &unnamed; }),
       {KQ_ERROR_NAME_MISSING},
       KQ_DATA_TYPE_ATTACH},
      {"attachment name of 256",
       with(KQ_DATA_TYPE_ATTACH, [&](KQValueStruct &v) { v.u.attachVal = &tooLong; }),
       {KQ_ERROR_FILE_NAME_TOO_LONG},
       KQ_DATA_TYPE_ATTACH},
      {"attachment of 5 bytes without them",
       with(KQ_DATA_TYPE_ATTACH, [&](KQValueStruct &v) { v.u.attachVal = &sizedOnly; }),
       {KQ_ERROR_LIST_ARRAY_MISSING},
       KQ_DATA_TYPE_ATTACH},
      {"attachment missing", Value(KQ_DATA_TYPE_ATTACH), {}, KQ_DATA_TYPE_NULL},
      {"coordinates missing", Value(KQ_DATA_TYPE_COORDS), {}, KQ_DATA_TYPE_NULL},
      {"integer",
       with(KQ_DATA_TYPE_INTEGER, [](KQValueStruct &v) { v.u.intVal = 0; }),
       {},
       KQ_DATA_TYPE_INTEGER},
  };
  for (const Case &c : cases) {
    // Copied on each pass because the check may rewrite dataType and the case is const.
    KQValueStruct value = c.value;
    ExpectFaults(Checked([&](KQStatusList *s) { return CheckValue(&value, kBytes, s); }), c.numbers,
                 c.label);
    EXPECT_EQ(value.dataType, c.typeAfter) << c.label;
  }

  // A currency value with no value text becomes a null value.
  KQCurrencyStruct currency{};
  KQValueStruct money = Value(KQ_DATA_TYPE_CURRENCY);
  money.u.currencyVal = &currency;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckValue(&money, kBytes, s); }), {});
  EXPECT_EQ(money.dataType, KQ_DATA_TYPE_NULL);
}

TEST(ValueChecks, ListsOfValues) {
  // The second value has type 50, which is rejected.
  KQValueStruct values[] = {Value(KQ_DATA_TYPE_INTEGER), Value(50)};
  KQFieldValueStruct pairs[] = {{1, values[0]}, {2, values[1]}};
  KQFieldValueList fields{2, pairs};
  // In a field value list the bad type follows a bad field value status; the property list reports
  // it alone.
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckFieldValueList(&fields, false, kBytes, s); }),
      {KQ_ERROR_BAD_FIELD_VALUE_IN_LIST, KQ_ERROR_BAD_DATA_TYPE});
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckPropList(&fields, true, kBytes, s); }),
               {KQ_ERROR_BAD_DATA_TYPE});
  // With no items each list reports its own empty fault.
  fields.numItems = 0;
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckFieldValueList(&fields, false, kBytes, s); }),
      {KQ_ERROR_FIELD_VALUE_LIST_EMPTY});
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckPropList(&fields, false, kBytes, s); }),
               {KQ_ERROR_PROPERTY_LIST_EMPTY});
  // A plain value list reports the bad type alone, with no list status before it.
  KQValueList list{2, values};
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckValueList(&list, kBytes, s); }),
               {KQ_ERROR_BAD_DATA_TYPE});
  list.numItems = 0;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckValueList(&list, kBytes, s); }),
               {KQ_ERROR_VALUE_LIST_EMPTY});
}

TEST(ValueChecks, DisplayInstancesNameEachViewOnce) {
  for (uint32_t count : {2u, 40u}) {  // both ways of finding a repeated view
    std::vector<KQDisplayInstanceStruct> instances(count);
    // Distinct ids from 100 up to 99 + count pass.
    for (uint32_t i = 0; i < count; ++i) instances[i].vuiId = 100 + i;
    KQDisplayInstanceList list{};
    list.instances = {count, instances.data()};
    ExpectFaults(
        Checked([&](KQStatusList *s) { return CheckDisplayInstanceList(&list, false, kBytes, s); }),
        {});
    // The last instance now repeats the first id.
    instances[count - 1].vuiId = 100;
    ExpectFaults(
        Checked([&](KQStatusList *s) { return CheckDisplayInstanceList(&list, false, kBytes, s); }),
        {KQ_ERROR_DUPLICATE_VIEW_ID});
    // Among the lists of several fields, too.
    KQDisplayInstanceList *perField[] = {nullptr, &list};
    // The null first entry adds no fault, and the repeat inside the second list is still found.
    ExpectFaults(
        Checked([&](KQStatusList *s) { return CheckDisplayInstanceLists(2, perField, kBytes, s); }),
        {KQ_ERROR_DUPLICATE_VIEW_ID});
  }
  // A zeroed list passes only when empty is allowed, and a null list is reported empty as well.
  KQDisplayInstanceList empty{};
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckDisplayInstanceList(&empty, true, kBytes, s); }),
      {});
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckDisplayInstanceList(&empty, false, kBytes, s); }),
      {KQ_ERROR_PROPERTY_LIST_EMPTY});
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckDisplayInstanceList(nullptr, false, kBytes, s); }),
      {KQ_ERROR_PROPERTY_LIST_EMPTY});
}

}  // namespace
}  // namespace kq::checks
