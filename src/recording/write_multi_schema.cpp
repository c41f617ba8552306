// Command-file forms of the multi-form query records. The qualifiers and
// operands of the newest layout and of the older one that sub-queries keep
// have the same shape, so one walk writes both.
#include <cstring>

#include "recording/command_arguments.h"
#include "recording/multi_schema_arguments.h"
#include "recording/print_scalars.h"
#include "wire/qualifier_visit.h"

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

// The part of a currency field that carries a currency code.
constexpr uint32_t kCurrencyCodePart = 4;

template <class Operand>
void WriteOperand(Cmd &out, const Operand &operand);

// An operand's lines after its tag, in either layout.
struct OperandLines {
  Cmd &out;

  template <class Operand>
  void Field(const Operand &operand) {
    WriteFieldReference(out, operand.u.fieldId);
  }
  template <class Operand>
  void Value(const Operand &operand) {
    WriteTypedValue(out, &operand.u.value);
  }
  template <class Operand>
  void Arithmetic(const Operand &operand) {
    const auto *arithmetic = operand.u.arithOp;
    if (arithmetic == nullptr) return;
    WriteUnsignedLine(out, arithmetic->operation);
    if (arithmetic->operation != KQ_ARITHMETIC_NEGATE) WriteOperand(out, arithmetic->left);
    WriteOperand(out, arithmetic->right);
  }
  template <class Operand>
  void StatusHistory(const Operand &operand) {
    out.Format("%u\n%u\n", operand.u.statHistory.enumVal, operand.u.statHistory.userOrTime);
  }
  template <class Operand>
  void ValueSet(const Operand &operand) {
    WriteValueList(out, &operand.u.valueSet);
  }
  template <class Operand>
  void Currency(const Operand &operand) {
    const auto &u = operand.u;
    if constexpr (requires { u.funcCurrencyPart; }) {
      if (const auto *part = u.funcCurrencyPart) {
        WriteFieldFunction(out, part->fieldId);
        WriteUnsignedLine(out, part->partTag);
        if (part->partTag == kCurrencyCodePart) WriteFixed(out, part->currencyCode);
      }
    } else {
      if (const auto *part = u.currencyPart) {
        WriteFieldReference(out, part->fieldId);
        WriteSignedLine(out, 0);
        WriteUnsignedLine(out, part->partTag);
        if (part->partTag == kCurrencyCodePart) WriteFixed(out, part->currencyCode);
      }
    }
  }
  // Multi-form operands have no arm for the query tag: its lines are the
  // tag alone.
  template <class Operand>
  void Query(const Operand &) {}
  template <class Operand>
  void Variable(const Operand &) {}
  // The value-set sub-query is the arm of its own tag.
  template <class Operand>
  void Other(const Operand &operand) {
    if (operand.tag == KQ_OPERAND_VALUE_SET_QUERY) WriteValueSetQuery(out, operand.u.valueSetQuery);
  }
};

// Every walk through the query's trees passes through an operand, a
// qualifier or a list of sources: each is one level further down (about as
// the coder counts them), and a tree deeper than a reply can hold stops there
// with the line of an empty one.
template <class Operand>
void WriteOperand(Cmd &out, const Operand &operand) {
  Deeper(out, "0\n", [&] {
    WriteUnsignedLine(out, operand.tag);
    wire::VisitOperand(operand, OperandLines{out});
  });
}

// A qualifier node's lines after its operation, depth first.
struct QualifierLines {
  Cmd &out;

  template <class Qualifier>
  void Empty(const Qualifier &) {}
  template <class Qualifier>
  void AndOr(const Qualifier &node) {
    WriteQualifier(out, node.u.andor.left);
    WriteQualifier(out, node.u.andor.right);
  }
  template <class Qualifier>
  void Not(const Qualifier &node) {
    WriteQualifier(out, node.u.notQual);
  }
  template <class Qualifier>
  void Relation(const Qualifier &node) {
    if (node.u.relOp == nullptr) {
      out.Append("0\n");
      return;
    }
    WriteUnsignedLine(out, node.u.relOp->operation);
    WriteOperand(out, node.u.relOp->left);
    WriteOperand(out, node.u.relOp->right);
  }
  template <class Qualifier>
  void Other(const Qualifier &) {}
};

template <class Qualifier>
void WriteQualifier(Cmd &out, const Qualifier *qualifier) {
  if (qualifier == nullptr) {
    out.Append("0\n");
    return;
  }
  Deeper(out, "0\n", [&] {
    WriteUnsignedLine(out, qualifier->operation);
    wire::VisitQualifier(*qualifier, QualifierLines{out});
  });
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
  TreeDepth depth(limits::kMaxCodingDepth);
  if (!depth.Enter()) count = 0;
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
