/*
 * Stores named values in one text file of name=value lines, escaping backslash, newline, carriage
 * return and NUL so that any bytes fit. Reads load the whole file and scan it with ForEachLine and
 * NameOfLine, and the last line of a name wins. Writes go through UpdateFile: it takes an
 * exclusive flock on a sibling lock file, rereads the file, rebuilds the text with ReplaceValue,
 * writes a uniquely named temporary file, fsyncs it and renames it over the original. List values
 * are NUL-ended texts closed by an empty text. Public entry points turn std::bad_alloc into a
 * failure result.
 */
#include "platform/config_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kq::platform {
namespace {

constexpr char kFolderName[] = "kqapi";
constexpr char kFileName[] = "kqapi.conf";

// A leading '#' would read back as a comment, and '=', a line break or a NUL would split the line,
// so such names are refused. The explicit length of 4 keeps the NUL in the set.
bool IsValidName(std::string_view name) {
  if (name.empty() || name.front() == '#') return false;
  return name.find_first_of(std::string_view("=\n\r\0", 4)) == std::string_view::npos;
}

// Each special byte grows by one: the three bytes "a", newline, "b" become the four bytes a,
// backslash, n, b.
std::string Escape(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\0':
        escaped += "\\0";
        break;
      default:
        escaped.push_back(c);
    }
  }
  return escaped;
}

std::string Unescape(std::string_view text) {
  std::string value;
  value.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A lone trailing backslash has nothing to escape and is kept. Escape never writes one,
    // because it always doubles backslashes.
    if (c != '\\' || i + 1 == text.size()) {
      value.push_back(c);
      continue;
    }
    char next = text[++i];
    switch (next) {
      case 'n':
        value.push_back('\n');
        break;
      case 'r':
        value.push_back('\r');
        break;
      case '0':
        value.push_back('\0');
        break;
      default:
        value.push_back(next);  // "\\" and anything else stand for themselves
    }
  }
  return value;
}

// The name of a "name=value" line, or empty for blank lines, comments and
// lines without '='.
std::string_view NameOfLine(std::string_view line) {
  if (line.empty() || line.front() == '#') return {};
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos || equals == 0) return {};
  return line.substr(0, equals);
}

// Reads the whole file. A missing file reads as empty (true); any other
// failure gives false.
bool ReadWholeFile(const std::string &path, std::string *contents) {
  contents->clear();
  int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // ENOENT makes an absent file read as empty, so the first write creates it; any other open error
  // fails.
  if (descriptor < 0) return errno == ENOENT;
  char chunk[4096];
  bool ok = true;
  while (true) {
    ssize_t got = read(descriptor, chunk, sizeof chunk);
    // An interrupted read is retried. A real error ends the loop with false, leaving the partial
    // contents in place.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    contents->append(chunk, static_cast<std::size_t>(got));
  }
  close(descriptor);
  return ok;
}

