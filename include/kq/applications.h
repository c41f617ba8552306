/* Application states, entry ids by name, overlays of definitions, change
 * and cache information for clients that cache definitions, and the entry
 * points of applications: each one exchange with the server.
 *
 * The calls follow the rules of kq/definitions.h: the control record first,
 * the status list last, the message type of the first status returned.
 * Names for the fixed fields of these requests (applications, states, entry
 * id names) hold at most 254 characters (103); name outputs are buffers of
 * 255 bytes. Lists handed back are the caller's (FreeKQ...). */
#ifndef KQ_APPLICATIONS_H
#define KQ_APPLICATIONS_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"
#include "kq/wire_types.h"

KQ_BEGIN_DECLS

/* The names of the states applications may be in (required, 105). */
KQ_API int KQGetListApplicationState(KQControlStruct *control, KQNameList *states,
                                     KQStatusList *status);
/* The state an application is in (required, 105). */
KQ_API int KQGetApplicationState(KQControlStruct *control, const char *application, char *state,
                                 KQStatusList *status);
KQ_API int KQSetApplicationState(KQControlStruct *control, const char *application,
                                 const char *state, KQStatusList *status);

/* The entry ids the server keeps under a name (required, 105). */
KQ_API int KQGetEntryIdListByName(KQControlStruct *control, const char *name,
                                  KQEntryIdList *entryIds, KQStatusList *status);
KQ_API int KQGetEntryIdListByName2(KQControlStruct *control, const char *name,
                                   KQEntryIdList *entryIds, KQStatusList *status);

/* An overlay of a definition object (required: NULL gives 8857); its name
 * and number come back when asked for. */
KQ_API int KQCreateOverlay(KQControlStruct *control, KQOverlayObjectStruct *object,
                           const char *text, char *overlayName, KQInternalId *number,
                           KQStatusList *status);
/* An overlay made from a base object and a second one (either may be NULL;
 * both given must be of one type, 8861). */
KQ_API int KQCreateOverlayFromObject(KQControlStruct *control, KQOverlayObjectStruct *base,
                                     KQOverlayObjectStruct *second, const char *text,
                                     char *overlayName, KQInternalId *number, KQStatusList *status);

/* When the server's kinds of objects last changed. */
KQ_API int KQGetObjectChangeTimes(KQControlStruct *control, KQObjectChangeTimesList *changeTimes,
                                  KQStatusList *status);
/* Waits (up to 8 hours) for one of the cache events named; the events that
 * occurred and their count come back when asked for. Other calls on the
 * session wait meanwhile. */
KQ_API int KQGetCacheEvent(KQControlStruct *control, KQInternalIdList *eventIds,
                           unsigned int option, KQInternalIdList *events, unsigned int *count,
                           KQStatusList *status);
/* What changed for a form since the times given. Every output may be NULL. */
KQ_API int KQValidateFormCache(KQControlStruct *control, const char *form,
                               KQTimestamp formCacheTime, KQTimestamp activeLinkCacheTime,
                               KQTimestamp menuCacheTime, KQTimestamp *formChanged,
                               int *activeLinkCount, int *changedActiveLinkCount,
                               KQNameList *changedMenus, KQTimestamp *groupsChanged,
                               KQTimestamp *userChanged, KQNameList *changedGuides,
                               KQStatusList *status);

/* The entry points of applications; their names and types are required
 * (105 with the argument's name appended), the other lists optional. */
KQ_API int KQGetMultipleEntryPoints(
    KQControlStruct *control, KQTimestamp changedSince, KQNameList *names,
    KQContainerTypeList *types, const char *name, unsigned int *firstNumber,
    unsigned int secondNumber, KQNameList *entryPointNameList,
    KQUnsignedIntList *entryPointTypeList, KQTextStringList *displayLabels, KQNameList *ownerApps,
    KQTextStringList *ownerAppLabels, KQPermissionListList *permissions,
    KQContainerOwnerObjListList *ownerObjects, KQTextStringList *descriptions,
    KQReferenceListList *references, KQTextStringList *helpTexts, KQTimestampList *timestamps,
    KQPropListList *properties, KQStatusList *status);

KQ_END_DECLS

#endif
