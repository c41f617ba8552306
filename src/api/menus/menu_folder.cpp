/*
 * Reads one menu file from under the menu folder into memory. The file is opened through
 * OpenInsideFolder, and one larger than the limit is refused both before and during the read.
 */
#include "api/menus/menu_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "api/folder_files.h"

namespace kq::api {

int ReadMenuFolderFile(const std::string &folder, const std::string &name, std::size_t limit,
                       std::string *text, std::size_t *size) {
  text->clear();
  *size = 0;
  int fd = -1;
  if (const int failed = OpenInsideFolder(folder, name, &fd); failed != 0) return failed;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat status;
  // When fstat fails, the size is not checked up front, and only the check inside the loop bounds
  // the read.
  if (fstat(fd, &status) == 0 && static_cast<std::uint64_t>(status.st_size) > limit) {
    *size = static_cast<std::size_t>(status.st_size);
    return EFBIG;
  }
  int failed = 0;
  char buffer[8192];
  while (failed == 0) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno != EINTR) failed = errno;
      continue;
    }
    // The text never exceeds the limit, so this subtraction cannot wrap. With a limit of 100, 96
    // bytes held and 8 read, the result is EFBIG with a size of 104.
    if (static_cast<std::size_t>(got) > limit - text->size()) {
      // The file grew after it was measured.
      *size = text->size() + static_cast<std::size_t>(got);
      failed = EFBIG;
      continue;
    }
    text->append(buffer, static_cast<std::size_t>(got));
  }
  if (failed != 0) text->clear();
  return failed;
}

}  // namespace kq::api
