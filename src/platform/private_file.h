// Files the library writes that hold what others must not read (recordings
// of calls, the encryption trace): readable and writable by their owner
// only, whether the library creates them or finds them, and never written
// through a symbolic link at their name.
#ifndef KQ_PLATFORM_PRIVATE_FILE_H
#define KQ_PLATFORM_PRIVATE_FILE_H

#include <cstdio>

namespace kq::platform {

// Opens `name` for appending, creating it with mode 0600 when it is missing,
// and gives a file found there mode 0600. Returns the stream, or NULL with
// errno set: ELOOP when the name is a symbolic link, EPERM when the file
// belongs to another user, EINVAL when it is not a regular file, else what
// opening reported. Nothing is written to a file that is refused.
// `readable` opens it for reading too.
std::FILE *OpenPrivateFile(const char *name, bool readable);

}  // namespace kq::platform

#endif
