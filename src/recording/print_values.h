// Printers of values, field values, entry lists and statistics results in
// the results file. Each takes its prefix (or label) first and the structure
// last, writes only to `out` and reads the structure without changing it; a
// missing structure writes its heading alone.
#ifndef KQ_RECORDING_PRINT_VALUES_H
#define KQ_RECORDING_PRINT_VALUES_H

#include "kqapi.h"
#include "recording/print_scalars.h"
#include "recording/secrets.h"

namespace kq::recording {

void PrintValueStruct(Out &out, const char *prefix, const KQValueStruct *value);
void PrintValueList(Out &out, const char *prefix, const KQValueList *list);
void PrintValueListList(Out &out, const KQValueListList *list);
void PrintCurrencyStruct(Out &out, const char *label, const KQCurrencyStruct *currency);
void PrintByteList(Out &out, const char *label, const char *linePrefix, const KQByteList *bytes);
void PrintCoordList(Out &out, const char *label, std::size_t indent, const KQCoordList *coords);
void PrintAttachStruct(Out &out, const char *label, std::size_t indent,
                       const KQAttachStruct *attach);

// A stored status history or diary text under its label, decoded by the
// text codecs in the calling thread's current session (the decoder writes
// its own section while the session records, between the lines written so
// far and the decoded list). A text that does not decode writes the
// decoder's failure and statuses.
void PrintStatusHistoryValue(Out &out, const char *label, const char *text);
void PrintDiaryValue(Out &out, const char *label, const char *text);
// Decoded lists, indented by the blanks that lead their label.
void PrintStatusHistoryList(Out &out, const char *label, const KQStatusHistoryList *list);
void PrintDiaryList(Out &out, const char *label, const KQDiaryList *list);

void PrintFieldValueStruct(Out &out, const char *prefix, const KQFieldValueStruct *fieldValue);
void PrintFieldValueList(Out &out, const char *prefix, const KQFieldValueList *list);
void PrintFieldValueListList(Out &out, const KQFieldValueListList *list);
void PrintEntryListList(Out &out, const KQEntryListList *list);
void PrintEntryListFieldValueList(Out &out, const KQEntryListFieldValueList *list);
void PrintMultiSchemaFieldFuncValueStruct(Out &out, const KQMultiSchemaFieldFuncValueStruct *value);
void PrintMultiSchemaFieldFuncValueListList(Out &out,
                                            const KQMultiSchemaFieldFuncValueListList *rows);
void PrintStatisticsResultStruct(Out &out, const char *prefix,
                                 const KQStatisticsResultStruct *result);
void PrintStatisticsResultList(Out &out, const char *prefix, const KQStatisticsResultList *list);
void PrintEntryBlockList(Out &out, const KQEntryBlockList *list);

// The results of a bulk entry transaction, each with its own statuses (a
// missing list writes nothing).
void PrintBulkStatusStruct(Out &out, const char *prefix, const KQStatusStruct *status);
void PrintBulkStatusList(Out &out, const char *prefix, const KQStatusList *list);
void PrintBulkEntryReturnList(Out &out, const KQBulkEntryReturnList *list);

}  // namespace kq::recording

#endif
