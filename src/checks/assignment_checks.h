// Checks of assignments: what a workflow action writes into a field.
#ifndef KQ_CHECKS_ASSIGNMENT_CHECKS_H
#define KQ_CHECKS_ASSIGNMENT_CHECKS_H

#include "checks/check_support.h"
#include "kq/wire_types.h"

namespace kq::checks {

// An assignment of any type (191 for an unknown type, 0 included).
int CheckAssign(KQAssignStruct *assignment, const TextMeasure &measure, KQStatusList *status);
// A value taken from a field of another entry: present (195), its condition,
// the field part (194, 170, 8733), the no-match (259) and multi-match (260)
// options.
int CheckAssignField(KQAssignFieldStruct *field, const TextMeasure &measure, KQStatusList *status);
// A value taken from an SQL command: present (195), a command (261), the
// no-match (259) and multi-match (260) options.
int CheckSQLStruct(const KQAssignSQLStruct *sql, KQStatusList *status);
// A value from a filter service: its service name, each input (8757 after
// the input's own status).
int CheckFilterApiAssign(KQAssignFilterApiStruct *filterApi, const TextMeasure &measure,
                         KQStatusList *status);
// Arithmetic over two assignments: present (145), operation 1 to 6 (146);
// the unary minus (6) uses only its right assignment and its left one is
// made of type 0.
int CheckArithOpAssign(KQArithOpAssignStruct *operation, const TextMeasure &measure,
                       KQStatusList *status);
// A function over assignments: present (229), code 1 to 58 (230), its
// parameters (231 for a count without an array).
int CheckFunctionAssign(KQFunctionAssignStruct *function, const TextMeasure &measure,
                        KQStatusList *status);
// A DDE exchange: present (243), service and topic (237), item (238),
// action (239), path (109), command (117). A missing item or command is
// filled in with an empty text (154 when that fails).
int CheckDDEStruct(KQDDEStruct *dde, const TextMeasure &measure, KQStatusList *status);

}  // namespace kq::checks

#endif
