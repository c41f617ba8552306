// Command-file forms of lists, values, qualifiers and assignments.
#include <cstring>

#include "recording/command_arguments.h"
#include "recording/print_scalars.h"
#include "recording/secrets.h"
#include "wire/qualifier_visit.h"

namespace kq::recording {
namespace {

// N is the declared length of the array, so the writer gets the whole buffer as its bound rather
// than a length found by scanning. Only real arrays bind here; a pointer argument would not
// compile.
template <std::size_t N>
void WriteFixed(Cmd &out, const char (&text)[N]) {
  WriteFixedTextLine(out, text, N);
}

// A list's count and each element through `write`.
template <typename List, typename Write>
void WriteCounted(Cmd &out, const List *list, Write write) {
  // The count is read once and used both for the count line and as the loop bound, so the reader
  // always finds as many element groups as the number it was told. For example, three items give
  // "3" followed by three groups.
  const uint32_t count = CountOf(list);
  WriteUnsignedLine(out, count);
  for (uint32_t i = 0; i < count; ++i) write(list->items[i]);
}

void WriteCurrencyCode(Cmd &out, const KQCurrencyCodeType &code) {
  // strnlen stops at the end of the array, so a code that fills every byte with no terminator is
  // still read only within it. A code array holding "EUR" and a terminator becomes the
  // three-character string "EUR".
  std::string text(code, strnlen(code, sizeof code));
  WriteFreeTextLine(out, text.c_str());
}

}  // namespace

void WriteEntryIdList(Cmd &out, const KQEntryIdList *list) {
  // Each id goes through the fixed-width writer, bounded by the size of KQEntryIdType.
  WriteCounted(out, list, [&](const KQEntryIdType &id) { WriteFixed(out, id); });
}

void WriteEntryIdListList(Cmd &out, const KQEntryIdListList *list) {
  // Each inner list writes its own count line and then its ids, so the output nests counts: the
  // outer count, then for each inner list a count and its ids.
  WriteCounted(out, list, [&](const KQEntryIdList &ids) { WriteEntryIdList(out, &ids); });
}

void WriteInternalIdList(Cmd &out, const KQInternalIdList *list) {
  // Each internal id is written on its own line, unsigned.
  WriteCounted(out, list, [&](KQInternalId id) { WriteUnsignedLine(out, id); });
}

void WriteInternalIdList(Cmd &out, const KQUnsignedIntList *list) {
  // This overload of the same name takes a plain unsigned-int list and writes it the same way as
  // internal ids, one unsigned line per number.
  WriteCounted(out, list, [&](uint32_t number) { WriteUnsignedLine(out, number); });
}

void WriteInternalIdList(Cmd &out, const KQTimestampList *list) {
  // The cast to uint32_t keeps only the low 32 bits if KQTimestamp is wider, so each time is
  // written as an unsigned 32-bit line.
  WriteCounted(out, list,
               [&](KQTimestamp time) { WriteUnsignedLine(out, static_cast<uint32_t>(time)); });
}

void WriteInternalIdList(Cmd &out, const KQContainerTypeList *list) {
  // The signed type is written as unsigned, so a value of -1 prints as 4294967295.
  WriteCounted(out, list,
               [&](int32_t type) { WriteUnsignedLine(out, static_cast<uint32_t>(type)); });
}

void WriteNameList(Cmd &out, const KQNameList *list) {
  WriteCounted(out, list, [&](const KQNameType &name) { WriteFixed(out, name); });
}

void WriteBooleanList(Cmd &out, const KQBooleanList *list) {
  // Any nonzero flag is written as true, so stored values such as 1 and 2 produce the same line.
  WriteCounted(out, list, [&](KQBoolean flag) { WriteBooleanLine(out, flag != 0); });
}

void WriteEnumItemList(Cmd &out, const KQEnumItemList *list) {
  // Each item is written as its name in fixed width, then its number.
  WriteCounted(out, list, [&](const KQEnumItemStruct &item) {
    WriteFixed(out, item.itemName);
    WriteUnsignedLine(out, item.itemNumber);
  });
}

void WriteStatusHistoryList(Cmd &out, const KQStatusHistoryList *list) {
  // Each entry is written as the user in fixed width, then the time as an unsigned line.
  WriteCounted(out, list, [&](const KQStatusHistoryStruct &state) {
    WriteFixed(out, state.user);
    WriteUnsignedLine(out, state.timeVal);
  });
}

void WriteDiaryList(Cmd &out, const KQDiaryList *list) {
  // Each diary entry takes three lines in this order: user, time, then its text.
  WriteCounted(out, list, [&](const KQDiaryStruct &entry) {
    WriteFixed(out, entry.user);
    WriteUnsignedLine(out, entry.timeVal);
    WriteTextLine(out, entry.value);
  });
}

void WriteSortList(Cmd &out, const KQSortList *list) {
  WriteCounted(out, list, [&](const KQPermissionStruct &sort) {
    // Both members are printed unsigned. WritePermissionList prints the same two members of
    // KQPermissionStruct as signed numbers.
    out.Format("%u\n%u\n", sort.groupId, sort.permissions);  // field id, sort order
  });
}

void WriteEntryListFieldList(Cmd &out, const KQEntryListFieldList *list) {
  WriteCounted(out, list, [&](const KQEntryListFieldStruct &field) {
    // The field id and column width come first, then the separator in fixed width.
    out.Format("%u\n%u\n", field.fieldId, field.columnWidth);
    WriteFixed(out, field.separator);
  });
}

void WritePermissionList(Cmd &out, const KQPermissionList *list) {
  WriteCounted(out, list, [&](const KQPermissionStruct &permission) {
    // Casting to int32_t means an id or mask with its top bit set prints as a negative number.
    out.Format("%d\n%d\n", static_cast<int32_t>(permission.groupId),
               static_cast<int32_t>(permission.permissions));
  });
}

void WriteIndexList(Cmd &out, const KQIndexList *list) {
  WriteCounted(out, list, [&](const KQIndexStruct &index) {
    // The count is capped at 16 before it is written, so the count line always matches the number
    // of ids that follow, and the loop reads at most sixteen entries. A numFields of 20 writes
    // "16" and then sixteen ids.
    const uint32_t fields = index.numFields < 16 ? index.numFields : 16;
    WriteUnsignedLine(out, fields);
    for (uint32_t i = 0; i < fields; ++i) WriteUnsignedLine(out, index.fieldIds[i]);
    WriteBooleanLine(out, index.unique != 0);
  });
}

void WriteContainerOwnerObjList(Cmd &out, const KQContainerOwnerObjList *list) {
  WriteCounted(out, list, [&](const KQContainerOwnerObj &owner) {
    WriteUnsignedLine(out, owner.type);
    // Owner types 0 and 1 write only the type line. Any other type is followed by the owner name.
    if (owner.type != 0 && owner.type != 1) WriteFixed(out, owner.ownerName);
  });
}

void WriteCoordList(Cmd &out, const KQCoordList *list) {
  // Both coordinates are printed signed, x first and then y.
  WriteCounted(out, list,
               [&](const KQCoordStruct &point) { out.Format("%d\n%d\n", point.x, point.y); });
}

void WriteByteList(Cmd &out, const KQByteList *list) {
  // A null list still writes two lines, a type of 0 and a size of 0, so the reader keeps its
  // place.
  if (list == nullptr) {
    out.Append("0\n0\n");
    return;
  }
  // A null byte pointer forces the size to 0 even when numItems is nonzero. This stops the loop
  // from reading through a missing buffer.
  const uint32_t size = list->bytes != nullptr ? list->numItems : 0;
  out.Format("%u\n%u\n", list->type, size);
  if (size == 0) return;
  // Each byte is written in hex on its own line. The closing empty line is written only when at
  // least one byte was written, because the early return skips it.
  for (uint32_t i = 0; i < size; ++i) out.Format("%x\n", list->bytes[i]);
  WriteEmptyLine(out);
}

void WriteImageDataStruct(Cmd &out, const KQImageDataStruct *image) {
  // Unlike a byte list, a null image writes nothing at all, not even a size line.
  if (image == nullptr) return;
  const uint32_t size = image->bytes != nullptr ? image->numItems : 0;
  WriteUnsignedLine(out, size);
  if (size == 0) return;
  for (uint32_t i = 0; i < size; ++i)
    out.Format("%x\n", static_cast<unsigned>(static_cast<unsigned char>(image->bytes[i])));
  WriteEmptyLine(out);
}

// Writes only the payload of a value and never its type line. A null value, or a type not listed
// in the switch, writes nothing.
void WriteValueStruct(Cmd &out, const KQValueStruct *value) {
  if (value == nullptr) return;
  const auto &u = value->u;
  switch (value->dataType) {
    case KQ_DATA_TYPE_KEYWORD:
      WriteUnsignedLine(out, u.keyNum);
      break;
    case KQ_DATA_TYPE_ULONG:
      WriteUnsignedLine(out, u.ulongVal);
      break;
    case KQ_DATA_TYPE_INTEGER:
      WriteSignedLine(out, u.intVal);
      break;
    case KQ_DATA_TYPE_ENUM:
      // Enum and bitmask values are cast to int32_t, so large values print as negative numbers.
      WriteSignedLine(out, static_cast<int32_t>(u.enumVal));
      break;
    case KQ_DATA_TYPE_TIME:
      WriteSignedLine(out, u.timeVal);
      break;
    case KQ_DATA_TYPE_BITMASK:
      WriteSignedLine(out, static_cast<int32_t>(u.maskVal));
      break;
    case KQ_DATA_TYPE_DATE:
      WriteSignedLine(out, u.dateVal);
      break;
    case KQ_DATA_TYPE_TIME_OF_DAY:
      WriteSignedLine(out, u.timeOfDayVal);
      break;
    case KQ_DATA_TYPE_REAL:
      // %f always prints six decimals, so 2.5 is written as "2.500000".
      out.Format("%f\n", u.realVal);
      break;
    case KQ_DATA_TYPE_CHAR:
      WriteFreeTextLine(out, u.charVal);
      break;
    case KQ_DATA_TYPE_DIARY:
      WriteFreeTextLine(out, u.diaryVal);
      break;
    case KQ_DATA_TYPE_DECIMAL:
      WriteFreeTextLine(out, u.decimalVal);
      break;
    case KQ_DATA_TYPE_VIEW:
      WriteFreeTextLine(out, u.viewVal);
      break;
    case KQ_DATA_TYPE_DISPLAY:
      WriteFreeTextLine(out, u.displayVal);
      break;
    case KQ_DATA_TYPE_BYTES:
      WriteByteList(out, u.byteListVal);
      break;
    case KQ_DATA_TYPE_ATTACH: {
      const KQAttachStruct *attach = u.attachVal;
      if (attach == nullptr) break;
      // The name line is written only when a name is present, so the number of lines for an
      // attachment varies.
      if (attach->name != nullptr) WriteTextLine(out, attach->name);
      WriteUnsignedLine(out, attach->loc.locType);
      // The filename line follows only for the filename location kind, and only when the filename
      // is non-null. Other kinds write just the location type.
      if (attach->loc.locType == KQ_LOC_FILENAME && attach->loc.u.filename != nullptr)
        WriteTextLine(out, attach->loc.u.filename);
      break;
    }
    case KQ_DATA_TYPE_CURRENCY: {
      const KQCurrencyStruct *currency = u.currencyVal;
      // A null currency writes a single empty line in place of the three lines a filled currency
      // writes.
      if (currency == nullptr) {
        WriteEmptyLine(out);
        break;
      }
      WriteFreeTextLine(out, currency->value);
      WriteCurrencyCode(out, currency->currencyCode);
      WriteSignedLine(out, currency->conversionDate);
      break;
    }
    case KQ_DATA_TYPE_COORDS:
      WriteCoordList(out, u.coordListVal);
      break;
    default:
      break;
  }
}

// The type line comes first so that a reader can pick how to parse the payload that follows. Null
// writes nothing.
void WriteTypedValue(Cmd &out, const KQValueStruct *value) {
  if (value == nullptr) return;
  WriteUnsignedLine(out, value->dataType);
  WriteValueStruct(out, value);
}

void WriteValueList(Cmd &out, const KQValueList *list) {
  // Each element is a full typed value: its type line, then its payload.
  WriteCounted(out, list, [&](const KQValueStruct &value) { WriteTypedValue(out, &value); });
}

void WritePropList(Cmd &out, const KQPropList *list) {
  // Each property is written as its field id, then its typed value.
  WriteCounted(out, list, [&](const KQPropStruct &property) {
    WriteUnsignedLine(out, property.fieldId);
    WriteTypedValue(out, &property.value);
  });
}

void WriteFieldValueList(Cmd &out, const KQFieldValueList *list) {
  WriteCounted(out, list, [&](const KQFieldValueStruct &pair) {
    WriteUnsignedLine(out, pair.fieldId);
    // For a password field the real value is never written. It is replaced by masked text, and the
    // type line is forced to CHAR so the reader parses the mask as text whatever the field's real
    // type is.
    if (IsPasswordField(pair.fieldId)) {
      WriteUnsignedLine(out, KQ_DATA_TYPE_CHAR);
      WriteTextLine(out, kMaskedSecret);
    } else {
      WriteTypedValue(out, &pair.value);
    }
  });
}

namespace {

// The part of a currency field that carries a currency code.
constexpr uint32_t kCurrencyCodePart = 4;

// The lines of a qualifier node after its operation, depth first.
struct QualifierLines {
  Cmd &out;

