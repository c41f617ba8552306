// Server version texts in the aligned form the library shows them in.
#ifndef KQ_SESSION_STATUS_VERSION_STRING_H
#define KQ_SESSION_STATUS_VERSION_STRING_H

#include <cstddef>

namespace kq {

// "9.1.02 Patch 003" as " 9.01.02 patch 003" into buffer (cut to size - 1
// bytes), returning buffer; a text not of that form is returned as it is.
const char *FormatVersionString(const char *versionText, char *buffer, std::size_t size);

}  // namespace kq

#endif
