// Message texts from the catalogue "quillon.cat".
//
// Message number n is text n of set 1, except 120000 to 120999, which are
// texts n - 119000 of set 20. Set 255 holds replacement names of the
// environment variables the library reads (platform/environment_names.def). While no catalogue is
// kept open (KQReopenCatalog), every lookup opens and closes the file itself.
#ifndef KQ_SESSION_MESSAGE_CATALOG_H
#define KQ_SESSION_MESSAGE_CATALOG_H

#include <cstddef>

#include "kq/core_types.h"

namespace kq {

inline constexpr std::size_t kMessageTextSize = 256;  // 255 characters and NUL

// The text AddStatus stores for a number: empty for 0, for the client-log
// note 8914 and for numbers above 9999 outside 120000 to 120999; else the
// catalogue text (GetMessageText). Returns 0.
int GetStatusText(int messageNum, char *buffer /* kMessageTextSize bytes */);

// The catalogue text of a message number, or the text saying why there is
// none, cut to 255 characters (exported as KQGetMessageText).
void GetMessageText(int messageNum, char *buffer /* kMessageTextSize bytes */);

// Text `number` of set `set` copied into buffer, cut to 255 characters.
// Returns buffer, or null (buffer empty) when the catalogue cannot be opened
// or has no such text. KQGetCatalogText hands out the session's buffer.
char *CopyCatalogText(unsigned int set, unsigned int number,
                      char *buffer /* kMessageTextSize bytes */);

// Opens the catalogue to be kept open (closing one kept open before) and
// returns its descriptor, -1 when it cannot be opened; the descriptor is
// kept in KQCatalogDescriptor (exported as KQReopenCatalog).
int ReopenCatalog();

// The message numbers whose texts are notes of the server (exported as
// KQIsSpecialMessageNumber).
KQBoolean IsSpecialMessageNumber(int messageNum);

}  // namespace kq

#endif