  void Empty(const KQQualifierStruct &) {}
  // Each child is written inside Deeper with "0\n" as the fallback. A child past the depth limit
  // therefore appears as an empty qualifier line and is not walked any further.
  void AndOr(const KQQualifierStruct &node) {
    Deeper(out, "0\n", [&] { WriteQualifierStruct(out, node.u.andor.left); });
    Deeper(out, "0\n", [&] { WriteQualifierStruct(out, node.u.andor.right); });
  }
  void Not(const KQQualifierStruct &node) {
    Deeper(out, "0\n", [&] { WriteQualifierStruct(out, node.u.notQual); });
  }
  void Relation(const KQQualifierStruct &node) {
    // A relation node with no relation writes a single "0" line. Otherwise its operation and both
    // operands are written inside one Deeper level.
    const KQRelOpStruct *relation = node.u.relOp;
    if (relation == nullptr) {
      out.Append("0\n");
      return;
    }
    Deeper(out, "0\n", [&] {
      WriteUnsignedLine(out, relation->operation);
      WriteFieldValueOrArithStruct(out, &relation->left);
      WriteFieldValueOrArithStruct(out, &relation->right);
    });
  }
  void Other(const KQQualifierStruct &) {}
};

// The lines of an operand after its tag.
struct OperandLines {
  Cmd &out;

