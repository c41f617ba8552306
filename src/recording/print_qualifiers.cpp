// Qualifiers and assignments in the results file.
#include <cstring>
#include <string>

#include "recording/print_values.h"
#include "recording/print_workflow.h"
#include "wire/qualifier_visit.h"

namespace kq::recording {
namespace {

// Child prefixes of the qualifier and assignment printers.
constexpr std::size_t kExpressionDepthLimit = 40;

// Every printer in this file derives the prefix for its nested parts here, always with the same
// limit of 40, so all levels of a qualifier or assignment tree share one rule.
std::string Child(const char *prefix) {
  return ChildPrefix(prefix, kExpressionDepthLimit);
}

// The line that stands for a part of a tree deeper than a reply can hold.
constexpr const char *kTooDeep = "<nested too deeply>\n";

// Indexed by operation code, with slot 0 empty, so code 0 has no word and prints the undefined
// form; for example, code 3 gives "GREATER_EQUAL".
constexpr const char *kRelationWords[] = {nullptr, "EQUAL",      "GREATER",   "GREATER_EQUAL",
                                          "LESS",  "LESS_EQUAL", "NOT_EQUAL", "LIKE",
                                          "IN",    "NOT_IN"};
// Arithmetic words by code; both operation printers use this table, and index 6 is the unary case
// that kNegate names.
constexpr const char *kArithmeticWords[] = {
    nullptr, "ADD", "SUBTRACT", "MULTIPLY", "DIVIDE", "MODULO", "NEGATE (unary minus)"};
// For this code the printers skip the left operand and show only the right one.
constexpr uint32_t kNegate = KQ_ARITHMETIC_NEGATE;

// The line sits one indent under the header at the same prefix; a code without a word still shows
// its number, for example "<undefined operation = 12>".
void PrintOperation(Out &out, const char *prefix, const char *word, uint32_t code) {
  if (word != nullptr)
    out.Format("%s   Operation: %s\n", prefix, word);
  else
    out.Format("%s   Operation: <undefined operation = %u>\n", prefix, code);
}

// "%s" and one of the words (by code), or the undefined form.
void PrintChoice(Out &out, const char *word, const char *undefined, uint32_t code) {
  // Writes only the end of a line whose label the caller has already written, so no prefix is
  // added; PrintChoice(out, nullptr, "undefined value", 7) writes "<undefined value = 7>".
  if (word != nullptr)
    out.Format("%s\n", word);
  else
    out.Format("<%s = %u>\n", undefined, code);
}

// Shared by the operand and the assign-field printers for the status history user-or-time code.
constexpr const char *kUserOrTime[] = {nullptr, "USER", "TIME"};

// The caller passes the labels and the code format, so operands and assign fields can each keep
// their own indentation.
void PrintCurrencyPart(Out &out, const char *prefix, const char *fieldLabel, const char *partLabel,
                       const char *codeLine, const KQCurrencyPartStruct *part) {
  // A null part writes nothing at all, not even the field id.
  if (part == nullptr) return;
  PrefixedUnsigned(out, prefix, fieldLabel, part->fieldId);
  PrefixedInteger(out, prefix, partLabel, static_cast<int32_t>(part->partTag));
  // The currency code is printed only for this tag; the %.*s width is the array size, so the
  // output stops at the end of the array even without a terminator.
  if (part->partTag == 4)
    out.Format(codeLine, prefix, static_cast<int>(sizeof part->currencyCode), part->currencyCode);
}

}  // namespace

namespace {

// A qualifier node after "Operation: ", its children under the child prefix.
struct QualifierPrinter {
  // Output shared with the calling printer; the handlers append to the line it left open.
  Out &out;
  // Borrowed from the std::string in PrintQualifierStruct, which must outlive the visit.
  const char *child;

