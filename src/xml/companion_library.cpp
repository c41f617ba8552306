#include "xml/companion_library.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/config_store.h"
#include "platform/dynamic_library.h"
#include "platform/locks.h"
#include "platform/message_numbers.h"
#include "session/core/global_locks.h"

namespace kq::xml {
namespace {

std::atomic<bool> bound{false};
// Written under the XML lock, once, before `bound` is set.
void *entries[kCompanionFunctionCount];

bool LibraryBesideUs(char *path, std::size_t size) {
  if (!platform::OwnDirectory(path, size)) return false;
  if (std::strlen(path) + sizeof kCompanionLibraryName > size) {
    path[0] = '\0';
    return false;
  }
  std::strcat(path, kCompanionLibraryName);
  return true;
}

// Only an absolute path is taken: a relative one would be resolved against
// the current folder, a bare name through the system's search.
bool Usable(char *path) {
  if (path[0] == '/') return true;
  path[0] = '\0';
  return false;
}

bool LibraryFromSetting(char *path, std::size_t size) {
  if (size == 0) return false;
  path[0] = '\0';
  const char *variable = std::getenv(kCompanionPathVariable);
  if (variable != nullptr && variable[0] != '\0') {
    if (std::strlen(variable) >= size) return false;
    std::strcpy(path, variable);
    return Usable(path);
  }
  return platform::ReadConfigValue(kCompanionPathSetting, path, size) && Usable(path);
}

// Resolves every function, in order, into a table of its own; the binding
// takes the table only when the last one is found. Called under the XML lock.
bool Bind(void *library) {
  void *found[kCompanionFunctionCount];
  for (int i = 0; i < kCompanionFunctionCount; ++i) {
    found[i] = platform::FindSymbol(library, kCompanionFunctionNames[i]);
    if (found[i] == nullptr) {
      // Useless as it is; unloading it lets a later attempt load a mended file.
      platform::CloseLibrary(library);
      return false;
    }
  }
  // The library stays loaded for the rest of the process.
  std::memcpy(entries, found, sizeof entries);
  bound.store(true, std::memory_order_release);
  return true;
}

}  // namespace

bool CompanionCandidate(int candidate, char *path, std::size_t size) {
  if (path == nullptr || size == 0) return false;
  path[0] = '\0';
  switch (candidate) {
    case 0:
      return LibraryBesideUs(path, size);
    case 1:
      return LibraryFromSetting(path, size);
    default:
      return false;
  }
}

int LoadXMLLibrary() {
  if (bound.load(std::memory_order_acquire)) return 0;
  platform::LockGuard hold(GetProcessLock(ProcessLock::kXmlCompanion));
  if (bound.load(std::memory_order_acquire)) return 0;
  char path[kCompanionPathLimit];
  for (int candidate = 0; candidate < kCompanionCandidateCount; ++candidate) {
    if (!CompanionCandidate(candidate, path, sizeof path)) continue;
    void *library = platform::OpenLibrary(path);
    // A file that cannot be loaded, or that lacks a function, gives way to
    // the next candidate.
    if (library != nullptr && Bind(library)) return 0;
  }
  return KQ_ERROR_XML_COMPANION_UNAVAILABLE;
}

bool CompanionBound() {
  return bound.load(std::memory_order_acquire);
}

void *CompanionEntry(CompanionFunction function) {
  return entries[static_cast<int>(function)];
}

void ForgetCompanionForTesting() {
  platform::LockGuard hold(GetProcessLock(ProcessLock::kXmlCompanion));
  bound.store(false, std::memory_order_release);
}

}  // namespace kq::xml
