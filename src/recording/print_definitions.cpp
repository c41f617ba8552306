/*
 * Prints form and field definition structures into the results file: character menus, compound
 * forms, archive and audit settings, indexes, permissions, field mappings and limits, display
 * properties, containers and references. Each printer writes a header at its prefix and indents
 * nested parts through Child, or through NarrowChild where a part uses the tighter limit.
 * Structures carrying a tagged union choose their lines by a switch or, for field limits, by the
 * kLimitRows table. An unrecognised tag prints one "<undefined ...>" line instead of a body.
 */
#include "recording/print_definitions.h"

#include <cstring>
#include <string>

#include "recording/print_values.h"
#include "recording/print_workflow.h"

namespace kq::recording {
namespace {

// The child prefixes of these printers: three blanks more while the prefix
// is shorter than 50 characters; field limits and enumeration queries while
// it is at most 44 characters.
std::string Child(const char *prefix) {
  return ChildPrefix(prefix, 50);
}
// The extra text defaults to three blanks; the display-instance and reference printers pass six.
std::string NarrowChild(const char *prefix, const char *extra = "   ") {
  return ChildPrefix(prefix, 45, extra);
}

}  // namespace

// The header is at the prefix, but "Type of Menu:" is at the child prefix q, which every nested
// printer also receives. A null menu is printed as type 0.
void PrintCharMenuStruct(Out &out, const char *prefix, const KQCharMenuStruct *menu) {
  const std::string child = Child(prefix);
  const char *q = child.c_str();
  out.Format("%sChar Menu Struct:\n%sType of Menu: ", prefix, q);
  const uint32_t type = menu != nullptr ? menu->menuType : 0;
  switch (type) {
    case KQ_CHAR_MENU_NONE:
      out.Append("NONE\n");
      break;
    case KQ_CHAR_MENU_LIST:
      out.Append("LIST\n");
      PrintCharMenuList(out, q, &menu->u.menuList);
      break;
    case KQ_CHAR_MENU_QUERY:
      out.Append("QUERY\n");
      PrintCharMenuQueryStruct(out, q, &menu->u.menuQuery);
      break;
    case KQ_CHAR_MENU_FILE: {
      out.Append("FILE\n");
      const KQCharMenuFileStruct &file = menu->u.menuFile;
      out.Format("%s   File Location: ", q);
      // File location 1 prints SERVER, 2 prints CLIENT and anything else an undefined line. A null
      // filename prints as an empty text.
      if (file.fileLocation == 1)
        out.Append("SERVER\n");
      else if (file.fileLocation == 2)
        out.Append("CLIENT\n");
      else
        out.Format("   <undefined file location = %u>\n", file.fileLocation);
      out.Format("%s   Filename: %s\n", q, file.filename != nullptr ? file.filename : "");
      break;
    }
    case KQ_CHAR_MENU_SQL:
      out.Append("SQL\n");
      PrintCharMenuSQLStruct(out, q, &menu->u.menuSQL);
      break;
    case KQ_CHAR_MENU_SS:
      out.Append("SERVER SIDE\n");
      PrintCharMenuSSStruct(out, q, &menu->u.menuSS);
      break;
    case KQ_CHAR_MENU_DATA_DICTIONARY:
      out.Append("DATA DICTIONARY\n");
      PrintCharMenuDDStruct(out, q, &menu->u.menuDD);
      break;
    default:
      out.Format("<undefined menu type = %u>\n", type);
      break;
  }
}

// Items stay at the list's own prefix rather than a child prefix.
void PrintCharMenuList(Out &out, const char *prefix, const KQCharMenuList *list) {
  const uint32_t count = CountOf(list);
  out.Format("%sCharacter Menu List: %u items\n", prefix, count);
  for (uint32_t i = 0; i < count; ++i) PrintCharMenuItemStruct(out, prefix, &list->items[i]);
}

// Type 1 items print their value text. Type 2 items print their sub-menu one child level down, and
// only when the pointer is set. Any other type shows just the label and type.
void PrintCharMenuItemStruct(Out &out, const char *prefix, const KQCharMenuItemStruct *item) {
  out.Format("%sChar Menu Item Struct:\n", prefix);
  PrefixedText(out, prefix, "   Label:", item->label);
  PrefixedInteger(out, prefix, "   Type :", static_cast<int32_t>(item->item.itemType));
  // The sub-menu re-enters PrintCharMenuStruct through Deeper, which is given the depth 2 and the
  // fallback text "<nested too deeply>".
  if (item->item.itemType == 1)
    PrefixedText(out, prefix, "   Value:", item->item.u.value);
  else if (item->item.itemType == 2 && item->item.u.childMenu != nullptr)
    // The list and the sub-menu: two levels.
    Deeper(
        out, "<nested too deeply>\n",
        [&] { PrintCharMenuStruct(out, Child(prefix).c_str(), item->item.u.childMenu); }, 2);
}

// The server name line is always printed from a null text, not from the structure. The parameter
// and keyword lists each start after the prefix is appended, since PrintFieldValueList is given a
// label but no prefix.
void PrintCharMenuSSStruct(Out &out, const char *prefix, const KQCharMenuSSStruct *serverSide) {
  out.Format("%sChar Menu SS Struct:\n", prefix);
  PrefixedText(out, prefix, "   Server Name:", static_cast<const char *>(nullptr));
  PrefixedText(out, prefix, "   Menu Name:", serverSide->menuName);
  out.Append(prefix);
  PrintFieldValueList(out, "   Parameter List:", &serverSide->parameterList);
  out.Append(prefix);
  PrintFieldValueList(out, "   Keyword List:", &serverSide->keywordList);
}

// structType 1 prints the form-menu settings and 2 the field-menu settings. Any other value prints
// an undefined line after the appended prefix.
void PrintCharMenuDDStruct(Out &out, const char *prefix, const KQCharMenuDDStruct *dictionary) {
  out.Format("%sChar Menu DD Struct:\n", prefix);
  PrefixedText(out, prefix, "   Server Name:", dictionary->server);
  PrefixedInteger(out, prefix, "   Name Type:", static_cast<int32_t>(dictionary->nameType));
  PrefixedInteger(out, prefix, "   Value Format:", static_cast<int32_t>(dictionary->valueFormat));
  out.Append(prefix);
  const KQCharMenuDDDataStruct &data = dictionary->menuData;
  if (data.structType == 1) {
    out.Append("   Form Menu:\n");
    PrefixedInteger(out, prefix,
                    "      Schema Type:", static_cast<int32_t>(data.u.formDefn.schemaType));
    PrefixedBoolean(out, prefix, "      Include hidden:", data.u.formDefn.includeHidden != 0);
  } else if (data.structType == 2) {
    out.Append("   Field Menu:\n");
    PrefixedInteger(out, prefix,
                    "      Field Type:", static_cast<int32_t>(data.u.fieldDefn.fieldType));
    PrefixedText(out, prefix, "      Form Name:", data.u.fieldDefn.schema);
  } else {
    out.Format("   <undefined menu type = %u>\n", data.structType);
  }
}

// The fixed helper copies a fixed-size name array into a std::string bounded by strnlen, so a name
// that fills its array without a terminator prints whole and no further. A null schema prints as
// type 0. The join qualifier is printed one child level below the join lines.
void PrintCompoundSchema(Out &out, const char *prefix, const KQCompoundSchema *schema) {
  out.Format("%sCompound Schema Info: ", prefix);
  const uint32_t type = schema != nullptr ? schema->schemaType : 0;
  auto fixed = [](const char *text, std::size_t size) {
    return std::string(text, strnlen(text, size));
  };
  switch (type) {
    case KQ_SCHEMA_NONE:
      out.Append("NONE\n");
      break;
    case KQ_SCHEMA_REGULAR:
      out.Append("REGULAR\n");
      break;
    case KQ_SCHEMA_JOIN: {
      const KQJoinSchema &join = schema->u.join;
      out.Append("JOIN\n");
      out.Format("%s   Join member A %s\n", prefix,
                 fixed(join.memberA, sizeof join.memberA).c_str());
      out.Format("%s   Join member B %s\n", prefix,
                 fixed(join.memberB, sizeof join.memberB).c_str());
      PrintQualifierStruct(out, Child(prefix).c_str(), &join.joinQual);
      out.Format("%s   Join option %d\n", prefix, static_cast<int32_t>(join.option));
      break;
    }
    case KQ_SCHEMA_VIEW: {
      const KQViewSchema &view = schema->u.view;
      out.Append("VIEW\n");
      out.Format("%s   View table name %s\n", prefix,
                 fixed(view.viewTableName, sizeof view.viewTableName).c_str());
      break;
    }
    case KQ_SCHEMA_DIALOG:
      out.Append("DIALOG\n");
      break;
    case KQ_SCHEMA_VENDOR: {
      const KQVendorSchema &vendor = schema->u.vendor;
      out.Append("VENDOR\n");
      out.Format("%s   Vendor name %s\n", prefix,
                 fixed(vendor.vendorName, sizeof vendor.vendorName).c_str());
      out.Format("%s   Vendor table name %s\n", prefix,
                 fixed(vendor.vendorTableName, sizeof vendor.vendorTableName).c_str());
      break;
    }
    default:
      out.Format("<undefined schema type = %u>\n", type);
      break;
  }
}

// A type of 0 stops after the Type line. Otherwise bit 1 selects the form name, and only when that
// bit is clear does bit 4 or 8 select the directory path. For example, type 5 prints Form, type 8
// prints Dir Path and type 2 prints neither.
void PrintArchiveInfoStruct(Out &out, const char *prefix, const KQArchiveInfoStruct *archive) {
  out.Format("%sArchive Struct:\n", prefix);
  if (archive == nullptr) return;
  const std::string child = Child(prefix);
  const char *q = child.c_str();
  PrefixedInteger(out, q, "Type:", static_cast<int32_t>(archive->archiveType));
  if (archive->archiveType == 0) return;
  PrefixedInteger(out, q, "Enable:", static_cast<int32_t>(archive->enable));
  if ((archive->archiveType & 1) != 0)
    PrefixedText(out, q, "Form:", archive->archiveDest.u.formName);
  else if ((archive->archiveType & (4 | 8)) != 0)
    PrefixedText(out, q, "Dir Path:", archive->archiveDest.u.dirPath);
  PrefixedInteger(out, q, "Monthday:", archive->archiveWhen.monthday);
  PrefixedInteger(out, q, "Weekday:", archive->archiveWhen.weekday);
  PrefixedInteger(out, q, "Hourmask:", archive->archiveWhen.hourmask);
  PrefixedInteger(out, q, "Minute:", static_cast<int32_t>(archive->archiveWhen.minute));
  PrintQualifierStruct(out, q, &archive->query);
  PrefixedText(out, q, "ArchiveFrom:", archive->archiveFrom);
}

// Same shape as the archive printer: type 0 prints only the Type line, and any other type adds
// enable, form and qualifier, all at the child prefix.
void PrintAuditInfoStruct(Out &out, const char *prefix, const KQAuditInfoStruct *audit) {
  out.Format("%sAudit Struct:\n", prefix);
  if (audit == nullptr) return;
  const std::string child = Child(prefix);
  const char *q = child.c_str();
  PrefixedInteger(out, q, "Type:", static_cast<int32_t>(audit->auditType));
  if (audit->auditType == 0) return;
  PrefixedInteger(out, q, "Enable:", static_cast<int32_t>(audit->enable));
  PrefixedText(out, q, "Form:", audit->formName);
  PrintQualifierStruct(out, q, &audit->query);
}

void PrintIndexList(Out &out, const char *prefix, const KQIndexList *list) {
  const uint32_t count = CountOf(list);
  out.Format("%sIndex List: %u items\n", prefix, count);
  const std::string child = Child(prefix);
  for (uint32_t i = 0; i < count; ++i) PrintIndexStruct(out, child.c_str(), &list->items[i]);
}

// Expects a non-null index. The count line shows numFields as stored, but at most 16 field ids are
// read: for a numFields of 20 the line says 20 and 16 ids follow.
void PrintIndexStruct(Out &out, const char *prefix, const KQIndexStruct *index) {
  out.Format("%sIndex Struct:\n", prefix);
  const std::string child = Child(prefix);
  const char *q = child.c_str();
  PrefixedInteger(out, q, "Number of Index Fields:", static_cast<int32_t>(index->numFields));
  const uint32_t fields = index->numFields < 16 ? index->numFields : 16;
  for (uint32_t i = 0; i < fields; ++i)
    PrefixedInteger(out, q, "Field Id:", static_cast<int32_t>(index->fieldIds[i]));
  PrefixedBoolean(out, q, "Unique Flag:", index->unique != 0);
}

void PrintEntryListFieldList(Out &out, const char *prefix, const KQEntryListFieldList *list) {
  const uint32_t count = CountOf(list);
  out.Format("%sEntry List Field List: %u items\n", prefix, count);
  const std::string child = Child(prefix);
  for (uint32_t i = 0; i < count; ++i)
    PrintEntryListFieldStruct(out, child.c_str(), &list->items[i]);
}

// Each permission is printed at the list's prefix, and PrintPermissionStruct adds its own three
// and six blanks.
void PrintPermissionList(Out &out, const char *prefix, const KQPermissionList *list) {
  const uint32_t count = CountOf(list);
  out.Format("%sPermission List: %u items\n", prefix, count);
  for (uint32_t i = 0; i < count; ++i) PrintPermissionStruct(out, prefix, &list->items[i]);
}

// Permission 0 prints NONE, 1 prints VIEW and 2 prints CHANGE. Any value WordOf finds no word for
// prints an undefined line.
void PrintPermissionStruct(Out &out, const char *prefix, const KQPermissionStruct *permission) {
  static constexpr const char *kWords[] = {"NONE", "VIEW", "CHANGE"};
  out.Format("%s   Permission Struct:\n", prefix);
  PrefixedUnsigned(out, prefix, "      Group id:", permission->groupId);
  out.Format("%s      Permissions: ", prefix);
  if (const char *word = WordOf(kWords, permission->permissions))
    out.Format("%s\n", word);
  else
    out.Format("<undefined permission = %u>\n", permission->permissions);
}

// A null mapping prints as type 0. The join case writes a line holding only the prefix before each
// of its two values, which PrintInteger and PrintUnsigned then print with no prefix of their own.
void PrintFieldMappingStruct(Out &out, const char *prefix, const KQFieldMappingStruct *mapping) {
  out.Format("%sField Mapping:\n%s   Field type: ", prefix, prefix);
  const uint32_t type = mapping != nullptr ? mapping->fieldType : 0;
  switch (type) {
    case KQ_FIELD_MAPPING_NONE:
      out.Append("NONE\n");
      break;
    case KQ_FIELD_MAPPING_REGULAR:
      out.Append("REGULAR\n");
      break;
    case KQ_FIELD_MAPPING_JOIN:
      out.Format("JOIN\n%s\n", prefix);
      PrintInteger(out, "   Schema Index:", static_cast<int32_t>(mapping->u.join.schemaIndex));
      out.Format("%s\n", prefix);
      PrintUnsigned(out, "   Field Id:", mapping->u.join.fieldId);
      break;
    case KQ_FIELD_MAPPING_VIEW:
    case KQ_FIELD_MAPPING_VENDOR:
      // View and vendor share this case and both read the name from u.view. The literal 3 selects
      // VIEW, so any other value reaching this case prints VENDOR.
      out.Format("%s\n%s\n", type == 3 ? "VIEW" : "VENDOR", prefix);
      PrintText(out, "   External Field Name:", mapping->u.view.fieldName);
      break;
    default:
      out.Format("<undefined field type tag = %u>\n", type);
      break;
  }
}

namespace {

// The regular, custom and query styles each append the prefix, then hand a label and the
// continuation prefix to their list printer. Any other style prints nothing at all.
void PrintEnumLimits(Out &out, const char *prefix, const KQEnumLimitsStruct &limits,
                     const char *valuesLabel, const char *queryLabel) {
  const std::string child = NarrowChild(prefix);
  // The continuation is the narrow child plus three blanks, or three blanks alone when the narrow
  // child comes back empty.
  const std::string continuation = child.empty() ? std::string("   ") : child + "   ";
  switch (limits.listStyle) {
    case KQ_ENUM_STYLE_REGULAR:
      out.Append(prefix);
      PrintNameList(out, valuesLabel, continuation.c_str(), &limits.u.regularList);
      break;
    case KQ_ENUM_STYLE_CUSTOM:
      out.Append(prefix);
      PrintEnumItemList(out, valuesLabel, continuation.c_str(), &limits.u.customList);
      break;
    case KQ_ENUM_STYLE_QUERY:
      out.Append(prefix);
      PrintEnumQueryStruct(out, queryLabel, continuation.c_str(), &limits.u.queryList);
      break;
    default:
      break;
  }
}

using LimitUnion = decltype(KQFieldLimitStruct::u);

// A limit whose members are a regular structure of their own.
template <auto Member, auto Print>
void Members(Out &out, const char *p, const LimitUnion &u) {
  // Member picks this data type's alternative of the limit union, and Print receives its address
  // under the limit's prefix.
  Print(out, p, &(u.*Member));
}

// Character limits print eight lines, all at the limit's prefix, with the menu and pattern printed
// as texts.
void CharLimits(Out &out, const char *p, const LimitUnion &u) {
  const KQCharLimitsStruct &c = u.charLimits;
  PrefixedInteger(out, p, "   Storage Option:", static_cast<int32_t>(c.storageOption));
  PrefixedInteger(out, p, "   Length Units:", static_cast<int32_t>(c.lengthUnits));
  PrefixedInteger(out, p, "   Maximum Length:", static_cast<int32_t>(c.maxLength));
  PrefixedInteger(out, p, "   Menu Style:", static_cast<int32_t>(c.menuStyle));
  PrefixedInteger(out, p, "   QBE Match Operation:", static_cast<int32_t>(c.qbeMatchOperation));
  PrefixedText(out, p, "   Character Menu:", c.charMenu);
  PrefixedText(out, p, "   Pattern:", c.pattern);
  PrefixedInteger(out, p, "   FullText Options:", static_cast<int32_t>(c.fullTextOptions));
}

void DiaryLimits(Out &out, const char *p, const LimitUnion &u) {
  PrefixedInteger(out, p,
                  "   FullText Options:", static_cast<int32_t>(u.diaryLimits.fullTextOptions));
}

void EnumLimits(Out &out, const char *p, const LimitUnion &u) {
  PrintEnumLimits(out, p, u.enumLimits, "   Enum values:", "   Enum values query:");
}

// Bitmask limits are read from the same enumLimits alternative as enumerated limits and differ
// only in their labels.
void BitmaskLimits(Out &out, const char *p, const LimitUnion &u) {
  PrintEnumLimits(out, p, u.enumLimits, "   Bitmask values:", "   Bitmask values query:");
}

// The currency lists of the limit are not shown.
void CurrencyLimits(Out &out, const char *p, const LimitUnion &u) {
  const KQCurrencyLimitsStruct &c = u.currencyLimits;
  PrefixedText(out, p, "   Low Range :", c.rangeLow);
  PrefixedText(out, p, "   High Range:", c.rangeHigh);
  PrefixedInteger(out, p, "   Precision:", c.precision);
}

// Attach type 1 prints EMBEDDED, 2 prints LINK and any other value an undefined line.
void AttachLimits(Out &out, const char *p, const LimitUnion &u) {
  const KQAttachLimitsStruct &a = u.attachLimits;
  PrefixedInteger(out, p, "   Maximum Size:", static_cast<int32_t>(a.maxSize));
  out.Format("%sAttach Type:", p);
  if (a.attachType == 1)
    out.Append("EMBEDDED\n");
  else if (a.attachType == 2)
    out.Append("LINK\n");
  else
    out.Format("<undefined attach type = %u>\n", a.attachType);
  PrefixedInteger(out, p, "   FullText Options:", static_cast<int32_t>(a.fullTextOptions));
}

// The qualifier uses NarrowChild, the tighter limit, while the other table lines stay at the
// limit's prefix.
void TableLimits(Out &out, const char *p, const LimitUnion &u) {
  const KQTableLimitsStruct &t = u.tableLimits;
  PrefixedText(out, p, "   Schema Name:", t.schema);
  PrefixedText(out, p, "   Server Name:", t.server);
  PrintQualifierStruct(out, NarrowChild(p).c_str(), &t.qualifier);
  PrefixedInteger(out, p, "   Number of Columns:", static_cast<int32_t>(t.numColumns));
  PrefixedInteger(out, p, "   Max Rows to Retrieve:", static_cast<int32_t>(t.maxRetrieve));
  PrefixedText(out, p, "   Sample Schema Name:", t.sampleSchema);
  PrefixedText(out, p, "   Sample Server Name:", t.sampleServer);
}

// A view limit shows its one number as the maximum length.
void ViewLimits(Out &out, const char *p, const LimitUnion &u) {
  PrefixedInteger(out, p, "   Maximum Length:", static_cast<int32_t>(u.viewLimits.fullTextOptions));
}

void DisplayLimits(Out &out, const char *p, const LimitUnion &u) {
  PrefixedInteger(out, p, "   Length Units:", static_cast<int32_t>(u.displayLimits.lengthUnits));
  PrefixedInteger(out, p, "   Maximum Length:", static_cast<int32_t>(u.displayLimits.maxLength));
}

// Each row names the limit of one data type and prints its members, if
// it has any, under the limit's own prefix.
struct LimitRow {
  // Matched against the limit's dataType; the search stops at the first equal row.
  uint32_t dataType;
  const char *name;
  // Null for types whose limits have no members, such as TIMESTAMP and TIMEOFDAY, so only the name
  // line is written.
  void (*print)(Out &out, const char *p, const LimitUnion &u);
};

// The null-type row comes first and has no printer, which PrintFieldLimitStruct relies on for a
// null limit.
constexpr LimitRow kLimitRows[] = {
    {KQ_DATA_TYPE_NULL, "NO LIMITS", nullptr},
    {KQ_DATA_TYPE_INTEGER, "INTEGER", Members<&LimitUnion::intLimits, PrintIntegerLimits>},
    {KQ_DATA_TYPE_REAL, "REAL", Members<&LimitUnion::realLimits, PrintRealLimits>},
    {KQ_DATA_TYPE_CHAR, "CHARACTER", CharLimits},
    {KQ_DATA_TYPE_DIARY, "DIARY", DiaryLimits},
    {KQ_DATA_TYPE_ENUM, "ENUMERATED", EnumLimits},
    {KQ_DATA_TYPE_TIME, "TIMESTAMP", nullptr},
    {KQ_DATA_TYPE_BITMASK, "BITMASK", BitmaskLimits},
    {KQ_DATA_TYPE_DECIMAL, "DECIMAL", Members<&LimitUnion::decimalLimits, PrintDecimalLimits>},
    {KQ_DATA_TYPE_CURRENCY, "CURRENCY", CurrencyLimits},
    {KQ_DATA_TYPE_ATTACH, "ATTACHMENT", AttachLimits},
    {KQ_DATA_TYPE_DATE, "DATE", Members<&LimitUnion::dateLimits, PrintDateLimits>},
    {KQ_DATA_TYPE_TIME_OF_DAY, "TIMEOFDAY", nullptr},
    {KQ_DATA_TYPE_TABLE, "TABLE", TableLimits},
    {KQ_DATA_TYPE_COLUMN, "COLUMN", Members<&LimitUnion::columnLimits, PrintColumnLimits>},
    {KQ_DATA_TYPE_VIEW, "VIEW", ViewLimits},
    {KQ_DATA_TYPE_DISPLAY, "DISPLAY", DisplayLimits},
};

}  // namespace

// A null limit takes the null data type. Its row matches first and has no printer, so the line
// reads "NO LIMITS" and limit->u is never read. A data type that no row lists ends the line with
// "<undefined datatype = N>".
void PrintFieldLimitStruct(Out &out, const char *prefix, const KQFieldLimitStruct *limit) {
  out.Format("%sField Limit Struct: ", prefix);
  const uint32_t type = limit != nullptr ? limit->dataType : KQ_DATA_TYPE_NULL;
  for (const LimitRow &row : kLimitRows) {
    if (row.dataType != type) continue;
    out.Format("%s\n", row.name);
    if (row.print != nullptr) row.print(out, prefix, limit->u);
    return;
  }
  out.Format("<undefined datatype = %u>\n", type);
}

// The label line comes first with no prefix. The fields use the given prefix, and the qualifier
// uses the narrow child of it.
void PrintEnumQueryStruct(Out &out, const char *label, const char *prefix,
                          const KQEnumQueryStruct *query) {
  out.Format("%s\n", label);
  PrefixedText(out, prefix, "   Schema Name:", query->schema);
  PrefixedText(out, prefix, "   Server Name:", query->server);
  PrintQualifierStruct(out, NarrowChild(prefix).c_str(), &query->qualifier);
  PrefixedInteger(out, prefix, "   Name Field Id:", static_cast<int32_t>(query->nameField));
  PrefixedInteger(out, prefix, "   Number Field Id:", static_cast<int32_t>(query->numberField));
}

// Both heading lines are written before the null check, so a null list still shows them. Common
// properties go under the narrow child with six blanks. Each VUI's properties go three blanks
// further, or stay unindented when that child comes back empty.
void PrintDisplayInstanceList(Out &out, const char *prefix, const KQDisplayInstanceList *list) {
  out.Format("%sDisplay Instance List\n%s   Common Properties:\n", prefix, prefix);
  if (list == nullptr) return;
  const std::string child = NarrowChild(prefix, "      ");
  PrintPropList(out, child.c_str(), &list->commonProps);
  const uint32_t count = CountOf(&list->instances);
  out.Format("%s   VUI Specific Properties: %u items\n", prefix, count);
  const std::string deeper = child.empty() ? child : child + "   ";
  for (uint32_t i = 0; i < count; ++i) {
    const KQDisplayInstanceStruct &instance = list->instances.items[i];
    PrefixedInteger(out, prefix, "      For VUI Id:", static_cast<int32_t>(instance.vuiId));
    PrintPropList(out, deeper.c_str(), &instance.props);
  }
}

// Takes no prefix; each container is printed at a fixed three blanks.
void PrintContainerInfoList(Out &out, const KQContainerInfoList *list) {
  const uint32_t count = CountOf(list);
  out.Format("Container Info List: %u items\n", count);
  for (uint32_t i = 0; i < count; ++i) PrintContainerInfo(out, "   ", &list->items[i]);
}

void PrintContainerInfo(Out &out, const char *prefix, const KQContainerInfo *container) {
  out.Format("%sContainer Info:\n", prefix);
  const std::string child = Child(prefix);
  PrefixedText(out, child.c_str(), "Name:", container->name);
  PrefixedInteger(out, child.c_str(), "Type:", static_cast<int32_t>(container->type));
  PrintContainerOwnerObjList(out, child.c_str(), &container->owners);
}

void PrintContainerOwnerObjList(Out &out, const char *prefix, const KQContainerOwnerObjList *list) {
  const uint32_t count = CountOf(list);
  out.Format("%sContainer Owner Object List: %u items\n", prefix, count);
  const std::string child = Child(prefix);
  for (uint32_t i = 0; i < count; ++i) PrintContainerOwnerObj(out, child.c_str(), &list->items[i]);
}

// Owner types 0 and 1 print only the type; any other type also prints the owner name.
void PrintContainerOwnerObj(Out &out, const char *prefix, const KQContainerOwnerObj *owner) {
  out.Format("%sContainer Owner Object:\n", prefix);
  PrefixedInteger(out, prefix, "   Type:", static_cast<int32_t>(owner->type));
  if (owner->type != 0 && owner->type != 1) PrefixedText(out, prefix, "   Name:", owner->ownerName);
}

void PrintReferenceList(Out &out, const char *prefix, const KQReferenceList *list) {
  const uint32_t count = CountOf(list);
  out.Format("%sContainer Reference List: %u items\n", prefix, count);
  const std::string child = Child(prefix);
  for (uint32_t i = 0; i < count; ++i) PrintReferenceStruct(out, child.c_str(), &list->items[i]);
}

// Data type 0 prints the reference as a name, and 1 prints it as an external reference under its
// own label. Any other data type stops after the Data Type line.
void PrintReferenceStruct(Out &out, const char *prefix, const KQReferenceStruct *reference) {
  out.Format("%sContainer Reference Struct:\n", prefix);
  PrefixedText(out, prefix, "   Label:", reference->label);
  PrefixedText(out, prefix, "   Description:", reference->description);
  PrefixedInteger(out, prefix, "   Type:", static_cast<int32_t>(reference->type));
  const KQReferenceDataStruct &data = reference->reference;
  PrefixedInteger(out, prefix, "   Data Type:", static_cast<int32_t>(data.dataType));
  if (data.dataType == 0) {
    PrefixedText(out, prefix, "   KQ Reference:", data.u.name);
  } else if (data.dataType == 1) {
    out.Append(prefix);
    PrintExtReferenceStruct(out, "   External Reference:", NarrowChild(prefix, "      ").c_str(),
                            &data.u.external);
  }
}

// The label goes on its own line. The prefix also serves as the group list's continuation and as
// the value's prefix.
void PrintExtReferenceStruct(Out &out, const char *label, const char *prefix,
                             const KQExtReferenceStruct *reference) {
  out.Format("%s\n", label);
  // The group list's label joins the prefix with "Group List:". The temporary std::string lives to
  // the end of the full expression, so its c_str() stays valid for the whole call.
  PrintInternalIdList(out, (std::string(prefix) + "Group List:").c_str(), prefix,
                      &reference->groups);
  PrintValueStruct(out, prefix, &reference->value);
}

}  // namespace kq::recording
