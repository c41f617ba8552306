/* Sessions and administration: the session's settings, users, groups and
 * roles, the server's settings and statistics, SQL and processes run on the
 * server (also for an active link, on the server it names), and alerts.
 *
 * Every call that takes a control record takes a status list last and
 * returns the message type of the first status (0 success or notes only,
 * 1 warning, 2 error, 3 no valid session, 4 no status list). Lists a call
 * returns are the caller's, released with the release function of their
 * type (FreeKQGroupInfoList, FreeKQUserInfoList, FreeKQRoleInfoList,
 * FreeKQFullTextInfoList, FreeKQServerInfoList, FreeKQValueListList,
 * FreeKQNameList); texts with KQFree. A call clears its outputs when it
 * starts without releasing what they held. */
#ifndef KQ_ADMIN_H
#define KQ_ADMIN_H

#include <stdio.h>

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"
#include "kq/wire_types.h"

KQ_BEGIN_DECLS

/* ---- Session settings ---------------------------------------------------
 *
 * Session variables: numbered settings of the session, read and set as
 * values. The data type each takes and gives: */
#define KQ_SESS_RPC_RESPONSE_SIZE 1        /* integer: bytes per reply chunk */
#define KQ_SESS_NORMAL_TIMEOUT 2           /* integer: seconds */
#define KQ_SESS_LONG_TIMEOUT 3             /* integer: seconds */
#define KQ_SESS_XLONG_TIMEOUT 4            /* integer: seconds */
#define KQ_SESS_RPC_PROGRAM 5              /* unsigned: fixed program, 0 none */
#define KQ_SESS_CALLER_SESSION_ID 6        /* integer (low 8 bits kept) */
#define KQ_SESS_CLIENT_KIND 7              /* integer, sent with every request */
#define KQ_SESS_CLIENT_VALUE 8             /* integer, sent with every request */
#define KQ_SESS_CONTROL_OPTION 9           /* integer 0 or 1 */
#define KQ_SESS_COMMAND_LOG_NAME 10        /* read only: character or NULL */
#define KQ_SESS_RESULT_LOG_NAME 11         /* read only: character or NULL */
#define KQ_SESS_OVERLAY_GROUP 12           /* character (NULL clears), 254 kept */
#define KQ_SESS_OVERLAY_GROUP_2 13         /* character (NULL clears), 254 kept */
#define KQ_SESS_PROPERTY_VALUE 14          /* integer, sent with every request */
#define KQ_SESS_SERVER_INFO_RETRY 1955     /* integer (low 8 bits kept) */
#define KQ_SESS_LAST_COUNT 1956            /* integer: matches of the last list */
#define KQ_SESS_LAST_ID 1957               /* read only: the last entry created */
#define KQ_SESS_RPC_PROGRAM_SET 1958       /* integer: variable 5 in force */
#define KQ_SESS_USER_POINTER 1959          /* see below */
#define KQ_SESS_CLIENT_ADDRESS 1960        /* character, 128 kept; NULL clears */
#define KQ_SESS_OVERLAY_GROUP_ALIAS 1961   /* the same as 12 */
#define KQ_SESS_OVERLAY_GROUP_2_ALIAS 1962 /* the same as 13 */
#define KQ_SESS_IGNORED 1963               /* any value, accepted and dropped */

/* The data type of variable 1959 as read: the pointer-sized value the caller
 * keeps in the session lies in the whole of the value's union (copy it out
 * with memcpy). It is set as a KQ_DATA_TYPE_ULONG value whose union holds
 * the whole pointer-sized value. */
#define KQ_DATA_TYPE_POINTER 64u

/* Sets one variable. A wrong data type, a read-only or unknown id returns 2
 * and adds no status. Texts are copied. Nothing is sent: the setting takes
 * effect with the session's next request. */
KQ_API int KQSetSessionVariable(KQControlStruct *control, unsigned int variable,
                                const KQValueStruct *value, KQStatusList *status);
/* Reads one variable into *value (an unknown id returns 2, no status); a
 * text read is a new copy the caller releases with KQFree. */
KQ_API int KQGetSessionVariable(KQControlStruct *control, unsigned int variable,
                                KQValueStruct *value, KQStatusList *status);
/* The recorded forms of the two calls for ids 1 to 9, 12 to 14 and 1960 to
 * 1962 (and, to read, 10 and 11); any other id gives 8948. */
KQ_API int KQSetSessionConfiguration(KQControlStruct *control, unsigned int variable,
                                     const KQValueStruct *value, KQStatusList *status);