// Calls visit(line, bare) for each line of the file: `line` as stored
// (without its '\n'), `bare` without a trailing '\r' as well.
template <class Visit>
void ForEachLine(std::string_view contents, Visit visit) {
  while (!contents.empty()) {
    std::size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    // The last line may lack its '\n'. With npos, substr takes the rest and the loop then ends.
    contents = end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
    std::string_view bare = line;
    // Only one trailing '\r' is dropped, so CRLF files parse. The raw line is still passed on, so
    // a rewrite keeps it unchanged.
    if (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
    visit(line, bare);
  }
}

std::optional<std::string> FindValue(const std::string &contents, std::string_view name) {
  std::optional<std::string> found;
  ForEachLine(contents, [&](std::string_view, std::string_view bare) {
    // There is no early exit, so a later line of the same name overwrites found. The value starts
    // just past the name and its '='.
    if (NameOfLine(bare) == name) found = Unescape(bare.substr(name.size() + 1));
  });
  return found;
}

std::string FolderOf(const std::string &path) {
  // For example, "/a/b" gives "/a", "/a" gives "/", and "b" gives ".".
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates the folder and its missing parents (owner-only for new ones).
bool MakeFolders(const std::string &folder) {
  struct stat info {};
  // An existing path answers at once, with true only when it is a directory.
  if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  std::string parent = FolderOf(folder);
  // The recursion stops at "/" or ".", whose FolderOf is the path itself.
  if (parent != folder && !MakeFolders(parent)) return false;
  // EEXIST covers another process creating the folder between stat and mkdir.
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int descriptor, std::string_view data) {
  while (!data.empty()) {
    ssize_t put = write(descriptor, data.data(), data.size());
    if (put < 0 && errno == EINTR) continue;
    // A write that stores nothing would loop forever, so it counts as a failure.
    if (put <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// The file's lines with `name` set to `value` (or removed when `value` is
// null): the first line of that name is replaced in place, later ones are
// dropped, and a new value goes at the end.
std::string ReplaceValue(const std::string &contents, std::string_view name,
                         const std::string *value) {
  std::string updated;
  // The reserve assumes escaping at most doubles the value, plus room for '=' and the newline.
  updated.reserve(contents.size() + name.size() + (value ? value->size() * 2 : 0) + 2);
  bool written = false;
  ForEachLine(contents, [&](std::string_view line, std::string_view bare) {
    if (NameOfLine(bare) != name) {
      updated.append(line).append("\n");
    } else if (value != nullptr && !written) {
      updated.append(name).append("=").append(Escape(*value)).append("\n");
      written = true;
    }
  });
  // This branch runs when no line held the name. For example, an empty file with "a" set to "x"
  // gives "a=x\n".
  if (value != nullptr && !written) {
    updated.append(name).append("=").append(Escape(*value)).append("\n");
  }
  return updated;
}

// Rewrites the file under the lock file, replacing it atomically.
bool UpdateFile(std::string_view name, const std::string *value) {
  const std::string path = ConfigFilePath();
  if (path.empty() || !MakeFolders(FolderOf(path))) return false;
  const std::string lockPath = path + ".lock";
  // O_NOFOLLOW refuses a symlink at the lock path. The lock file is never removed, so all writers
  // lock the same file.
  int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return false;
  while (flock(lock, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(lock);
      return false;
    }
  }
  bool done = false;
  std::string contents;
  // Reading under the lock keeps a value another writer stored meanwhile. A read error gives up
  // without writing.
  if (ReadWholeFile(path, &contents)) {
    const std::string updated = ReplaceValue(contents, name, value);
    static std::atomic<unsigned> counter{0};
    // The process id plus a per-process counter keeps concurrent temporaries apart. O_EXCL fails
    // rather than reuse a leftover file.
    const std::string temporary =
        path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1));
    int output = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (output >= 0) {
      struct stat old {};
      // The new file takes the old one's permission bits; a new file stays at 0600.
      if (stat(path.c_str(), &old) == 0) fchmod(output, old.st_mode & 07777);
      bool written = WriteAll(output, updated) && fsync(output) == 0;
      // close runs even after a failed write, and its own failure also counts, because delayed
      // write errors can be reported there.
      written = close(output) == 0 && written;
      done = written && rename(temporary.c_str(), path.c_str()) == 0;
      // On any failure the temporary is removed and the original file stays as it was.
      if (!done) unlink(temporary.c_str());
    }
  }
  flock(lock, LOCK_UN);
  close(lock);
  return done;
}

// The list form of a stored value: its texts up to the first empty one, each
// ended by a NUL, and the closing empty text.
std::string AsList(const std::string &value) {
  std::string list;
  std::size_t start = 0;
  while (start < value.size()) {
    std::size_t end = value.find('\0', start);
    if (end == std::string::npos) end = value.size();
    // An empty text ends the list, so bytes after a double NUL are ignored. The value "a\0b" with
    // no closing text becomes "a\0b\0\0".
    if (end == start) break;
    list.append(value, start, end - start).push_back('\0');
    start = end + 1;
  }
  list.push_back('\0');
  return list;
}

}  // namespace

std::string ConfigFilePath() {
  try {
    const char *explicitPath = std::getenv("KQCONFIG");
    if (explicitPath != nullptr && explicitPath[0] != '\0') return explicitPath;
    const char *configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored and the lookup falls through to HOME.
    if (configHome != nullptr && configHome[0] == '/') {
      return std::string(configHome) + "/" + kFolderName + "/" + kFileName;
    }
    std::string home;
    if (const char *variable = std::getenv("HOME"); variable != nullptr && variable[0] != '\0') {
      home = variable;
    } else {
      passwd entry{};
      passwd *result = nullptr;
      char buffer[4096];
      // Without HOME, the password entry of the real user id supplies the home folder. A lookup
      // failure leaves home empty, and so does a 4096-byte buffer too small for the entry.
      if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result != nullptr &&
          result->pw_dir != nullptr) {
        home = result->pw_dir;
      }
    }
    if (home.empty()) return {};
    return home + "/.config/" + kFolderName + "/" + kFileName;
  } catch (const std::bad_alloc &) {
    return {};
  }
}

std::optional<std::string> ReadConfigValue(std::string_view name) {
  try {
    if (!IsValidName(name)) return std::nullopt;
    const std::string path = ConfigFilePath();
    std::string contents;
    if (path.empty() || !ReadWholeFile(path, &contents)) return std::nullopt;
    return FindValue(contents, name);
  } catch (const std::bad_alloc &) {
    return std::nullopt;
  }
}

bool ReadConfigValue(const char *name, char *buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  buffer[0] = '\0';
  if (name == nullptr) return false;
  std::optional<std::string> value = ReadConfigValue(std::string_view(name));
  if (!value) return false;
  // strlen stops at an embedded NUL, so a value holding NULs is cut at the first one.
  std::size_t length = std::strlen(value->c_str());  // up to the first NUL
  // A value that is too long fails instead of being truncated, and the buffer stays empty.
  if (length >= size) return false;
  std::memcpy(buffer, value->c_str(), length + 1);
  return true;
}

int ReadConfigList(const char *name, char *buffer, uint32_t *size) {
  if (name == nullptr || size == nullptr) return 0;
  std::optional<std::string> value = ReadConfigValue(std::string_view(name));
  if (!value) {
    *size = 0;
    return 0;
  }
  try {
    const std::string list = AsList(*value);
    if (list.size() > UINT32_MAX) return 0;
    if (buffer == nullptr) {
      *size = static_cast<uint32_t>(list.size());
      return 1;
    }
    // A buffer that is too small returns 0 and leaves *size as it was; only an absent value zeroes
    // it.
    if (list.size() > *size) return 0;
    std::memcpy(buffer, list.data(), list.size());
    *size = static_cast<uint32_t>(list.size());
    return 1;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

bool ConfigIsWritable() {
  try {
    const std::string path = ConfigFilePath();
    if (path.empty()) return false;
    // An existing file needs its folder writable too, because the temporary file is created there
    // and renamed over it.
    if (access(path.c_str(), F_OK) == 0) {
      return access(path.c_str(), W_OK) == 0 && access(FolderOf(path).c_str(), W_OK | X_OK) == 0;
    }
    // The file would be created: the nearest folder that exists must let us
    // create what is missing below it.
    std::string folder = FolderOf(path);
    // This climbs to the nearest existing ancestor. Reaching a path that is its own parent without
    // finding one returns false.
    while (access(folder.c_str(), F_OK) != 0) {
      std::string parent = FolderOf(folder);
      if (parent == folder) return false;
      folder = parent;
    }
    return access(folder.c_str(), W_OK | X_OK) == 0;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

bool WriteConfigValue(std::string_view name, std::string_view value) {
  try {
    if (!IsValidName(name)) return false;
    // UpdateFile takes a pointer so that null can mean removal; the copy supplies a non-null
    // string.
    const std::string copy(value);
    return UpdateFile(name, &copy);
  } catch (const std::bad_alloc &) {
    return false;
  }
}

bool WriteConfigValue(const char *name, const char *value) {
  if (name == nullptr || value == nullptr) return false;
  return WriteConfigValue(std::string_view(name), std::string_view(value));
}

bool WriteConfigList(std::string_view name, const std::vector<std::string> &texts) {
  try {
    std::string list;
    for (const std::string &text : texts) {
      // An empty text would end the list early and a NUL would split a text, so both refuse the
      // whole list.
      if (text.empty() || text.find('\0') != std::string::npos) return false;
      list.append(text).push_back('\0');
    }
    list.push_back('\0');
    return WriteConfigValue(name, list);
  } catch (const std::bad_alloc &) {
    return false;
  }
}

bool RemoveConfigValue(std::string_view name) {
  try {
    if (!IsValidName(name)) return false;
    // A null value makes ReplaceValue drop every line of the name. The file is rewritten even when
    // no such line existed.
    return UpdateFile(name, nullptr);
  } catch (const std::bad_alloc &) {
    return false;
  }
}

}  // namespace kq::platform
