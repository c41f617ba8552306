// Every exported release and copy, and every type that owns memory, with
// the name of its wire layout (whose sample builder makes a fully populated
// instance): what the generic tests of structure memory run through.
// Generated with the release and copy functions; built for tests only.
#pragma once

#include <cstddef>
#include <string_view>

#include "memory/structure_memory.h"

namespace kq::memory {

struct ReleaseEntry {
  const char *name;    // exported name
  const char *layout;  // layout of the type it releases
  void (*release)(void *structure, KQBoolean freeStruct);
};

struct CopyEntry {
  const char *name;  // exported or library name
  const char *layout;
  int (*copy)(void *destination, const void *source);
};

struct OwningType {
  const char *layout;
  void (*release)(void *structure, bool freeStruct);
  // Null for a type that has no copy (pointer lists of records the caller owns).
  int (*copy)(void *destination, const void *source, const CopyMode &mode);
};

extern const ReleaseEntry kReleaseFunctions[];
extern const size_t kReleaseFunctionCount;
extern const CopyEntry kCopyFunctions[];
extern const size_t kCopyFunctionCount;
extern const OwningType kOwningTypes[];
extern const size_t kOwningTypeCount;

// The owning type of a layout's name, or null.
inline const OwningType *FindOwningType(std::string_view layout) {
  for (size_t i = 0; i < kOwningTypeCount; ++i)
    if (layout == kOwningTypes[i].layout) return &kOwningTypes[i];
  return nullptr;
}

}  // namespace kq::memory
