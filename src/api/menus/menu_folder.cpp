#include "api/menus/menu_folder.h"

#include <unistd.h>

#include <cerrno>

#include "api/folder_files.h"

namespace kq::api {

int ReadMenuFolderFile(const std::string &folder, const std::string &name, std::string *text) {
  text->clear();
  int fd = -1;
  if (const int failed = OpenInsideFolder(folder, name, &fd); failed != 0) return failed;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  int failed = 0;
  char buffer[8192];
  while (failed == 0) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno != EINTR) failed = errno;
      continue;
    }
    text->append(buffer, static_cast<std::size_t>(got));
  }
  if (failed != 0) text->clear();
  return failed;
}

}  // namespace kq::api
