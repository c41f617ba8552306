// Message texts from the catalogue "quillon.cat".
//
// Message number n is text n of set 1, except 120000 to 120999, which are
// texts n - 119000 of set 20. Set 255 holds replacement names of the
// environment variables the library reads (platform/environment_names.def). While no catalogue is kept open
// (KQReopenCatalog), every lookup opens and closes the file itself.
#ifndef KQ_SESSION_MESSAGE_CATALOG_H
#define KQ_SESSION_MESSAGE_CATALOG_H

#include <cstddef>

namespace kq {

inline constexpr std::size_t kMessageTextSize = 256;  // 255 characters and NUL

// The text KQAddStatus stores for a number: empty for 0, for the client-log
// note 8914 and for numbers above 9999 outside 120000 to 120999; else the
// catalogue text (KQGetMessageText). Returns 0.
int GetStatusText(int messageNum, char *buffer /* kMessageTextSize bytes */);

}  // namespace kq

#endif
