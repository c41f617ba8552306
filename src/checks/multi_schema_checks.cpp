/*
 * Validates queries over several forms, with one template per rule so that both generations of
 * query types run through the same code. Overloads pick what differs by layout: CurrencyPartOf
 * finds the currency member, and FieldsRule handles the two kinds of field list. The rules call
 * one another recursively, from source to recursive query to condition to operand to value-set
 * query and back to sources, and each nested step runs inside Deeper. Each step stops at the first
 * result that Stops treats as final. Two rules write into the query they check: a negation's left
 * tag and an empty recursive-query name.
 */
#include "checks/multi_schema_checks.h"

#include <algorithm>

#include "checks/control_checks.h"
#include "checks/form_field_checks.h"
#include "checks/qualifier_checks.h"
#include "checks/value_checks.h"

namespace kq::checks {

namespace {

// A source type of 0 is a form and 2 is a recursive query; any other type, 1 included, falls to
// the default case in SourceRule.
constexpr uint32_t kFormSource = 0;
constexpr uint32_t kRecursiveSource = 2;
// Join types 0 through 2 pass.
constexpr uint32_t kLastJoinType = 2;
// Function codes 0 through 5 pass.
constexpr int32_t kLastFunction = 5;

// What differs between the two generations of the query types.
const KQMultiSchemaFuncCurrencyPartStruct *CurrencyPartOf(
    const KQMultiSchemaFieldValueOrArithStruct &operand) {
  // Used by OperandCheck::Currency; overload resolution picks this member for the first layout.
  return operand.u.funcCurrencyPart;
}
// The V14 layout keeps the same part under currencyPart.
const KQMultiSchemaCurrencyPartStruct *CurrencyPartOf(
    const KQMultiSchemaFieldValueOrArithStructV14 &operand) {
  return operand.u.currencyPart;
}

// The generation-independent rules, one template per check. They call one
// another through these declarations.
template <class Qualifier>
int QualifierRule(Qualifier *qualifier, bool allowEmpty, const TextMeasure &measure,
                  KQStatusList *status);
template <class Operation>
int RelOpRule(Operation *operation, const TextMeasure &measure, KQStatusList *status);
template <class Operation>
int ArithOpRule(Operation *operation, const TextMeasure &measure, KQStatusList *status);
template <class Operand>
int OperandRule(Operand *operand, const TextMeasure &measure, KQStatusList *status);
template <class Query>
int ValueSetQueryRule(Query *query, const TextMeasure &measure, KQStatusList *status);
template <class List>
int SourcesRule(List *list, const TextMeasure &measure, KQStatusList *status);
template <class Source>
int SourceRule(Source *source, const TextMeasure &measure, KQStatusList *status);
template <class Query>
int RecursiveQueryRule(Query *query, const TextMeasure &measure, KQStatusList *status);

// A list of fields with functions goes to the public check, which turns any fault into 2.
int FieldsRule(KQMultiSchemaFieldFuncList *list, const TextMeasure &measure, KQStatusList *status) {
  return CheckMultiSchemaFieldFuncList(list, measure, status);
}
int FieldsRule(KQMultiSchemaFieldIdList *list, const TextMeasure &measure, KQStatusList *status) {
  // A plain field-id list may be empty, and its first faulty field's own result is returned
  // unchanged.
  if (auto done = OpenList(list, true, 0, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i) {
    const int result = CheckMultiSchemaFieldId(&list->items[i], measure, status);
    if (Stops(result)) return result;
  }
  return 0;
}

template <class Qualifier>
int QualifierRule(Qualifier *qualifier, bool allowEmpty, const TextMeasure &measure,
                  KQStatusList *status) {
  // CheckConditionTree walks the condition and passes each relational operation it reaches to
  // RelOpRule through the lambda, which captures the measure and status by reference.
  return CheckConditionTree(qualifier, allowEmpty, status,
                            [&](auto *relation) { return RelOpRule(relation, measure, status); });
}

template <class Operation>
int RelOpRule(Operation *operation, const TextMeasure &measure, KQStatusList *status) {
  if (operation == nullptr) return Fail(status, KQ_ERROR_RELATIONAL_OPERATION_MISSING);
  if (operation->operation < KQ_RELATION_EQUAL || operation->operation > KQ_RELATION_NOT_IN)
    return Fail(status, KQ_ERROR_BAD_RELATIONAL_OPERATION);
  // The left operand is checked first, and a failure there stops the check before the right
  // operand is looked at.
  const int result = OperandRule(&operation->left, measure, status);
  if (Stops(result)) return result;
  return OperandRule(&operation->right, measure, status);
}

template <class Operation>
int ArithOpRule(Operation *operation, const TextMeasure &measure, KQStatusList *status) {
  if (operation == nullptr) return Fail(status, KQ_ERROR_ARITHMETIC_OPERATION_MISSING);
  constexpr uint32_t kUnaryMinus = KQ_ARITHMETIC_NEGATE;
  // A negation has one operand: only the right side is checked, and the left side's tag is
  // overwritten with the field tag, so this call changes the caller's structure.
  if (operation->operation == kUnaryMinus) {
    operation->left.tag = KQ_OPERAND_FIELD;
    return OperandRule(&operation->right, measure, status);
  }
  // Codes from add through negate pass; negate itself has already returned above.
  if (operation->operation < KQ_ARITHMETIC_ADD || operation->operation > kUnaryMinus)
    return Fail(status, KQ_ERROR_BAD_ARITHMETIC_OPERATION);
  const int result = OperandRule(&operation->left, measure, status);
  if (Stops(result)) return result;
  return OperandRule(&operation->right, measure, status);
}

// An operand of either layout; local variables and single-form queries are
// not operands of a multi-form query, its value-set query is.
struct OperandCheck {
  // Each branch below reads these two members; wire::VisitOperand calls the one that matches the
  // operand's tag.
  const TextMeasure &measure;
  KQStatusList *status;

  template <class Operand>
  int Field(Operand &) {
    // A field operand carries nothing to check here.
    return 0;
  }
  template <class Operand>
  int Currency(Operand &operand) {
    // CurrencyOperandFault gives 0 or a message number, and only a nonzero number is recorded.
    const int number = CurrencyOperandFault(CurrencyPartOf(operand));
    return number == 0 ? 0 : Fail(status, number);
  }
  template <class Operand>
  int Value(Operand &operand) {
    return CheckValue(&operand.u.value, measure, status);
  }
  template <class Operand>
  int Arithmetic(Operand &operand) {
    return Deeper(status, [&] { return ArithOpRule(operand.u.arithOp, measure, status); });
  }
  template <class Operand>
  int StatusHistory(Operand &operand) {
    // Only the user-or-time selector of a status-history operand is checked.
    return CheckStatusHistory(operand.u.statHistory.userOrTime, status);
  }
  template <class Operand>
  int ValueSet(Operand &operand) {
    return CheckValueList(&operand.u.valueSet, measure, status);
  }
  template <class Operand>
  int Variable(Operand &operand) {
    // Variables and queries both end in Other, so only the tag decides whether the operand passes.
    return Other(operand);
  }
  template <class Operand>
  int Query(Operand &operand) {
    return Other(operand);
  }
  template <class Operand>
  int Other(Operand &operand) {
    // A value-set query is the one non-field operand accepted here; any other tag that is not a
    // field tag gives 148.
    if (operand.tag == KQ_OPERAND_VALUE_SET_QUERY)
      return Deeper(status,
                    [&] { return ValueSetQueryRule(operand.u.valueSetQuery, measure, status); });
    return IsFieldOperandTag(operand.tag) ? 0 : Fail(status, KQ_ERROR_BAD_OPERAND);
  }
};

template <class Operand>
int OperandRule(Operand *operand, const TextMeasure &measure, KQStatusList *status) {
  // A null operand is a fault here, although a null value-set query or source passes elsewhere.
  if (operand == nullptr) return Fail(status, KQ_ERROR_OPERAND_MISSING);
  return wire::VisitOperand(*operand, OperandCheck{measure, status});
}

template <class Query>
int ValueSetQueryRule(Query *query, const TextMeasure &measure, KQStatusList *status) {
  if (query == nullptr) return 0;
  // Sources come first, then the selected field, and then a condition that may be empty.
  int result = SourcesRule(&query->queryFromList, measure, status);
  if (Stops(result)) return result;
  result = CheckMultiSchemaFieldId(&query->fieldId, measure, status);
  if (Stops(result)) return result;
  return Deeper(status, [&] { return QualifierRule(query->qualifier, true, measure, status); });
}

template <class List>
int SourcesRule(List *list, const TextMeasure &measure, KQStatusList *status) {
  if (auto done = OpenList(list, false, KQ_ERROR_QUERY_SOURCES_MISSING, status)) return *done;
  // OpenList has already ruled out an empty list and a missing array, so items[0] can be read;
  // only the first source may have no join.
  if (list->items[0].joinQualifier != nullptr) return Fail(status, KQ_ERROR_FIRST_SOURCE_JOINED);
  return Deeper(status, [&] {  // the list of sources
    for (uint32_t i = 0; i < list->numItems; ++i) {
      const int result = SourceRule(&list->items[i], measure, status);
      if (Stops(result)) return result;
    }
    return 0;
  });
}

template <class Source>
int SourceRule(Source *source, const TextMeasure &measure, KQStatusList *status) {
  // Array items are never null; this case serves the public single-source check.
  if (source == nullptr) return 0;
  int result = 0;
  switch (source->queryFrom.type) {
    // A form source needs its name, and its alias may be empty.
    case kFormSource:
      result = CheckName(Fixed(source->queryFrom.u.formName), false, measure, status);
      if (!Stops(result)) result = CheckName(Fixed(source->queryFromAlias), true, measure, status);
      break;
    // A recursive source has no form name of its own, so its alias is required.
    case kRecursiveSource:
      result = Deeper(status, [&] {
        return RecursiveQueryRule(source->queryFrom.u.recursiveQuery, measure, status);
      });
      if (!Stops(result)) result = CheckName(Fixed(source->queryFromAlias), false, measure, status);
      break;
    default:
      // An unknown type returns at once, and its join type and condition are not checked.
      return Fail(status, KQ_ERROR_BAD_QUERY_SOURCE);
  }
  if (Stops(result)) return result;
  if (source->joinType > kLastJoinType) return Fail(status, KQ_ERROR_BAD_JOIN_TYPE);
  // A join condition may be empty.
  return Deeper(status,
                [&] { return QualifierRule(source->joinQualifier, true, measure, status); });
}

// The name a source answers to in a recursive query: its alias, or its form
// name when it has none.
template <class Source>
std::string_view SourceName(const Source &source) {
  const std::string_view alias = Fixed(source.queryFromAlias);
  // Alias "" with form "Tasks" gives "Tasks"; alias "t" gives "t".
  return alias.empty() ? Fixed(source.queryFrom.u.formName) : alias;
}

template <class Query>
int RecursiveQueryRule(Query *query, const TextMeasure &measure, KQStatusList *status) {
  if (query == nullptr) return Fail(status, KQ_ERROR_RECURSIVE_QUERY_MISSING);
  // The recursion condition must exist before anything else, while the start condition may be
  // null.
  if (query->recursionQual == nullptr)
    return Fail(status, KQ_ERROR_RECURSIVE_QUERY_CONDITION_MISSING);
  auto &sources = query->queryFromList;
  // The sources are read below, before SourcesRule would test the array, so the array is tested
  // here.
  if (sources.numItems > 0 && sources.items == nullptr)
    return Fail(status, KQ_ERROR_LIST_ARRAY_MISSING);
  // All sources must be forms, which is what makes reading u.formName in SourceName and in the
  // name match below meaningful.
  for (uint32_t i = 0; i < sources.numItems; ++i)
    if (sources.items[i].queryFrom.type != kFormSource)
      return Fail(status, KQ_ERROR_RECURSIVE_QUERY_BAD_SOURCE);
  auto &name = query->recursiveSchemaAlias;
  // An empty name needs exactly one source, whose name is copied in, cut to fit and ended with a
  // null: a single source over "Tasks" with no alias names the query "Tasks". With no sources, or
  // with two, the result is 9980, so a query without sources never reaches SourcesRule.
  if (name[0] == '\0') {
    if (sources.numItems != 1) return Fail(status, KQ_ERROR_RECURSIVE_QUERY_BAD_NAME);
    const std::string_view only = SourceName(sources.items[0]);
    only.copy(name, std::min(only.size(), sizeof name - 1));
    name[std::min(only.size(), sizeof name - 1)] = '\0';
  } else {
    bool known = false;
    // A given name must equal some source's alias or its form name, and the loop stops at the
    // first match.
    for (uint32_t i = 0; i < sources.numItems && !known; ++i)
      known = Fixed(name) == Fixed(sources.items[i].queryFromAlias) ||
              Fixed(name) == Fixed(sources.items[i].queryFrom.u.formName);
    if (!known) return Fail(status, KQ_ERROR_RECURSIVE_QUERY_BAD_NAME);
  }
  auto &fields = query->fields;
  if (fields.numItems > 0 && fields.items == nullptr)
    return Fail(status, KQ_ERROR_LIST_ARRAY_MISSING);
  // Every field must use field 0's alias; zero fields or one field pass.
  for (uint32_t i = 1; i < fields.numItems; ++i)
    if (Fixed(fields.items[i].queryFromAlias) != Fixed(fields.items[0].queryFromAlias))
      return Fail(status, KQ_ERROR_RECURSIVE_QUERY_MIXED_ALIASES);
  // The name is checked after any filling in, so a copied name must also be valid and not empty.
  int result = CheckName(Fixed(name), false, measure, status);
  if (Stops(result)) return result;
  result = SourcesRule(&sources, measure, status);
  if (Stops(result)) return result;
  result = FieldsRule(&fields, measure, status);
  if (Stops(result)) return result;
  result = Deeper(status, [&] { return QualifierRule(query->startQual, true, measure, status); });
  if (Stops(result)) return result;
  return Deeper(status, [&] { return QualifierRule(query->recursionQual, true, measure, status); });
}

// An entry's alias (9983 with the field id after the name's status).
template <class Field>
int AliasRule(const Field &field, const TextMeasure &measure, KQStatusList *status) {
  // An empty alias passes.
  if (Stops(CheckName(Fixed(field.queryFromAlias), true, measure, status)))
    return FailWithNumber(status, KQ_ERROR_BAD_QUERY_FIELD_ALIAS, field.fieldId);
  return 0;
}

}  // namespace

int CheckMultiSchemaQueryFromList(KQMultiSchemaFuncQueryFromList *list, const TextMeasure &measure,
                                  KQStatusList *status) {
  // Both generations of source list share SourcesRule.
  return SourcesRule(list, measure, status);
}

int CheckMultiSchemaQueryFromList(KQMultiSchemaQueryFromList *list, const TextMeasure &measure,
                                  KQStatusList *status) {
  return SourcesRule(list, measure, status);
}

int CheckMultiSchemaQueryFromItem(KQMultiSchemaFuncQueryFromStruct *source,
                                  const TextMeasure &measure, KQStatusList *status) {
  return SourceRule(source, measure, status);
}

int CheckMultiSchemaRecursiveQuery(KQMultiSchemaRecursiveFuncQueryStruct *query,
                                   const TextMeasure &measure, KQStatusList *status) {
  return RecursiveQueryRule(query, measure, status);
}

int CheckMultiSchemaFieldFuncList(KQMultiSchemaFieldFuncList *list, const TextMeasure &measure,
                                  KQStatusList *status) {
  // allowEmpty is true, so an empty list is not a fault here.
  if (auto done = OpenList(list, true, 0, status)) return *done;
  // A faulty field ends the check with an error, whatever else the list held.
  for (uint32_t i = 0; i < list->numItems; ++i)
    if (Stops(CheckMultiSchemaFieldFunc(&list->items[i], measure, status))) return KQ_MESSAGE_ERROR;
  return 0;
}

int CheckMultiSchemaFieldFunc(const KQMultiSchemaFieldFuncStruct *field, const TextMeasure &measure,
                              KQStatusList *status) {
  if (field == nullptr) return 0;
  // Any nonzero result from the alias ends the check before the function code is looked at.
  if (const int result = AliasRule(*field, measure, status)) return result;
  if (field->funcId < 0 || field->funcId > kLastFunction)
    return FailWithNumber(status, KQ_ERROR_BAD_QUERY_FUNCTION, field->fieldId);
  return 0;
}

int CheckMultiSchemaFieldId(const KQMultiSchemaFieldIdStruct *field, const TextMeasure &measure,
                            KQStatusList *status) {
  return field == nullptr ? 0 : AliasRule(*field, measure, status);
}

int CheckMultiSchemaSortList(KQMultiSchemaSortList *list, const TextMeasure &measure,
                             KQStatusList *status) {
  if (auto done = OpenList(list, true, 0, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i) {
    const KQMultiSchemaSortStruct &entry = list->items[i];
    // A bad order records 153 and then 152, and the second result is returned; the entry's field
    // is checked only after its order passes.
    if (entry.sortOrder != 1 && entry.sortOrder != 2) {
      Fail(status, KQ_ERROR_BAD_SORT_ORDER);
      return Fail(status, KQ_ERROR_BAD_SORT_LIST);
    }
    const int result = CheckMultiSchemaFieldId(&entry.fieldId, measure, status);
    if (Stops(result)) return result;
  }
  return 0;
}

int CheckMultiSchemaQualifier(KQMultiSchemaQualifierStruct *qualifier, bool allowEmpty,
                              const TextMeasure &measure, KQStatusList *status) {
  // Both qualifier generations share QualifierRule.
  return QualifierRule(qualifier, allowEmpty, measure, status);
}

int CheckMultiSchemaQualifier(KQMultiSchemaQualifierStructV14 *qualifier, bool allowEmpty,
                              const TextMeasure &measure, KQStatusList *status) {
  return QualifierRule(qualifier, allowEmpty, measure, status);
}

int CheckMultiSchemaRelOp(KQMultiSchemaRelOpStruct *operation, const TextMeasure &measure,
                          KQStatusList *status) {
  return RelOpRule(operation, measure, status);
}

int CheckMultiSchemaOperand(KQMultiSchemaFieldValueOrArithStruct *operand,
                            const TextMeasure &measure, KQStatusList *status) {
  // A null operand gives a fault here, unlike a null field or a null value-set query.
  return OperandRule(operand, measure, status);
}

int CheckMultiSchemaArithOp(KQMultiSchemaArithOpStruct *operation, const TextMeasure &measure,
                            KQStatusList *status) {
  // A negation passed here has its left tag rewritten, as in ArithOpRule.
  return ArithOpRule(operation, measure, status);
}

int CheckMultiSchemaValueSetQuery(KQMultiSchemaValueSetFuncQueryStruct *query,
                                  const TextMeasure &measure, KQStatusList *status) {
  // A null query passes.
  return ValueSetQueryRule(query, measure, status);
}

}  // namespace kq::checks
