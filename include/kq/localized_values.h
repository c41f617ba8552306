/* Reference data a client keeps for display: the server's localized
 * messages (texts it stores per locale and message type) and the currency
 * ratio sets in force at given times (KQGetCurrencyRatio reads single
 * ratios from such a set).
 *
 * Every call takes the caller's control record first and a status list last
 * and returns the message type of the first status (0 success or notes
 * only, 1 warning, 2 error, 3 no valid session, 4 no status list).
 *
 * Ownership: what a call hands back is the caller's: a value with
 * FreeKQValueStruct, value lists with FreeKQValueList, timestamp lists with
 * FreeKQTimestampList, ratio sets with FreeKQTextStringList. */
#ifndef KQ_LOCALIZED_VALUES_H
#define KQ_LOCALIZED_VALUES_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"
#include "kq/wire_types.h"

KQ_BEGIN_DECLS

/* The localized message a request names, and the time it last changed;
 * either output may be NULL. A server that serves no localized messages
 * gives 9056. Messages "90" to "94" of type 0 (the client's own time-out
 * messages) come back as a null value without a server call. A NULL
 * request returns 4. */
KQ_API int KQGetLocalizedValue(KQControlStruct *control, KQLocalizedRequestStruct *request,
                               KQValueStruct *value, KQTimestamp *timestamp, KQStatusList *status);

/* The same for a list of requests, one value and time per request in
 * order. A NULL request list returns 4. */
KQ_API int KQGetMultipleLocalizedValues(KQControlStruct *control, KQLocalizedRequestList *requests,
                                        KQValueList *values, KQTimestampList *timestamps,
                                        KQStatusList *status);

/* The currency ratio sets in force at the times given (NULL: none), one
 * text per time in order. */
KQ_API int KQGetMultipleCurrencyRatioSets(KQControlStruct *control, KQTimestampList *times,
                                          KQTextStringList *ratioSets, KQStatusList *status);

KQ_END_DECLS

#endif
