/* Character menus: the choices a client offers for a character field. A
 * menu is a fixed list of items (each a value, or a sub-menu) or a rule that
 * makes such a list: a query on a form, a menu file, an SQL text, a menu the
 * server builds, or a list of form or field names. KQExpandCharMenu turns
 * any menu into a plain list menu, which the caller owns and releases with
 * FreeKQCharMenuStruct.
 *
 * A menu that names another server is expanded there only when the caller
 * has allowed that server: it is in the ServerList configuration value, was
 * given to KQSetServerPort, or this session has logged in to it. Otherwise
 * the expansion fails with error 90 and nothing is sent to that server.
 *
 * Menu files on the client's disk are read only from under the menu folder:
 * the setting "MenuFolder" (environment variable KQMENU_FOLDER, else the
 * configuration value), by default the current working directory. A name
 * that leads outside it (an absolute path elsewhere, "..", a symbolic link)
 * is refused with error 67 as a file that cannot be opened. Menu files on
 * the server are read from memory; no file is made for them.
 *
 * Every call takes the control record first and the status list last and
 * returns the message type of the first status (0 success, 1 warning, 2
 * error, 3 no valid session, 4 no status list). */
#ifndef KQ_MENUS_H
#define KQ_MENUS_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"
#include "kq/wire_types.h"

/* The codes of menus (KQ_CHAR_MENU_..., KQ_MENU_ITEM_..., KQ_MENU_FILE_...) are
 * in kq/codes.h. */

KQ_BEGIN_DECLS

/* Definitions of menus. Reads: pass a pointer for each part wanted (NULL:
 * not asked for); the refresh code and time stamp come back always. Owner
 * and last-changed outputs are buffers of 255 bytes. Refresh codes are 1 to
 * 3 (else 207). A change that names nothing to change returns 1 with warning
 * 54 and sends nothing; a new name equal to the menu's renames nothing. */
KQ_API int KQGetCharMenu(KQControlStruct *control, const char *name, unsigned int *refreshCode,
                         KQCharMenuStruct *menu, char **helpText, KQTimestamp *timestamp,
                         char *owner, char *lastChanged, char **changeDiary, KQPropList *properties,
                         KQStatusList *status);
KQ_API int KQSetCharMenu(KQControlStruct *control, const char *name, const char *newName,
                         unsigned int *refreshCode, KQCharMenuStruct *menu, const char *helpText,
                         const char *owner, const char *changeDiary, KQPropList *properties,
                         const char *objectText, KQStatusList *status);
KQ_API int KQCreateCharMenu(KQControlStruct *control, const char *name, unsigned int refreshCode,
                            KQCharMenuStruct *menu, const char *helpText, const char *owner,
                            const char *changeDiary, KQPropList *properties, const char *objectText,
                            KQStatusList *status);
KQ_API int KQDeleteCharMenu(KQControlStruct *control, const char *name, int deleteOption,
                            const char *objectText, KQStatusList *status);
/* The names of the menus changed since the time (the two name lists and the
 * properties are passed to the server as they are). */
KQ_API int KQGetListCharMenu(KQControlStruct *control, KQTimestamp changedSince,
                             KQNameList *firstNames, KQNameList *secondNames,
                             KQPropList *properties, KQNameList *names, KQStatusList *status);
/* Several menus at once (NULL or no names: all changed since the time), one
 * element per menu in every list asked for. */
KQ_API int KQGetMultipleCharMenus(KQControlStruct *control, KQTimestamp changedSince,
                                  KQNameList *names, KQBooleanList *exists, KQNameList *menuNames,
                                  KQUnsignedIntList *refreshCodes, KQCharMenuStructList *menus,
                                  KQTextStringList *helpTexts, KQTimestampList *timestamps,
                                  KQNameList *owners, KQNameList *lastChanged,
                                  KQTextStringList *changeDiaries, KQPropListList *properties,
                                  KQStatusList *status);

/* Expands `menu` into `expanded` (a new list menu the caller owns; NULL
 * expands nothing and returns 0). List menus keep their items, and their
 * sub-menus are expanded in turn (without a limit or a count). A query menu
 * gives at most `maximum` items (0: all) and, when `matches` is given, the
 * number of matches; file menus are read line by line (a faulty line ends
 * the reading with an error, the items before it stay, the call still
 * succeeds); SQL menus run their text on their server and group the rows by
 * their label columns; server-side and data-dictionary menus are built by
 * the server. Returns the expansion's result: 0, 1, or 2 and more with
 * `expanded` emptied. */
KQ_API int KQExpandCharMenu(KQControlStruct *control, KQCharMenuStruct *menu, unsigned int maximum,
                            KQCharMenuStruct *expanded, unsigned int *matches,
                            KQStatusList *status);

/* The server builds the menu a server-side menu names, into `expanded` (the
 * caller's; NULL asks nothing and returns 0). */
KQ_API int KQExpandSSMenu(KQControlStruct *control, KQCharMenuSSStruct *menu,
                          KQCharMenuStruct *expanded, KQStatusList *status);

/* The forms of external data sources of a form type (0 to 6, else 233) that
 * the server offers, in a list the caller releases with
 * FreeKQCompoundSchemaList (required, else 105). */
KQ_API int KQGetListExtSchemaCandidates(KQControlStruct *control, unsigned int formType,
                                        KQCompoundSchemaList *candidates, KQStatusList *status);

/* The fields the server offers for an external form (`schema` required,
 * else 233): their mappings, limits and data types, one element per field in
 * each list (all three outputs required, else 105). */
KQ_API int KQGetMultipleExtFieldCandidates(KQControlStruct *control, KQCompoundSchema *schema,
                                           KQFieldMappingList *mappings, KQFieldLimitList *limits,
                                           KQUnsignedIntList *dataTypes, KQStatusList *status);

KQ_END_DECLS

#endif
