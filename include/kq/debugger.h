/* The server's workflow debugger, and running an escalation now.
 *
 * Each call takes the control record first and the status list last and
 * returns the message type of the first status (0, 1, 2; 3 no valid session,
 * 4 no status list); an output that is NULL gives 105. A call may wait at
 * the server while it stands at a breakpoint (up to a day), holding its
 * session's call lock meanwhile: drive the debugger from a session of its
 * own. The procedures exist from protocol version 14.
 *
 * Ownership: what a call hands back is the caller's. The location's texts
 * and entry ids are released with FreeKQWfdCurrentLocation, field/value
 * lists with FreeKQFieldValueList, the qualifier with FreeKQQualifierStruct,
 * the value with FreeKQValueStruct, the user context's id list with
 * FreeKQInternalIdList. A breakpoint list's array, each breakpoint's two
 * texts and its qualifier (released with FreeKQQualifierStruct and the flag
 * true) are freed with KQFree. */
#ifndef KQ_DEBUGGER_H
#define KQ_DEBUGGER_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"
#include "kq/wire_types.h"

KQ_BEGIN_DECLS

/* Runs on to the next stop in the mode given; the three words of the
 * server's answer. */
KQ_API int KQWfdExecute(KQControlStruct *control, unsigned int mode, unsigned int *first,
                        unsigned int *second, unsigned int *third, KQStatusList *status);
KQ_API int KQWfdGetCurrentLocation(KQControlStruct *control, unsigned int selector,
                                   KQWfdLocationStruct *location, KQStatusList *status);
KQ_API int KQWfdGetFieldValues(KQControlStruct *control, unsigned int selector,
                               KQFieldValueList *firstValues, KQFieldValueList *secondValues,
                               KQStatusList *status);
KQ_API int KQWfdSetFieldValues(KQControlStruct *control, KQFieldValueList *firstValues,
                               KQFieldValueList *secondValues, KQStatusList *status);
KQ_API int KQWfdGetDebugMode(KQControlStruct *control, unsigned int *mode, KQStatusList *status);
KQ_API int KQWfdSetDebugMode(KQControlStruct *control, unsigned int mode, KQStatusList *status);
KQ_API int KQWfdGetFilterQual(KQControlStruct *control, KQQualifierStruct *qualifier,
                              KQStatusList *status);
KQ_API int KQWfdSetQualifierResult(KQControlStruct *control, KQBoolean result,
                                   KQStatusList *status);
KQ_API int KQWfdTerminateAPI(KQControlStruct *control, unsigned int value, KQStatusList *status);
KQ_API int KQWfdGetKeywordValue(KQControlStruct *control, unsigned int keyword,
                                KQValueStruct *value, KQStatusList *status);
/* The user context of the debugged call, all of it as the server sent it. */
KQ_API int KQWfdGetUserContext(KQControlStruct *control, unsigned int selector,
                               KQWfdUserContextStruct *context, KQStatusList *status);
/* A breakpoint whose condition is NULL has none. */
KQ_API int KQWfdSetBreakpoint(KQControlStruct *control, KQWfdBreakpointStruct *breakpoint,
                              KQStatusList *status);
KQ_API int KQWfdClearBreakpoint(KQControlStruct *control, unsigned int breakpoint,
                                KQStatusList *status);
/* The breakpoints set; every breakpoint handed back has a condition (one of
 * operation 0 when the server gave none). */
KQ_API int KQWfdListBreakpoints(KQControlStruct *control, KQWfdBreakpointList *breakpoints,
                                KQStatusList *status);
KQ_API int KQWfdClearAllBreakpoints(KQControlStruct *control, KQStatusList *status);
/* Runs the escalation now. */
KQ_API int KQRunEscalation(KQControlStruct *control, const char *escalation, KQStatusList *status);

KQ_END_DECLS

#endif
