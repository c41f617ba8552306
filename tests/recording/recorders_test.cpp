// The recorders: every row of the recorder table against the calls that name
// it, and one case per recorder of the arguments it takes and the lines it
// writes after its header.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "calls/call_table.h"
#include "recording/call_recorders.h"
#include "recording_fixture.h"
#include "session/core/session_context.h"

namespace kq::test {
namespace {

using Strings = std::vector<std::string>;

// The recorder row of a name, or null.
const recording::RecorderRow *FindRecorder(const char *recorder) {
  // RecorderRows returns an array of row pointers and writes its length to count. The search is
  // linear and returns the first row whose name matches exactly.
  std::size_t count = 0;
  const recording::RecorderRow *const *rows = recording::RecorderRows(&count);
  for (std::size_t i = 0; i < count; ++i)
    if (std::strcmp(rows[i]->name, recorder) == 0) return rows[i];
  return nullptr;
}

// The record a recorder writes for these arguments (from the call's second
// on), split into lines.
template <class... Arguments>
Strings Record(const char *recorder, const Arguments &...arguments) {
  // An unknown name fails through EXPECT_NE and returns an empty record, so the case that compares
  // against it fails without indexing a null row.
  const recording::RecorderRow *row = FindRecorder(recorder);
  EXPECT_NE(row, nullptr) << recorder;
  if (row == nullptr) return {};
  // WriteRecord gets a default SessionContext, and the call title is always "KQCall"; a recorder
  // with a title of its own writes that instead, as TitlesOfCallsRecordedUnderAnotherName shows.
  SessionContext session{};
  std::string text;
  {
    // out writes into text and lives only in this inner scope, so text is split after out is gone.
    recording::Cmd out(&text);
    // No arguments is a separate branch because an array of length zero cannot be declared.
    if constexpr (sizeof...(Arguments) == 0) {
      recording::WriteRecord(session, out, *row, "KQCall", recording::CallArguments(nullptr, 0));
    } else {
      // The inputs keep the order the arguments were given in, so each case lists them as the call
      // takes them after its first.
      const RecordedValue inputs[] = {Input(arguments)...};
      recording::WriteRecord(session, out, *row, "KQCall",
                             recording::CallArguments(inputs, sizeof...(Arguments)));
    }
  }
  // SplitLines gives one element per line, empty lines included, as the empty strings at the end
  // of many expected records show.
  return SplitLines(text);
}

// Drops the header, by default four lines: "#", the title, "#" and the short name. Cases pass 5 to
// drop the first argument too, 3 to keep the short name and 1 to keep the title. A record shorter
// than the count gives an empty vector.
Strings Body(const Strings &record, std::size_t headerLines = 4) {
  return Strings(record.begin() + static_cast<long>(std::min(headerLines, record.size())),
                 record.end());
}

TEST(Recorders, EveryRecorderRowServesACallOfTheCallTable) {
  // Every recorder row some call of the table points at; calls with a null recorder are skipped.
  std::set<const recording::RecorderRow *> used;
  for (const CallRow &row : calls::kRows)
    if (row.recorder != nullptr) used.insert(row.recorder);
  std::size_t count = 0;
  const recording::RecorderRow *const *rows = recording::RecorderRows(&count);
  std::set<std::string> names;
  // Each row name must be new to names and named by at least one call.
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_TRUE(names.insert(rows[i]->name).second) << "twice: " << rows[i]->name;
    EXPECT_TRUE(used.count(rows[i])) << "no call of " << rows[i]->name;
  }
  // Every row is already in used, so equal sizes mean used holds nothing else: no call points at a
  // row missing from the list.
  EXPECT_EQ(used.size(), count);
}

TEST(Recorders, GetEntryWritesTenLines) {
  // The record is the four header lines, then the form, the id count 1 and the id, then the field
  // count 2 and fields 1 and 7: ten lines in all.
  KQEntryIdType id = "000000000000001";
  KQEntryIdList ids{1, &id};
  KQInternalId fieldIds[] = {1, 7};
  KQInternalIdList fields{2, fieldIds};
  const char *form = "HelpDesk";
  EXPECT_EQ(
      Record("LogGetEntry", form, &ids, &fields),
      (Strings{"#", "# KQCall", "#", "ge", "HelpDesk", "1", "000000000000001", "2", "1", "7"}));
}

TEST(Recorders, ArgumentsAsEachRecorderWritesThem) {
  const char *form = "F";
  const char *none = nullptr;
  // The null pointers below are typed so that each Input receives the argument type its recorder
  // reads.
  unsigned one = 1, two = 2, type1028 = 1028, zero = 0;
  KQNameType name = "N";
  KQNameList names{1, &name};
  KQInternalIdList noIds{0, nullptr};
  const KQInternalIdList *noIdsPointer = &noIds;
  unsigned *noNumber = nullptr;
  int containerTypeItems[] = {1, 2}, referenceTypeItems[] = {32768};
  KQContainerTypeList containerTypes{2, containerTypeItems};
  // Each type list is written as its count and then its items, so containerTypes gives 2, 1, 2 and
  // referenceTypes gives 1, 32768.
  KQReferenceTypeList referenceTypes{1, referenceTypeItems};
  const KQContainerOwnerObjList *noOwners = nullptr;
  struct Case {
    const char *what;
    Strings lines, expected;
  };
  // With 5, the form is dropped as well. The list-field numbers appear swapped before a 0. The
  // group list writes F with no user, or T, the name and a fixed placeholder instead of the
  // password. The support file writes a fixed text instead of its file name, and a null number
  // pointer is written as 0.
  const Case cases[] = {
      {"delete schema ends with an empty line",
       Body(Record("LogDeleteSchema", form, one, form), 5),
       {"1", "F", ""}},
      {"list field writes [4] before [3]",
       Body(Record("LogGetListField", form, one, two), 5),
       {"2", "1", "0"}},
      {"list schema of type 1028",
       Body(Record("LogGetListSchema", one, type1028, form), 5),
       {"4", "T", "F", "0", "0"}},
      {"list group without a user", Body(Record("LogGetListGroup", none, none)), {"F"}},
      {"list group with a user",
       Body(Record("LogGetListGroup", form, form)),
       {"T", "F", "<password here>"}},
      {"list role names no password",
       Body(Record("LogGetListRole", form, form, form), 5),
       {"T", "F", "<password here>"}},
      {"multiple char menus", Body(Record("LogGetMultipleCharMenus", zero, &names), 5), {"1", "N"}},
      {"multiple containers write their container and reference types",
       Body(Record("LogGetMultipleContainers", zero, &names, &containerTypes, zero, noOwners,
                   &referenceTypes),
            5),
       {"1", "N", "2", "1", "2", "0", "0", "1", "32768"}},
      {"container reference types",
       Body(Record("LogGetContainer", form, &referenceTypes), 5),
       {"1", "32768"}},
      {"support file hides its file",
       Body(Record("LogGetSupportFile", one, form, two, zero)),
       {"1", "F", "2", "0", "****** FILE NAME ******"}},
      {"create vui reads the id it points to",
       Body(Record("LogCreateVUI", form, noNumber, form), 5),
       {"0", "F", "", "0", "0", "", "", "", "0"}},
      {"server info asks for ids", Body(Record("LogGetServerInfo", noIdsPointer)), {"0"}},
      {"char set calls write an empty text", Body(Record("LogGetServerCharSet")), {""}},
  };
  // Each failure prints its case's text, so one loop covers every case.
  for (const Case &c : cases) EXPECT_EQ(c.lines, c.expected) << c.what;
}

// The lists of optional items of the multiple-field calls: each list as
// "T" and its count, then "F" for an absent item or "T" and the item.
TEST(Recorders, MultipleFieldCallsWriteTheirListsOfOptionalItems) {
  const char *form = "F";
  KQInternalId idItems[] = {536870913, 536870914};
  KQInternalIdList ids{2, idItems};
  KQNameType newName = "Total";
  // A null item is written as F and a present one as T and its value; here the second name and the
  // first option are null.
  KQNameType *names[] = {&newName, nullptr};
  KQNamePtrList newNames{2, names};
  uint32_t option = 4;
  uint32_t *options[] = {nullptr, &option};
  KQUnsignedIntPtrList optionList{2, options};
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_INTEGER;
  // Within a list, a value is T, its type number and 7, so the defaults come out as T, 2, T, 2, 7,
  // then F for the null second item.
  value.u.intVal = 7;
  KQValueStruct *values[] = {&value, nullptr};
  KQValuePtrList defaults{2, values};
  // The newline is written as a space, so the help item stays on one line of the record.
  char help[] = "line one\nline two";
  char *helps[] = {help, nullptr};
  KQTextStringList helpTexts{2, helps};
  // Passed for every list not under test; an absent list is a single F.
  const void *none = nullptr;
  const Strings lines =
      Body(Record("LogSetMultipleFields", form, &ids, &newNames, none, &optionList, none, none,
                  &defaults, none, none, none, &helpTexts, none, none, none),
           5);
  // The ids come out as their count and items, with no leading T; every other list is either F or
  // T, its count and its items.
  EXPECT_EQ(lines, (Strings{"2", "536870913", "536870914",  // ids
                            "T", "2",         "T",         "Total",
                            "F",  // new names
                            "F",  // mappings
                            "T", "2",         "F",         "T",
                            "4",       // options
                            "F", "F",  // create modes, bit options
                            "T", "2",         "T",         "2",
                            "7", "F",               // default values, typed
                            "F", "F",         "F",  // permissions, limits, displays
                            "T", "2",         "T",         "line one line two",
                            "F",                       // help texts
                            "F", "F",         "F"}));  // owners, diaries, set-field options
}

// Image bytes go in as one hexadecimal line each, in the place the record
// gives them among the other parts; the encoders' lists item by item.
TEST(Recorders, ImagesAndEncodedListsWriteTheirItems) {
  const char *image = "Logo";
  const char *none = nullptr;
  const char *type = "gif";
  const char *owner = "Demo";
  const char *extra = "x";
  // The data is written as its count 2, then each byte in lower-case hex on its own line without a
  // leading zero (0x0a as a, 0xff as ff), then an empty line.
  char bytes[] = {'\x0a', '\xff'};
  KQImageDataStruct data{2, bytes};
  const KQPropList *noProperties = nullptr;
  // The empty second item is still written, as an empty line and 0.
  KQStatusHistoryStruct states[] = {{"Demo", 100}, {"", 0}};
  KQStatusHistoryList history{2, states};
  // The carriage return and the newline each become a space, so the text comes out as first, two
  // spaces, second.
  char entryText[] = "first\r\nsecond";
  KQDiaryStruct entries[] = {{"Demo", 100, entryText}};
  KQDiaryList diary{1, entries};
  struct Case {
    const char *what;
    Strings lines, expected;
  };
  // In the set cases, each absent part after the name is F and each present part is T and its
  // value. The bytes sit between description and help, and the final extra argument gives x or an
  // empty line, followed by one more empty line.
  const Case cases[] = {
      {"set image: new name, type, description, data, help, owner, diary, properties",
       Body(Record("LogSetImage", image, none, &data, type, none, none, owner, none, noProperties,
                   extra),
            5),
       {"F", "T", "gif", "F", "T", "2", "a", "ff", "", "F", "T", "Demo", "F", "F", "x", ""}},
      {"set image without data",
       Body(Record("LogSetImage", image, none, static_cast<const KQImageDataStruct *>(nullptr),
                   none, none, none, none, none, noProperties, none),
            5),
       {"F", "F", "F", "F", "F", "F", "F", "F", "", ""}},
      {"create image: type, description, data, help, owner, diary, properties",
       Body(Record("LogCreateImage", image, &data, type, none, none, owner, none, noProperties,
                   none),
            5),
       {"T", "gif", "F", "T", "2", "a", "ff", "", "F", "T", "Demo", "F", "F", "", ""}},
      {"encode status history",
       Body(Record("LogEncodeStatusHistory", &history)),
       {"2", "Demo", "100", "", "0"}},
      {"encode diary keeps each entry on one line",
       Body(Record("LogEncodeDiary", &diary)),
       {"1", "Demo", "100", "first  second"}},
  };
  // One loop checks every case and names the failing one.
  for (const Case &c : cases) EXPECT_EQ(c.lines, c.expected) << c.what;
}

// Recorders with lines of their own: orders, choices and the numbers
// standing for what was given.
TEST(Recorders, IrregularRecordersWriteTheirLinesInTheirOrder) {
  const char *none = nullptr;
  const char *table = "Tbl";
  const char *alias = "Al";
  const char *group = "grp";
  unsigned zero = 0, four = 4, two = 2;
  KQNameType name = "N";
  KQNameList names{1, &name};
  const KQInternalIdList *noIds = nullptr;
  char formName[] = "Form1", linkName[] = "Link", subName[] = "Sub";
  // Each overlay object has a name, a type number, a second name and a number. The records write
  // the type before the name for the form, but the name first for the link with its second name.
  KQOverlayObjectStruct form{formName, 1, nullptr, 0, 0, 0};
  KQOverlayObjectStruct link{linkName, 14, subName, 5, 0, 0};
  const KQOverlayObjectStruct *noObject = nullptr;
  KQStructItemStruct items[] = {{3, "Orders", {0, nullptr}}, {103, "Tickets", names}};
  KQStructItemList exported{2, items};
  KQExportControlStruct control{1, "vui"};
  KQEscalationTmStruct nightly{};
  nightly.escalationTmType = 2;
  // The first three fields are bit masks, each written as its count of set bits and then the bit
  // numbers: 0x5 gives 2, 0, 2; 0x1 gives 1, 0; 0x800001 gives 2, 0, 23. The last field, 30, is
  // written as given.
  nightly.u.date = KQDayStruct{0x5, 0x1, 0x800001, 30};
  const KQWorkflowConnectStruct *noForms = nullptr;
  const KQQualifierStruct *noQualifier = nullptr;
  const KQFilterActionList *noActions = nullptr;
  const KQPropList *noProperties = nullptr;
  struct Case {
    const char *what;
    Strings lines, expected;
  };
  // The alias list writes F before the table and 0 for the null id list. The overlay-from-object
  // record starts with 1 when only the second object is given and 2 when both are. Export writes
  // the view's text and number once and masks the file name.
  const Case cases[] = {
      {"form list with aliases: type, table of type 4, alias, ids",
       Body(Record("LogGetListSchemaWithAlias", zero, four, table, noIds, alias), 5),
       {"4", "F", "Tbl", "Al", "0"}},
      {"image list: a 0, the forms, the time, the type",
       Body(Record("LogGetListImage", &names, two, table)),
       {"0", "1", "N", "2", "Tbl"}},
      {"overlay of an object: type first, name for other types",
       Body(Record("LogCreateOverlay", &form, group)),
       {"1", "Form1", "grp"}},
      {"overlay from an object: 1 for the second alone, name first, second name and number",
       Body(Record("LogCreateOverlayFromObject", noObject, &link, group)),
       {"1", "Link", "14", "Sub", "5", "grp"}},
      {"overlay from objects: 2 for both",
       Body(Record("LogCreateOverlayFromObject", &form, &link, group)),
       {"2", "Form1", "1", "Link", "14", "Sub", "5", "grp"}},
      {"export: items, the view's text and number once, the control, no file name",
       Body(Record("LogExport", &exported, table, two, none, &control)),
       {"1", "2", "3", "Orders", "103", "Tickets", "1", "N", "Tbl", "2", "1", "vui",
        "****** FILE NAME ******"}},
      {"escalation times as bit numbers",
       Body(Record("LogCreateEscalation", table, &nightly, noForms, zero, noQualifier, noActions,
                   noActions, none, none, none, noProperties, none),
            5),
       {"2", "2", "0", "2", "1", "0", "2", "0", "23", "30", "0",
        "F", "0", "0", "0", "0", "",  "",  "",  "0",  "",   ""}},
  };
  // One loop checks every case and names the failing one.
  for (const Case &c : cases) EXPECT_EQ(c.lines, c.expected) << c.what;
}

// The remaining recorders, each with small arguments: the lines after the
// header as the record lists them (the header's own line where it has one).
TEST(Recorders, EachRemainingRecorderWritesItsLines) {
  const char *form = "F";
  const char *none = nullptr;
  const char *text = "t";
  unsigned zero = 0, one = 1, two = 2, seven = 7;
  // The encode and decode records write nothing for charSet; only the text or struct after it
  // appears.
  int charSet = 0;
  unsigned *noNumber = nullptr;
  KQNameType name = "N";
  KQNameList names{1, &name};
  const KQNameList *noNames = nullptr;
  KQInternalId idItems[] = {5};
  KQInternalIdList ids{1, idItems};
  const KQInternalIdList *noIds = nullptr;
  const KQPropList *noProperties = nullptr;
  const KQContainerOwnerObjList *noOwners = nullptr;
  const KQCompoundSchema *noSchema = nullptr;
  const KQPermissionList *noPermissions = nullptr;
  const KQEntryListFieldList *noColumns = nullptr;
  const KQSortList *noSort = nullptr;
  const KQIndexList *noIndexes = nullptr;
  const KQArchiveInfoStruct *noArchive = nullptr;
  const KQAuditInfoStruct *noAudit = nullptr;
  const KQCharMenuStruct *noMenu = nullptr;
  const KQWorkflowConnectStruct *noForms = nullptr;
  const KQQualifierStruct *noQualifier = nullptr;
  const KQFilterActionList *noActions = nullptr;
  const KQFieldMappingStruct *noMapping = nullptr;
  const KQFieldLimitStruct *noLimit = nullptr;
  const KQDisplayInstanceList *noDisplays = nullptr;
  const KQValueStruct *noValue = nullptr;
  const KQLocalizedRequestStruct *noRequest = nullptr;
  const KQLocalizedRequestList *noRequests = nullptr;
  KQValueStruct five{};
  five.dataType = KQ_DATA_TYPE_INTEGER;
  five.u.intVal = 5;
  KQAssignStruct assign{};
  assign.assignType = 1;
  // The encode record writes assign as its type 1, then the value's type number 2 and 5.
  assign.u.value = five;
  KQEscalationTmStruct interval{};
  interval.escalationTmType = 1;
  interval.u.interval = 300;
  KQStructItemStruct item{1, "Orders", {0, nullptr}};
  KQStructItemList items{1, &item};
  // A menu with a name and three empty lists, written as M, three 0 counts and two empty lines.
  KQCharMenuSSStruct serverSide{"M", {0, nullptr}, {0, nullptr}, {0, nullptr}};
  const std::string_view alert("hello");
  KQBoolean flagItems[] = {1};
  KQBooleanList flags{1, flagItems};
  const KQNamePtrList *noNamePointers = nullptr;
  const KQFieldMappingList *noMappings = nullptr;
  char argument[] = "arg";
  // The second signal's type lies above the last type the recorder knows, so it is written as two
  // empty lines instead of type and argument.
  KQSignalStruct signalItems[] = {{4, argument}, {0x7FFFFFD0u, argument}};
  KQSignalList signals{2, signalItems};
  const KQSignalList *noSignals = nullptr;
  // Tag 1 goes with a single value and tag 2 with a value list. Each item is written as its tag,
  // then either the value's type number and 5, or the list's count 1 followed by the same.
  KQFullTextInfoStruct fullTextItems[2] = {};
  fullTextItems[0].optionTag = 1;
  fullTextItems[0].u.value = five;
  fullTextItems[1].optionTag = 2;
  fullTextItems[1].u.valueList = KQValueList{1, &five};
  KQFullTextInfoList fullText{2, fullTextItems};
  struct Case {
    const char *what;
    Strings lines, expected;
  };
  // Three groups follow: records that end at the short name or one text or number after it; texts,
  // numbers and lists; and whole definitions, where each absent part is F, 0 or an empty line. The
  // decode and encode rows use Body 1 to show their titles, which drop the recorder's trailing C.
  const Case cases[] = {
      // The header alone, or with its text or number.
      {"xmlce", Body(Record("LogXMLCreateEntry")), {}},
      {"xmlse", Body(Record("LogXMLSetEntry")), {}},
      {"xmlge", Body(Record("LogXMLGetEntry")), {}},
      {"xmlsve", Body(Record("LogXMLServiceEntry")), {}},
      {"xmlde", Body(Record("LogXMLDeleteEntry")), {}},
      {"gs", Body(Record("LogGetSchema", form), 3), {"gs", "F"}},
      {"gc", Body(Record("LogGetCharMenu", form), 3), {"gc", "F"}},
      {"gi", Body(Record("LogGetImage", form), 3), {"gi", "F"}},
      {"gas", Body(Record("LogGetApplicationState", form), 3), {"gas", "F"}},
      {"ges", Body(Record("LogGetEscalation", form), 3), {"ges", "F"}},
      {"glc", Body(Record("LogGetListCharMenu", seven), 3), {"glc", "7"}},
      {"glxsc", Body(Record("LogGetListExtSchemaCandidates", seven), 3), {"glxsc", "7"}},
      {"dfa", Body(Record("LogDeregisterForAlerts", seven), 3), {"dfa", "7"}},
      {"glas", Body(Record("LogGetListApplicationState"), 3), {"glas"}},
      {"goct", Body(Record("LogGetObjectChangeTimes"), 3), {"goct"}},
      {"glau", Body(Record("LogGetListAlertUser"), 3), {"glau"}},
      {"gccs", Body(Record("LogGetClientCharSet"), 3), {"gccs", ""}},
      {"dcqal",
       Body(Record("LogDecodeKQQualifierStructC", charSet, text), 1),
       {"# KQDecodeKQQualifierStruct", "#", "dcqal", "t"}},
      {"dcasn",
       Body(Record("LogDecodeKQAssignStructC", charSet, text), 1),
       {"# KQDecodeKQAssignStruct", "#", "dcasn", "t"}},
      // Numbers, texts and lists.
      {"gsf", Body(Record("LogGetField", form, seven), 5), {"7"}},
      {"dsf", Body(Record("LogDeleteField", form, seven, two), 5), {"7", "2"}},
      {"dmsf", Body(Record("LogDeleteMultipleFields", form, &ids, two), 5), {"1", "5", "2"}},
      {"gv", Body(Record("LogGetVUI", form, seven), 5), {"7"}},
      {"dv", Body(Record("LogDeleteVUI", form, seven), 5), {"7"}},
      {"glsv", Body(Record("LogGetListVUI", form, seven, noProperties), 5), {"7", "0"}},
      {"vfc", Body(Record("LogValidateFormCache", form, one, two, seven), 5), {"1", "2", "7"}},
      {"dc", Body(Record("LogDeleteCharMenu", form, one, text), 5), {"1", "t", ""}},
      {"des", Body(Record("LogDeleteEscalation", form, one, text), 5), {"1", "t", ""}},
      {"di", Body(Record("LogDeleteImage", form, one, text), 5), {"T", "t", ""}},
      {"glf", Body(Record("LogGetListFilter", form, two)), {"T", "F", "2"}},
      {"glal", Body(Record("LogGetListActiveLink", none, two)), {"F", "2"}},
      {"gles", Body(Record("LogGetListEscalation", form, two)), {"T", "F", "2"}},
      {"gmf", Body(Record("LogGetMultipleFilters", zero, &names), 5), {"1", "N"}},
      {"gmal", Body(Record("LogGetMultipleActiveLinks", zero, &names), 5), {"1", "N"}},
      {"gmes", Body(Record("LogGetMultipleEscalations", zero, noNames), 5), {"0"}},
      {"glco",
       Body(Record("LogGetListContainer", zero, &ids, two, noOwners), 5),
       {"1", "5", "2", "0"}},
      {"gmi", Body(Record("LogGetMultipleImages", zero, &names), 5), {"T", "1", "N"}},
      {"gmi without names", Body(Record("LogGetMultipleImages", zero, noNames), 5), {"F"}},
      {"sas", Body(Record("LogSetApplicationState", form, text), 5), {"t"}},
      {"gce", Body(Record("LogGetCacheEvent", &ids, two)), {"1", "5", "2"}},
      {"glu", Body(Record("LogGetListUser", two, seven), 5), {"7"}},
      {"imp",
       Body(Record("LogImport", &items, none, two)),
       {"1", "1", "1", "Orders", "****** FILE NAME ******", "2"}},
      {"unimp",
       Body(Record("LogUnImport", &items, none, two)),
       {"1", "1", "1", "Orders", "****** FILE NAME ******", "2"}},
      {"gft", Body(Record("LogGetFullTextInfo", &ids)), {"1", "5"}},
      {"glv", Body(Record("LogGetLocalizedValue", noRequest, &five, noValue)), {"0", "", "T", "F"}},
      {"gmlv",
       Body(Record("LogGetMultipleLocalizedValues", noRequests, noValue, &five)),
       {"0", "F", "T"}},
      {"gsc", Body(Record("LogGetSessionConfiguration", seven)), {"7"}},
      {"ssc", Body(Record("LogSetSessionConfiguration", seven, &five)), {"7", "2", "5"}},
      {"cae",
       Body(Record("LogCreateAlertEvent", form, text, two, none, text, none, text), 5),
       {"t", "2", "", "t", "", "t"}},
      {"rfa", Body(Record("LogRegisterForAlerts", seven, two), 5), {"2"}},
      {"gmcrs", Body(Record("LogGetMultipleCurrencyRatioSets", &ids)), {"1", "5"}},
      {"gmep",
       Body(Record("LogGetMultipleEntryPoints", two, noNames, &ids, none, noNumber, one)),
       {"2", "0", "1", "5", "", "0", "1"}},
      {"ecqal",
       Body(Record("LogEncodeKQQualifierStructC", charSet, noQualifier), 1),
       {"# KQEncodeKQQualifierStruct", "#", "ecqal", "0"}},
      {"ecasn",
       Body(Record("LogEncodeKQAssignStructC", charSet, &assign), 1),
       {"# KQEncodeKQAssignStruct", "#", "ecasn", "1", "2", "5"}},
      {"dcam", Body(Record("LogDecodeAlertMessage", alert)), {"hello"}},
      {"essm", Body(Record("LogExpandSSMenu", &serverSide)), {"M", "0", "0", "0", "", ""}},
      {"gmxfc", Body(Record("LogGetMultipleExtFieldCandidates", noSchema)), {"1"}},
      {"sig: a signal above the last type is two empty lines",
       Body(Record("LogSignal", &signals)),
       {"2", "4", "arg", "", ""}},
      {"sig without signals", Body(Record("LogSignal", noSignals)), {"0"}},
      {"sft: a value by its tag, stop words as a value list",
       Body(Record("LogSetFullTextInfo", &fullText)),
       {"2", "1", "2", "5", "2", "1", "2", "5"}},
      // Definitions.
      {"sc",
       Body(
           Record("LogSetCharMenu", form, none, &two, noMenu, none, none, none, noProperties, none),
           5),
       {"F", "T", "2", "F", "F", "F", "F", "F", "", ""}},
      {"cc",
       Body(Record("LogCreateCharMenu", form, one, noMenu, none, none, none, noProperties, none),
            5),
       {"1", "0", "", "", "", "0", "", ""}},
      {"sv",
       Body(Record("LogSetVUI", form, one, none, none, noNumber, noProperties, none, none, none,
                   noProperties),
            5),
       {"1", "F", "F", "F", "F", "F", "F", "F", "0"}},
      {"ses",
       Body(Record("LogSetEscalation", form, none, &interval, noForms, noNumber, noQualifier,
                   noActions, noActions, none, none, none, noProperties, none),
            5),
       {"F", "T", "1", "300", "0", "F", "F", "F", "F", "F", "F", "F", "F", "F", "", ""}},
      {"cs",
       Body(Record("LogCreateSchema", form, noSchema, none, noPermissions, noIds, noColumns, noSort,
                   noIndexes, noArchive, noAudit, none, none, none, none, noProperties, none),
            5),
       {"1", "0", "0", "0", "0", "0", "F", "F", "", "", "", "", "0", "", ""}},
      {"ss",
       Body(Record("LogSetSchema", form, none, noSchema, none, noPermissions, noIds, noColumns,
                   noSort, noIndexes, noArchive, noAudit, none, none, none, none, noProperties,
                   none, none),
            5),
       {"F", "F", "F", "F", "F", "F", "F", "F", "F", "F", "F", "F", "F", "F", "", ""}},
      {"ssf",
       Body(Record("LogSetField", form, seven, none, noMapping, noNumber, noNumber, noNumber, &five,
                   noPermissions, noLimit, noDisplays, none, none, none),
            5),
       {"7", "2", "F", "F", "F", "F", "F", "T", "5", "F", "F", "F", "F", "F", "F"}},
      {"cmsf: ids, flags, names, mappings, four id lists, then the lists of optional items",
       Body(Record("LogCreateMultipleFields", form, &ids, &flags, noNamePointers, noMappings, &ids,
                   noIds, noIds, noIds, none, none, none, none, none, none, none),
            5),
       {"1", "5", "1", "T", "F", "0", "1", "5", "0", "0", "0", "F", "F", "F", "F", "F", "F", "F"}},
      {"csf",
       Body(Record("LogCreateField", form, &seven, one, text, noMapping, two, one, zero, zero,
                   noValue, noPermissions, noLimit, noDisplays, none, none, none, noProperties),
            5),
       {"7", "T", "t", "2", "1", "0", "0", "F", "0", "F", "0", "0", "", "", "", "", "0"}},
  };
  // One loop checks every case and names the failing one.
  for (const Case &c : cases) EXPECT_EQ(c.lines, c.expected) << c.what;
}

TEST(Recorders, TitlesOfCallsRecordedUnderAnotherName) {
  const KQInternalIdList *ids = nullptr;
  // Index 1, after the leading #, holds the title. These recorders write their own call's name
  // instead of the KQCall that Record passes.
  EXPECT_EQ(Record("LogGetServerInfo", ids)[1], "# KQGetServerInfo");
  EXPECT_EQ(Record("LogVerifyUser")[1], "# KQVerifyUser");
  EXPECT_EQ(Record("LogInitialization")[1], "# KQInitialization");
}

TEST(Recorders, DecliningRecordersWriteNothing) {
  const char *form = "F";
  const char *blank = "  \t";
  const char *padded = "  a = 1";
  // A qualifier text of only blanks and a tab gives no record at all; with leading blanks it is
  // written with them removed, after the form shown as F.
  EXPECT_TRUE(Record("LogLoadKQQualifierStruct", form, form, blank).empty());
  EXPECT_EQ(Body(Record("LogLoadKQQualifierStruct", form, form, padded), 5),
            (Strings{"F", "a = 1"}));
  EXPECT_EQ(Record("LogLoadKQQualifierStruct", form, form, padded)[1], "# KQLoadQualifierStruct");

  unsigned internal = 9999;
  const char *alert = "XMorvelDeleteAlert";
  const char *longer = "XMorvelDeleteAlertX";
  int zero = 0;
  unsigned none = 0;
  // Given exactly the name in alert, the recorder writes nothing. The same text with one more
  // letter is written at index 4, the first line after the header.
  EXPECT_TRUE(Record("LogExecuteProcessForActiveLink", alert, internal, zero, none, none).empty());
  EXPECT_EQ(Record("LogExecuteProcessForActiveLink", longer, internal, zero, none, none)[4],
            "XMorvelDeleteAlertX");
}

TEST(Recorders, SecretsOfRemoteCommandsAreMasked) {
  // A plus sign, 120 letters and then the command. Both recorders write the plus sign, four
  // asterisks and the command, whatever the 120 characters were.
  const std::string text = "+" + std::string(120, 'A') + "select 1";
  const char *command = text.c_str();
  // rows is the SQL call's second argument and plays no part in the line checked.
  unsigned rows = 5;
  EXPECT_EQ(Record("LogGetListSQL", command, rows)[4], "+****select 1");
  EXPECT_EQ(Record("LogExecuteProcess", command)[4], "+****select 1");
}

}  // namespace
}  // namespace kq::test