  // Every handler finishes the "Operation: " line that PrintQualifierStruct left open before
  // printing any children.
  void Empty(const KQQualifierStruct &) { out.Append("<none>\n"); }
  void AndOr(const KQQualifierStruct &node) {
    // Any node that reaches this handler and is not KQ_QUALIFIER_AND is labelled OR.
    out.Append(node.operation == KQ_QUALIFIER_AND ? "AND\n" : "OR\n");
    // The left subtree comes before the right, and each one goes through Deeper, so a tree too
    // deep for a reply shows kTooDeep in place of that branch.
    Deeper(out, kTooDeep, [&] { PrintQualifierStruct(out, child, node.u.andor.left); });
    Deeper(out, kTooDeep, [&] { PrintQualifierStruct(out, child, node.u.andor.right); });
  }
  void Not(const KQQualifierStruct &node) {
    out.Append("NOT\n");
    Deeper(out, kTooDeep, [&] { PrintQualifierStruct(out, child, node.u.notQual); });
  }
  void Relation(const KQQualifierStruct &node) {
    out.Append("RELATIONAL OPERATION\n");
    Deeper(out, kTooDeep, [&] { PrintRelOpStruct(out, child, node.u.relOp); });
  }
  // The raw operation number is kept in the output, so unknown codes stay visible.
  void Other(const KQQualifierStruct &node) {
    out.Format("<undefined operation = %u>\n", node.operation);
  }
};

}  // namespace

void PrintQualifierStruct(Out &out, const char *prefix, const KQQualifierStruct *qualifier) {
  out.Format("%sQualifier Struct:\n%s   Operation: ", prefix, prefix);
  // Computed once, before the visit, because the visitor holds only a pointer into this string.
  const std::string child = Child(prefix);
  if (qualifier == nullptr)
    out.Append("<none>\n");
  else
    wire::VisitQualifier(*qualifier, QualifierPrinter{out, child.c_str()});
}

// A null relation prints only its header line; otherwise both operands follow at the child prefix,
// left first.
void PrintRelOpStruct(Out &out, const char *prefix, const KQRelOpStruct *relation) {
  out.Format("%sRelational Operation:\n", prefix);
  if (relation == nullptr) return;
  PrintOperation(out, prefix, WordOf(kRelationWords, relation->operation), relation->operation);
  const std::string child = Child(prefix);
  PrintFieldValueOrArithStruct(out, child.c_str(), &relation->left);
  PrintFieldValueOrArithStruct(out, child.c_str(), &relation->right);
}

// Same layout as the relational printer, except that a negation has a single operand.
void PrintArithOpStruct(Out &out, const char *prefix, const KQArithOpStruct *arithmetic) {
  out.Format("%sArithmetic Operation:\n", prefix);
  if (arithmetic == nullptr) return;
  PrintOperation(out, prefix, WordOf(kArithmeticWords, arithmetic->operation),
                 arithmetic->operation);
  const std::string child = Child(prefix);
  // Under kNegate the left operand is skipped and only the right one is printed.
  if (arithmetic->operation != kNegate)
    PrintFieldValueOrArithStruct(out, child.c_str(), &arithmetic->left);
  PrintFieldValueOrArithStruct(out, child.c_str(), &arithmetic->right);
}

namespace {

// Any tag that reaches this function without one of the three listed values is shown as a plain
// "FIELD".
const char *FieldTagWord(uint32_t tag) {
  switch (tag) {
    case KQ_OPERAND_FIELD_TRANSACTION:
      return "FIELD TRAN";
    case KQ_OPERAND_FIELD_DATABASE:
      return "FIELD DB";
    case KQ_OPERAND_FIELD_SCREEN:
      return "FIELD (current screen)";
    default:
      return "FIELD";
  }
}

// Same fallback as FieldTagWord: other tags print as "CURRENCY FIELD".
const char *CurrencyTagWord(uint32_t tag) {
  switch (tag) {
    case KQ_OPERAND_CURRENCY_TRANSACTION:
      return "CURRENCY FIELD TRAN";
    case KQ_OPERAND_CURRENCY_DATABASE:
      return "CURRENCY FIELD DB";
    case KQ_OPERAND_CURRENCY_SCREEN:
      return "CURRENCY FIELD (current screen)";
    default:
      return "CURRENCY FIELD";
  }
}

// An operand's tag and arm, its parts under the child prefix.
struct OperandPrinter {
  // The output and the caller's prefixes; prefix is for this operand's own indented lines, child
  // for the structures nested in it.
  Out &out;
  const char *prefix;
  const char *child;

