#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <cstring>

namespace kq::platform {

bool OwnDirectory(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  buffer[0] = '\0';
  Dl_info info{};
  // Any address inside this library names the file it was loaded from.
  if (dladdr(reinterpret_cast<void*>(&OwnDirectory), &info) == 0 || info.dli_fname == nullptr) {
    return false;
  }
  const char* path = info.dli_fname;
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return false;
  std::size_t length = static_cast<std::size_t>(slash - path) + 1;
  if (length >= size) return false;
  std::memcpy(buffer, path, length);
  buffer[length] = '\0';
  return true;
}

void* OpenLibrary(const char* fileName) {
  if (fileName == nullptr || fileName[0] == '\0') return nullptr;
  return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void CloseLibrary(void* handle) {
  if (handle != nullptr) dlclose(handle);
}

void* FindSymbol(void* handle, const char* symbol) {
  if (handle == nullptr || symbol == nullptr) return nullptr;
  return dlsym(handle, symbol);
}

const char* LastLibraryError() {
  const char* text = dlerror();
  return text == nullptr ? "" : text;
}

}  // namespace kq::platform
