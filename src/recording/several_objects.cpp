/*
 * Prints one block per object for a call that reads several objects at once. kRows maps each call
 * name to a heading, an optional exists column and up to kMostColumns part columns. Each Column
 * names an output index and the type tag that output must carry, and holds a printer and a counter
 * built by C from a list type and an item printer. PrintSeveralObjects finds the row and counts
 * objects as the longest matching list. For each index it then prints the heading, the exists flag
 * and, unless that flag is zero, every part.
 */
#include "recording/several_objects.h"

#include <algorithm>
#include <cstring>

#include "recording/print_definitions.h"
#include "recording/print_values.h"
#include "recording/print_workflow.h"

namespace kq::recording {
namespace {

// One part of an object: the output it comes from (its index among the
// call's outputs), the C type that output must have, and how item i of it is
// printed under the label. Print returns false when the output holds no
// item i.
struct Column {
  // Text written before the item. For structure printers wrapped by Part, it is passed as the
  // prefix instead.
  const char *label = nullptr;
  // Index into the call's outputs. ListOf ignores the column when the call passed fewer outputs.
  uint8_t output = 0;
  // Compared by address with the output's own tag, so an output of another type is never cast.
  const void *type = nullptr;
  // Null in default-constructed columns. ListOf treats such a column as absent, which is how
  // unused heading, exists and part slots are skipped.
  bool (*print)(Out &out, const char *label, const void *list, uint32_t i) = nullptr;
  // Only used to find how many objects to print.
  uint32_t (*count)(const void *list) = nullptr;
};

template <class List, auto Print>
bool PrintItem(Out &out, const char *label, const void *list, uint32_t i) {
  // The cast matches the List that C was given, and ListOf has already checked the tag.
  const auto *items = static_cast<const List *>(list);
  // A null items array or an index past numItems means this list is shorter than the longest one.
  // Nothing is printed, so a heading can fall back to its next column.
  if (items->items == nullptr || i >= items->numItems) return false;
  Print(out, label, items->items[i]);
  return true;
}

template <class List>
uint32_t CountItems(const void *list) {
  // Every list type used in kRows must have a CountOf overload for this to build.
  return CountOf(static_cast<const List *>(list));
}

template <class List, auto Print>
constexpr Column C(const char *label, int output) {
  // Printer, counter and tag are all instantiated from the same List, so the tag check in ListOf
  // always guards the cast in PrintItem.
  return Column{label, static_cast<uint8_t>(output), TypeTag<List>(), &PrintItem<List, Print>,
                &CountItems<List>};
}

// Item printers, by what the item is.
void Name(Out &out, const char *label, const KQNameType &name) {
  // The array size bounds the print, so a name that fills the whole array is still printed within
  // it.
  PrintFixedText(out, label, name, sizeof name);
}
void Locale(Out &out, const char *label, const KQLocaleType &locale) {
  PrintFixedText(out, label, locale, sizeof locale);
}
void Text(Out &out, const char *label, char *const &text) {
  PrintText(out, label, text);
}
void Diary(Out &out, const char *label, char *const &text) {
  PrintDiaryValue(out, label, text);
}
void Number(Out &out, const char *label, const uint32_t &number) {
  // Reinterpreted as signed, so 4294967295 becomes -1 before printing.
  PrintInteger(out, label, static_cast<int32_t>(number));
}
void Time(Out &out, const char *label, const KQTimestamp &time) {
  PrintInteger(out, label, time);
}
void Exists(Out &out, const char *label, const KQBoolean &exists) {
  PrintBoolean(out, label, exists != 0);
}
void Unsigned(Out &out, const char *label, const uint32_t &number) {
  // Kept unsigned, unlike Number.
  PrintUnsigned(out, label, number);
}
void IdList(Out &out, const char *label, const KQInternalIdList &ids) {
  // A six-space indent for lists under an indented label, where FlatIdList uses three.
  PrintInternalIdList(out, label, "      ", &ids);
}
// An id list of a section that is not indented under its object.
void FlatIdList(Out &out, const char *label, const KQInternalIdList &ids) {
  PrintInternalIdList(out, label, "   ", &ids);
}
void Forms(Out &out, const char *label, const KQWorkflowConnectStruct &forms) {
  PrintWorkflowForms(out, label, "      ", &forms);
}
void FireTimes(Out &out, const char *prefix, const KQEscalationTmStruct &time) {
  // Here the label slot carries the prefix, which the escalation row passes as three spaces.
  PrintFireTimes(out, prefix, &time);
}
void ImageSize(Out &out, const char *label, const KQImageDataStruct &image) {
  // Only the image's numItems is printed, not its data.
  PrintInteger(out, label, static_cast<int32_t>(image.numItems));
}
// The if and else actions of a workflow object, named by the list.
template <bool Else>
void FilterActions(Out &out, const char *prefix, const KQFilterActionList &actions) {
  // One template serves both branches. The row's false and true instances read the outputs holding
  // the if and else actions.
  PrintFilterActionList(out, prefix, Else ? "Else" : "If", &actions);
}
template <bool Else>
void ActiveLinkActions(Out &out, const char *prefix, const KQActiveLinkActionList &actions) {
  PrintActiveLinkActionList(out, prefix, Else ? "Else" : "If", &actions);
}
// A structure printer that takes a prefix, given the label as the prefix.
template <class T, void (*Print)(Out &, const char *, const T *)>
void Part(Out &out, const char *prefix, const T &part) {
  // Adapts a printer that takes a pointer to the reference signature PrintItem expects, and passes
  // the label as the prefix.
  Print(out, prefix, &part);
}

// Rows list fewer parts, and the rest are default columns with a null print. For example, the
// schemas row fills 15 of the 24 slots, leaving 9 that are skipped.
constexpr std::size_t kMostColumns = 24;

struct SeveralRow {
  // Matched with strcmp against the name given to PrintSeveralObjects, and the first matching row
  // is used.
  const char *call;
  // The object's name or id, from the first of these that holds the item;
  // else "<label> ???".
  Column heading[2];
  // Left empty for entry points and candidates, so their parts print for every index.
  Column exists;
  // Printed in slot order, not output order, which is how a row reorders the outputs it shows.
  Column parts[kMostColumns];
};

// The help text, time, owner, last changer and change diary of a definition,
// indented, from five outputs in a row.
#define KQ_INDENTED_TAIL(first)                                      \
  C<KQTextStringList, Text>("   Help Text:", (first)),               \
      C<KQTimestampList, Time>("   Last Update Time:", (first) + 1), \
      C<KQNameList, Name>("   Owner:", (first) + 2),                 \
      C<KQNameList, Name>("   Last Changed:", (first) + 3),          \
      C<KQTextStringList, Diary>("   Change Diary:", (first) + 4)

// Output 0 is the requested list; the others follow the call's signature
// from its first output on.
const SeveralRow kRows[] = {
    {"KQGetMultipleSchemas",
     {C<KQNameList, Name>("Schema Name:", 2)},
     C<KQBooleanList, Exists>("   Exists?:", 1),
     {C<KQCompoundSchemaList, Part<KQCompoundSchema, PrintCompoundSchema>>("   ", 3),
      C<KQPermissionListList, Part<KQPermissionList, PrintPermissionList>>("   ", 6),
      C<KQInternalIdListList, IdList>("   Sub Admin Group List:", 7),
      C<KQEntryListFieldListList, Part<KQEntryListFieldList, PrintEntryListFieldList>>("   ", 8),
      C<KQSortListList, Part<KQSortList, PrintSortList>>("   ", 9),
      C<KQIndexListList, Part<KQIndexList, PrintIndexList>>("   ", 10),
      C<KQArchiveInfoList, Part<KQArchiveInfoStruct, PrintArchiveInfoStruct>>("   ", 11),
      C<KQAuditInfoList, Part<KQAuditInfoStruct, PrintAuditInfoStruct>>("   ", 12),
      C<KQNameList, Name>("   Default VUI:", 13), KQ_INDENTED_TAIL(14),
      C<KQPropListList, Part<KQPropList, PrintPropList>>("   ", 19)}},
    {"KQGetMultipleFields",
     {C<KQInternalIdList, Number>("Field ID:", 2), C<KQInternalIdList, Number>("Field ID:", 0)},
     C<KQBooleanList, Exists>("   Exists?:", 1),
     {C<KQNameList, Name>("   Field Name:", 3),
      C<KQFieldMappingList, Part<KQFieldMappingStruct, PrintFieldMappingStruct>>("   ", 4),
      C<KQUnsignedIntList, Number>("   Data Type:", 5),
      C<KQUnsignedIntList, Number>("   Field Option:", 6),
      C<KQUnsignedIntList, Number>("   Field Create Mode:", 7),
      C<KQUnsignedIntList, Number>("   Field Bit Option:", 8),
      C<KQValueList, Part<KQValueStruct, PrintValueStruct>>("   ", 9),
      C<KQPermissionListList, Part<KQPermissionList, PrintPermissionList>>("   ", 10),
      C<KQPermissionListList, Part<KQPermissionList, PrintPermissionList>>(" * ", 11),
      C<KQFieldLimitList, Part<KQFieldLimitStruct, PrintFieldLimitStruct>>("   ", 12),
      C<KQDisplayInstanceListList, Part<KQDisplayInstanceList, PrintDisplayInstanceList>>("   ",
                                                                                          13),
      KQ_INDENTED_TAIL(14)}},
    {"KQGetMultipleVUIs",
     {C<KQInternalIdList, Number>("VUI Id:", 2), C<KQInternalIdList, Number>("VUI Id:", 0)},
     C<KQBooleanList, Exists>("   Exists?:", 1),
     {C<KQNameList, Name>("VUI Name:", 3), C<KQUnsignedIntList, Number>("VUI Type:", 5),
      C<KQLocaleList, Locale>("   Locale:", 4), KQ_INDENTED_TAIL(7),
      C<KQPropListList, Part<KQPropList, PrintPropList>>("   ", 6),
      C<KQPropListList, Part<KQPropList, PrintPropList>>("   ", 12)}},
    {"KQGetMultipleCharMenus",
     {C<KQNameList, Name>("Char Menu Name:", 2)},
     C<KQBooleanList, Exists>("   Exists?:", 1),
     {C<KQUnsignedIntList, Number>("   Refresh Code:", 3),
      C<KQCharMenuStructList, Part<KQCharMenuStruct, PrintCharMenuStruct>>("   ", 4),
      KQ_INDENTED_TAIL(5), C<KQPropListList, Part<KQPropList, PrintPropList>>("   ", 10)}},
    {"KQGetMultipleFilters",
     {C<KQNameList, Name>("Filter Name:", 2)},
     C<KQBooleanList, Exists>("   Exists?:", 1),
     {C<KQUnsignedIntList, Number>("   Execution Order:", 3),
      C<KQWorkflowConnectList, Forms>("   Schema List:", 4),
      C<KQUnsignedIntList, Number>("   Operations Bitmask:", 5),
      C<KQUnsignedIntList, Number>("   Enable Flag:", 6),
      C<KQQualifierList, Part<KQQualifierStruct, PrintQualifierStruct>>("   ", 7),
      C<KQFilterActionListList, FilterActions<false>>("   ", 8),
      C<KQFilterActionListList, FilterActions<true>>("   ", 9), KQ_INDENTED_TAIL(10),
      C<KQPropListList, Part<KQPropList, PrintPropList>>("   ", 15),
      C<KQUnsignedIntList, Number>("   ErrorFilter Options Bitmask:", 16),
      C<KQNameList, Name>("   ErrorFilter Name:", 17)}},
    {"KQGetMultipleEscalations",
     {C<KQNameList, Name>("Escalation Name:", 2)},
     C<KQBooleanList, Exists>("   Exists?:", 1),
     {C<KQEscalationTmList, FireTimes>("   ", 3),
      C<KQWorkflowConnectList, Forms>("   Schema List:", 4),
      C<KQUnsignedIntList, Number>("   Enable Flag:", 5),
      C<KQQualifierList, Part<KQQualifierStruct, PrintQualifierStruct>>("   ", 6),
      C<KQFilterActionListList, FilterActions<false>>("   ", 7),
      C<KQFilterActionListList, FilterActions<true>>("   ", 8), KQ_INDENTED_TAIL(9),
      C<KQPropListList, Part<KQPropList, PrintPropList>>("   ", 14)}},
    // The group list is shown before the assigned one, though the call
    // hands the assigned one over first.
    {"KQGetMultipleActiveLinks",
     {C<KQNameList, Name>("Active Link Name:", 2)},
     C<KQBooleanList, Exists>("   Exists?:", 1),
     {C<KQUnsignedIntList, Number>("   Execution Order:", 3),
      C<KQWorkflowConnectList, Forms>("   Schema List:", 4),
      C<KQInternalIdListList, IdList>("   Group List:", 6),
      C<KQInternalIdListList, IdList>("   Assigned Group List:", 5),
      C<KQUnsignedIntList, Number>("   Execute Bitmask:", 7),
      C<KQInternalIdList, Unsigned>("   Control Field:", 8),
      C<KQInternalIdList, Unsigned>("   Focus Field:", 9),
      C<KQUnsignedIntList, Number>("   Enable Flag:", 10),
      C<KQQualifierList, Part<KQQualifierStruct, PrintQualifierStruct>>("   ", 11),
      C<KQActiveLinkActionListList, ActiveLinkActions<false>>("   ", 12),
      C<KQActiveLinkActionListList, ActiveLinkActions<true>>("   ", 13), KQ_INDENTED_TAIL(14),
      C<KQPropListList, Part<KQPropList, PrintPropList>>("   ", 19),
      C<KQUnsignedIntList, Number>("   ErrorActlink Options Bitmask:", 20),
      C<KQNameList, Name>("   ErrorActlink Name:", 21)}},
    // A container's parts stand level with its name. Of its two permission
    // lists the section shows the container's own.
    {"KQGetMultipleContainers",
     {C<KQNameList, Name>("Container Name:", 2)},
     C<KQBooleanList, Exists>("   Exists?:", 1),
     {C<KQPermissionListList, Part<KQPermissionList, PrintPermissionList>>("Permissions", 4),
      C<KQInternalIdListList, FlatIdList>("Sub Admin Group List:", 5),
      C<KQContainerOwnerObjListList, Part<KQContainerOwnerObjList, PrintContainerOwnerObjList>>("",
                                                                                                6),
      C<KQTextStringList, Text>("Label:", 7), C<KQTextStringList, Text>("Description:", 8),
      C<KQUnsignedIntList, Number>("Type:", 9),
      C<KQReferenceListList, Part<KQReferenceList, PrintReferenceList>>("", 10),
      C<KQTextStringList, Text>("Help Text:", 11),
      C<KQTimestampList, Time>("Last Update Time:", 13), C<KQNameList, Name>("Owner:", 12),
      C<KQNameList, Name>("Last Changed:", 14), C<KQTextStringList, Diary>("Change Diary:", 15),
      C<KQPropListList, Part<KQPropList, PrintPropList>>("", 16)}},
    // The outputs of the images call are its own, in its signature's order.
    {"KQGetMultipleImages",
     {C<KQNameList, Name>("\nImage Name:", 2)},
     C<KQBooleanList, Exists>("   Exists?:", 1),
     {C<KQTextStringList, Text>("   Image Type:", 3),
      C<KQImageDataList, ImageSize>("   Image Size:", 12),
      C<KQTextStringList, Text>("   CheckSum:", 11),
      C<KQTextStringList, Text>("   Description:", 5),
      C<KQTextStringList, Text>("   Help Text:", 6),
      C<KQTimestampList, Time>("   Last Update Time:", 4), C<KQNameList, Name>("   Owner:", 7),
      C<KQNameList, Name>("   Last Changed:", 8),
      C<KQPropListList, Part<KQPropList, PrintPropList>>("   ", 10),
      C<KQTextStringList, Diary>("   Change Diary:", 9)}},
    // Entry points have no exists list: every one named is shown whole.
    {"KQGetMultipleEntryPoints",
     {C<KQNameList, Name>("Entry Point Name:", 1)},
     {},
     {C<KQUnsignedIntList, Number>("Entry Point Type:", 2),
      C<KQTextStringList, Text>("Entry Point Display Label:", 3),
      C<KQNameList, Name>("Owner Application Name:", 4),
      C<KQTextStringList, Text>("Owner Application Display Label:", 5),
      C<KQPermissionListList, Part<KQPermissionList, PrintPermissionList>>("Permissions", 6),
      C<KQContainerOwnerObjListList, Part<KQContainerOwnerObjList, PrintContainerOwnerObjList>>("",
                                                                                                7),
      C<KQTextStringList, Text>("Description:", 8),
      C<KQReferenceListList, Part<KQReferenceList, PrintReferenceList>>("", 9),
      C<KQTextStringList, Text>("Help Text:", 10),
      C<KQTimestampList, Time>("Last Update Time:", 11),
      C<KQPropListList, Part<KQPropList, PrintPropList>>("", 12)}},
    // Candidates have neither names nor an exists list: each is its
    // mapping, its limits and its data type.
    {"KQGetMultipleExtFieldCandidates",
     {},
     {},
     {C<KQFieldMappingList, Part<KQFieldMappingStruct, PrintFieldMappingStruct>>("", 1),
      C<KQFieldLimitList, Part<KQFieldLimitStruct, PrintFieldLimitStruct>>("", 2),
      C<KQUnsignedIntList, Number>("Datatype: ", 3)}},
};

#undef KQ_INDENTED_TAIL

// The output a column reads, when the call passed it with the column's type.
const void *ListOf(const SeveralOutputs &several, const Column &column) {
  // Covers unused slots and outputs the call did not pass.
  if (column.print == nullptr || column.output >= several.count) return nullptr;
  const RecordedValue &output = several.outputs[column.output];
  // An output at the right index but with another type counts as absent.
  return output.type == column.type ? output.value : nullptr;
}

bool PrintColumn(Out &out, const SeveralOutputs &several, const Column &column, uint32_t i) {
  const void *list = ListOf(several, column);
  // False both when the column is absent and when its list has no item i, which lets the heading
  // try its second column.
  return list != nullptr && column.print(out, column.label, list, i);
}

}  // namespace

bool PrintSeveralObjects(Out &out, const char *callName, const SeveralOutputs &several) {
  for (const SeveralRow &row : kRows) {
    // Rows are searched linearly on each call.
    if (std::strcmp(row.call, callName) != 0) continue;
    // As many objects as the longest list names.
    uint32_t objects = 0;
    auto countOf = [&](const Column &column) {
      if (const void *list = ListOf(several, column))
        objects = std::max(objects, column.count(list));
    };
    for (const Column &column : row.heading) countOf(column);
    countOf(row.exists);
    for (const Column &column : row.parts) countOf(column);
    for (uint32_t i = 0; i < objects; ++i) {
      // A row with no heading, such as the candidates, prints no heading line. Otherwise the
      // second heading column is tried when the first has no item i.
      if (row.heading[0].print != nullptr && !PrintColumn(out, several, row.heading[0], i) &&
          !PrintColumn(out, several, row.heading[1], i))
        PrintText(out, row.heading[0].label, "???");
      const void *exists = ListOf(several, row.exists);
      if (exists != nullptr) {
        const auto *flags = static_cast<const KQBooleanList *>(exists);
        // The flag is printed even when it is zero, so an object that does not exist still shows.
        PrintColumn(out, several, row.exists, i);
        // Parts are skipped only for an explicit zero flag. An exists list too short for i leaves
        // the parts printed.
        if (flags->items != nullptr && i < flags->numItems && flags->items[i] == 0) continue;
      }
      // Absent columns and short lists print nothing for this object.
      for (const Column &column : row.parts) PrintColumn(out, several, column, i);
    }
    // True once a row matches, even when no object was printed.
    return true;
  }
  // No row names this call, and nothing has been written.
  return false;
}

}  // namespace kq::recording