  // Every arm begins with this Tag line, indented three spaces under the operand header.
  void Tag(const char *word) { out.Format("%s   Tag: %s\n", prefix, word); }
  void Field(const KQFieldValueOrArithStruct &operand) {
    Tag(FieldTagWord(operand.tag));
    PrefixedUnsigned(out, prefix, "   Field Id:", operand.u.fieldId);
  }
  // If the currency part is null, only the Tag line appears.
  void Currency(const KQFieldValueOrArithStruct &operand) {
    Tag(CurrencyTagWord(operand.tag));
    PrintCurrencyPart(out, prefix,
                      "   Field Id:", "   Currency part tag:", "%s   Currency Code: %.*s\n",
                      operand.u.currencyField);
  }
  void Value(const KQFieldValueOrArithStruct &operand) {
    Tag("VALUE");
    PrintValueStruct(out, child, &operand.u.value);
  }
  // Only the arithmetic arm recurses into another tree, so only it goes through Deeper.
  void Arithmetic(const KQFieldValueOrArithStruct &operand) {
    Tag("ARITHMETIC");
    Deeper(out, kTooDeep, [&] { PrintArithOpStruct(out, child, operand.u.arithOp); });
  }
  void StatusHistory(const KQFieldValueOrArithStruct &operand) {
    Tag("STAT HISTORY");
    const KQStatHistoryValue &history = operand.u.statHistory;
    PrefixedInteger(out, prefix,
                    "   Enumerated value index:", static_cast<int32_t>(history.enumVal));
    // The undefined text is assembled so that it matches what PrintChoice writes, for example
    // "<undefined value = 5>".
    const char *word = WordOf(kUserOrTime, history.userOrTime);
    if (word != nullptr)
      out.Format("%s   User or Time: %s\n", prefix, word);
    else
      out.Format("%s   User or Time: %s%u>\n", prefix, "<undefined value = ", history.userOrTime);
  }
  void ValueSet(const KQFieldValueOrArithStruct &operand) {
    Tag("VALUE SET");
    PrintValueList(out, child, &operand.u.valueSet);
  }
  void Variable(const KQFieldValueOrArithStruct &operand) {
    Tag("LOCAL VARIABLE");
    PrefixedInteger(out, prefix,
                    "   Local Variable number:", static_cast<int32_t>(operand.u.variable));
  }
  void Query(const KQFieldValueOrArithStruct &operand) {
    Tag("QUERY");
    // A null query writes nothing after its Tag line.
    const KQQueryValueStruct *query = operand.u.queryValue;
    if (query == nullptr) return;
    PrefixedText(out, prefix, "   Schema:", query->formName);
    PrefixedText(out, prefix, "   Server:", query->server);
    // The query and its qualifier: two levels.
    Deeper(
        out, kTooDeep, [&] { PrintQualifierStruct(out, child, query->qualifier); }, 2);
    PrefixedInteger(out, prefix, "   Value Field Id:", static_cast<int32_t>(query->valueField));
    static constexpr const char *kMultiMatch[] = {nullptr, "ERROR", "FIRST", "SET"};
    // No space follows the colon, so a multiMatch of 2 prints "Multi Value Code:FIRST".
    out.Format("%s   Multi Value Code:", prefix);
    PrintChoice(out, WordOf(kMultiMatch, query->multiMatch), "undefined multi-match value",
                query->multiMatch);
  }
  // The unknown tag is printed in place of the Tag line, and no fields follow it.
  void Other(const KQFieldValueOrArithStruct &operand) {
    out.Format("%s   Tag: <undefined tag value = %u>\n", prefix, operand.tag);
  }
};

}  // namespace

// A null operand writes only the header line.
void PrintFieldValueOrArithStruct(Out &out, const char *prefix,
                                  const KQFieldValueOrArithStruct *operand) {
  out.Format("%sField, Value, or Arithmetic Struct:\n", prefix);
  if (operand == nullptr) return;
  const std::string child = Child(prefix);
  wire::VisitOperand(*operand, OperandPrinter{out, prefix, child.c_str()});
}

// Unlike the other printers, this one writes its own header at the child prefix, so each assign
// sits one level below the prefix it is given.
void PrintAssignStruct(Out &out, const char *prefix, const KQAssignStruct *assign) {
  const std::string child = Child(prefix);
  const char *q = child.c_str();
  out.Format("%sAssign Value: ", q);
  // A null assign takes type 0, so the line after "Assign Value: " still comes from the switch.
  const uint32_t type = assign != nullptr ? assign->assignType : 0;
  // Only the arms that can nest further assignments or qualifiers (FIELD, ARITH, FUNCTION, FILTER
  // API) go through Deeper; the value, process, DDE and SQL arms print directly.
  switch (type) {
    case KQ_ASSIGN_NONE:
      out.Append("NONE\n");
      break;
    case KQ_ASSIGN_VALUE:
      out.Append("VALUE\n");
      PrintValueStruct(out, q, &assign->u.value);
      break;
    case KQ_ASSIGN_FIELD:
      out.Append("FIELD\n");
      Deeper(out, kTooDeep, [&] { PrintAssignFieldStruct(out, q, assign->u.field); });
      break;
    case KQ_ASSIGN_PROCESS:
      out.Append("PROCESS\n");
      PrefixedCommandText(out, q, "Process:", assign->u.process);
      break;
    case KQ_ASSIGN_ARITHMETIC:
      out.Append("ARITH\n");
      Deeper(out, kTooDeep, [&] { PrintArithOpAssignStruct(out, q, assign->u.arithOp); });
      break;
    case KQ_ASSIGN_FUNCTION:
      out.Append("FUNCTION\n");
      Deeper(out, kTooDeep, [&] { PrintFunctionAssignStruct(out, q, assign->u.function); });
      break;
    case KQ_ASSIGN_DDE:
      out.Append("DDE\n");
      PrintDDEStruct(out, q, assign->u.dde);
      break;
    case KQ_ASSIGN_SQL:
      out.Append("SQL\n");
      PrintAssignSQLStruct(out, q, assign->u.sql);
      break;
    case KQ_ASSIGN_FILTER_API:
      out.Append("FILTER API\n");
      Deeper(out, kTooDeep, [&] { PrintAssignFilterApiStruct(out, q, assign->u.filterApi); });
      break;
    default:
      out.Format("<undefined assign type tag = %u>\n", type);
      break;
  }
}

// A null field writes nothing; its lines use the child prefix, while the trailing qualifier is
// given the plain prefix and derives its own child.
void PrintAssignFieldStruct(Out &out, const char *prefix, const KQAssignFieldStruct *field) {
  if (field == nullptr) return;
  const std::string child = Child(prefix);
  const char *q = child.c_str();
  PrefixedText(out, q, "Server:", field->server);
  PrefixedText(out, q, "Schema:", field->schema);
  out.Format("%sTag: ", q);
  const KQAssignFieldDataStruct &data = field->dataField;
  // Each tag line is finished here after the "Tag: " label above it; an unknown tag shows its
  // number and prints no data.
  switch (data.tag) {
    case KQ_ASSIGN_FIELD_PART_FIELD:
      out.Append("FIELD\n");
      PrefixedUnsigned(out, q, "Field Id:", data.u.fieldId);
      break;
    case KQ_ASSIGN_FIELD_PART_STATUS_HISTORY:
      out.Append("STAT_HISTORY\n");
      PrefixedInteger(out, q,
                      "Enumerated value index:", static_cast<int32_t>(data.u.statHistory.enumVal));
      out.Format("%sUser or Time: ", q);
      // Same user-or-time table as the operand printer, but written through PrintChoice after a
      // "User or Time: " label.
      PrintChoice(out, WordOf(kUserOrTime, data.u.statHistory.userOrTime), "undefined value",
                  data.u.statHistory.userOrTime);
      break;
    case KQ_ASSIGN_FIELD_PART_CURRENCY:
      out.Append("CURRENCY FIELD\n");
      PrintCurrencyPart(out, q, "Field Id:", "Currency part tag:", "%sCurrency Code: %.*s\n",
                        data.u.currencyField);
      break;
    default:
      out.Format("<undefined tag = %u>\n", data.tag);
      break;
  }
  // The qualifier is stored inside the structure and passed by address, so it is printed even when
  // its content is empty.
  PrintQualifierStruct(out, prefix, &field->qualifier);
}

// A null structure still writes the header and leaves the "Operation: " line empty.
void PrintArithOpAssignStruct(Out &out, const char *prefix, const KQArithOpAssignStruct *arith) {
  out.Format("%sArithmetic Operation:\n%s   Operation: ", prefix, prefix);
  if (arith == nullptr) {
    out.Append("\n");
    return;
  }
  PrintChoice(out, WordOf(kArithmeticWords, arith->operation), "undefined operation",
              arith->operation);
  const std::string child = Child(prefix);
  // The operands are full assignments, printed through PrintAssignStruct, which adds one more
  // child level for its "Assign Value:" line; a negation has only the right operand.
  if (arith->operation != kNegate) {
    out.Format("%sLeft operand:\n", child.c_str());
    PrintAssignStruct(out, child.c_str(), &arith->operandLeft);
  }
  out.Format("%sRight operand:\n", child.c_str());
  PrintAssignStruct(out, child.c_str(), &arith->operandRight);
}

namespace {

// The function codes' words by code; the gaps have none.
constexpr const char *kFunctionWords[] = {nullptr,
                                          "DATE",
                                          "TIME",
                                          "MONTH",
                                          "DAY",
                                          "YEAR",
                                          "WEEKDAY",
                                          "HOUR",
                                          "MINUTE",
                                          "SECOND",
                                          "TRUNC",
                                          "ROUND",
                                          "CONVERT",
                                          "LENGTH",
                                          "UPPER",
                                          "LOWER",
                                          "SUBSTR",
                                          "LEFT",
                                          "RIGHT",
                                          "LTRIM",
                                          "RTRIM",
                                          "LPAD",
                                          "RPAD",
                                          "REPLACE",
                                          "STRSTR",
                                          "MIN",
                                          "MAX",
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          "DATEADD",
                                          "DATEDIFF",
                                          "DATENAME",
                                          "DATENUM",
                                          "CURRCONVERT",
                                          "CURRSETDATE",
                                          "CURRSETTYPE",
                                          "CURRSETVALUE",
                                          "LENGTHC",
                                          "LEFTC",
                                          "RIGHTC",
                                          "LPADC",
                                          "RPADC",
                                          "STRSTRC",
                                          "SUBSTRC",
                                          "ENCRYPT",
                                          "DECRYPT",
                                          "HOVER",
                                          "TEMPLATE",
                                          nullptr,
                                          "DROPPEDROWINDEX",
                                          "DROPPEDCOLUMNINDEX",
                                          "MAPGET",
                                          "LISTGET",
                                          "LISTSIZE",
                                          "STRIPHTML",
                                          "VISIBLEROWS"};

}  // namespace

// A null function leaves the "Function code: " line empty and prints no argument count.
void PrintFunctionAssignStruct(Out &out, const char *prefix,
                               const KQFunctionAssignStruct *function) {
  out.Format("%sFunction:\n%s   Function code: ", prefix, prefix);
  if (function == nullptr) {
    out.Append("\n");
    return;
  }
  // Looks the code up in kFunctionWords; for example, code 32 prints "DATEADD", while code 27
  // lands in a gap and prints "<undefined function = 27>".
  PrintChoice(out, WordOf(kFunctionWords, function->functionCode), "undefined function",
              function->functionCode);
  const KQAssignList &arguments = function->parameterList;
  // The count shown is numItems as stored; the loop below takes its bound from CountOf.
  out.Format("%s   Function arguments: %u items\n", prefix, arguments.numItems);
  const std::string child = Child(prefix);
  // Returning early means an empty argument list never goes through Deeper.
  if (CountOf(&arguments) == 0) return;
  // The whole argument list counts as one level of depth, not one level per argument.
  Deeper(out, kTooDeep, [&] {  // the list of arguments
    for (uint32_t i = 0; i < CountOf(&arguments); ++i)
      PrintAssignStruct(out, child.c_str(), &arguments.items[i]);
  });
}

// A null structure writes nothing; each line uses the child prefix.
void PrintAssignSQLStruct(Out &out, const char *prefix, const KQAssignSQLStruct *sql) {
  if (sql == nullptr) return;
  const std::string child = Child(prefix);
  const char *q = child.c_str();
  PrefixedText(out, q, "Server:", sql->server);
  // A null command is written out as the word NULL rather than passed to PrefixedCommandText.
  if (sql->sqlCommand != nullptr)
    PrefixedCommandText(out, q, "SQL Command:", sql->sqlCommand);
  else
    out.Format("%sSQL Command: NULL\n", q);
  PrefixedInteger(out, q, "Value Index:", static_cast<int32_t>(sql->valueIndex));
  // Indexed by option code, with slot 0 empty, so code 0 prints the undefined form; for example, a
  // multiMatchOption of 4 prints "PICKLIST".
  static constexpr const char *kNoMatch[] = {nullptr, "ERROR", "NULL"};
  static constexpr const char *kMultiMatch[] = {nullptr, "ERROR", "NULL", "FIRST", "PICKLIST"};
  out.Format("%sNo Match Option: ", q);
  PrintChoice(out, WordOf(kNoMatch, sql->noMatchOption), "undefined value", sql->noMatchOption);
  out.Format("%sMulti Match Option: ", q);
  PrintChoice(out, WordOf(kMultiMatch, sql->multiMatchOption), "undefined value",
              sql->multiMatchOption);
}

// The header is indented three spaces under the prefix and is written even when the structure is
// null.
void PrintAssignFilterApiStruct(Out &out, const char *prefix,
                                const KQAssignFilterApiStruct *filterApi) {
  out.Format("%s   Assign Filter Api Struct\n", prefix);
  if (filterApi == nullptr) return;
  // Unlike the rest of the file, this child prefix uses its own limit and indentation string
  // rather than Child.
  const std::string child = ChildPrefix(prefix, 47, "      ");
  const char *q = child.c_str();
  PrefixedText(out, q, "Service Name:", filterApi->serviceName);
  out.Format("%sInput Values List:\n", q);
  // The count line shows numItems; the inputs are printed only when CountOf is nonzero, all under
  // one Deeper level.
  out.Format("%sAssign List: %u items\n", q, filterApi->inputValues.numItems);
  if (CountOf(&filterApi->inputValues) != 0) {
    Deeper(out, kTooDeep, [&] {  // the list of inputs
      for (uint32_t i = 0; i < CountOf(&filterApi->inputValues); ++i)
        PrintAssignStruct(out, q, &filterApi->inputValues.items[i]);
    });
  }
  // The value index is printed last, after the whole input list, as a signed number.
  out.Format("%sValue Index: %d\n", q, static_cast<int32_t>(filterApi->valueIndex));
}

}  // namespace kq::recording
