#include "recording/call_recorders.h"

#include <cstring>
#include <string>
#include <string_view>

#include "recording/call_timing.h"
#include "recording/multi_schema_arguments.h"
#include "recording/print_scalars.h"
#include "recording/secrets.h"

namespace kq::recording {
namespace {

// Line forms, by argument number.
constexpr Line L(Form form, int argument = 0) {
  return Line{form, static_cast<uint8_t>(argument), false};
}
constexpr Line Opt(Form form, int argument) {
  return Line{form, static_cast<uint8_t>(argument), true};
}
constexpr Line N(int argument) {
  return L(Form::kNumber, argument);
}
constexpr Line T(int argument) {
  return L(Form::kText, argument);
}
constexpr Line FT(int argument) {
  return L(Form::kFreeText, argument);
}
constexpr Line E() {
  return L(Form::kEmpty);
}
constexpr Line FileName() {
  return L(Form::kFileName);
}

// A list of optional items: its count, then per item "F" for an absent one,
// else "T" and the item's lines.
template <class List, class Write>
void WriteOptionalItems(Cmd &out, const List *list, Write write) {
  const uint32_t count = CountOf(list);
  WriteUnsignedLine(out, count);
  for (uint32_t i = 0; i < count; ++i) {
    const auto *item = list->items[i];
    WriteBooleanLine(out, item != nullptr);
    if (item != nullptr) write(*item);
  }
}

constexpr Header kPlain = Header::kPlain;
constexpr Header kText = Header::kText;
constexpr Header kNumber = Header::kNumber;

// ---------------------------------------------------------- irregular rows

// The form type of the form lists: below 1024 the type and "F", else the
// type less 1024 and "T".
uint32_t WriteFormType(Cmd &out, uint32_t type) {
  constexpr uint32_t kWithHidden = 1024;
  const bool hidden = type >= kWithHidden;
  const uint32_t plain = hidden ? type - kWithHidden : type;
  WriteUnsignedLine(out, plain);
  WriteBooleanLine(out, hidden);
  return plain;
}

bool ListSchema(Cmd &out, const CallArguments &a) {
  const uint32_t type = WriteFormType(out, a.Number(3));
  if (type == 4 || type == 5) WriteTextLine(out, a.Text(4));
  WriteInternalIdList(out, a.Pointer<KQInternalIdList>(5));
  WritePropList(out, a.Pointer<KQPropList>(6));
  return true;
}

bool ListSchemaWithAlias(Cmd &out, const CallArguments &a) {
  const uint32_t type = WriteFormType(out, a.Number(3));
  if (type == 4 || type == 5) WriteTextLine(out, a.Text(4));
  WriteTextLine(out, a.Text(6));
  WriteInternalIdList(out, a.Pointer<KQInternalIdList>(5));
  return true;
}

bool MultipleSchemas(Cmd &out, const CallArguments &a) {
  WriteTrueLine(out);
  if (const KQUnsignedIntList *types = a.Pointer<KQUnsignedIntList>(3))
    for (uint32_t i = 0; i < CountOf(types); ++i) WriteFormType(out, types->items[i]);
  const KQInternalIdList *fields = a.Pointer<KQInternalIdList>(5);
  WriteBooleanLine(out, fields != nullptr);
  if (fields != nullptr) WriteInternalIdList(out, fields);
  WriteTrueLine(out);
  WriteNameList(out, a.Pointer<KQNameList>(4));
  return true;
}

// A user name, and in place of its password a placeholder.
bool WriteUserWithoutPassword(Cmd &out, const char *user) {
  WriteOptionalText(out, user);
  if (user != nullptr) WriteTextLine(out, "<password here>");
  return true;
}
bool ListGroup(Cmd &out, const CallArguments &a) {
  return WriteUserWithoutPassword(out, a.Text(2));
}
bool ListRole(Cmd &out, const CallArguments &a) {
  return WriteUserWithoutPassword(out, a.Text(3));
}

bool Export(Cmd &out, const CallArguments &a) {
  const KQStructItemList *items = a.Pointer<KQStructItemList>(2);
  WriteStructItemList(out, items);
  for (uint32_t i = 0; i < CountOf(items); ++i) {
    const uint32_t type = items->items[i].type & 0xffffu;
    if (type == 3 || type == 103) {
      WriteTextLine(out, a.Text(3));
      WriteUnsignedLine(out, a.Number(4));
      break;
    }
  }
  WriteExportControlStruct(out, a.Pointer<KQExportControlStruct>(6));
  WriteTextLine(out, "****** FILE NAME ******");
  return true;
}

bool ListImage(Cmd &out, const CallArguments &a) {
  // The call passes an empty list for a missing one.
  WriteUnsignedLine(out, 0);
  WriteNameList(out, a.Pointer<KQNameList>(2));
  WriteUnsignedLine(out, a.Number(3));
  WriteFreeTextLine(out, a.Text(4));
  return true;
}

bool OverlayFromObject(Cmd &out, const CallArguments &a) {
  const KQOverlayObjectStruct *first = a.Pointer<KQOverlayObjectStruct>(2);
  const KQOverlayObjectStruct *second = a.Pointer<KQOverlayObjectStruct>(3);
  const uint32_t which =
      first == nullptr ? (second == nullptr ? 0 : 1) : (second == nullptr ? 3 : 2);
  WriteUnsignedLine(out, which);
  WriteOverlayObjectNameFirst(out, first);
  WriteOverlayObjectNameFirst(out, second);
  WriteTextLine(out, a.Text(4));
  return true;
}

bool SetContainer(Cmd &out, const CallArguments &a) {
  WriteOptionalText(out, a.Text(3));
  WriteLine(out, Opt(Form::kPermissions, 4), a);
  WriteLine(out, Opt(Form::kIds, 5), a);
  WriteLine(out, Opt(Form::kOwners, 6), a);
  WriteOptionalFreeText(out, a.Text(7));
  WriteOptionalFreeText(out, a.Text(8));
  WriteOptionalUnsigned(out, a.NumberPointer(9));
  const KQReferenceList *references = a.Pointer<KQReferenceList>(10);
  WriteBooleanLine(out, references != nullptr);
  if (references != nullptr) {
    WriteReferenceList(out, references);
    WriteBooleanLine(out, a.Number(11) != 0);
  }
  WriteOptionalFreeText(out, a.Text(12));
  WriteOptionalText(out, a.Text(13));
  WriteOptionalFreeText(out, a.Text(14));
  WriteLine(out, Opt(Form::kProperties, 15), a);
  WriteTextLine(out, a.Text(16));
  WriteEmptyLine(out);
  return true;
}

bool SetField(Cmd &out, const CallArguments &a) {
  const KQValueStruct *value = a.Pointer<KQValueStruct>(9);
  out.Format("%u\n%u\n", a.Number(3), value != nullptr ? value->dataType : 0);
  WriteOptionalText(out, a.Text(4));
  const KQFieldMappingStruct *mapping = a.Pointer<KQFieldMappingStruct>(5);
  WriteBooleanLine(out, mapping != nullptr);
  if (mapping != nullptr) WriteFieldMappingStruct(out, mapping);
  for (int n : {6, 7, 8}) WriteOptionalUnsigned(out, a.NumberPointer(n));
  WriteBooleanLine(out, value != nullptr);
  if (value != nullptr) WriteValueStruct(out, value);
  WriteLine(out, Opt(Form::kPermissions, 10), a);
  const KQFieldLimitStruct *limit = a.Pointer<KQFieldLimitStruct>(11);
  WriteBooleanLine(out, limit != nullptr);
  if (limit != nullptr) WriteFieldLimitStruct(out, limit, false);
  WriteLine(out, Opt(Form::kDisplayInstances, 12), a);
  WriteOptionalFreeText(out, a.Text(13));
  WriteOptionalText(out, a.Text(14));
  WriteOptionalFreeText(out, a.Text(15));
  return true;
}

bool CreateField(Cmd &out, const CallArguments &a) {
  const uint32_t *id = a.NumberPointer(3);
  WriteUnsignedLine(out, id != nullptr ? *id : 0);
  WriteBooleanLine(out, a.Number(4) != 0);
  WriteTextLine(out, a.Text(5));
  out.Format("%u\n%u\n%u\n%u\n", a.Number(7), a.Number(8), a.Number(9), a.Number(10));
  const KQValueStruct *value = a.Pointer<KQValueStruct>(11);
  const bool hasValue = value != nullptr && value->dataType != 0;
  WriteBooleanLine(out, hasValue);
  if (hasValue) WriteValueStruct(out, value);
  WritePermissionList(out, a.Pointer<KQPermissionList>(12));
  const KQFieldLimitStruct *limit = a.Pointer<KQFieldLimitStruct>(13);
  const bool hasLimit = limit != nullptr && limit->dataType != 0;
  WriteBooleanLine(out, hasLimit);
  if (hasLimit) WriteFieldLimitStruct(out, limit, false);
  WriteDisplayInstanceList(out, a.Pointer<KQDisplayInstanceList>(14));
  WriteFreeTextLine(out, a.Text(15));
  WriteTextLine(out, a.Text(16));
  WriteFreeTextLine(out, a.Text(17));
  WriteFieldMappingStruct(out, a.Pointer<KQFieldMappingStruct>(6));
  WritePropList(out, a.Pointer<KQPropList>(18));
  return true;
}

bool LoadQualifier(Cmd &out, const CallArguments &a) {
  const char *text = a.Text(4);
  if (text == nullptr) return false;
  text += std::strspn(text, " \t");
  if (*text == '\0') return false;
  const char *form = a.Text(3);
  WriteTextLine(out, form != nullptr ? form : "");
  WriteTextLine(out, text);
  return true;
}

// Calls that the server's own workflow makes to clean up after itself are
// not recorded.
bool ExecuteProcessForActiveLink(Cmd &out, const CallArguments &a) {
  constexpr uint32_t kInternalAction = 9999;
  const char *name = a.Text(2);
  if (a.Number(3) == kInternalAction && name != nullptr && name[0] != '\0') {
    for (const char *internal :
         {"MorvelDeleteAlert", "MorvelApplicationCommand", "MorvelDeleteUserCentralFile"})
      if (std::strcmp(name + 1, internal) == 0) return false;
  }
  WriteTextLine(out, name);
  out.Format("%u\n%d\n%u\n%u\n", a.Number(3), static_cast<int32_t>(a.Number(4)), a.Number(5),
             a.Number(6));
  WriteFieldValueList(out, a.Pointer<KQFieldValueList>(7));
  WriteFieldValueList(out, a.Pointer<KQFieldValueList>(8));
  WriteBooleanLine(out, a.Given(9));
  WriteBooleanLine(out, a.Given(11));
  return true;
}

// The alert message's text as the call read it, once unwrapped from its
// envelope; it need not end in a NUL.
bool AlertMessageText(Cmd &out, const CallArguments &a) {
  const std::string_view *text = a.Pointer<std::string_view>(2);
  WriteTextLine(out, text != nullptr ? std::string(*text).c_str() : nullptr);
  return true;
}

// ------------------------------------------------------------------ table

// Shared tails of the definition changes: help text, owner, change diary,
// property list, trailing text and the closing empty line.
const RecorderRow
    kRows[] =
        {
            // Entries.
            {"LogGetEntry", "ge", kText, 2, nullptr, {L(Form::kEntryIds, 3), L(Form::kIds, 4)}},
            {"LogGetEntryBLOB",
             "geb",
             kText,
             2,
             nullptr,
             {L(Form::kEntryIds, 3), N(4), L(Form::kLocator, 5)}},
            {"LogGetMultipleEntries",
             "gme",
             kText,
             2,
             nullptr,
             {L(Form::kEntryIdLists, 3), L(Form::kIds, 4)}},
            {"LogDeleteEntry", "de", kText, 2, nullptr, {L(Form::kEntryIds, 3), N(4)}},
            {"LogSetEntry",
             "se",
             kText,
             2,
             nullptr,
             {L(Form::kEntryIds, 3), L(Form::kFieldValues, 4), N(5), N(6)}},
            {"LogCreateEntry", "ce", kText, 2, nullptr, {L(Form::kFieldValues, 3)}},
            {"LogMergeEntry",
             "me",
             kText,
             2,
             nullptr,
             {L(Form::kFieldValues, 3), N(4), L(Form::kQualifier, 5), N(6)}},
            {"LogServiceEntry",
             "sve",
             kText,
             2,
             nullptr,
             {L(Form::kEntryIds, 3), L(Form::kFieldValues, 4), L(Form::kIds, 5)}},
            {"LogSetGetEntry",
             "sge",
             kText,
             2,
             nullptr,
             {L(Form::kEntryIds, 3), L(Form::kFieldValues, 4), N(5), N(6), L(Form::kIds, 7)}},
            {"LogGetListEntry",
             "gle",
             kText,
             2,
             nullptr,
             {L(Form::kQualifier, 3), L(Form::kEntryListFields, 4), L(Form::kSortList, 5), N(6),
              N(7), L(Form::kGiven, 10), L(Form::kFlag, 8)}},
            {"LogGetListEntryWithFields",
             "glewf",
             kText,
             2,
             nullptr,
             {L(Form::kQualifier, 3), L(Form::kEntryListFields, 4), L(Form::kSortList, 5), N(6),
              N(7), L(Form::kGiven, 10), L(Form::kFlag, 8)}},
            {"LogGetOneEntryWithFields",
             "goewf",
             kText,
             2,
             nullptr,
             {L(Form::kQualifier, 3), L(Form::kEntryListFields, 4), L(Form::kSortList, 5),
              L(Form::kGiven, 8), L(Form::kFlag, 6)}},
            {"LogGetListEntryBlocks",
             "gleb",
             kText,
             2,
             nullptr,
             {L(Form::kQualifier, 3), L(Form::kEntryListFields, 4), L(Form::kSortList, 5), N(6),
              N(7), N(8), L(Form::kGiven, 12), L(Form::kGiven, 11), L(Form::kFlag, 9)}},
            {"LogGetListEntryWithMultiSchemaFields",
             "glewmsf",
             Header::kNullText,
             0,
             "LogGetListEntryWithMultiSchemaFields",
             {L(Form::kMultiSchemaQualifier, 4), L(Form::kMultiSchemaFields, 3),
              L(Form::kMultiSchemaSort, 5), N(6), N(7), L(Form::kGiven, 12), L(Form::kFlag, 8)}},
            {"LogGetEntryStatistics",
             "stat",
             kText,
             2,
             nullptr,
             {L(Form::kQualifier, 3), L(Form::kOperand, 4), N(5), L(Form::kIds, 6)}},
            {"LogBeginBulkEntryTransaction", "bbet", kPlain, 0, nullptr, {}},
            {"LogEndBulkEntryTransaction", "ebet", kNumber, 2, nullptr, {}},
            {"LogXMLCreateEntry", "xmlce", kPlain, 0, nullptr, {}},
            {"LogXMLSetEntry", "xmlse", kPlain, 0, nullptr, {}},
            {"LogXMLGetEntry", "xmlge", kPlain, 0, nullptr, {}},
            {"LogXMLServiceEntry", "xmlsve", kPlain, 0, nullptr, {}},
            {"LogXMLDeleteEntry", "xmlde", kPlain, 0, nullptr, {}},
            {"LogGetListSQL", "glsql", Header::kSecretText, 2, nullptr, {N(3), L(Form::kGiven, 5)}},
            {"LogExecuteProcess", "proc", Header::kSecretText, 2, nullptr, {L(Form::kGiven, 3)}},
            {"LogGetListSQLForActiveLink",
             "sqlal",
             kPlain,
             0,
             nullptr,
             {T(2), N(3), L(Form::kSigned, 4), L(Form::kSigned, 5), L(Form::kFieldValues, 6),
              L(Form::kFieldValues, 7), N(8), L(Form::kGiven, 10), L(Form::kGiven, 11)}},
            {"LogExecuteProcessForActiveLink",
             "epal",
             kPlain,
             0,
             nullptr,
             {},
             ExecuteProcessForActiveLink},

            // Forms, fields and views.
            {"LogGetSchema", "gs", kText, 2, nullptr, {}},
            {"LogSetSchema",
             "ss",
             kText,
             2,
             nullptr,
             {Opt(Form::kText, 3), Opt(Form::kCompoundSchema, 4), Opt(Form::kPermissions, 6),
              Opt(Form::kIds, 7), Opt(Form::kEntryListFields, 8), Opt(Form::kSortList, 9),
              Opt(Form::kIndexes, 10), Opt(Form::kArchive, 11), Opt(Form::kAudit, 12),
              Opt(Form::kText, 13), Opt(Form::kFreeText, 14), Opt(Form::kText, 15),
              Opt(Form::kFreeText, 16), Opt(Form::kProperties, 17), T(19), E()}},
            {"LogCreateSchema",
             "cs",
             kText,
             2,
             nullptr,
             {L(Form::kCompoundSchema, 3), L(Form::kPermissions, 5), L(Form::kIds, 6),
              L(Form::kEntryListFields, 7), L(Form::kSortList, 8), L(Form::kIndexes, 9),
              Opt(Form::kArchive, 10), Opt(Form::kAudit, 11), T(12), FT(13), T(14), FT(15),
              L(Form::kProperties, 16), T(17), E()}},
            {"LogDeleteSchema", "ds", kText, 2, nullptr, {N(3), T(4), E()}},
            {"LogGetListSchema", "gls", kNumber, 2, nullptr, {}, ListSchema},
            {"LogGetListSchemaWithAlias", "glsa", kNumber, 2, nullptr, {}, ListSchemaWithAlias},
            {"LogGetMultipleSchemas", "gms", kNumber, 2, nullptr, {}, MultipleSchemas},
            {"LogGetListExtSchemaCandidates", "glxsc", kNumber, 2, nullptr, {}},
            {"LogGetMultipleExtFieldCandidates",
             "gmxfc",
             kPlain,
             0,
             nullptr,
             {L(Form::kCompoundSchema, 2)}},
            {"LogGetField", "gsf", kText, 2, nullptr, {N(3)}},
            {"LogSetField", "ssf", kText, 2, nullptr, {}, SetField},
            {"LogCreateField", "csf", kText, 2, nullptr, {}, CreateField},
            {"LogSetMultipleFields",
             "smsf",
             kText,
             2,
             nullptr,
             {L(Form::kIds, 3), Opt(Form::kOptionalTexts, 4), Opt(Form::kOptionalMappings, 5),
              Opt(Form::kOptionalNumbers, 6), Opt(Form::kOptionalNumbers, 7),
              Opt(Form::kOptionalNumbers, 8), Opt(Form::kOptionalValues, 9),
              Opt(Form::kOptionalPermissions, 10), Opt(Form::kOptionalLimits, 11),
              Opt(Form::kOptionalDisplays, 12), Opt(Form::kOptionalFreeTexts, 13),
              Opt(Form::kOptionalTexts, 14), Opt(Form::kOptionalFreeTexts, 15),
              Opt(Form::kIds, 16)}},
            {"LogCreateMultipleFields",
             "cmsf",
             kText,
             2,
             nullptr,
             {L(Form::kIds, 3), L(Form::kBooleans, 4), Opt(Form::kOptionalTexts, 5),
              L(Form::kFieldMappings, 6), L(Form::kIds, 7), L(Form::kIds, 8), L(Form::kIds, 9),
              L(Form::kIds, 10), Opt(Form::kOptionalValues, 11),
              Opt(Form::kOptionalPermissions, 12), Opt(Form::kOptionalLimits, 13),
              Opt(Form::kOptionalDisplays, 14), Opt(Form::kOptionalFreeTexts, 15),
              Opt(Form::kOptionalTexts, 16), Opt(Form::kOptionalFreeTexts, 17)}},
            {"LogDeleteField", "dsf", kText, 2, nullptr, {N(3), N(4)}},
            {"LogDeleteMultipleFields", "dmsf", kText, 2, nullptr, {L(Form::kIds, 3), N(4)}},
            {"LogGetListField", "glsf", kText, 2, nullptr, {N(4), N(3), L(Form::kProperties, 5)}},
            {"LogGetMultipleFields", "gmsf", kText, 2, nullptr, {L(Form::kIds, 3)}},
            {"LogGetVUI", "gv", kText, 2, nullptr, {N(3)}},
            {"LogSetVUI",
             "sv",
             kText,
             2,
             nullptr,
             {N(3), Opt(Form::kText, 4), Opt(Form::kText, 5), Opt(Form::kNumber, 6),
              Opt(Form::kProperties, 7), Opt(Form::kFreeText, 8), Opt(Form::kText, 9),
              Opt(Form::kFreeText, 10), L(Form::kProperties, 11)}},
            {"LogCreateVUI",
             "cv",
             kText,
             2,
             nullptr,
             {L(Form::kPointedNumber, 3), T(4), T(5), N(6), L(Form::kProperties, 7), FT(8), T(9),
              FT(10), L(Form::kProperties, 11)}},
            {"LogDeleteVUI", "dv", kText, 2, nullptr, {N(3)}},
            {"LogGetListVUI", "glsv", kText, 2, nullptr, {N(3), L(Form::kProperties, 4)}},
            {"LogGetMultipleVUIs", "gmv", kText, 2, nullptr, {Opt(Form::kIds, 3), N(4)}},
            {"LogValidateFormCache", "vfc", kText, 2, nullptr, {N(3), N(4), N(5)}},
            {"LogLoadKQQualifierStruct",
             "lqs",
             kText,
             2,
             "KQLoadQualifierStruct",
             {},
             LoadQualifier},

            // Character menus, filters, active links, escalations and containers.
            {"LogGetCharMenu", "gc", kText, 2, nullptr, {}},
            {"LogSetCharMenu",
             "sc",
             kText,
             2,
             nullptr,
             {Opt(Form::kText, 3), Opt(Form::kNumber, 4), Opt(Form::kCharMenu, 5),
              Opt(Form::kFreeText, 6), Opt(Form::kText, 7), Opt(Form::kFreeText, 8),
              Opt(Form::kProperties, 9), T(10), E()}},
            {"LogCreateCharMenu",
             "cc",
             kText,
             2,
             nullptr,
             {N(3), L(Form::kCharMenu, 4), FT(5), T(6), FT(7), L(Form::kProperties, 8), T(9), E()}},
            {"LogDeleteCharMenu", "dc", kText, 2, nullptr, {N(3), T(4), E()}},
            {"LogGetListCharMenu", "glc", kNumber, 2, nullptr, {}},
            {"LogGetMultipleCharMenus", "gmc", kNumber, 2, nullptr, {L(Form::kNames, 3)}},
            {"LogExpandCharMenu", "ec", kPlain, 0, nullptr, {L(Form::kCharMenu, 2)}},
            {"LogExpandSSMenu", "essm", kPlain, 0, nullptr, {L(Form::kServerSideMenu, 2)}},
            {"LogGetFilter", "gf", kText, 2, nullptr, {}},
            {"LogSetFilter",
             "sf",
             kText,
             2,
             nullptr,
             {Opt(Form::kText, 3), Opt(Form::kNumber, 4), L(Form::kWorkflowConnect, 5),
              Opt(Form::kNumber, 6), Opt(Form::kNumber, 7), Opt(Form::kQualifier, 8),
              Opt(Form::kFilterActions, 9), Opt(Form::kFilterActions, 10), Opt(Form::kFreeText, 11),
              Opt(Form::kText, 12), Opt(Form::kFreeText, 13), Opt(Form::kProperties, 14),
              Opt(Form::kNumber, 15), Opt(Form::kText, 16), T(17), E()}},
            {"LogCreateFilter",
             "cf",
             kText,
             2,
             nullptr,
             {N(3), L(Form::kWorkflowConnect, 4), N(5), N(6), L(Form::kQualifier, 7),
              L(Form::kFilterActions, 8), L(Form::kFilterActions, 9), FT(10), T(11),
              FT(12), L(Form::kProperties, 13), N(14), T(15), T(16), E()}},
            {"LogDeleteFilter", "df", kText, 2, nullptr, {N(3), T(4), E()}},
            {"LogGetListFilter", "glf", kPlain, 0, nullptr, {Opt(Form::kText, 2), N(3)}},
            {"LogGetMultipleFilters", "gmf", kNumber, 2, nullptr, {L(Form::kNames, 3)}},
            {"LogGetActiveLink", "gal", kText, 2, nullptr, {}},
            {"LogSetActiveLink",
             "sal",
             kText,
             2,
             nullptr,
             {Opt(Form::kText, 3), Opt(Form::kNumber, 4), L(Form::kWorkflowConnect, 5),
              Opt(Form::kIds, 6), Opt(Form::kNumber, 7), Opt(Form::kNumber, 8),
              Opt(Form::kNumber, 9), Opt(Form::kNumber, 10), Opt(Form::kQualifier, 11),
              Opt(Form::kActiveLinkActions, 12), Opt(Form::kActiveLinkActions, 13),
              Opt(Form::kFreeText, 14), Opt(Form::kText, 15), Opt(Form::kFreeText, 16),
              Opt(Form::kProperties, 17), Opt(Form::kNumber, 18), Opt(Form::kText, 19), T(20),
              E()}},
            {"LogCreateActiveLink",
             "cal",
             kText,
             2,
             nullptr,
             {N(3), L(Form::kWorkflowConnect, 4), L(Form::kIds, 5), N(6),
              L(Form::kPointedNumber, 7), L(Form::kPointedNumber, 8), N(9), L(Form::kQualifier, 10),
              L(Form::kActiveLinkActions, 11), L(Form::kActiveLinkActions, 12), FT(13), T(14),
              FT(15), L(Form::kProperties, 16), N(17), T(18), T(19), E()}},
            {"LogDeleteActiveLink", "dal", kText, 2, nullptr, {N(3), T(4), E()}},
            {"LogGetListActiveLink", "glal", kPlain, 0, nullptr, {Opt(Form::kText, 2), N(3)}},
            {"LogGetMultipleActiveLinks", "gmal", kNumber, 2, nullptr, {L(Form::kNames, 3)}},
            {"LogGetEscalation", "ges", kText, 2, nullptr, {}},
            {"LogSetEscalation",
             "ses",
             kText,
             2,
             nullptr,
             {Opt(Form::kText, 3), Opt(Form::kEscalationTime, 4), L(Form::kWorkflowConnect, 5),
              Opt(Form::kNumber, 6), Opt(Form::kQualifier, 7), Opt(Form::kFilterActions, 8),
              Opt(Form::kFilterActions, 9), Opt(Form::kFreeText, 10), Opt(Form::kText, 11),
              Opt(Form::kFreeText, 12), Opt(Form::kProperties, 13), T(14), E()}},
            {"LogCreateEscalation",
             "ces",
             kText,
             2,
             nullptr,
             {L(Form::kEscalationTime, 3), L(Form::kWorkflowConnect, 4), N(5),
              L(Form::kQualifier, 6), L(Form::kFilterActions, 7), L(Form::kFilterActions, 8), FT(9),
              T(10), FT(11), L(Form::kProperties, 12), T(13), E()}},
            {"LogDeleteEscalation", "des", kText, 2, nullptr, {N(3), T(4), E()}},
            {"LogGetListEscalation", "gles", kPlain, 0, nullptr, {Opt(Form::kText, 2), N(3)}},
            {"LogGetMultipleEscalations", "gmes", kNumber, 2, nullptr, {L(Form::kNames, 3)}},
            {"LogGetContainer", "gco", kText, 2, nullptr, {L(Form::kIds, 3)}},
            {"LogSetContainer", "sco", kText, 2, nullptr, {}, SetContainer},
            {"LogCreateContainer",
             "cco",
             kText,
             2,
             nullptr,
             {L(Form::kPermissions, 3), L(Form::kIds, 4), L(Form::kOwners, 5), FT(6), FT(7), N(8),
              L(Form::kReferences, 9), L(Form::kFlag, 10), FT(11), T(12),
              FT(13), L(Form::kProperties, 14), T(15), E()}},
            {"LogDeleteContainer", "dco", kText, 2, nullptr, {N(3), T(4), E()}},
            {"LogGetListContainer",
             "glco",
             kNumber,
             2,
             nullptr,
             {L(Form::kIds, 3), N(4), L(Form::kOwners, 5)}},
            {"LogGetMultipleContainers",
             "gmco",
             kNumber,
             2,
             nullptr,
             {L(Form::kNames, 3), L(Form::kIds, 4), N(5), L(Form::kOwners, 6), L(Form::kIds, 7)}},

            // Images, support files, overlays, applications, server settings,
            // users and the rest.
            {"LogGetImage", "gi", kText, 2, nullptr, {}},
            {"LogSetImage",
             "si",
             kText,
             2,
             nullptr,
             {Opt(Form::kText, 3), Opt(Form::kFreeText, 5), Opt(Form::kFreeText, 6),
              Opt(Form::kImageData, 4), Opt(Form::kFreeText, 7), Opt(Form::kText, 8),
              Opt(Form::kFreeText, 9), Opt(Form::kProperties, 10), T(11), E()}},
            {"LogCreateImage",
             "ci",
             kText,
             2,
             nullptr,
             {Opt(Form::kFreeText, 4), Opt(Form::kFreeText, 5), Opt(Form::kImageData, 3),
              Opt(Form::kFreeText, 6), Opt(Form::kText, 7), Opt(Form::kFreeText, 8),
              Opt(Form::kProperties, 9), T(10), E()}},
            {"LogDeleteImage", "di", kText, 2, nullptr, {L(Form::kFlag, 3), T(4), E()}},
            {"LogGetListImage", "gli", kPlain, 0, nullptr, {}, ListImage},
            {"LogGetMultipleImages", "gmi", kNumber, 2, nullptr, {Opt(Form::kNames, 3)}},
            {"LogGetSupportFile", "gfl", kPlain, 0, nullptr, {N(2), T(3), N(4), N(5), FileName()}},
            {"LogSetSupportFile", "sfl", kPlain, 0, nullptr, {N(2), T(3), N(4), N(5), FileName()}},
            {"LogDeleteSupportFile", "dfl", kPlain, 0, nullptr, {N(2), T(3), N(4), N(5)}},
            {"LogCreateOverlay",
             "co",
             kPlain,
             0,
             nullptr,
             {},
             [](Cmd &out, const CallArguments &a) {
               WriteOverlayObjectTypeFirst(out, a.Pointer<KQOverlayObjectStruct>(2));
               WriteTextLine(out, a.Text(3));
               return true;
             }},
            {"LogCreateOverlayFromObject", "cofo", kPlain, 0, nullptr, {}, OverlayFromObject},
            {"LogGetApplicationState", "gas", kText, 2, nullptr, {}},
            {"LogSetApplicationState", "sas", kText, 2, nullptr, {T(3)}},
            {"LogGetListApplicationState", "glas", kPlain, 0, nullptr, {}},
            {"LogGetObjectChangeTimes", "goct", kPlain, 0, nullptr, {}},
            {"LogGetCacheEvent", "gce", kPlain, 0, nullptr, {L(Form::kIds, 2), N(3)}},
            {"LogGetListGroup", "glg", kPlain, 0, nullptr, {}, ListGroup},
            {"LogGetListRole", "glr", kText, 2, nullptr, {}, ListRole},
            {"LogGetListUser", "glu", kNumber, 2, nullptr, {N(3)}},
            {"LogVerifyUser", "ver", kPlain, 0, "KQVerifyUser", {}},
            {"LogExport", "exp", kPlain, 0, "KQExport", {}, Export},
            {"LogImport", "imp", kPlain, 0, nullptr, {L(Form::kStructItems, 2), FileName(), N(4)}},
            {"LogUnImport",
             "unimp",
             kPlain,
             0,
             nullptr,
             {L(Form::kStructItems, 2), FileName(), N(4)}},
            {"LogGetListServer", "svr", kPlain, 0, nullptr, {}},
            {"LogInitialization", "init", kPlain, 0, "KQInitialization", {}},
            {"LogTermination", "term", kPlain, 0, nullptr, {}},
            {"LogGetServerInfo", "gsi", kPlain, 0, "KQGetServerInfo", {L(Form::kIds, 2)}},
            {"LogSetServerInfo", "ssi", kPlain, 0, nullptr, {L(Form::kServerInfo, 2)}},
            {"LogGetServerStatistics", "gss", kPlain, 0, nullptr, {L(Form::kIds, 2)}},
            {"LogGetFullTextInfo", "gft", kPlain, 0, nullptr, {L(Form::kIds, 2)}},
            {"LogSetFullTextInfo", "sft", kPlain, 0, nullptr, {L(Form::kFullTextInfo, 2)}},
            {"LogGetServerCharSet", "gscs", Header::kNullText, 0, nullptr, {}},
            {"LogGetClientCharSet", "gccs", Header::kNullText, 0, nullptr, {}},
            {"LogCloseNetworkConnections", "cnc", kPlain, 0, nullptr, {}},
            {"LogSignal", "sig", kPlain, 0, nullptr, {L(Form::kSignals, 2)}},
            {"LogGetLocalizedValue",
             "glv",
             kPlain,
             0,
             nullptr,
             {L(Form::kLocalizedRequest, 2), L(Form::kGiven, 3), L(Form::kGiven, 4)}},
            {"LogGetMultipleLocalizedValues",
             "gmlv",
             kPlain,
             0,
             nullptr,
             {L(Form::kLocalizedRequests, 2), L(Form::kGiven, 3), L(Form::kGiven, 4)}},
            {"LogGetSessionConfiguration", "gsc", kPlain, 0, nullptr, {N(2)}},
            {"LogSetSessionConfiguration",
             "ssc",
             kPlain,
             0,
             nullptr,
             {N(2), L(Form::kTypedValue, 3)}},
            {"LogCreateAlertEvent", "cae", kText, 2, nullptr, {T(3), N(4), T(5), T(6), T(7), T(8)}},
            {"LogRegisterForAlerts", "rfa", kNumber, 2, nullptr, {N(3)}},
            {"LogDeregisterForAlerts", "dfa", kNumber, 2, nullptr, {}},
            {"LogGetListAlertUser", "glau", kPlain, 0, nullptr, {}},
            {"LogGetAlertCount", "gac", kPlain, 0, nullptr, {L(Form::kQualifier, 2)}},
            {"LogGetMultipleCurrencyRatioSets", "gmcrs", kPlain, 0, nullptr, {L(Form::kIds, 2)}},
            {"LogGetMultipleEntryPoints",
             "gmep",
             kPlain,
             0,
             nullptr,
             {N(2), L(Form::kNames, 3), L(Form::kIds, 4), T(5), L(Form::kPointedNumber, 6), N(7)}},
            // The client's codecs, under the names of the calls without a
            // character set.
            {"LogEncodeKQQualifierStructC",
             "ecqal",
             kPlain,
             0,
             "KQEncodeKQQualifierStruct",
             {L(Form::kQualifier, 3)}},
            {"LogDecodeKQQualifierStructC", "dcqal", kText, 3, "KQDecodeKQQualifierStruct", {}},
            {"LogEncodeKQAssignStructC",
             "ecasn",
             kPlain,
             0,
             "KQEncodeKQAssignStruct",
             {L(Form::kAssign, 3)}},
            {"LogDecodeKQAssignStructC", "dcasn", kText, 3, "KQDecodeKQAssignStruct", {}},
            {"LogEncodeStatusHistory", "echst", kPlain, 0, nullptr, {L(Form::kStatusHistory, 2)}},
            {"LogDecodeStatusHistory", nullptr, Header::kNone, 0, nullptr, {}},
            {"LogEncodeDiary", "ecdia", kPlain, 0, nullptr, {L(Form::kDiary, 2)}},
            {"LogDecodeDiary", nullptr, Header::kNone, 0, nullptr, {}},
            {"LogDecodeAlertMessage", "dcam", kPlain, 0, nullptr, {}, AlertMessageText},
            {"LogGetCurrencyRatio", "gcr", kPlain, 0, nullptr, {T(2), T(3), T(4)}},
};

}  // namespace

void WriteLine(Cmd &out, const Line &line, const CallArguments &a) {
  const int n = line.argument;
  if (line.optional) {
    const bool given = line.form == Form::kNumber ? a.NumberPointer(n) != nullptr
                       : line.form == Form::kText || line.form == Form::kFreeText
                           ? a.Text(n) != nullptr
                           : a.Given(n);
    WriteBooleanLine(out, given);
    if (!given) return;
  }
  switch (line.form) {
    case Form::kEnd:
      break;
    case Form::kEmpty:
      WriteEmptyLine(out);
      break;
    case Form::kFileName:
      WriteTextLine(out, "****** FILE NAME ******");
      break;
    case Form::kNumber:
      WriteUnsignedLine(out, a.Number(n));
      break;
    case Form::kSigned:
      WriteSignedLine(out, static_cast<int32_t>(a.Number(n)));
      break;
    case Form::kText:
      WriteTextLine(out, a.Text(n));
      break;
    case Form::kFreeText:
      WriteFreeTextLine(out, a.Text(n));
      break;
    case Form::kFlag:
      WriteBooleanLine(out, a.Number(n) != 0);
      break;
    case Form::kGiven:
      WriteBooleanLine(out, a.Given(n));
      break;
    case Form::kPointedNumber: {
      const uint32_t *number = a.NumberPointer(n);
      WriteUnsignedLine(out, number != nullptr ? *number : 0);
      break;
    }
    case Form::kEntryIds:
      WriteEntryIdList(out, a.Pointer<KQEntryIdList>(n));
      break;
    case Form::kEntryIdLists:
      WriteEntryIdListList(out, a.Pointer<KQEntryIdListList>(n));
      break;
    case Form::kIds: {
      // Request lists of numbers share the id list's shape.
      if (const KQUnsignedIntList *numbers = a.Pointer<KQUnsignedIntList>(n))
        WriteInternalIdList(out, numbers);
      else if (const KQTimestampList *times = a.Pointer<KQTimestampList>(n))
        WriteInternalIdList(out, times);
      else if (const KQContainerTypeList *types = a.Pointer<KQContainerTypeList>(n))
        WriteInternalIdList(out, types);
      else
        WriteInternalIdList(out, a.Pointer<KQInternalIdList>(n));
      break;
    }
    case Form::kNames:
      WriteNameList(out, a.Pointer<KQNameList>(n));
      break;
    case Form::kBooleans:
      WriteBooleanList(out, a.Pointer<KQBooleanList>(n));
      break;
    case Form::kSortList:
      WriteSortList(out, a.Pointer<KQSortList>(n));
      break;
    case Form::kEntryListFields:
      WriteEntryListFieldList(out, a.Pointer<KQEntryListFieldList>(n));
      break;
    case Form::kPermissions:
      WritePermissionList(out, a.Pointer<KQPermissionList>(n));
      break;
    case Form::kIndexes:
      WriteIndexList(out, a.Pointer<KQIndexList>(n));
      break;
    case Form::kOwners:
      WriteContainerOwnerObjList(out, a.Pointer<KQContainerOwnerObjList>(n));
      break;
    case Form::kFieldValues:
      WriteFieldValueList(out, a.Pointer<KQFieldValueList>(n));
      break;
    case Form::kProperties:
      WritePropList(out, a.Pointer<KQPropList>(n));
      break;
    case Form::kTypedValue:
      WriteTypedValue(out, a.Pointer<KQValueStruct>(n));
      break;
    case Form::kQualifier:
      WriteQualifierStruct(out, a.Pointer<KQQualifierStruct>(n));
      break;
    case Form::kAssign:
      WriteAssignStruct(out, a.Pointer<KQAssignStruct>(n));
      break;
    case Form::kImageData:
      WriteImageDataStruct(out, a.Pointer<KQImageDataStruct>(n));
      break;
    case Form::kStatusHistory:
      WriteStatusHistoryList(out, a.Pointer<KQStatusHistoryList>(n));
      break;
    case Form::kDiary:
      WriteDiaryList(out, a.Pointer<KQDiaryList>(n));
      break;
    case Form::kOperand:
      if (const auto *operand = a.Pointer<KQFieldValueOrArithStruct>(n))
        WriteFieldValueOrArithStruct(out, operand);
      else
        WriteEmptyLine(out);
      break;
    case Form::kFilterActions:
      WriteFilterActionList(out, a.Pointer<KQFilterActionList>(n));
      break;
    case Form::kActiveLinkActions:
      WriteActiveLinkActionList(out, a.Pointer<KQActiveLinkActionList>(n));
      break;
    case Form::kCharMenu:
      WriteCharMenuStruct(out, a.Pointer<KQCharMenuStruct>(n));
      break;
    case Form::kServerSideMenu:
      WriteCharMenuSSStruct(out, a.Pointer<KQCharMenuSSStruct>(n));
      break;
    case Form::kCompoundSchema:
      WriteCompoundSchema(out, a.Pointer<KQCompoundSchema>(n));
      break;
    case Form::kArchive:
      WriteArchiveInfoStruct(out, a.Pointer<KQArchiveInfoStruct>(n));
      break;
    case Form::kAudit:
      WriteAuditInfoStruct(out, a.Pointer<KQAuditInfoStruct>(n));
      break;
    case Form::kDisplayInstances:
      WriteDisplayInstanceList(out, a.Pointer<KQDisplayInstanceList>(n));
      break;
    case Form::kFieldMapping:
      WriteFieldMappingStruct(out, a.Pointer<KQFieldMappingStruct>(n));
      break;
    case Form::kFieldMappings:
      WriteFieldMappingList(out, a.Pointer<KQFieldMappingList>(n));
      break;
    case Form::kWorkflowConnect:
      WriteWorkflowConnectStruct(out, a.Pointer<KQWorkflowConnectStruct>(n));
      break;
    case Form::kEscalationTime:
      WriteEscalationTime(out, a.Pointer<KQEscalationTmStruct>(n));
      break;
    case Form::kReferences:
      WriteReferenceList(out, a.Pointer<KQReferenceList>(n));
      break;
    case Form::kServerInfo:
      WriteServerInfoList(out, a.Pointer<KQServerInfoList>(n));
      break;
    case Form::kFullTextInfo:
      WriteFullTextInfoList(out, a.Pointer<KQFullTextInfoList>(n));
      break;
    case Form::kStructItems:
      WriteStructItemList(out, a.Pointer<KQStructItemList>(n));
      break;
    case Form::kExportControl:
      WriteExportControlStruct(out, a.Pointer<KQExportControlStruct>(n));
      break;
    case Form::kLocalizedRequest:
      WriteLocalizedRequestStruct(out, a.Pointer<KQLocalizedRequestStruct>(n));
      break;
    case Form::kLocalizedRequests: {
      const KQLocalizedRequestList *list = a.Pointer<KQLocalizedRequestList>(n);
      WriteUnsignedLine(out, CountOf(list));
      for (uint32_t i = 0; i < CountOf(list); ++i)
        WriteLocalizedRequestStruct(out, &list->items[i]);
      break;
    }
    case Form::kLocator:
      WriteLocStruct(out, a.Pointer<KQLocStruct>(n));
      break;
    case Form::kSignals:
      WriteSignalList(out, a.Pointer<KQSignalList>(n));
      break;
    case Form::kMultiSchemaQualifier:
      WriteMultiSchemaQualifierStruct(out, a.Pointer<KQMultiSchemaQualifierStruct>(n));
      break;
    case Form::kMultiSchemaFields:
      WriteMultiSchemaFieldFuncList(out, a.Pointer<KQMultiSchemaFieldFuncList>(n));
      break;
    case Form::kMultiSchemaSort:
      WriteMultiSchemaSortList(out, a.Pointer<KQMultiSchemaSortList>(n));
      break;
    case Form::kOptionalTexts:
      WriteOptionalItems(out, a.Pointer<KQNamePtrList>(n), [&](const KQNameType &name) {
        WriteFixedTextLine(out, name, sizeof name);
      });
      break;
    case Form::kOptionalFreeTexts:
      WriteOptionalItems(out, a.Pointer<KQTextStringList>(n),
                         [&](const char &text) { WriteFreeTextLine(out, &text); });
      break;
    case Form::kOptionalNumbers:
      WriteOptionalItems(out, a.Pointer<KQUnsignedIntPtrList>(n),
                         [&](const uint32_t &number) { WriteUnsignedLine(out, number); });
      break;
    case Form::kOptionalValues:
      WriteOptionalItems(out, a.Pointer<KQValuePtrList>(n),
                         [&](const KQValueStruct &value) { WriteTypedValue(out, &value); });
      break;
    case Form::kOptionalMappings:
      WriteOptionalItems(
          out, a.Pointer<KQFieldMappingPtrList>(n),
          [&](const KQFieldMappingStruct &mapping) { WriteFieldMappingStruct(out, &mapping); });
      break;
    case Form::kOptionalPermissions:
      WriteOptionalItems(out, a.Pointer<KQPermissionListPtrList>(n),
                         [&](const KQPermissionList &list) { WritePermissionList(out, &list); });
      break;
    case Form::kOptionalLimits:
      WriteOptionalItems(
          out, a.Pointer<KQFieldLimitPtrList>(n),
          [&](const KQFieldLimitStruct &limit) { WriteFieldLimitStruct(out, &limit, true); });
      break;
    case Form::kOptionalDisplays:
      WriteOptionalItems(
          out, a.Pointer<KQDisplayInstanceListPtrList>(n),
          [&](const KQDisplayInstanceList &list) { WriteDisplayInstanceList(out, &list); });
      break;
  }
}

const RecorderRow *FindRecorder(const char *recorder) {
  if (recorder == nullptr) return nullptr;
  for (const RecorderRow &row : kRows)
    if (std::strcmp(row.recorder, recorder) == 0) return &row;
  return nullptr;
}

const RecorderRow *RecorderRows(std::size_t *count) {
  *count = sizeof kRows / sizeof kRows[0];
  return kRows;
}

bool WriteRecord(SessionContext &session, Cmd &out, const RecorderRow &row, const char *callName,
                 const CallArguments &arguments) {
  // The lines first, so that a recorder that declines leaves no header.
  std::string lines;
  {
    Cmd body(&lines);
    if (row.custom != nullptr) {
      if (!row.custom(body, arguments)) return false;
    } else {
      for (const Line &line : row.lines) {
        if (line.form == Form::kEnd) break;
        WriteLine(body, line, arguments);
      }
    }
  }
  const char *title = row.title != nullptr ? row.title : callName;
  switch (row.header) {
    case Header::kNone:
      StartCallTiming(session, out, title, false);
      return true;
    case Header::kPlain:
      WriteCommandHeader(session, out, title, row.command);
      break;
    case Header::kText:
      WriteCommandHeaderWithText(session, out, title, row.command,
                                 arguments.Text(row.headerArgument));
      break;
    case Header::kNullText:
      WriteCommandHeaderWithText(session, out, title, row.command, nullptr);
      break;
    case Header::kSecretText: {
      const char *text = arguments.Text(row.headerArgument);
      WriteCommandHeaderWithText(session, out, title, row.command,
                                 text != nullptr ? MaskPasswordPart(text).c_str() : nullptr);
      break;
    }
    case Header::kNumber:
      WriteCommandHeaderWithNumber(session, out, title, row.command,
                                   arguments.Number(row.headerArgument));
      break;
  }
  out.Append(lines);
  return true;
}

}  // namespace kq::recording
