/* Export and import of definitions: the text of the definitions an item
 * list names (each item a type and a name), taken from one server and given
 * to another.
 *
 * Every call takes the caller's control record first and a status list last
 * and returns the message type of the first status (0 success or notes
 * only, 1 warning, 2 error, 3 no valid session, 4 no status list).
 *
 * An export text reaches the caller in the client's character set and says
 * which set that is: in its XML declaration, or in a first line
 * "char-set: <name>". An import reads the set its text declares the same
 * way (after empty and "#" comment lines), or takes the text to be in the
 * client's set. Texts travel compressed and in chunks of the session's
 * chunk size (KQRPC_RESPONSE_SIZE); the item list is never changed.
 *
 * Ownership: the text KQExport returns is the caller's (KQFree). Streams
 * are the caller's, opened and closed by it: KQExportToFile writes the text
 * at the stream's position; KQImportFromFile reads the whole stream. */
#ifndef KQ_EXPORT_IMPORT_H
#define KQ_EXPORT_IMPORT_H

#include <stdio.h>

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"
#include "kq/wire_types.h"

KQ_BEGIN_DECLS

/* The text of the definitions into *text (required, 155). The tag, kind,
 * option and export control travel to the server as given. */
KQ_API int KQExport(KQControlStruct *control, KQStructItemList *items, const char *tag,
                    unsigned int kind, unsigned int option, KQExportControlStruct *exportControl,
                    char **text, KQStatusList *status);

/* The same text written to a stream (required, 295); a failed write is 301
 * with the system's reason appended. */
KQ_API int KQExportToFile(KQControlStruct *control, KQStructItemList *items, const char *tag,
                          unsigned int kind, unsigned int option,
                          KQExportControlStruct *exportControl, FILE *stream, KQStatusList *status);

/* Creates or replaces the definitions of a text (required, 156). The items
 * may be NULL; items of the types 2, 4 and 103 cannot be imported. */
KQ_API int KQImport(KQControlStruct *control, KQStructItemList *items, const char *text,
                    unsigned int option, const char *objectText, KQStatusList *status);

/* KQImport of a stream's whole content (295 for none or an empty one). */
KQ_API int KQImportFromFile(KQControlStruct *control, KQStructItemList *items, FILE *stream,
                            unsigned int option, KQStatusList *status);

/* Removes the definitions a text and the items name. */
KQ_API int KQUnImport(KQControlStruct *control, KQStructItemList *items, const char *text,
                      unsigned int option, KQStatusList *status);

KQ_END_DECLS

#endif
