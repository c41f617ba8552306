// Checks of a query over several forms, as the multi-form entry list takes
// it: its sources (forms and recursive queries, each under an alias), its
// condition, its fields and its sort order.
//
// The query types come in two generations, the second embedding the first
// in places (a value-set query's condition, for one); each check here takes
// either, and applies the same rules to both.
#ifndef KQ_CHECKS_MULTI_SCHEMA_CHECKS_H
#define KQ_CHECKS_MULTI_SCHEMA_CHECKS_H

#include "checks/check_support.h"
#include "kq/wire_types.h"

namespace kq::checks {

// The sources: not empty (9985), with their array (165), the first without
// a join condition (9993), each valid.
int CheckMultiSchemaQueryFromList(KQMultiSchemaFuncQueryFromList *list, const TextMeasure &measure,
                                  KQStatusList *status);
int CheckMultiSchemaQueryFromList(KQMultiSchemaQueryFromList *list, const TextMeasure &measure,
                                  KQStatusList *status);
// One source: a form with its name and alias, or a recursive query with its
// alias (9982 for a nested query or another kind); join type 0 to 2 (9981)
// and a valid join condition.
int CheckMultiSchemaQueryFromItem(KQMultiSchemaFuncQueryFromStruct *source,
                                  const TextMeasure &measure, KQStatusList *status);
// A recursive query: present (9988), its second condition (9975), sources
// that are all forms (9976), a name that is one of its sources' (9980; an
// empty name is filled in from its one source), fields of one alias (9979).
int CheckMultiSchemaRecursiveQuery(KQMultiSchemaRecursiveFuncQueryStruct *query,
                                   const TextMeasure &measure, KQStatusList *status);
// Fields with their function codes (0 to 5, 9996 with the field id); an
// alias that is no valid name adds its status, then 9983 with the field id.
// A faulty field ends the check with 2.
int CheckMultiSchemaFieldFuncList(KQMultiSchemaFieldFuncList *list, const TextMeasure &measure,
                                  KQStatusList *status);
int CheckMultiSchemaFieldFunc(const KQMultiSchemaFieldFuncStruct *field, const TextMeasure &measure,
                              KQStatusList *status);
int CheckMultiSchemaFieldId(const KQMultiSchemaFieldIdStruct *field, const TextMeasure &measure,
                            KQStatusList *status);
// Sort order 1 or 2 (153, then 152) and a valid field for each entry.
int CheckMultiSchemaSortList(KQMultiSchemaSortList *list, const TextMeasure &measure,
                             KQStatusList *status);
// A condition, as CheckQualifier does, over the operands of multi-form
// queries: no local variables or query operands (148), value-set queries
// instead (tag 7).
int CheckMultiSchemaQualifier(KQMultiSchemaQualifierStruct *qualifier, bool allowEmpty,
                              const TextMeasure &measure, KQStatusList *status);
int CheckMultiSchemaQualifier(KQMultiSchemaQualifierStructV14 *qualifier, bool allowEmpty,
                              const TextMeasure &measure, KQStatusList *status);
int CheckMultiSchemaRelOp(KQMultiSchemaRelOpStruct *operation, const TextMeasure &measure,
                          KQStatusList *status);
int CheckMultiSchemaOperand(KQMultiSchemaFieldValueOrArithStruct *operand,
                            const TextMeasure &measure, KQStatusList *status);
int CheckMultiSchemaArithOp(KQMultiSchemaArithOpStruct *operation, const TextMeasure &measure,
                            KQStatusList *status);
// A value-set query (null passes): its sources, field and condition.
int CheckMultiSchemaValueSetQuery(KQMultiSchemaValueSetFuncQueryStruct *query,
                                  const TextMeasure &measure, KQStatusList *status);

}  // namespace kq::checks

#endif
