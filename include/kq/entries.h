/* Entries: the records of a form. Read, create, change, merge, service and
 * delete one entry; list the entries a qualifier selects, with or without
 * field values, over one form or several; download the content of an
 * attachment.
 *
 * Every call takes the caller's control record first and a status list last
 * and returns the message type of the first status (0 success or notes
 * only, 1 warning, 2 error, 3 no valid session, 4 no status list).
 *
 * Values: a field/value list pairs field ids with values. An attachment value
 * (data type 11) names its content by a locator: a file (KQ_LOC_FILENAME) or
 * a buffer (KQ_LOC_BUFFER); the library reads and compresses it before it
 * sends a change, and never changes the caller's list. Attachments a server
 * returns compressed come back inflated in a buffer. Content of 2 GiB or more
 * is refused (8703). Password values of fields 102 and 123 travel in the
 * server's protected forms.
 *
 * Ownership: every list a call returns is the caller's and is released with
 * the release function of its type (FreeKQFieldValueList,
 * FreeKQEntryListList, FreeKQEntryListFieldValueList,
 * FreeKQMultiSchemaFieldFuncValueListList); a buffer returned by
 * KQGetEntryBLOB with KQFree. A call clears its outputs when it starts
 * without releasing what they held.
 *
 * Large replies travel in chunks of the session's chunk size
 * (KQRPC_RESPONSE_SIZE). KQCloseNetworkConnections from another thread stops
 * a list call in progress: it returns 2 and hands back nothing. */
#ifndef KQ_ENTRIES_H
#define KQ_ENTRIES_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"
#include "kq/wire_types.h"

KQ_BEGIN_DECLS

/* The values of the fields named (all fields for an empty or NULL list) of
 * one entry into *values (NULL: the entry is only checked for). A NULL entry
 * id returns 0 without a server call. */
KQ_API int KQGetEntry(KQControlStruct *control, const char *form, KQEntryIdList *entryId,
                      KQInternalIdList *fieldIds, KQFieldValueList *values, KQStatusList *status);

/* Changes the values of one entry. The two option words travel to the
 * server as given. An empty or NULL list returns 0 at once. */
KQ_API int KQSetEntry(KQControlStruct *control, const char *form, KQEntryIdList *entryId,
                      KQFieldValueList *values, int firstOption, int secondOption,
                      KQStatusList *status);

/* Creates an entry; its id goes into entryId (16 bytes) when given. */
KQ_API int KQCreateEntry(KQControlStruct *control, const char *form, KQFieldValueList *values,
                         char *entryId, KQStatusList *status);

KQ_API int KQDeleteEntry(KQControlStruct *control, const char *form, KQEntryIdList *entryId,
                         unsigned int option, KQStatusList *status);

/* Creates an entry or merges the values into one, as the merge option says;
 * a qualifier (servers of protocol 18 on) names the entry to merge into. */
KQ_API int KQMergeEntry(KQControlStruct *control, const char *form, KQFieldValueList *values,
                        unsigned int mergeOption, KQQualifierStruct *qualifier,
                        unsigned int multipleMatchOption, char *entryId, KQStatusList *status);

/* Runs the server's service workflow on the given values (and the entry,
 * when one is named) and returns the values of the output fields. */
KQ_API int KQServiceEntry(KQControlStruct *control, const char *form, KQEntryIdList *entryId,
                          KQFieldValueList *values, KQInternalIdList *outputFieldIds,
                          KQFieldValueList *outputValues, KQStatusList *status);

/* Changes an entry and reads it back in one call; each half has its own
 * status list, and the call returns the greater of their first types. */
KQ_API int KQSetGetEntry(KQControlStruct *control, const char *form, KQEntryIdList *entryId,
                         KQFieldValueList *values, int firstOption, int secondOption,
                         KQInternalIdList *fieldIds, KQFieldValueList *readValues,
                         KQStatusList *setStatus, KQStatusList *getStatus);

/* The ids and short descriptions of the entries a qualifier selects (NULL:
 * every entry), sorted by the sort list; *matches, when given, receives the
 * number of matching entries. The option words and byte travel as given. */
KQ_API int KQGetListEntry(KQControlStruct *control, const char *form, KQQualifierStruct *qualifier,
                          KQEntryListFieldList *fields, KQSortList *sort, unsigned int firstOption,
                          unsigned int secondOption, KQBoolean optionByte, KQEntryListList *entries,
                          unsigned int *matches, KQStatusList *status);

/* The same with the values of the fields the list names. */
KQ_API int KQGetListEntryWithFields(KQControlStruct *control, const char *form,
                                    KQQualifierStruct *qualifier, KQEntryListFieldList *fields,
                                    KQSortList *sort, unsigned int firstOption,
                                    unsigned int secondOption, KQBoolean optionByte,
                                    KQEntryListFieldValueList *entries, unsigned int *matches,
                                    KQStatusList *status);

/* The first entry the qualifier selects, with field values. */
KQ_API int KQGetOneEntryWithFields(KQControlStruct *control, const char *form,
                                   KQQualifierStruct *qualifier, KQEntryListFieldList *fields,
                                   KQSortList *sort, KQBoolean optionByte,
                                   KQEntryListFieldValueList *entries, unsigned int *matches,
                                   KQStatusList *status);

/* Rows of a query over several forms; grouping and a having condition need
 * a server of protocol 17 on. */
KQ_API int KQGetListEntryWithMultiSchemaFields(
    KQControlStruct *control, KQMultiSchemaFuncQueryFromList *queryFrom,
    KQMultiSchemaFieldFuncList *fields, KQMultiSchemaQualifierStruct *qualifier,
    KQMultiSchemaSortList *sort, unsigned int firstOption, unsigned int secondOption,
    KQBoolean optionByte, KQMultiSchemaFieldIdList *groupBy,
    KQMultiSchemaFuncQualifierStruct *having, KQMultiSchemaFieldFuncValueListList *rows,
    unsigned int *matches, KQStatusList *status);

/* Downloads the content of an attachment field into the file the locator
 * names (KQ_LOC_FILENAME: created or overwritten) or into memory
 * (KQ_LOC_BUFFER: the locator receives a buffer the caller frees with
 * KQFree, and its size). Any other locator fails with 8700. A download that
 * brings less or more than the server announced fails. */
KQ_API int KQGetEntryBLOB(KQControlStruct *control, const char *form, KQEntryIdList *entryId,
                          KQInternalId fieldId, KQLocStruct *locator, KQStatusList *status);

KQ_END_DECLS

#endif
