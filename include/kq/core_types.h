/* Basic name types and status lists shared by every call.
 *
 * A status list receives the messages of a call, most severe first. Its texts
 * belong to the list: FreeKQStatusList (kq/release.h) releases both texts of
 * every entry and the array, and with its flag true the list itself, else
 * leaves it empty (0, NULL). */
#ifndef KQ_CORE_TYPES_H
#define KQ_CORE_TYPES_H

#include "kq/export.h"

KQ_BEGIN_DECLS

typedef unsigned char KQBoolean;

/* An object name: at most 254 characters and the terminator. */
typedef char KQNameType[255];

/* A server name: at most 64 characters and the terminator. */
typedef char KQServerNameType[65];

typedef struct KQServerNameList {
  unsigned int numItems;
  KQServerNameType *items;
} KQServerNameList;

/* Message types, in rising severity; a call returns the type of the first
 * status of its list. */
#define KQ_MESSAGE_NOTE 0
#define KQ_MESSAGE_WARNING 1
#define KQ_MESSAGE_ERROR 2
#define KQ_MESSAGE_FATAL 3

/* Return values beside the message types: the call got no status list. */
#define KQ_RETURN_NO_STATUS_LIST 4

typedef struct KQStatusStruct {
  unsigned int messageType;
  int messageNum;
  char *messageText;  /* at most 255 characters, owned by the list */
  char *appendedText; /* at most 255 characters or NULL, owned by the list */
} KQStatusStruct;

typedef struct KQStatusList {
  unsigned int numItems;
  KQStatusStruct *items; /* NULL when numItems is 0 */
} KQStatusList;

KQ_END_DECLS

#endif
