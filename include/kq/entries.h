/* Entries: the records of a form. Read, create, change, merge, service and
 * delete one entry; list the entries a qualifier selects, with or without
 * field values, over one form or several, or packed in blocks; read several
 * entries by their ids; compute statistics; download the content of an
 * attachment; group changes in bulk and client-managed transactions; work
 * on entries through XML documents.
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
 * number of matching entries. The option words and byte travel to the server
 * as given; servers read firstOption as the position, among the matches in
 * their order, of the first entry to return (0: the first) and secondOption
 * as the most entries to return (0: every one), and count in *matches every
 * match whatever the two say.
 * The fields list, when given, shapes each entry's short description (its
 * items: see KQEntryListFieldStruct). */
KQ_API int KQGetListEntry(KQControlStruct *control, const char *form, KQQualifierStruct *qualifier,
                          KQEntryListFieldList *fields, KQSortList *sort, unsigned int firstOption,
                          unsigned int secondOption, KQBoolean optionByte, KQEntryListList *entries,
                          unsigned int *matches, KQStatusList *status);

/* The same with the values of the fields the list names (the same rules for
 * the list and the option words). */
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
 * a server of protocol 17 on. The option words and byte travel as given, as
 * in KQGetListEntry. */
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

/* The values of several entries named by their ids: *exists receives one
 * flag per entry id list (required; 292 without it), *values (when given)
 * one field/value list per entry with the fields named (all for an empty or
 * NULL list). A NULL list of ids returns 0 without a server call. A value a
 * server cuts at a chunk's end comes back whole; a reply whose values do
 * not make one list per entry fails with 402. */
KQ_API int KQGetMultipleEntries(KQControlStruct *control, const char *form,
                                KQEntryIdListList *entryIds, KQInternalIdList *fieldIds,
                                KQBooleanList *exists, KQFieldValueListList *values,
                                KQStatusList *status);

/* The entries a qualifier selects, packed in compressed blocks (required;
 * 105 without it) that KQGetEntryBlock unpacks one at a time; *entryCount
 * and *matches, when given, receive the counts the server reports. Release
 * the blocks with FreeKQEntryBlockList. The option words and byte travel as
 * given: firstOption and secondOption as in KQGetListEntry. */
KQ_API int KQGetListEntryBlocks(KQControlStruct *control, const char *form,
                                KQQualifierStruct *qualifier, KQEntryListFieldList *fields,
                                KQSortList *sort, unsigned int firstOption,
                                unsigned int secondOption, unsigned int thirdOption,
                                KQBoolean optionByte, KQEntryBlockList *blocks,
                                unsigned int *entryCount, unsigned int *matches,
                                KQStatusList *status);

/* Local (no server): the entries of block `blockNumber` of a list that
 * KQGetListEntryBlocks returned, into *entries (release with
 * FreeKQEntryListFieldValueList), on any thread: their texts converted as
 * the calling thread's current session converts them, or as the server sent
 * them on a thread with no current session. 442 without a block list, 441
 * for a block number not below its count; a block that does not unpack
 * whole gives 160 (not inflatable) or 402, and no entries. */
KQ_API int KQGetEntryBlock(const KQEntryBlockList *blocks, unsigned int blockNumber,
                           KQEntryListFieldValueList *entries, KQStatusList *status);

/* Statistics (1 to 5; 126 otherwise) of the target (a field or an
 * arithmetic operand; NULL or tag 0 for none) over the entries a qualifier
 * selects, grouped by the fields of groupBy (NULL: no grouping). */
KQ_API int KQGetEntryStatistics(KQControlStruct *control, const char *form,
                                KQQualifierStruct *qualifier, KQFieldValueOrArithStruct *target,
                                unsigned int statistic, KQInternalIdList *groupBy,
                                KQStatisticsResultList *results, KQStatusList *status);

/* Bulk entry transactions, kept on the client. Between the begin and the
 * end, the session's entry changes (KQCreateEntry, KQSetEntry,
 * KQDeleteEntry, KQMergeEntry, KQXMLCreateEntry, KQXMLSetEntry,
 * KQXMLDeleteEntry) are not sent: each is checked, prepared and queued
 * whole, and returns 0 (its outputs stay empty). Reads and every other call
 * go to the server at once, KQSetGetEntry among them. The end with
 * KQ_BULK_END_SEND sends the queue in one request and gives one result per
 * change in order (release with FreeKQBulkEntryReturnList); with
 * KQ_BULK_END_DISCARD, or with nothing queued, it sends nothing. Once sent,
 * the transaction is over whatever the outcome. 9710 for a second begin,
 * 9711 for an end without a begin, 9712 for another action (the queue
 * stays). The queue belongs to the thread that uses the session. */
#define KQ_BULK_END_SEND 1
#define KQ_BULK_END_DISCARD 2
KQ_API int KQBeginBulkEntryTransaction(KQControlStruct *control, KQStatusList *status);
KQ_API int KQEndBulkEntryTransaction(KQControlStruct *control, unsigned int action,
                                     KQBulkEntryReturnList *results, KQStatusList *status);

/* Client-managed transactions, kept by a server of protocol version 18 or
 * later (288 for older ones). The begin obtains a handle from the control
 * record's server (899 while one is kept for it) and keeps it for that
 * server: every request to it carries the handle until the end. *handle,
 * when given, receives a copy the caller frees with KQFree; 9905 when the
 * server's handle cannot be kept. The end passes its action word to the
 * server as given and forgets the handle. Neither empties the status list:
 * both add to it as the caller passed it and return the type of its first
 * entry. */
KQ_API int KQBeginClientManagedTransaction(KQControlStruct *control, char **handle,
                                           KQStatusList *status);
KQ_API int KQEndClientManagedTransaction(KQControlStruct *control, unsigned int action,
                                         KQStatusList *status);

/* XML entry calls: create, change, read, run a service on and delete an
 * entry through XML documents the server interprets; the texts travel as
 * given (NULL allowed), the output document (when *output is given) is the
 * caller's to free with KQFree. The input document travels in the server's
 * character set and encrypted; the caller's document is never changed. A
 * document that cannot be converted or encrypted is not sent (the call
 * fails). Create, change and delete are queued in an open bulk entry
 * transaction. */
KQ_API int KQXMLCreateEntry(KQControlStruct *control, const char *text1, const char *document,
                            const char *text3, const char *text4, char **output,
                            KQStatusList *status);
KQ_API int KQXMLSetEntry(KQControlStruct *control, const char *text1, const char *text2,
                         const char *text3, const char *document, const char *text5,
                         const char *text6, char **output, KQStatusList *status);
KQ_API int KQXMLGetEntry(KQControlStruct *control, const char *text1, const char *text2,
                         const char *text3, const char *text4, char **output, KQStatusList *status);
KQ_API int KQXMLServiceEntry(KQControlStruct *control, const char *text1, const char *text2,
                             const char *text3, const char *document, const char *text5,
                             const char *text6, char **output, KQStatusList *status);
KQ_API int KQXMLDeleteEntry(KQControlStruct *control, const char *text1, const char *text2,
                            const char *text3, const char *text4, const char *text5,
                            KQStatusList *status);

KQ_END_DECLS

#endif
