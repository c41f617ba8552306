/*
 * Opens an append-only stream on a file that only its owner may read and write. The descriptor is
 * opened without following links and without blocking, then checked with fstat: it must be a
 * regular file owned by the effective user. Its mode is set to 0600 when it differs, blocking is
 * turned back on, and only then is it wrapped in a stream. Refuse closes the descriptor on every
 * failed check and keeps the errno.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kq::platform {
namespace {

// 0600: read and write for the owner only.
constexpr mode_t kPrivateMode = S_IRUSR | S_IWUSR;

// Closes the descriptor and keeps `error` as the reason.
std::FILE *Refuse(int descriptor, int error) {
  close(descriptor);
  errno = error;
  return nullptr;
}

}  // namespace

std::FILE *OpenPrivateFile(const char *name, bool readable) {
  if (name == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  // Not blocking on a FIFO that stands at the name: it is refused below.
  const int access = readable ? O_RDWR : O_WRONLY;
  // O_NOFOLLOW makes a symbolic link at the name fail with ELOOP, and O_NONBLOCK keeps a FIFO from
  // blocking the open.
  const int descriptor =
      open(name, access | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kPrivateMode);
  if (descriptor < 0) return nullptr;
  struct stat status;
  if (fstat(descriptor, &status) != 0) return Refuse(descriptor, errno);
  if (!S_ISREG(status.st_mode)) return Refuse(descriptor, EINVAL);
  // The owner is compared with the effective user, the user the process acts as.
  if (status.st_uid != geteuid()) return Refuse(descriptor, EPERM);
  // fchmod runs only when the permission bits differ, setuid, setgid and sticky bits included.
  if ((status.st_mode & 07777) != kPrivateMode && fchmod(descriptor, kPrivateMode) != 0)
    return Refuse(descriptor, errno);
  const int flags = fcntl(descriptor, F_GETFL);
  // Blocking is turned back on so later writes wait rather than fail.
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return Refuse(descriptor, errno);
  // The stream mode matches the open access: "a+" for read and write, "a" for write only.
  std::FILE *file = fdopen(descriptor, readable ? "a+" : "a");
  if (file == nullptr) return Refuse(descriptor, errno);
  return file;
}

}  // namespace kq::platform
