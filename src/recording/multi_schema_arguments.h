// Command-file forms of the multi-form query records (the query of
// KQGetListEntryWithMultiSchemaFields).
#ifndef KQ_RECORDING_MULTI_SCHEMA_ARGUMENTS_H
#define KQ_RECORDING_MULTI_SCHEMA_ARGUMENTS_H

#include "kqapi.h"
#include "recording/command_arguments.h"

namespace kq::recording {

// Written depth first as a qualifier is; an operand of tag 7 writes the
// value-set sub-query it carries.
void WriteMultiSchemaQualifierStruct(Cmd &out, const KQMultiSchemaQualifierStruct *qualifier);
// (absent: nothing) the count, then per element alias, field id, function.
void WriteMultiSchemaFieldFuncList(Cmd &out, const KQMultiSchemaFieldFuncList *list);
// (absent: nothing) the count, then per element alias, field id, order.
void WriteMultiSchemaSortList(Cmd &out, const KQMultiSchemaSortList *list);
// The query sources: the count, then per source its type and body, alias,
// join type and join qualifier.
void WriteMultiSchemaQueryFromList(Cmd &out, const KQMultiSchemaFuncQueryFromList *list);

}  // namespace kq::recording

#endif
