/*
 * Keeps one control record under a mutex: Remember overwrites it in place, CopyTo hands out a
 * copy, and Wipe erases it with explicit_bzero, which the compiler may not drop.
 */
#include "session/core/remembered_control.h"

#include <cstring>

namespace kq {

void WipeControlCopy(KQControlStruct *copy) {
  explicit_bzero(copy, sizeof *copy);
}

void RememberedControl::Remember(const KQControlStruct &control) {
  std::lock_guard<std::mutex> hold(lock_);
  // In place: the old record's bytes are gone once this returns.
  std::memcpy(&control_, &control, sizeof control_);
  set_ = true;
}

bool RememberedControl::CopyTo(KQControlStruct *copy) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (!set_) {
    // With nothing remembered, the caller still gets a zeroed record.
    std::memset(copy, 0, sizeof *copy);
    return false;
  }
  std::memcpy(copy, &control_, sizeof *copy);
  return true;
}

void RememberedControl::Wipe() {
  std::lock_guard<std::mutex> hold(lock_);
  WipeControlCopy(&control_);
  set_ = false;
}

}  // namespace kq
