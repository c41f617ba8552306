#include "api/folder_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace kq::api {
namespace {

// The canonical form of a path (symbolic links, "." and ".." resolved), or
// empty with errno set.
std::string Canonical(const std::string &path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

bool Inside(const std::string &folder, const std::string &path) {
  if (folder == "/") return true;
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

}  // namespace

int OpenInsideFolder(const std::string &folder, const std::string &name, int *fd) {
  *fd = -1;
  if (name.empty()) return ENOENT;
  const std::string root = Canonical(folder.empty() ? "." : folder);
  if (root.empty()) return errno;
  const std::string path = Canonical(name.front() == '/' ? name : root + "/" + name);
  if (path.empty()) return errno;
  if (!Inside(root, path)) return EACCES;
  // The resolved path holds no link; one put in its place since is not
  // followed.
  const int opened = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (opened < 0) return errno;
  struct stat facts {};
  int failed = fstat(opened, &facts) != 0 ? errno : 0;
  if (failed == 0 && !S_ISREG(facts.st_mode)) failed = S_ISDIR(facts.st_mode) ? EISDIR : EACCES;
  if (failed != 0) {
    close(opened);
    return failed;
  }
  *fd = opened;
  return 0;
}

}  // namespace kq::api