KQ_API int KQGetSessionConfiguration(KQControlStruct *control, unsigned int variable,
                                     KQValueStruct *value, KQStatusList *status);

/* The call log: with a mask holding 0x1, 0x2 or 0x10 and options bit 0, each
 * server call writes its "+API call" and "-API call" lines to the stream,
 * which stays the caller's (never opened or closed here). Options bit 1
 * keeps the server's log notes (8914) in the status list. */
KQ_API int KQSetLogging(KQControlStruct *control, unsigned int logTypeMask, unsigned int options,
                        FILE *stream, KQStatusList *status);

/* The catalogue text of a message number in a new 256-byte buffer (release
 * with KQFree), or NULL when memory runs out. */
KQ_API char *KQGetTextForErrorMessage(int messageNum);

/* Asks the server to stop the running call of the control record's session
 * (from another thread): the request travels through a session of its own,
 * so it does not wait for the running call. */
KQ_API int KQCancel(KQControlStruct *control, KQStatusList *status);
KQ_API int KQSignal(KQControlStruct *control, KQSignalList *signals, KQStatusList *status);
/* Ends the server sessions of the named user on the administration, fast
 * and list connections, in that order; stops at the first call that fails. */
KQ_API int KQEndNamedSessions(KQControlStruct *control, const char *user, KQStatusList *status);
/* The server's two-digit-year cutoff into *cutoff (left alone on failure). */
KQ_API int KQGetTwoDigitYearCutoff(KQControlStruct *control, int *cutoff, KQStatusList *status);

/* ---- Users, groups and roles -------------------------------------------
 *
 * A password given to KQGetListGroup or KQGetListRole travels in the
 * server's protected form; servers before protocol 10 read KQGetListGroup's
 * password in their 30-character scrambled form, which anyone holding the
 * server's tables can reverse. For a server whose build predates the
 * protected form (before protocol 10, or some builds of 8 and 9) the setting
 * "RefuseClearPasswords" (configuration value, or environment variable
 * KQREFUSE_CLEAR_PASSWORDS; 1 refuses) makes the call fail with 288
 * instead. */
KQ_API int KQGetListGroup(KQControlStruct *control, const char *user, const char *password,
                          KQGroupInfoList *groups, KQStatusList *status);
/* List types 0 to 4 (else 235). */
KQ_API int KQGetListUser(KQControlStruct *control, unsigned int listType, KQTimestamp changedSince,
                         KQUserInfoList *users, KQStatusList *status);
KQ_API int KQGetListRole(KQControlStruct *control, const char *application, const char *user,
                         const char *password, KQRoleInfoList *roles, KQStatusList *status);
/* The flags of the control record's user; each output may be NULL. */
KQ_API int KQVerifyUser(KQControlStruct *control, KQBoolean *adminFlag, KQBoolean *subAdminFlag,
                        KQBoolean *customizeFlag, KQStatusList *status);
KQ_API int KQVerifyUser2(KQControlStruct *control, KQBoolean *adminFlag, KQBoolean *subAdminFlag,
                         KQBoolean *customizeFlag, KQBoolean *structAdminFlag,
                         KQBoolean *structSubAdminFlag, KQBoolean *overlayFlag,
                         KQBoolean *seventhFlag, KQStatusList *status);
/* Later calls of the control record's user on its server act for `user`
 * (servers of protocol 12 on, else 288); NULL or empty ends an
 * impersonation, ending its server session. The status list is not emptied
 * first. */
KQ_API int KQSetImpersonatedUser(KQControlStruct *control, const char *user, KQStatusList *status);

/* Registration of users and groups through a session of their own: the
 * server named (with its port, 0 for none) is reached as the setting
 * "AdminTemporaryUser" (configuration value, or environment variable
 * KQADMIN_TEMPORARY_USER; default "AccessUser") without a password. The
 * requests name this client's host: KQHostNameOverride when it is not
 * empty, else the local host name. Set KQHostNameOverride before any call;
 * the library only reads it. Texts not given travel empty. `numbers` (four
 * numbers, may be NULL) is accepted for the caller's layout and not sent. */
KQ_API extern char KQHostNameOverride[65];
KQ_API int KQCreateUser(const char *server, int port, const char *text1, const char *name,
                        const char *text3, const char *text4, const KQInternalIdList *ids,
                        unsigned int number, const unsigned int *numbers, const char *text5,
                        const char *text6, const char *text7, KQStatusList *status);
KQ_API int KQDeleteUser(const char *server, int port, const char *text1, const char *name,
                        KQStatusList *status);
