// Texts of system error numbers, for statuses and the recording files.
#ifndef KQ_SESSION_STATUS_SYSTEM_ERROR_TEXT_H
#define KQ_SESSION_STATUS_SYSTEM_ERROR_TEXT_H

#include <cstddef>

namespace kq {

// The C library's text of an error number (empty for a number it has none
// for) into buffer, cut to size - 1 bytes. Returns 0, or 34 (ERANGE) when
// the text was cut or no buffer was given (exported as KQGetErrnoText).
int GetErrnoText(int errorNumber, char *buffer, std::size_t size);

// "text : path" (only the one given when the other is empty) into buffer,
// cut to size - 1 bytes, the path at a whole character of the client's
// character set (wire::ClientStatusCharSet). Returns buffer.
const char *FormatSystemErrorText(int errorNumber, const char *path, char *buffer,
                                  std::size_t size);

}  // namespace kq

#endif
