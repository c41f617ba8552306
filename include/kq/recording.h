/* Call recording: every call made through a session written to a replayable
 * command file, and what it returned to a readable results file.
 *
 * Recording starts at KQInitialization when KQAPILOGGING holds a non-zero
 * number (its flags), or when the application calls KQStartRecording. Both
 * files are created readable and writable by their owner only and are
 * appended to. No password, password field, server-setting password or key
 * reaches either file: they are written as "****". */
#ifndef KQ_RECORDING_H
#define KQ_RECORDING_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"

KQ_BEGIN_DECLS

/* Opens the two files (NULL names: "kqapicmd.log" and "kqapires.log") and
 * switches recording on. Files already open are kept and the names ignored.
 * Returns 0, 2 when a file cannot be opened (both are closed then), 3 when
 * the control record names no live session, 4 without a status list; adds
 * nothing to the status list. */
KQ_API int KQStartRecording(KQControlStruct *control, const char *commandFile,
                            const char *resultsFile, KQStatusList *status);
/* Switches recording off, clears the recording flags and closes both files.
 * Returns 0, 3 or 4 as KQStartRecording does. */
KQ_API int KQStopRecording(KQControlStruct *control, KQStatusList *status);

KQ_END_DECLS

#endif
