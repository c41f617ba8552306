/* Local codecs: the server text form of values, qualifiers and
 * assignments, and the texts of status histories, diaries, alert messages
 * and currency ratio sets. None of these calls reaches a server. */
#ifndef KQ_CODECS_H
#define KQ_CODECS_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"
#include "kq/wire_types.h"

KQ_BEGIN_DECLS

/* One value in the server text form: its data type, then its body, written
 * at *position of `buffer` (which holds limit + 1 bytes); *position moves
 * behind what was written. Returns 0; -3 when the value does not fit (the
 * text may then hold part of it); 233 for a NULL argument or a currency
 * without a value text; 300 when memory runs out. Lengths of texts are
 * counted in the codec character set of the calling thread's current
 * session (plain bytes without one). */
KQ_API int KQEncodeValueToText(const KQValueStruct *value, int *position, int limit, char *buffer);
/* Reads one value at *cursor into `value` and moves *cursor behind it.
 * Returns 0; 110 for a data type above 43; 233 for a NULL argument; 300
 * when memory runs out; 402 for a malformed text (the cursor stands where
 * the fault was found, and the value is the null value). The value's
 * members belong to the caller (FreeKQValueStruct with FALSE). */
KQ_API int KQDecodeValueFromText(char **cursor, KQValueStruct *value);

/* Qualifiers and assignments in the server text form. The character-set
 * argument names the set in which the lengths of counted texts are counted:
 * a character-set code, -2 for the session's server set, -1 for plain
 * bytes; the calls without it use -2. An encoder checks its input first and
 * returns the checks' result; a NULL input or operation (kind) 0 gives no
 * text and 0. Texts are new (release with KQFree). A decoder fills the
 * caller's structure (release its members with FreeKQQualifierStruct or
 * FreeKQAssignStruct and FALSE); a malformed text gives error 402 with a
 * description of the fault as appended text, and an empty structure. Text
 * left behind a qualifier gives warning 8036 with its offset; text left
 * behind an assignment is not reported. */
KQ_API int KQEncodeKQQualifierStructC(KQControlStruct *control, int charSet,
                                      KQQualifierStruct *qualifier, char **text,
                                      KQStatusList *status);
KQ_API int KQDecodeKQQualifierStructC(KQControlStruct *control, int charSet, const char *text,
                                      KQQualifierStruct *qualifier, KQStatusList *status);
KQ_API int KQEncodeKQQualifierStruct(KQControlStruct *control, KQQualifierStruct *qualifier,
                                     char **text, KQStatusList *status);
KQ_API int KQDecodeKQQualifierStruct(KQControlStruct *control, const char *text,
                                     KQQualifierStruct *qualifier, KQStatusList *status);
KQ_API int KQEncodeKQAssignStructC(KQControlStruct *control, int charSet,
                                   KQAssignStruct *assignment, char **text, KQStatusList *status);
KQ_API int KQDecodeKQAssignStructC(KQControlStruct *control, int charSet, const char *text,
                                   KQAssignStruct *assignment, KQStatusList *status);
KQ_API int KQEncodeKQAssignStruct(KQControlStruct *control, KQAssignStruct *assignment, char **text,
                                  KQStatusList *status);
KQ_API int KQDecodeKQAssignStruct(KQControlStruct *control, const char *text,
                                  KQAssignStruct *assignment, KQStatusList *status);

/* Status histories and diaries as texts. An encoder's text is new (release
 * with KQFree); an empty or NULL list gives none. A decoder's list belongs to
 * the caller (FreeKQStatusHistoryList, FreeKQDiaryList); an empty or NULL
 * text gives an empty list; a malformed text gives error 340 (status
 * history) or 339 (diary) and an empty list. */
KQ_API int KQEncodeStatusHistory(KQControlStruct *control, const KQStatusHistoryList *list,
                                 char **text, KQStatusList *status);
KQ_API int KQDecodeStatusHistory(KQControlStruct *control, const char *text,
                                 KQStatusHistoryList *list, KQStatusList *status);
KQ_API int KQEncodeDiary(KQControlStruct *control, const KQDiaryList *list, char **text,
                         KQStatusList *status);
