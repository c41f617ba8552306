// Command-file forms of the multi-form query records. The qualifiers and
// operands of the newest layout and of the older one that sub-queries keep
// have the same shape, so one walk writes both.
#include <cstring>

#include "recording/command_arguments.h"
#include "recording/multi_schema_arguments.h"
#include "recording/print_scalars.h"

namespace kq::recording {
namespace {

template <std::size_t N>
void WriteFixed(Cmd &out, const char (&text)[N]) {
  WriteFixedTextLine(out, text, N);
}

void WriteFieldReference(Cmd &out, const KQMultiSchemaFieldIdStruct &field) {
  WriteFixed(out, field.queryFromAlias);
  WriteUnsignedLine(out, field.fieldId);
}

void WriteFieldFunction(Cmd &out, const KQMultiSchemaFieldFuncStruct &field) {
  WriteFixed(out, field.queryFromAlias);
  WriteUnsignedLine(out, field.fieldId);
  WriteSignedLine(out, field.funcId);
}

template <class Qualifier>
void WriteQualifier(Cmd &out, const Qualifier *qualifier);

template <class Source>
void WriteSources(Cmd &out, uint32_t count, const Source *sources);

template <class Query>
void WriteValueSetQuery(Cmd &out, const Query *query) {
  if (query == nullptr) return;
  WriteSources(out, CountOf(&query->queryFromList), query->queryFromList.items);
  WriteFieldReference(out, query->fieldId);
  WriteQualifier(out, query->qualifier);
}

template <class Operand>
void WriteOperand(Cmd &out, const Operand &operand) {
  WriteUnsignedLine(out, operand.tag);
  const auto &u = operand.u;
  switch (operand.tag) {
    case 1:
    case 50:
    case 51:
    case 99:
      WriteFieldReference(out, u.fieldId);
      break;
    case 2:
      WriteTypedValue(out, &u.value);
      break;
    case 3:
      if (u.arithOp != nullptr) {
        WriteUnsignedLine(out, u.arithOp->operation);
        if (u.arithOp->operation != 6) WriteOperand(out, u.arithOp->left);
        WriteOperand(out, u.arithOp->right);
      }
      break;
    case 4:
      out.Format("%u\n%u\n", u.statHistory.enumVal, u.statHistory.userOrTime);
      break;
    case 5:
      WriteValueList(out, &u.valueSet);
      break;
    case 6:
    case 54:
    case 55:
    case 56:
      if constexpr (requires { u.funcCurrencyPart; }) {
        if (const auto *part = u.funcCurrencyPart) {
          WriteFieldFunction(out, part->fieldId);
          WriteUnsignedLine(out, part->partTag);
          if (part->partTag == 4) WriteFixed(out, part->currencyCode);
        }
      } else {
        if (const auto *part = u.currencyPart) {
          WriteFieldReference(out, part->fieldId);
          WriteSignedLine(out, 0);
          WriteUnsignedLine(out, part->partTag);
          if (part->partTag == 4) WriteFixed(out, part->currencyCode);
        }
      }
      break;
    // The value-set sub-query is the arm of this tag.
    case 53:
      WriteValueSetQuery(out, u.valueSetQuery);
      break;
    default:
      break;
  }
}

template <class Qualifier>
void WriteQualifier(Cmd &out, const Qualifier *qualifier) {
  if (qualifier == nullptr) {
    out.Append("0\n");
    return;
  }
  WriteUnsignedLine(out, qualifier->operation);
  switch (qualifier->operation) {
    case 1:
    case 2:
      WriteQualifier(out, qualifier->u.andor.left);
      WriteQualifier(out, qualifier->u.andor.right);
      break;
    case 3:
      WriteQualifier(out, qualifier->u.notQual);
      break;
    case 4:
      if (qualifier->u.relOp == nullptr) {
        out.Append("0\n");
        break;
      }
      WriteUnsignedLine(out, qualifier->u.relOp->operation);
      WriteOperand(out, qualifier->u.relOp->left);
      WriteOperand(out, qualifier->u.relOp->right);
      break;
    default:
      break;
  }
}

template <class Fields>
void WriteFieldFunctions(Cmd &out, const Fields &fields) {
  WriteUnsignedLine(out, CountOf(&fields));
  for (uint32_t i = 0; i < CountOf(&fields); ++i) {
    if constexpr (requires { fields.items[i].funcId; })
      WriteFieldFunction(out, fields.items[i]);
    else
      WriteFieldReference(out, fields.items[i]);
  }
}

template <class Source>
void WriteSources(Cmd &out, uint32_t count, const Source *sources) {
  WriteUnsignedLine(out, count);
  for (uint32_t i = 0; i < count; ++i) {
    const Source &source = sources[i];
    const auto &data = source.queryFrom;
    WriteUnsignedLine(out, data.type);
    if (data.type == 0) {
      WriteFixed(out, data.u.formName);
    } else if (data.type == 1 && data.u.nestedQuery != nullptr) {
      const auto &nested = *data.u.nestedQuery;
      WriteSources(out, CountOf(&nested.queryFromList), nested.queryFromList.items);
      WriteFieldFunctions(out, nested.fields);
      WriteQualifier(out, nested.qualifier);
    } else if (data.type == 2 && data.u.recursiveQuery != nullptr) {
      const auto &recursive = *data.u.recursiveQuery;
      WriteFixed(out, recursive.recursiveSchemaAlias);
      WriteSources(out, CountOf(&recursive.queryFromList), recursive.queryFromList.items);
      WriteFieldFunctions(out, recursive.fields);
      WriteQualifier(out, recursive.startQual);
      WriteQualifier(out, recursive.recursionQual);
      WriteSignedLine(out, recursive.levelsToRetrieve);
    }
    WriteFixed(out, source.queryFromAlias);
    WriteUnsignedLine(out, source.joinType);
    WriteQualifier(out, source.joinQualifier);
  }
}

}  // namespace

void WriteMultiSchemaQualifierStruct(Cmd &out, const KQMultiSchemaQualifierStruct *qualifier) {
  WriteQualifier(out, qualifier);
}

void WriteMultiSchemaFieldFuncList(Cmd &out, const KQMultiSchemaFieldFuncList *list) {
  if (list == nullptr) return;
  WriteFieldFunctions(out, *list);
}

void WriteMultiSchemaSortList(Cmd &out, const KQMultiSchemaSortList *list) {
  if (list == nullptr) return;
  WriteUnsignedLine(out, CountOf(list));
  for (uint32_t i = 0; i < CountOf(list); ++i) {
    WriteFieldReference(out, list->items[i].fieldId);
    WriteUnsignedLine(out, list->items[i].sortOrder);
  }
}

void WriteMultiSchemaQueryFromList(Cmd &out, const KQMultiSchemaFuncQueryFromList *list) {
  WriteSources(out, CountOf(list), list != nullptr ? list->items : nullptr);
}

}  // namespace kq::recording
