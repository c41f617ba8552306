/* Images: picture data a server keeps (for forms and buttons) with a type
 * text, a checksum and the usual descriptive parts. The picture bytes and
 * the checksum travel as they are; the other texts in the server's
 * character set.
 *
 * Reads: pass a pointer for each part wanted, NULL for the rest; the server
 * sends only what was asked for. Outputs are cleared when the call starts;
 * texts and lists handed back are the caller's (KQFree, FreeKQ...). Owner
 * and last-changed outputs are buffers of 255 bytes.
 *
 * Every call takes the control record first and the status list last and
 * returns the message type of the first status (0 success, 1 warning, 2
 * error, 3 no valid session, 4 no status list). */
#ifndef KQ_IMAGES_H
#define KQ_IMAGES_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"
#include "kq/wire_types.h"

KQ_BEGIN_DECLS

/* The names of the images changed since the time, of the given type (NULL:
 * any), used by the forms named (NULL or empty: any); `names` is required
 * (105). */
KQ_API int KQGetListImage(KQControlStruct *control, KQNameList *forms, KQTimestamp changedSince,
                          const char *imageType, KQPropList *properties, KQNameList *names,
                          KQStatusList *status);

KQ_API int KQGetImage(KQControlStruct *control, const char *name, KQImageDataStruct *data,
                      char **imageType, KQTimestamp *timestamp, char **checksum, char **description,
                      char **helpText, char *owner, char *lastChanged, char **changeDiary,
                      KQPropList *properties, KQStatusList *status);

/* Changes the parts given (NULL: kept). A new name that is empty or equal to
 * the name renames nothing. */
KQ_API int KQSetImage(KQControlStruct *control, const char *name, const char *newName,
                      KQImageDataStruct *data, const char *imageType, const char *description,
                      const char *helpText, const char *owner, const char *changeDiary,
                      KQPropList *properties, const char *extraText, KQStatusList *status);

/* Picture data (884 without bytes), type (885 without) and owner are
 * required. */
KQ_API int KQCreateImage(KQControlStruct *control, const char *name, KQImageDataStruct *data,
                         const char *imageType, const char *description, const char *helpText,
                         const char *owner, const char *changeDiary, KQPropList *properties,
                         const char *extraText, KQStatusList *status);

/* Only the low byte of the flag travels. */
KQ_API int KQDeleteImage(KQControlStruct *control, const char *name, unsigned int deleteFlag,
                         const char *extraText, KQStatusList *status);

/* Several images at once (NULL or no names: all changed since the time), one
 * element per image in every list asked for. The picture data of all of
 * them arrives as one stream in chunks and is cut by the sizes the server
 * gives; sizes that do not add up to the bytes are an error (402). */
KQ_API int KQGetMultipleImages(KQControlStruct *control, KQTimestamp changedSince,
                               KQNameList *names, KQBooleanList *exists, KQNameList *imageNames,
                               KQTextStringList *types, KQTimestampList *timestamps,
                               KQTextStringList *descriptions, KQTextStringList *helpTexts,
                               KQNameList *owners, KQNameList *lastChanged,
                               KQTextStringList *changeDiaries, KQPropListList *properties,
                               KQTextStringList *checksums, KQImageDataList *images,
                               KQStatusList *status);

KQ_END_DECLS

#endif
