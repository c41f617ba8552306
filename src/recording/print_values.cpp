/*
 * Prints values, value lists, and the lists of entries, statistics and bulk results into the
 * results file, each as a header line with its item count followed by one nested group of lines
 * per element. Nesting is carried by a prefix string: each level derives a child prefix from its
 * parent's, through ChildPrefix or fixed indents, and stops indenting once the prefix reaches 40
 * or 50 characters. PrintValueStruct finds the value's type in kValueRows and hands the union to
 * that row's printer. Diary values, and char values of field 15, are decoded through the current
 * session's codec seams before printing, while password fields print a masked text instead of
 * their value.
 */
#include "recording/print_values.h"

#include <cstring>
#include <string>

#include "kq/codecs.h"
#include "kq/release.h"
#include "recording/results_section.h"
#include "session/core/session_context.h"
#include "session/core/session_seams.h"

namespace kq::recording {
namespace {

std::string Blanks(std::size_t count) {
  return std::string(count, ' ');
}

// The indentation of the member lines of coordinates and attachments.
std::string MemberIndent(std::size_t indent) {
  // Members sit three columns past indent, e.g. 13 blanks for indent 10; from indent 47 on they
  // start at column zero.
  return indent + 3 >= 50 ? std::string() : Blanks(indent + 3);
}

void PrintEntryIds(Out &out, const char *lead, const KQEntryIdList &ids) {
  out.Append(lead);
  // Items are read without a null check; both callers reach this only after CountOf reports at
  // least one id.
  for (uint32_t i = 0; i < ids.numItems; ++i) {
    if (i > 0) out.Append("|");
    // Each id is read up to its first NUL within its fixed array, and the ids are joined by "|".
    out.Append(std::string_view(ids.items[i], strnlen(ids.items[i], sizeof ids.items[i])));
  }
  out.Append("\n");
}

using ValueUnion = decltype(KQValueStruct::u);

// The types with no named code: they only ever show their word.
constexpr uint32_t kPageType = 35;
constexpr uint32_t kPageHolderType = 36;
constexpr uint32_t kAttachmentPoolType = 37;

// Each row prints one type of value after its word; `indent` is where the
// members of a coordinate list or an attachment line up.
struct ValueRow {
  uint32_t dataType;
  const char *label;
  // Null for types that print their word alone; otherwise it receives the row's word as its label.
  void (*print)(Out &out, const char *label, std::size_t indent, const ValueUnion &u);
};

template <auto Member>
void Number(Out &out, const char *label, std::size_t, const ValueUnion &u) {
  // Every numeric member, including the unsigned ones, is printed as a signed 32-bit decimal.
  PrintInteger(out, label, static_cast<int32_t>(u.*Member));
}

template <auto Member>
void Text(Out &out, const char *label, std::size_t, const ValueUnion &u) {
  PrintText(out, label, u.*Member);
}

void Real(Out &out, const char *label, std::size_t, const ValueUnion &u) {
  PrintReal(out, label, u.realVal);
}

void Diary(Out &out, const char *label, std::size_t, const ValueUnion &u) {
  PrintDiaryValue(out, label, u.diaryVal);
}

void Bytes(Out &out, const char *label, std::size_t, const ValueUnion &u) {
  // Byte rows run on lines led by nine blanks, which gives (80-9)/2 = 35 bytes per line.
  PrintByteList(out, label, "         ", u.byteListVal);
}

void Attachment(Out &out, const char *label, std::size_t indent, const ValueUnion &u) {
  PrintAttachStruct(out, label, indent, u.attachVal);
}

void Currency(Out &out, const char *label, std::size_t, const ValueUnion &u) {
  PrintCurrencyStruct(out, label, u.currencyVal);
}

void Coordinates(Out &out, const char *label, std::size_t indent, const ValueUnion &u) {
  PrintCoordList(out, label, indent, u.coordListVal);
}

// Found by a linear scan on dataType, so row order does not affect lookup; a type missing here
// prints as an undefined tag.
constexpr ValueRow kValueRows[] = {
    {KQ_DATA_TYPE_NULL, "NULL", nullptr},
    {KQ_DATA_TYPE_KEYWORD, "(keyword)", Number<&ValueUnion::keyNum>},
    {KQ_DATA_TYPE_INTEGER, "(integer)", Number<&ValueUnion::intVal>},
    {KQ_DATA_TYPE_REAL, "(real)", Real},
    {KQ_DATA_TYPE_CHAR, "(char)", Text<&ValueUnion::charVal>},
    {KQ_DATA_TYPE_DIARY, "(diary)", Diary},
    {KQ_DATA_TYPE_ENUM, "(enumerated)", Number<&ValueUnion::enumVal>},
    {KQ_DATA_TYPE_TIME, "(timestamp)", Number<&ValueUnion::timeVal>},
    {KQ_DATA_TYPE_BITMASK, "(bitmask)", Number<&ValueUnion::maskVal>},
    {KQ_DATA_TYPE_BYTES, "(bytelist)", Bytes},
    {KQ_DATA_TYPE_DECIMAL, "(decimal)", Text<&ValueUnion::decimalVal>},
    {KQ_DATA_TYPE_ATTACH, "(attachment)", Attachment},
    {KQ_DATA_TYPE_CURRENCY, "(currency)", Currency},
    {KQ_DATA_TYPE_DATE, "(date)", Number<&ValueUnion::dateVal>},
    {KQ_DATA_TYPE_TIME_OF_DAY, "(timeofday)", Number<&ValueUnion::timeOfDayVal>},
    {KQ_DATA_TYPE_JOIN, "(join)", nullptr},
    {KQ_DATA_TYPE_TRIM, "(trim)", nullptr},
    {KQ_DATA_TYPE_CONTROL, "(control)", nullptr},
    {kPageType, "(page)", nullptr},
    {kPageHolderType, "(pageholder)", nullptr},
    {kAttachmentPoolType, "(attachmentpool)", nullptr},
    {KQ_DATA_TYPE_ULONG, "(ulong)", Number<&ValueUnion::ulongVal>},
    {KQ_DATA_TYPE_COORDS, "(coordlist)", Coordinates},
    {KQ_DATA_TYPE_VIEW, "(view)", Text<&ValueUnion::viewVal>},
    {KQ_DATA_TYPE_DISPLAY, "(display)", Text<&ValueUnion::displayVal>},
};

}  // namespace

void PrintValueStruct(Out &out, const char *prefix, const KQValueStruct *value) {
  // The lead is written before the null check, so a null value still yields "Value: NULL".
  out.Format("%sValue: ", prefix);
  if (value == nullptr) {
    out.Append("NULL\n");
    return;
  }
  for (const ValueRow &row : kValueRows) {
    if (row.dataType != value->dataType) continue;
    if (row.print == nullptr)
      out.Format("%s\n", row.label);
    else
      row.print(out, row.label, std::strlen(prefix) + 7, value->u);
    return;
  }
  out.Format("<undefined data type tag = %u>\n", value->dataType);
}

void PrintByteList(Out &out, const char *label, const char *linePrefix, const KQByteList *bytes) {
  if (bytes == nullptr) {
    out.Format("%s\n", label);
    return;
  }
  // A list with no byte array is reported as 0 bytes, whatever numItems says.
  const uint32_t length = bytes->bytes != nullptr ? bytes->numItems : 0;
  out.Format("%s type - %u with %u bytes", label, bytes->type, length);
  const std::size_t prefixLength = std::strlen(linePrefix);
  // Two hex digits per byte fill about 80 columns: a 9-character prefix gives 35 bytes per line,
  // and prefixes of 78 or more characters get one byte per line.
  const uint32_t perLine = prefixLength < 78 ? static_cast<uint32_t>((80 - prefixLength) / 2) : 1;
  for (uint32_t i = 0; i < length; ++i) {
    // Each row, the first included, starts with a newline, which also ends the header line; the
    // final newline ends the last row or, when there are no bytes, the header.
    if (i % perLine == 0) {
      out.Append("\n");
      out.Append(linePrefix);
    }
    out.Format("%02X", bytes->bytes[i]);
  }
  out.Append("\n");
}

void PrintCoordList(Out &out, const char *label, std::size_t indent, const KQCoordList *coords) {
  if (coords == nullptr) {
    out.Format("%s\n", label);
    return;
  }
  const std::string lead = MemberIndent(indent);
  const uint32_t count = CountOf(coords);
  out.Format("%s  %u items\n", label, count);
  for (uint32_t i = 0; i < count; ++i)
    out.Format("%sx: %d, y: %d\n", lead.c_str(), coords->items[i].x, coords->items[i].y);
}

void PrintAttachStruct(Out &out, const char *label, std::size_t indent,
                       const KQAttachStruct *attach) {
  out.Format("%s\n", label);
  // The label line is written even for a null attachment; only the member lines are left out.
  if (attach == nullptr) return;
  const std::string lead = MemberIndent(indent);
  out.Format("%sOriginal Size: %d\n", lead.c_str(), attach->origSize);
  out.Format("%sCompressed Size: %d\n", lead.c_str(), attach->compSize);
  // A null name prints as an empty text after "Name: ".
  out.Format("%sName: %s\n", lead.c_str(), attach->name != nullptr ? attach->name : "");
}

void PrintCurrencyStruct(Out &out, const char *label, const KQCurrencyStruct *currency) {
  out.Format("%s\n", label);
  if (currency == nullptr) return;
  auto valueText = [](const char *text) {
    return text != nullptr && text[0] != '\0' ? text : "<null>";
  };
  // Member lines use a fixed indent of six blanks, nine for functional currencies, whatever the
  // label's indentation.
  out.Format("      Value          : %s\n", valueText(currency->value));
  // The precision bounds the read to the member's size, stopping earlier at a NUL, because a code
  // that fills its array has no terminator.
  out.Format("      Currency Code  : %.*s\n", static_cast<int>(sizeof currency->currencyCode),
             currency->currencyCode);
  out.Format("      Conversion Date: %d\n", currency->conversionDate);
  const uint32_t count = CountOf(&currency->funcList);
  out.Format("      Functional Currency List: %u items\n", count);
  for (uint32_t i = 0; i < count; ++i) {
    const KQFuncCurrencyStruct &func = currency->funcList.items[i];
    out.Append("      Functional Currency Struct:\n");
    out.Format("         Value          : %s\n", valueText(func.value));
    out.Format("         Currency Code  : %.*s\n", static_cast<int>(sizeof func.currencyCode),
               func.currencyCode);
  }
}

void PrintValueList(Out &out, const char *prefix, const KQValueList *list) {
  const uint32_t count = CountOf(list);
  out.Format("%sValue List: %u items\n", prefix, count);
  // A prefix of 40 or more characters is not extended, so deeper values print from column zero.
  const std::string child = ChildPrefix(prefix, 40);
  for (uint32_t i = 0; i < count; ++i) PrintValueStruct(out, child.c_str(), &list->items[i]);
}

void PrintValueListList(Out &out, const KQValueListList *list) {
  const uint32_t count = CountOf(list);
  out.Format("Value List List: %u items\n", count);
  // Each inner list is headed at three blanks, and its values at six.
  for (uint32_t i = 0; i < count; ++i) PrintValueList(out, "   ", &list->items[i]);
}

namespace {

// The item prefix of the decoded lists: the blanks that lead the label and
// three more; none from 50 on.
std::size_t ItemIndent(const char *label) {
  // Counts the label's leading blanks, so "   Value:" gives 3 + 3 = 6; an indent of 50 or more
  // drops to 0.
  const std::size_t indent = std::strspn(label, " ") + 3;
  return indent >= 50 ? 0 : indent;
}

// Decodes a stored text with its codec call in the thread's current session
// and prints the list, or the failure and the decoder's statuses.
template <class List, class Decode, class PrintList, class Release>
void PrintDecoded(Out &out, const char *label, const char *text, const char *failure, Decode decode,
                  PrintList printList, Release release) {
  // The control carries the current session, so the decoder runs in it; list and status start
  // zeroed and are released after either outcome.
  KQControlStruct control{};
  control.session = CurrentSession();
  List list{0, nullptr};
  KQStatusList status{0, nullptr};
  // The lines written so far go first: the decoder may write a section of
  // its own, which starts on a line of its own.
  out.HandOverWholeLines();
  // Any result at KQ_MESSAGE_ERROR or above counts as failure: the label and failure text go on
  // one line, followed by the decoder's statuses.
  if (decode(&control, text, &list, &status) >= KQ_MESSAGE_ERROR) {
    out.Format("%s   %s\n", label, failure);
    PrintStatusList(out, &status);
  } else {
    printList(out, label, &list);
  }
  // Release comes only after printing, because printList reads from list.
  release(&list, 0);
  FreeKQStatusList(&status, 0);
}

}  // namespace

void PrintStatusHistoryList(Out &out, const char *label, const KQStatusHistoryList *list) {
  const uint32_t count = CountOf(list);
  const std::string item = Blanks(ItemIndent(label));
  out.Format("%s %u stat hist items\n", label, count);
  for (uint32_t j = 0; j < count; ++j) {
    const KQStatusHistoryStruct &state = list->items[j];
    const std::string_view user(state.user, strnlen(state.user, sizeof state.user));
    // An entry with an empty user prints only its index and a dash, leaving out its time.
    if (user.empty())
      out.Format("%s %d - \n", item.c_str(), static_cast<int>(j));
    else
      out.Format("%s %d - %d   %.*s\n", item.c_str(), static_cast<int>(j),
                 static_cast<int>(state.timeVal), static_cast<int>(user.size()), user.data());
  }
}

void PrintDiaryList(Out &out, const char *label, const KQDiaryList *list) {
  const uint32_t count = CountOf(list);
  const std::size_t indent = ItemIndent(label);
  const std::string entry = Blanks(indent);
  // Diary texts sit three columns past their entry line, or at three blanks when the item indent
  // dropped to 0.
  const std::string text = Blanks(indent == 0 ? 3 : indent + 3);
  out.Format("%s %u diary entries\n", label, count);
  for (uint32_t i = 0; i < count; ++i) {
    const KQDiaryStruct &item = list->items[i];
    const std::string_view user(item.user, strnlen(item.user, sizeof item.user));
    out.Format("%s %d   %.*s\n", entry.c_str(), static_cast<int>(item.timeVal),
               static_cast<int>(user.size()), user.data());
    // The blanks serve as PrintText's label, so the text follows them after one more blank; a null
    // text leaves a line of blanks alone.
    PrintText(out, text.c_str(), item.value);
  }
}

void PrintStatusHistoryValue(Out &out, const char *label, const char *text) {
  // The decoder is taken from the current session's seams at each call.
  PrintDecoded<KQStatusHistoryList>(out, label, text, "DECODE STATUS-HISTORY FAILURE",
                                    CurrentSessionSeams().decodeStatusHistory,
                                    PrintStatusHistoryList, FreeKQStatusHistoryList);
}

void PrintDiaryValue(Out &out, const char *label, const char *text) {
  PrintDecoded<KQDiaryList>(out, label, text, "DECODE DIARY FAILURE",
                            CurrentSessionSeams().decodeDiary, PrintDiaryList, FreeKQDiaryList);
}

void PrintFieldValueStruct(Out &out, const char *prefix, const KQFieldValueStruct *fieldValue) {
  out.Format("%sField Value Struct:\n", prefix);
  if (fieldValue == nullptr) return;
  const std::string child = ChildPrefix(prefix, 50);
  out.Append(child);
  PrintUnsigned(out, "Field Id:", fieldValue->fieldId);
  const KQValueStruct &value = fieldValue->value;
  // Password fields are checked first, so their value is replaced by the masked text whatever its
  // type.
  if (IsPasswordField(fieldValue->fieldId)) {
    out.Format("%sValue: (char) %s\n", child.c_str(), kMaskedSecret);
  } else if (fieldValue->fieldId == 15 && value.dataType == KQ_DATA_TYPE_CHAR) {
    // The decoded list's label is the child prefix followed by "Value:", so its item lines indent
    // from there by ItemIndent.
    PrintStatusHistoryValue(out, (child + "Value:").c_str(), value.u.charVal);
  } else {
    PrintValueStruct(out, child.c_str(), &value);
  }
}

void PrintFieldValueList(Out &out, const char *prefix, const KQFieldValueList *list) {
  const uint32_t count = CountOf(list);
  out.Format("%sField Value List: %u items\n", prefix, count);
  const std::string child = ChildPrefix(prefix, 50);
  for (uint32_t i = 0; i < count; ++i) PrintFieldValueStruct(out, child.c_str(), &list->items[i]);
}

void PrintFieldValueListList(Out &out, const KQFieldValueListList *list) {
  const uint32_t count = CountOf(list);
  out.Format("Field Value List List: %u items\n", count);
  for (uint32_t i = 0; i < count; ++i) PrintFieldValueList(out, "   ", &list->items[i]);
}

void PrintEntryListList(Out &out, const KQEntryListList *list) {
  const uint32_t count = CountOf(list);
  out.Format("Entry List List: %u items\n", count);
  for (uint32_t i = 0; i < count; ++i) {
    const KQEntryListStruct &entry = list->items[i];
    out.Append("   Entry List Struct:\n");
    // An entry without ids prints only its "Entry List Struct:" line, and its short description is
    // skipped too.
    if (CountOf(&entry.entryId) == 0) continue;
    PrintEntryIds(out, "      Entry Id: ", entry.entryId);
    PrintText(out, "      Short Description:", entry.shortDesc);
  }
}

void PrintEntryListFieldValueList(Out &out, const KQEntryListFieldValueList *list) {
  const uint32_t count = CountOf(list);
  out.Format("Entry List Field Value List: %u items\n", count);
  for (uint32_t i = 0; i < count; ++i) {
    const KQEntryListFieldValueStruct &entry = list->items[i];
    out.Append("Entry List Struct:\n");
    if (CountOf(&entry.entryId) == 0) continue;
    PrintEntryIds(out, "   Entry Id: ", entry.entryId);
    out.Append("   Entry Field/Value List:\n");
    // A null value list leaves just the "Entry Field/Value List:" header.
    if (entry.entryValues != nullptr) PrintFieldValueList(out, "   ", entry.entryValues);
  }
}

void PrintMultiSchemaFieldFuncValueStruct(Out &out,
                                          const KQMultiSchemaFieldFuncValueStruct *value) {
  out.Append("Multi Schema Field Func Value Struct:\n");
  if (value == nullptr) return;
  const KQMultiSchemaFieldFuncStruct &field = value->fieldFunc;
  out.Format("   Entry Result Set: %.*s\n",
             static_cast<int>(strnlen(field.queryFromAlias, sizeof field.queryFromAlias)),
             field.queryFromAlias);
  out.Format("   Entry ID: %d\n", static_cast<int32_t>(field.fieldId));
  out.Format("   Func ID: %d\n", field.funcId);
  out.Append("   Entry Field/Value List:\n");
  if (IsPasswordField(field.fieldId))
    out.Format("Value: (char) %s\n", kMaskedSecret);
  else if (field.fieldId == 15 && value->value.dataType == KQ_DATA_TYPE_CHAR)
    PrintStatusHistoryValue(out, "Value:", value->value.u.charVal);
  else
    PrintValueStruct(out, "", &value->value);
}

void PrintMultiSchemaFieldFuncValueListList(Out &out,
                                            const KQMultiSchemaFieldFuncValueListList *rows) {
  const uint32_t count = CountOf(rows);
  out.Format("Multi Schema Field Func Value List List: %u items\n", count);
  for (uint32_t i = 0; i < count; ++i) {
    const KQMultiSchemaFieldFuncValueList &row = rows->items[i];
    const uint32_t values = CountOf(&row);
    out.Format("Multi Schema Field Func Value List: %u items\n", values);
    for (uint32_t j = 0; j < values; ++j) PrintMultiSchemaFieldFuncValueStruct(out, &row.items[j]);
  }
}

void PrintStatisticsResultStruct(Out &out, const char *prefix,
                                 const KQStatisticsResultStruct *result) {
  if (result == nullptr) return;
  // From a 40-character prefix on, the group and stat lines start at column zero.
  const bool indented = std::strlen(prefix) < 40;
  const std::string base = indented ? prefix : "";
  const uint32_t count = CountOf(&result->groupByValues);
  for (uint32_t i = 0; i < count; ++i)
    PrintValueStruct(out, (base + (i == 0 ? "Grouped by " : " then by ")).c_str(),
                     &result->groupByValues.items[i]);
  // The result follows its grouping values as "   Stat Value: ...".
  PrintValueStruct(out, (base + "   Stat ").c_str(), &result->result);
}

void PrintStatisticsResultList(Out &out, const char *prefix, const KQStatisticsResultList *list) {
  const uint32_t count = CountOf(list);
  out.Format("%sStatistics Result List: %u items\n", prefix, count);
  const std::string child = ChildPrefix(prefix, 40);
  for (uint32_t i = 0; i < count; ++i)
    PrintStatisticsResultStruct(out, child.c_str(), &list->items[i]);
}

void PrintEntryBlockList(Out &out, const KQEntryBlockList *list) {
  const uint32_t count = CountOf(list);
  out.Format("Entry Block List: %u items\n", count);
  for (uint32_t i = 0; i < count; ++i) {
    out.Append("Entry Block:\n");
    out.Format("   Block size: %d\n", static_cast<int32_t>(list->items[i].blockSize));
  }
}

void PrintBulkStatusStruct(Out &out, const char *prefix, const KQStatusStruct *status) {
  static constexpr const char *kTypes[] = {"NOTE\n", "WARNING\n", "ERROR\n"};
  out.Format("%sStatus Struct :\n", prefix);
  out.Format("%s   Message type : ", prefix);
  // Message types 0 to 2 map to NOTE, WARNING and ERROR; any other type prints "<unknown type>".
  const char *type = WordOf(kTypes, status->messageType);
  out.Append(type != nullptr ? type : "<unknown type>\n");
  PrefixedInteger(out, prefix, "   Message number : ", status->messageNum);
  PrefixedText(out, prefix, "   Message: ", status->messageText);
  if (status->appendedText != nullptr && status->appendedText[0] != '\0')
    PrefixedText(out, prefix, "   Appended: ", status->appendedText);
}

void PrintBulkStatusList(Out &out, const char *prefix, const KQStatusList *list) {
  const uint32_t count = CountOf(list);
  out.Format("%sStatus List : %u items\n", prefix, count);
  for (uint32_t i = 0; i < count; ++i) PrintBulkStatusStruct(out, prefix, &list->items[i]);
}

void PrintBulkEntryReturnList(Out &out, const KQBulkEntryReturnList *list) {
  // Unlike the other list printers, a null list prints nothing, rather than a header with 0 items.
  if (list == nullptr) return;
  const uint32_t count = CountOf(list);
  out.Format("Bulk Entry Result List : %u items\n", count);
  constexpr char kPrefix[] = "      ";
  for (uint32_t i = 0; i < count; ++i) {
    const KQBulkEntryReturn &result = list->items[i];
    out.Format("   Entry Call Type : %u\n", result.entryCallType);
    switch (result.entryCallType) {
      case KQ_BULK_ENTRY_CREATE:
      case KQ_BULK_ENTRY_MERGE:
        PrintText(out, "      Entry id: ", result.entryId);
        break;
      case KQ_BULK_ENTRY_SET:
      case KQ_BULK_ENTRY_DELETE:
      case KQ_BULK_ENTRY_XML_DELETE:
        break;
      case KQ_BULK_ENTRY_XML_CREATE:
      case KQ_BULK_ENTRY_XML_SET:
        out.Format("      %s\n", result.document != nullptr ? result.document : "");
        break;
      default:
        // An unrecognised call type prints only its number, and continue skips its status list as
        // well.
        continue;
    }
    // Every recognised call type reaches this, including those that print no details, so each gets
    // its status list at six blanks.
    PrintBulkStatusList(out, kPrefix, &result.status);
  }
}

}  // namespace kq::recording