KQ_API int KQDecodeDiary(KQControlStruct *control, const char *text, KQDiaryList *list,
                         KQStatusList *status);

/* An alert message: an optional envelope ("2059", the message's length as
 * a 4-byte big-endian number, the compressed body), then its fields. Every
 * output is optional; the texts are new (release with KQFree) and all NULL
 * after a failure. Returns the type of the first status; error 3317 for any
 * fault of the message. */
KQ_API int KQDecodeAlertMessage(KQControlStruct *control, const char *message,
                                unsigned int messageLength, int *timestamp, int *sourceType,
                                int *priority, char **alertText, char **sourceTag,
                                char **serverName, char **serverAddress, char **formName,
                                char **objectId, KQStatusList *status);

/* The ratio of one currency pair in a ratio set ("EURUSD1.08/USDEUR0.92",
 * items in ascending order of their six letters), as a decimal value whose
 * text is new (FreeKQValueStruct with FALSE). A pair the set lacks, codes
 * that are not three characters or a NULL set give the null value and 0. */
KQ_API int KQGetCurrencyRatio(KQControlStruct *control, const char *ratioSet,
                              const char *sourceCode, const char *targetCode, KQValueStruct *value,
                              KQStatusList *status);

/* Keywords: a name between dollar signs ($USER$, $DATE$, ...) that stands
 * for a value known when the text is used. KQExpandKeywords rewrites every
 * keyword of `text` by `mode`: 1 the stored form $-N$ (N the keyword's
 * number), 2 the spelling in dollar signs, 3 the current value, 4 as 2.
 * It returns the text itself when it holds no keyword. A text that is one
 * keyword alone is not rewritten: it gives `workBuffer` (256 bytes) holding
 * the keyword's number, with *dataType set to 1 (0 and an empty text for
 * the null keyword, $NULL$); mode 4 gives a new copy of its spelling. Any
 * other result is a new text, also stored in *allocated (release with
 * KQFree). Running out of memory sets *statusCell to 154 and gives the text
 * itself. `formContext` is the library's own (NULL outside a qualifier
 * load: SCHEMA, SERVER and VUI are then empty); `defaultText` is what
 * $DEFAULT$ stands for (NULL: nothing). Values the server gives (GROUPS,
 * GROUPIDS, DATABASE, SERVERTIMESTAMP) are asked with the control record of
 * the session's last KQLoadKQQualifierStruct. Every pointer but `text` and
 * `workBuffer` may be NULL. */
typedef struct KQQualifierFormContext KQQualifierFormContext;
#define KQ_EXPAND_KEYWORD_NUMBERS 1
#define KQ_EXPAND_KEYWORD_NAMES 2
#define KQ_EXPAND_KEYWORD_VALUES 3
#define KQ_EXPAND_KEYWORD_NAME_COPY 4
KQ_API const char *KQExpandKeywords(KQControlStruct *control, char *workBuffer, const char *text,
                                    unsigned int *dataType,
                                    const KQQualifierFormContext *formContext,
                                    const char *defaultText, int mode, char **allocated,
                                    int *statusCell);

/* A qualifier written in the user syntax ('Status' = "New" AND 'Create
 * Date' > $DATE$) for one form, as a KQQualifierStruct that the caller
 * releases with FreeKQQualifierStruct. The form's fields and views are read
 * from the control record's server first: fields are named by their label
 * in the view labelled `viewLabel` (NULL or empty: the first view; a label
 * no view has: the default view, else the first), else by their common
 * label, else by their name, or by their id in single quotes. A text of
 * blanks only gives operation 0 and asks nothing. A fault of the text gives
 * error 1579 to 1590 with its position as appended text ("position 5   (a =
 * 1^ b = 2)", counted from the first character that is not a blank or a
 * tab) and operation 0. 213: no output structure. The session keeps a copy
 * of the control record for the keyword values of later texts (it is
 * overwritten by the next load and wiped with the session). Returns the
 * message type of the first status. */
KQ_API int KQLoadKQQualifierStruct(KQControlStruct *control, const char *form,
                                   const char *viewLabel, const char *text,
                                   KQQualifierStruct *qualifier, KQStatusList *status);

KQ_END_DECLS

#endif
