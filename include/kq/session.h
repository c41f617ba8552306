/* The caller's control record, the session calls and the status and message
 * catalogue services. */
#ifndef KQ_SESSION_H
#define KQ_SESSION_H

#include <stddef.h>
#include "kq/core_types.h"
#include "kq/export.h"

KQ_BEGIN_DECLS

/* The caller's control record: the first argument of every call that reaches
 * a server. The caller owns it; KQInitialization attaches a session to it and
 * KQTermination detaches it. The layout is fixed: companion code depends on
 * it. What a call demands of it before it sends anything, with the message
 * number of the error otherwise, stands beside each member; lengths are bytes
 * in the server's character set. */
typedef struct KQControlStruct {
  unsigned int sessionId;     /* server session id, copied from every reply */
  unsigned int operationTime; /* seconds, copied from every reply */
  /* not empty unless the session has a user-name source (149); at most 254
   * (103 "User") */
  char user[255];
  char password[31]; /* at most 30 (103 "Password") */
  char locale[65];
  /* the client's character-set name: empty, or a set the library knows
   * (8853) */
  char charSet[16];
  char localeText3[65]; /* passed through to the server */
  char localeText4[33];
  char localeText5[33];
  char localeText6[22];
  void *session;         /* set by KQInitialization; do not touch */
  char authString[2048]; /* at most 2047 (103 "Authentication String") */
  char server[65];       /* not empty (150) */
} KQControlStruct;

#if defined(__x86_64__) && defined(__linux__)
#if defined(__cplusplus)
#define KQ_LAYOUT_CHECK(condition, what) static_assert(condition, what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KQ_LAYOUT_CHECK(condition, what) _Static_assert(condition, what)
#else
/* C99 has no static assertion: an array of negative size stops the build. */
#define KQ_LAYOUT_CHECK_NAME2(line) kq_layout_check_##line
#define KQ_LAYOUT_CHECK_NAME(line) KQ_LAYOUT_CHECK_NAME2(line)
#define KQ_LAYOUT_CHECK(condition, what) \
  typedef char KQ_LAYOUT_CHECK_NAME(__LINE__)[(condition) ? 1 : -1]
#endif
KQ_LAYOUT_CHECK(offsetof(KQControlStruct, user) == 8, "user at 8");
KQ_LAYOUT_CHECK(offsetof(KQControlStruct, password) == 263, "password at 263");
KQ_LAYOUT_CHECK(offsetof(KQControlStruct, locale) == 294, "locale at 294");
KQ_LAYOUT_CHECK(offsetof(KQControlStruct, charSet) == 359, "character set at 359");
KQ_LAYOUT_CHECK(offsetof(KQControlStruct, session) == 528, "session pointer at 528");
KQ_LAYOUT_CHECK(offsetof(KQControlStruct, authString) == 536, "authentication at 536");
KQ_LAYOUT_CHECK(offsetof(KQControlStruct, server) == 2584, "server name at 2584");
KQ_LAYOUT_CHECK(sizeof(KQControlStruct) == 2656, "control record of 2656 bytes");
#undef KQ_LAYOUT_CHECK
#undef KQ_LAYOUT_CHECK_NAME
#undef KQ_LAYOUT_CHECK_NAME2
#endif

/* Callbacks that fill the control record when the caller left a member empty.
 * The user-name source writes into the 255-byte user member, the
 * authentication-string source into the 2048-byte authentication member. */
typedef void (*KQUserNameSource)(char *userName);
typedef void (*KQAuthStringSource)(char *authString);
/* Called with request code 1; returns 0 and sets *text on success. */
typedef int (*KQNativeAuthenticationSource)(int request, char **text);

KQ_API int KQInitialization(KQControlStruct *control, KQStatusList *status);
KQ_API int KQInitializationWithLogs(KQControlStruct *control, const char *commandFile,
                                    const char *resultsFile, KQBoolean recordInitAndTerm,
                                    KQStatusList *status);
KQ_API int KQTermination(KQControlStruct *control, KQStatusList *status);
KQ_API int KQSetUserNameSource(KQControlStruct *control, KQUserNameSource source,
                               KQStatusList *status);
KQ_API int KQSetAuthStringSource(KQControlStruct *control, KQAuthStringSource source,
                                 KQStatusList *status);
KQ_API int KQSetNativeAuthenticationSource(KQControlStruct *control,
                                           KQNativeAuthenticationSource source,
                                           KQStatusList *status);
/* The record that leads every request on the wire, built from a control
 * record for one call; its layout is the library's own. */
typedef struct RPCControlStruct RPCControlStruct;

/* The queues of a session's connections to a server. */
#define KQ_QUEUE_ADMIN 0
#define KQ_QUEUE_FAST 1
#define KQ_QUEUE_LIST 2

/* Builds the record that leads a request on the queue to the server's main
 * program (kind 1) or its second program (kind 2), connecting and logging in
 * on the first call of the control record's user, password, authentication
 * string and server on that queue. The texts the record refers to belong to
 * the control record and to the calling thread (valid until its next build).
 * Returns the message type of the first status; 4 without a status list.
 * KQLoadRPCControlStruct1 is the same call: the session's call lock is taken
 * whatever takeCallLock says, since only the library's own calls run under
 * it. */
KQ_API int KQLoadRPCControlStruct(KQControlStruct *control, int queue, int kind,
                                  RPCControlStruct *out, KQStatusList *status);
KQ_API int KQLoadRPCControlStruct1(KQControlStruct *control, int queue, int kind,
                                   RPCControlStruct *out, KQBoolean takeCallLock,
                                   KQStatusList *status);

/* The server names of the "ServerList" configuration value. */
KQ_API int KQGetListServer(KQControlStruct *control, KQServerNameList *servers,
                           KQStatusList *status);

/* Status lists. KQAddStatus keeps the list most severe first (the newest
 * first among equals) and returns the type of the first entry; 2 without a
 * list, 3 when memory runs out. */
KQ_API int KQAddStatus(KQStatusList *status, unsigned int messageType, int messageNum,
                       const char *appendedText);
KQ_API int KQAddStatusNumber(KQStatusList *status, unsigned int messageType, int messageNum,
                             unsigned int value);
/* Moves the entries of first and second into out: errors, then warnings, then
 * the rest, second's before first's within each run. out is first, second or
 * an empty list (its array is not released); both inputs are left empty
 * unless they are out. A list given as both inputs is kept once. An entry of
 * a message type above 3 (which only a server sends) becomes an error. */
KQ_API void KQMergeStatusLists(KQStatusList *first, KQStatusList *second, KQStatusList *out);

/* Message catalogue. The texts returned as pointers live in the calling
 * thread's current session and stay valid until the next call of the same
 * function in that session. */
KQ_API void KQGetMessageText(int messageNum, char *buffer /* 256 bytes */);
KQ_API char *KQGetCatalogText(unsigned int set, unsigned int number);
KQ_API int KQReopenCatalog(void);
KQ_API KQBoolean KQIsSpecialMessageNumber(int messageNum);
/* The descriptor of the open catalogue, -1 while none is kept open. */
KQ_API extern int KQCatalogDescriptor;

KQ_API const char *KQGetSystemErrorText(const char *path);
/* Returns 0, or 34 when the text was cut to fit (size 0 writes nothing). */
KQ_API int KQGetErrnoText(int errorNumber, char *buffer, size_t size);
KQ_API const char *KQFormatVersionString(const char *versionText);

KQ_END_DECLS

#endif