KQ_API int KQCreateGroup(const char *server, int port, const char *text1, const char *name,
                         KQInternalId groupId, unsigned int groupType, unsigned int number1,
                         const char *text2, unsigned int number2, unsigned int number3,
                         const char *text3, KQInternalId id2, unsigned int number4,
                         KQStatusList *status);
KQ_API int KQDeleteGroup(const char *server, int port, const char *text1, const char *name,
                         KQStatusList *status);

/* ---- Server settings, statistics, SQL and processes --------------------- */
KQ_API int KQGetFullTextInfo(KQControlStruct *control, KQFullTextInfoRequestList *items,
                             KQFullTextInfoList *result, KQStatusList *status);
KQ_API int KQSetFullTextInfo(KQControlStruct *control, KQFullTextInfoList *settings,
                             KQStatusList *status);
/* Changes server settings, each a tag KQ_SERVER_INFO_... (1 to 358: 123)
 * with a null value or one of the setting's data type (219); a setting the
 * server only reports is refused (217 or 123). Every faulty setting is
 * reported, with its tag. The list is changed in place: every password
 * setting is replaced by the protected form the server reads (the old text
 * released); a password that cannot be protected becomes a null value and
 * ends the call before anything is sent. */
KQ_API int KQSetServerInfo(KQControlStruct *control, KQServerInfoList *settings,
                           KQStatusList *status);
/* The server's statistics for the items asked: tags KQ_SERVER_STATISTIC_...
 * of kq/codes.h, numbers 1 to 76 (256), at least one (122). */
KQ_API int KQGetServerStatistics(KQControlStruct *control, KQServerInfoRequestList *items,
                                 KQServerInfoList *result, KQStatusList *status);
/* Rows of an SQL text (at most maxRows); *matches, when given, the number of
 * rows the text selects. */
KQ_API int KQGetListSQL(KQControlStruct *control, const char *sql, unsigned int maxRows,
                        KQValueListList *rows, unsigned int *matches, KQStatusList *status);
/* Runs a command on the server; with either output given it waits for the
 * command's return status and output (a text the caller releases). */
KQ_API int KQExecuteProcess(KQControlStruct *control, const char *command, int *returnStatus,
                            char **output, KQStatusList *status);

/* An active link's SQL or process. When the server answers that it runs on
 * another server (9100), the call runs it there itself, but only on a server
 * the caller allowed: one named in the "ServerList" configuration value,
 * given to KQSetServerPort, or already logged in to in this session. For
 * any other server the server's answer (9100) is the result and nothing is
 * sent anywhere. */
KQ_API int KQGetListSQLForActiveLink(KQControlStruct *control, const char *activeLink,
                                     unsigned int action, int secondNumber, KQTimestamp time,
                                     KQFieldValueList *firstValues, KQFieldValueList *secondValues,
                                     unsigned int maxRows, KQValueListList *rows,
                                     unsigned int *matches, char **returnedCommand,
                                     KQStatusList *status);
KQ_API int KQExecuteProcessForActiveLink(KQControlStruct *control, const char *activeLink,
                                         unsigned int action, int firstNumber, int secondNumber,
                                         KQTimestamp time, KQFieldValueList *firstValues,
                                         KQFieldValueList *fieldValues, int *returnStatus,
                                         char **output, char **returnedCommand,
                                         KQStatusList *status);

/* ---- Alerts ------------------------------------------------------------- */
/* Creates an alert event (an entry of the server's alert-events form): the
 * texts of fields 2 (required, at most 254 characters) and 704 (the alert
 * text, required), the priority (field 705) and the texts of fields 4, 703,
 * 701 and 702, of which NULL sends a null value. The entry id goes into
 * entryId (16 bytes) when given. */
KQ_API int KQCreateAlertEvent(KQControlStruct *control, const char *field2Text,
                              const char *alertText, int priority, const char *field4Text,
                              const char *field703Text, const char *field701Text,
                              const char *field702Text, char *entryId, KQStatusList *status);
/* Registers this client (its host's preferred address) at the port. */
KQ_API int KQRegisterForAlerts(KQControlStruct *control, unsigned int port, unsigned int flags,
                               KQStatusList *status);
KQ_API int KQDeregisterForAlerts(KQControlStruct *control, unsigned int port, KQStatusList *status);
KQ_API int KQGetListAlertUser(KQControlStruct *control, KQNameList *users, KQStatusList *status);
/* The number of alert entries the qualifier (NULL: all) selects. */
KQ_API int KQGetAlertCount(KQControlStruct *control, KQQualifierStruct *qualifier,
                           unsigned int *count, KQStatusList *status);

KQ_END_DECLS

#endif
