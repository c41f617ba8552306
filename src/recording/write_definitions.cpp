// Command-file forms of the parts of form, container and workflow
// definitions, server settings, export items, overlays and signals.
#include <bit>
#include <cstring>

#include "recording/command_arguments.h"
#include "recording/print_scalars.h"
#include "recording/secrets.h"

namespace kq::recording {
namespace {

template <std::size_t N>
void WriteFixed(Cmd &out, const char (&text)[N]) {
  // Passes the whole array size as the bound, even for text that fills the array.
  WriteFixedTextLine(out, text, N);
}

template <std::size_t N>
void WriteFixedFree(Cmd &out, const char (&text)[N]) {
  // Copies only up to the first NUL or N characters, so an array without a terminator stays in
  // bounds before it is written as free text.
  std::string copy(text, strnlen(text, N));
  WriteFreeTextLine(out, copy.c_str());
}

// The number of set bits among the lowest `bits` and each set bit's number.
void WriteBitNumbers(Cmd &out, uint32_t mask, int bits) {
  // At 32 or more bits the mask is kept whole, because shifting 1u by 32 is undefined. For
  // example, mask 0b1010 with 7 bits writes 2, then 1 and 3.
  const uint32_t kept = bits >= 32 ? mask : mask & ((1u << bits) - 1);
  WriteUnsignedLine(out, static_cast<uint32_t>(std::popcount(kept)));
  for (int bit = 0; bit < bits; ++bit)
    if ((kept & (1u << bit)) != 0) WriteUnsignedLine(out, static_cast<uint32_t>(bit));
}

void WriteSchedule(Cmd &out, const KQDayStruct &when) {
  // Days of the month, weekdays and hours, each written as a count followed by its bit numbers,
  // then the minute.
  WriteBitNumbers(out, static_cast<uint32_t>(when.monthday), 31);
  WriteBitNumbers(out, static_cast<uint32_t>(when.weekday), 7);
  WriteBitNumbers(out, static_cast<uint32_t>(when.hourmask), 24);
  WriteUnsignedLine(out, when.minute);
}

}  // namespace

void WriteCompoundSchema(Cmd &out, const KQCompoundSchema *schema) {
  // A null schema writes only a "1" line.
  if (schema == nullptr) {
    out.Append("1\n");
    return;
  }
  WriteUnsignedLine(out, schema->schemaType);
  // Any other schema type writes just its type number.
  switch (schema->schemaType) {
    case KQ_SCHEMA_JOIN:
      WriteFixed(out, schema->u.join.memberA);
      WriteFixed(out, schema->u.join.memberB);
      WriteQualifierStruct(out, &schema->u.join.joinQual);
      WriteUnsignedLine(out, schema->u.join.option);
      break;
    case KQ_SCHEMA_VIEW:
      WriteFixedFree(out, schema->u.view.viewTableName);
      WriteFixed(out, schema->u.view.name);
      break;
    case KQ_SCHEMA_VENDOR:
      WriteFixedFree(out, schema->u.vendor.vendorName);
      WriteFixedFree(out, schema->u.vendor.vendorTableName);
      break;
    default:
      break;
  }
}

void WriteArchiveInfoStruct(Cmd &out, const KQArchiveInfoStruct *archive) {
  if (archive == nullptr) return;
  WriteUnsignedLine(out, archive->archiveType);
  // The destination form name is written only when the lowest bit of archiveType is set.
  if ((archive->archiveType & 1) != 0) WriteFixed(out, archive->archiveDest.u.formName);
  WriteUnsignedLine(out, archive->enable);
  WriteQualifierStruct(out, &archive->query);
  // A false line goes between the query and the schedule.
  WriteFalseLine(out);
  WriteSchedule(out, archive->archiveWhen);
}

void WriteAuditInfoStruct(Cmd &out, const KQAuditInfoStruct *audit) {
  if (audit == nullptr) return;
  WriteUnsignedLine(out, audit->enable);
  WriteUnsignedLine(out, audit->auditType);
  WriteFixed(out, audit->formName);
  WriteQualifierStruct(out, &audit->query);
}

void WriteEscalationTime(Cmd &out, const KQEscalationTmStruct *time) {
  if (time == nullptr) return;
  WriteUnsignedLine(out, time->escalationTmType);
  // Type 1 writes the interval, and every other type writes the schedule from u.date.
  if (time->escalationTmType == 1)
    WriteUnsignedLine(out, static_cast<uint32_t>(time->u.interval));
  else
    WriteSchedule(out, time->u.date);
}

void WriteDisplayInstanceList(Cmd &out, const KQDisplayInstanceList *list) {
  if (list == nullptr) {
    // A null list writes two zero lines.
    out.Append("0\n0\n");
    return;
  }
  WritePropList(out, &list->commonProps);
  const uint32_t count = CountOf(&list->instances);
  WriteUnsignedLine(out, count);
  for (uint32_t i = 0; i < count; ++i) {
    WriteUnsignedLine(out, list->instances.items[i].vuiId);
    WritePropList(out, &list->instances.items[i].props);
  }
}

void WriteFieldMappingStruct(Cmd &out, const KQFieldMappingStruct *mapping) {
  if (mapping == nullptr) {
    WriteEmptyLine(out);
    return;
  }
  WriteUnsignedLine(out, mapping->fieldType);
  // Type 2 writes two numbers from u.join, and types 3 and 4 write u.view's field name. Any other
  // type writes only the type.
  if (mapping->fieldType == 2)
    out.Format("%u\n%u\n", mapping->u.join.schemaIndex, mapping->u.join.fieldId);
  else if (mapping->fieldType == 3 || mapping->fieldType == 4)
    WriteFixed(out, mapping->u.view.fieldName);
}

void WriteFieldMappingList(Cmd &out, const KQFieldMappingList *list) {
  const uint32_t count = CountOf(list);
  WriteUnsignedLine(out, count);
  for (uint32_t i = 0; i < count; ++i) WriteFieldMappingStruct(out, &list->items[i]);
}

void WriteWorkflowConnectStruct(Cmd &out, const KQWorkflowConnectStruct *connect) {
  if (connect == nullptr) {
    // A null connect writes a zero and an F line.
    out.Append("0\nF\n");
    return;
  }
  WriteSignedLine(out, static_cast<int32_t>(connect->type));
  // Only type 1 carries a form list. For any other type, just the type is written.
  if (connect->type != 1) return;
  const KQNameList *forms = connect->u.schemaList;
  const uint32_t count = CountOf(forms);
  WriteUnsignedLine(out, count);
  for (uint32_t i = 0; i < count; ++i) {
    const KQNameType &form = forms->items[i];
    // strnlen bounds a name that fills the array without a terminator.
    const std::string name(form, strnlen(form, sizeof form));
    WriteTextLine(out, name.c_str());
  }
}

void WriteReferenceStruct(Cmd &out, const KQReferenceStruct *reference) {
  if (reference == nullptr) return;
  WriteFreeTextLine(out, reference->label);
  WriteFreeTextLine(out, reference->description);
  WriteUnsignedLine(out, reference->type);
  const KQReferenceDataStruct &data = reference->reference;
  WriteUnsignedLine(out, data.dataType);
  // Data type 0 writes a name and type 1 writes groups and a value. Other types stop after the
  // type line.
  if (data.dataType == 0) {
    WriteFixedFree(out, data.u.name);
  } else if (data.dataType == 1) {
    WriteInternalIdList(out, &data.u.external.groups);
    WriteValueStruct(out, &data.u.external.value);
  }
}

void WriteReferenceList(Cmd &out, const KQReferenceList *list) {
  const uint32_t count = CountOf(list);
  WriteUnsignedLine(out, count);
  for (uint32_t i = 0; i < count; ++i) WriteReferenceStruct(out, &list->items[i]);
}

void WriteServerInfoList(Cmd &out, const KQServerInfoList *list) {
  const uint32_t count = CountOf(list);
  WriteUnsignedLine(out, count);
  for (uint32_t i = 0; i < count; ++i) {
    const KQServerInfoStruct &item = list->items[i];
    WriteUnsignedLine(out, item.operation);
    // A secret setting with a non-null value is written as a char value of "****", so neither its
    // real type nor its value reaches the file. A null value is written as it is. For example,
    // KQ_SERVER_INFO_DB_PASSWORD with a char value gives the tag, the char type and "****".
    if (IsSecretServerSetting(item.operation) && item.value.dataType != KQ_DATA_TYPE_NULL) {
      WriteUnsignedLine(out, KQ_DATA_TYPE_CHAR);
      WriteTextLine(out, kMaskedSecret);
    } else {
      WriteTypedValue(out, &item.value);
    }
  }
}

void WriteFullTextInfoList(Cmd &out, const KQFullTextInfoList *list) {
  const uint32_t count = CountOf(list);
  WriteUnsignedLine(out, count);
  for (uint32_t i = 0; i < count; ++i) {
    const KQFullTextInfoStruct &item = list->items[i];
    WriteUnsignedLine(out, item.optionTag);
    // The listed tags carry a single value and stop words carry a value list. Any other tag writes
    // only the tag.
    switch (item.optionTag) {
      case KQ_FULL_TEXT_COLLECTION_DIRECTORY:
      case KQ_FULL_TEXT_REINDEX:
      case KQ_FULL_TEXT_CASE_INSENSITIVE:
      case KQ_FULL_TEXT_STATE:
      case KQ_FULL_TEXT_MATCH_OPERATOR:
      case 9:
        WriteTypedValue(out, &item.u.value);
        break;
      case KQ_FULL_TEXT_STOP_WORDS:
        WriteValueList(out, &item.u.valueList);
        break;
      default:
        break;
    }
  }
}

void WriteStructItemList(Cmd &out, const KQStructItemList *list) {
  const uint32_t count = CountOf(list);
  // An empty list writes a single zero and no form line.
  if (count == 0) {
    out.Append("0\n");
    return;
  }
  // This bit on the first item alone picks the header "2" or "1". Only the low 8 bits of each
  // item's type are written, so 0x40000005 gives header "2" and item type 5.
  constexpr uint32_t kSecondForm = 0x40000000u;
  out.Append((list->items[0].type & kSecondForm) != 0 ? "2\n" : "1\n");
  WriteUnsignedLine(out, count);
  for (uint32_t i = 0; i < count; ++i) {
    const KQStructItemStruct &item = list->items[i];
    WriteUnsignedLine(out, item.type & 0xffu);
    WriteFixed(out, item.name);
    // Selected elements are written only when there are some, so an item without them has no count
    // line.
    if (CountOf(&item.selectedElements) != 0) WriteNameList(out, &item.selectedElements);
  }
}

void WriteExportControlStruct(Cmd &out, const KQExportControlStruct *control) {
  // Null and option 0 both write a lone zero, with no name.
  if (control == nullptr || control->option == 0) {
    out.Append("0\n");
    return;
  }
  WriteSignedLine(out, control->option);
  WriteFixed(out, control->name);
}

void WriteLocalizedRequestStruct(Cmd &out, const KQLocalizedRequestStruct *request) {
  if (request == nullptr) {
    // A null request writes a zero type and an empty name line.
    out.Append("0\n\n");
    return;
  }
  const uint32_t type = request->data.messageType;
  WriteUnsignedLine(out, type);
  WriteFixed(out, request->messageName);
  // firstNumber is written only for these message types.
  if (type == 1 || type == 2 || type == 5 || type == 8 || type == 14)
    WriteSignedLine(out, request->data.firstNumber);
}

void WriteOverlayObjectTypeFirst(Cmd &out, const KQOverlayObjectStruct *object) {
  if (object == nullptr) return;
  WriteUnsignedLine(out, object->objectType);
  // Types 14 and 15 write secondName and id in place of name.
  if (object->objectType == 14 || object->objectType == 15) {
    WriteTextLine(out, object->secondName);
    WriteUnsignedLine(out, object->id);
  } else {
    WriteTextLine(out, object->name);
  }
}

void WriteOverlayObjectNameFirst(Cmd &out, const KQOverlayObjectStruct *object) {
  if (object == nullptr) return;
  WriteTextLine(out, object->name);
  WriteUnsignedLine(out, object->objectType);
  // Name always comes first here. For types 14 and 15, secondName and id follow the type.
  if (object->objectType == 14 || object->objectType == 15) {
    WriteTextLine(out, object->secondName);
    WriteUnsignedLine(out, object->id);
  }
}

void WriteLocStruct(Cmd &out, const KQLocStruct *locator) {
  // A null pointer is treated as KQ_LOC_NULL. A buffer gets only a placeholder, and any other type
  // writes nothing.
  const uint32_t type = locator != nullptr ? locator->locType : KQ_LOC_NULL;
  if (type == KQ_LOC_NULL)
    WriteTextLine(out, "<Call was made with NULL locator>");
  else if (type == KQ_LOC_FILENAME)
    WriteTextLine(out, locator->u.filename);
  else if (type == KQ_LOC_BUFFER)
    WriteTextLine(out, "<Call was made with memory buffer>");
}

void WriteSignalList(Cmd &out, const KQSignalList *list) {
  const uint32_t count = CountOf(list);
  WriteUnsignedLine(out, count);
  for (uint32_t i = 0; i < count; ++i) {
    const KQSignalStruct &signal = list->items[i];  // signal type and argument
    // A signal at or above this location writes two empty lines, so every signal still takes two
    // lines after the count.
    if (signal.fileLocation < 0x7FFFFFD0u) {
      WriteUnsignedLine(out, signal.fileLocation);
      WriteTextLine(out, signal.filename);
    } else {
      out.Append("\n\n");
    }
  }
}

}  // namespace kq::recording
