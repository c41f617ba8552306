#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace kq::platform {

bool OwnDirectory(char *buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  buffer[0] = '\0';
  Dl_info info{};
  // Any address inside this code names the file it was loaded from. For a
  // program linked statically with it that name may be relative or bare, so
  // it is made absolute (through the running program's own link when bare).
  if (dladdr(reinterpret_cast<void *>(&OwnDirectory), &info) == 0 || info.dli_fname == nullptr) {
    return false;
  }
  const char *name = info.dli_fname;
  char resolved[PATH_MAX];
  if (name[0] != '/') {
    const char *source = std::strchr(name, '/') != nullptr ? name : "/proc/self/exe";
    if (realpath(source, resolved) == nullptr) return false;
    name = resolved;
  }
  const char *slash = std::strrchr(name, '/');
  if (slash == nullptr) return false;
  std::size_t length = static_cast<std::size_t>(slash - name) + 1;
  if (length >= size) return false;
  std::memcpy(buffer, name, length);
  buffer[length] = '\0';
  return true;
}

void *OpenLibrary(const char *fileName) {
  if (fileName == nullptr || fileName[0] == '\0') return nullptr;
  return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void CloseLibrary(void *handle) {
  if (handle != nullptr) dlclose(handle);
}

void *FindSymbol(void *handle, const char *symbol) {
  if (handle == nullptr || symbol == nullptr) return nullptr;
  return dlsym(handle, symbol);
}

const char *LastLibraryError() {
  const char *text = dlerror();
  return text == nullptr ? "" : text;
}

}  // namespace kq::platform
