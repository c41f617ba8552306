/*
 * Records the argument lines of calls whose commands do not follow a plain table of forms. Each
 * recorder reads the call's arguments by position from CallArguments and writes lines in the order
 * the command expects, which is not always argument order. It uses the writers of command_lines.h
 * and command_arguments.h, and WriteLine for single table forms. Only LoadQualifier and
 * ExecuteProcessForActiveLink can return false: for a blank qualifier and for the listed internal
 * calls.
 */
#include "recording/irregular_recorders.h"

#include <cstring>
#include <string>
#include <string_view>

#include "recording/print_scalars.h"

namespace kq::recording::irregular {
namespace {

// The form type of the form lists: below KQ_SCHEMA_LIST_HIDDEN the type and
// "F", else the type less it and "T".
uint32_t WriteFormType(Cmd &out, uint32_t type) {
  // Example: a type of KQ_SCHEMA_LIST_HIDDEN + 4 writes "4" and "T" and returns 4, so callers test
  // the type with the offset taken off.
  const bool hidden = type >= KQ_SCHEMA_LIST_HIDDEN;
  const uint32_t plain = hidden ? type - KQ_SCHEMA_LIST_HIDDEN : type;
  WriteUnsignedLine(out, plain);
  WriteBooleanLine(out, hidden);
  return plain;
}

// A user name, and in place of its password a placeholder.
bool WriteUserWithoutPassword(Cmd &out, const char *user) {
  WriteOptionalText(out, user);
  // With no user only "F" is written; with one, "T", the name and the placeholder, so no password
  // reaches the file.
  if (user != nullptr) WriteTextLine(out, "<password here>");
  return true;
}

// An optional line of a form.
constexpr Line Optional(Form form, int argument) {
  // The argument position is narrowed to uint8_t, so it must stay within 0 to 255.
  return Line{form, static_cast<uint8_t>(argument), true};
}

}  // namespace

bool ListSchema(Cmd &out, const CallArguments &a) {
  const uint32_t type = WriteFormType(out, a.Number(3));
  // Only types 4 and 5, after KQ_SCHEMA_LIST_HIDDEN is taken off, carry argument 4's text.
  if (type == 4 || type == 5) WriteTextLine(out, a.Text(4));
  WriteInternalIdList(out, a.Pointer<KQInternalIdList>(5));
  WritePropList(out, a.Pointer<KQPropList>(6));
  return true;
}

bool ListSchemaWithAlias(Cmd &out, const CallArguments &a) {
  const uint32_t type = WriteFormType(out, a.Number(3));
  if (type == 4 || type == 5) WriteTextLine(out, a.Text(4));
  // Argument 6 is written before argument 5's id list.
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
    // Only the low 16 bits of an item's type are compared; the first item of type 3 or 103 writes
    // arguments 3 and 4 once, however many items match.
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
  // Neither object gives 0, only the second 1, both 2, only the first 3; both slots are then
  // written in order.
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
  WriteLine(out, Optional(Form::kPermissions, 4), a);
  WriteLine(out, Optional(Form::kIds, 5), a);
  WriteLine(out, Optional(Form::kOwners, 6), a);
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
  WriteLine(out, Optional(Form::kProperties, 15), a);
  WriteTextLine(out, a.Text(16));
  WriteEmptyLine(out);
  return true;
}

bool SetField(Cmd &out, const CallArguments &a) {
  const KQValueStruct *value = a.Pointer<KQValueStruct>(9);
  // The value's data type is written up front, 0 without a value, while the value itself comes
  // later behind its own T/F line.
  out.Format("%u\n%u\n", a.Number(3), value != nullptr ? value->dataType : 0);
  WriteOptionalText(out, a.Text(4));
  const KQFieldMappingStruct *mapping = a.Pointer<KQFieldMappingStruct>(5);
  WriteBooleanLine(out, mapping != nullptr);
  if (mapping != nullptr) WriteFieldMappingStruct(out, mapping);
  for (int n : {6, 7, 8}) WriteOptionalUnsigned(out, a.NumberPointer(n));
  WriteBooleanLine(out, value != nullptr);
  if (value != nullptr) WriteValueStruct(out, value);
  WriteLine(out, Optional(Form::kPermissions, 10), a);
  const KQFieldLimitStruct *limit = a.Pointer<KQFieldLimitStruct>(11);
  WriteBooleanLine(out, limit != nullptr);
  if (limit != nullptr) WriteFieldLimitStruct(out, limit, false);
  WriteLine(out, Optional(Form::kDisplayInstances, 12), a);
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
  // A value or a limit with data type 0 counts as absent, so only "F" is written for it.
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
  // The mapping of argument 6 comes near the end, after the texts, not in argument order.
  WriteFieldMappingStruct(out, a.Pointer<KQFieldMappingStruct>(6));
  WritePropList(out, a.Pointer<KQPropList>(18));
  return true;
}

bool LoadQualifier(Cmd &out, const CallArguments &a) {
  const char *text = a.Text(4);
  if (text == nullptr) return false;
  // Leading blanks and tabs are skipped, so a qualifier made only of those returns false, like a
  // null one, before any line is written.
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
  // The name is compared from its second character, and only for action number 9999 with a
  // non-empty name; any other call with these names is recorded.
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
  // Only the results of Given for arguments 9 and 11 are written, as T/F lines.
  WriteBooleanLine(out, a.Given(9));
  WriteBooleanLine(out, a.Given(11));
  return true;
}

// The alert message's text as the call read it, once unwrapped from its
// envelope; it need not end in a NUL.
bool AlertMessageText(Cmd &out, const CallArguments &a) {
  const std::string_view *text = a.Pointer<std::string_view>(2);
  // The copy gives the view a closing NUL; the temporary string lives to the end of the full
  // expression, so its c_str() stays valid through WriteTextLine. A null pointer writes an empty
  // line.
  WriteTextLine(out, text != nullptr ? std::string(*text).c_str() : nullptr);
  return true;
}

}  // namespace kq::recording::irregular