  void Field(const KQFieldValueOrArithStruct &operand) {
    // Single-form operands write the bare field id, with no alias line.
    WriteUnsignedLine(out, operand.u.fieldId);
  }
  void Variable(const KQFieldValueOrArithStruct &operand) {
    WriteUnsignedLine(out, operand.u.variable);
  }
  void Value(const KQFieldValueOrArithStruct &operand) { WriteTypedValue(out, &operand.u.value); }
  void Arithmetic(const KQFieldValueOrArithStruct &operand) {
    const KQArithOpStruct *arithmetic = operand.u.arithOp;
    // The fallback here is empty, so an arithmetic operand past the depth limit leaves only its
    // tag line. Negation writes no left operand, only the right.
    if (arithmetic == nullptr) return;
    Deeper(out, "", [&] {
      WriteUnsignedLine(out, arithmetic->operation);
      if (arithmetic->operation != KQ_ARITHMETIC_NEGATE)
        WriteFieldValueOrArithStruct(out, &arithmetic->left);
      WriteFieldValueOrArithStruct(out, &arithmetic->right);
    });
  }
  void StatusHistory(const KQFieldValueOrArithStruct &operand) {
    out.Format("%u\n%u\n", operand.u.statHistory.enumVal, operand.u.statHistory.userOrTime);
  }
  void ValueSet(const KQFieldValueOrArithStruct &operand) {
    WriteValueList(out, &operand.u.valueSet);
  }
  void Currency(const KQFieldValueOrArithStruct &operand) {
    const KQCurrencyPartStruct *part = operand.u.currencyField;
    if (part == nullptr) return;
    // The field id and part tag are written together. The currency code follows only for the code
    // part.
    out.Format("%u\n%u\n", part->fieldId, part->partTag);
    if (part->partTag == kCurrencyCodePart) WriteFixed(out, part->currencyCode);
  }
  void Query(const KQFieldValueOrArithStruct &operand) {
    // A null query leaves only the tag line. The qualifier inside the query takes its own extra
    // level, so each query operand uses two levels: the query and its qualifier.
    const KQQueryValueStruct *query = operand.u.queryValue;
    if (query == nullptr) return;
    Deeper(out, "", [&] {
      WriteFixed(out, query->formName);
      WriteFixed(out, query->server);
      Deeper(out, "0\n", [&] { WriteQualifierStruct(out, query->qualifier); });
      WriteUnsignedLine(out, query->valueField);
      WriteUnsignedLine(out, query->multiMatch);
    });
  }
  void Other(const KQFieldValueOrArithStruct &) {}
};

}  // namespace

// A null qualifier writes "0\n", the same line an empty operation gives. This top-level call adds
// no depth; the levels are counted inside the node visitors.
void WriteQualifierStruct(Cmd &out, const KQQualifierStruct *qualifier) {
  if (qualifier == nullptr) {
    out.Append("0\n");
    return;
  }
  WriteUnsignedLine(out, qualifier->operation);
  wire::VisitQualifier(*qualifier, QualifierLines{out});
}

void WriteQualifierList(Cmd &out, const KQQualifierList *list) {
  // A null list writes no lines at all, not even a count.
  if (list == nullptr) return;
  WriteCounted(out, list,
               [&](const KQQualifierStruct &qualifier) { WriteQualifierStruct(out, &qualifier); });
}

void WriteFieldValueOrArithStruct(Cmd &out, const KQFieldValueOrArithStruct *operand) {
  // A null operand writes a tag of 0 with no further lines.
  if (operand == nullptr) {
    out.Append("0\n");
    return;
  }
  WriteUnsignedLine(out, operand->tag);
  wire::VisitOperand(*operand, OperandLines{out});
}

void WriteAssignFieldStruct(Cmd &out, const KQAssignFieldStruct *field) {
  if (field == nullptr) return;
  WriteFixed(out, field->server);
  WriteFixed(out, field->schema);
  const KQAssignFieldDataStruct &data = field->dataField;
  // Only tags 1, 4 and 6 (6 only with a non-null currency part) write lines after the tag. Any
  // other tag writes just the tag, and the qualifier and option lines always follow.
  WriteUnsignedLine(out, data.tag);
  if (data.tag == 1) {
    WriteUnsignedLine(out, data.u.fieldId);
  } else if (data.tag == 4) {
    out.Format("%u\n%u\n", data.u.statHistory.enumVal, data.u.statHistory.userOrTime);
  } else if (data.tag == 6 && data.u.currencyField != nullptr) {
    const KQCurrencyPartStruct &part = *data.u.currencyField;
    out.Format("%u\n%u\n", part.fieldId, part.partTag);
    // Part tag 4 is the same value as kCurrencyCodePart. Only that part carries a currency code
    // line.
    if (part.partTag == 4) WriteFixed(out, part.currencyCode);
  }
  WriteQualifierStruct(out, &field->qualifier);
  out.Format("%u\n%u\n", field->firstOption, field->secondOption);
}

void WriteDDEStruct(Cmd &out, const KQDDEStruct *dde) {
  if (dde == nullptr) return;
  WriteTextLine(out, dde->serviceName);
  WriteTextLine(out, dde->topic);
  WriteUnsignedLine(out, dde->action);
  WriteTextLine(out, dde->pathToProgram);
  // Action 3 writes no command line. The item is written last through WriteOptionalText.
  if (dde->action != 3) WriteTextLine(out, dde->command);
  WriteOptionalText(out, dde->item);
}

void WriteAssignStruct(Cmd &out, const KQAssignStruct *assign) {
  if (assign == nullptr) return;
  // The assignment type line is always written. Types not listed in the switch are followed by no
  // further lines.
  WriteUnsignedLine(out, assign->assignType);
  const auto &u = assign->u;
  switch (assign->assignType) {
    case KQ_ASSIGN_VALUE:
      WriteTypedValue(out, &u.value);
      break;
    case KQ_ASSIGN_FIELD:
      // Uses an empty fallback, so an assignment field past the depth limit leaves only the type
      // line.
      Deeper(out, "", [&] { WriteAssignFieldStruct(out, u.field); });
      break;
    case KQ_ASSIGN_PROCESS:
      // The process text is written with its password part masked.
      WriteTextLine(out, MaskPasswordPart(u.process).c_str());
      break;
    case KQ_ASSIGN_ARITHMETIC:
      if (const KQArithOpAssignStruct *arith = u.arithOp) {
        Deeper(out, "", [&] {
          WriteUnsignedLine(out, arith->operation);
          // Operation 6 writes only the right operand, so the reader must expect a single operand
          // after that operation.
          if (arith->operation != 6) WriteAssignStruct(out, &arith->operandLeft);
          WriteAssignStruct(out, &arith->operandRight);
        });
      }
      break;
    case KQ_ASSIGN_FUNCTION:
      if (const KQFunctionAssignStruct *function = u.function) {
        // The count is taken once, so the count line and the loop use the same value. With no
        // parameters only one level is charged, because there is no list to enter. For example,
        // count 0 charges 1 level and count 3 charges 2.
        const uint32_t count = CountOf(&function->parameterList);
        // The function and its list of parameters: two levels.
        Deeper(
            out, "",
            [&] {
              out.Format("%u\n%u\n", function->functionCode, count);
              for (uint32_t i = 0; i < count; ++i)
                WriteAssignStruct(out, &function->parameterList.items[i]);
            },
            count != 0 ? 2 : 1);
      }
      break;
    case KQ_ASSIGN_DDE:
      WriteDDEStruct(out, u.dde);
      break;
    case KQ_ASSIGN_SQL:
      if (const KQAssignSQLStruct *sql = u.sql) {
        WriteFixed(out, sql->server);
        // The SQL command is masked before writing. Its three numeric options follow on separate
        // lines.
        WriteTextLine(out, MaskPasswordPart(sql->sqlCommand).c_str());
        out.Format("%u\n%u\n%u\n", sql->valueIndex, sql->noMatchOption, sql->multiMatchOption);
      }
      break;
    case KQ_ASSIGN_FILTER_API:
      // As with functions, an empty input list charges one level instead of two.
      if (const KQAssignFilterApiStruct *filterApi = u.filterApi) {
        // The service and its list of inputs: two levels.
        Deeper(
            out, "",
            [&] {
              WriteFixed(out, filterApi->serviceName);
              WriteCounted(out, &filterApi->inputValues,
                           [&](const KQAssignStruct &input) { WriteAssignStruct(out, &input); });
              WriteUnsignedLine(out, filterApi->valueIndex);
            },
            CountOf(&filterApi->inputValues) != 0 ? 2 : 1);
      }
      break;
    default:
      break;
  }
}

void WriteFieldAssignList(Cmd &out, const KQFieldAssignList *list) {
  // Each entry is written as its field id, then the full assignment for that field.
  WriteCounted(out, list, [&](const KQFieldAssignStruct &field) {
    WriteUnsignedLine(out, field.fieldId);
    WriteAssignStruct(out, &field.assignment);
  });
}

void WriteSetFieldsActionStruct(Cmd &out, const KQSetFieldsActionStruct *action) {
  if (action == nullptr) return;
  // The field list comes first, then the sample server and sample form in fixed width.
  WriteFieldAssignList(out, &action->fieldList);
  WriteFixed(out, action->sampleServer);
  WriteFixed(out, action->sampleSchema);
}

void WritePushFieldsList(Cmd &out, const KQPushFieldsList *list) {
  // An empty or zero-count list writes nothing, not even a "0" line, unlike the other lists here.
  // A push-fields action with no entries goes straight to its sample server line.
  if (CountOf(list) == 0) return;
  WriteCounted(out, list, [&](const KQPushFieldsStruct &push) {
    WriteAssignFieldStruct(out, &push.field);
    WriteAssignStruct(out, &push.assign);
  });
}

void WritePushFieldsActionStruct(Cmd &out, const KQPushFieldsActionStruct *action) {
  if (action == nullptr) return;
  // The push list comes first, then the sample server and sample form.
  WritePushFieldsList(out, &action->pushFieldsList);
  WriteFixed(out, action->sampleServer);
  WriteFixed(out, action->sampleSchema);
}

}  // namespace kq::recording
