// What a session keeps for keyword values: a whole copy of the control
// record of the last qualifier load, whose user, password and server the
// keyword values USER, GROUPS, GROUPIDS, DATABASE and SERVERTIMESTAMP use.
//
// The copy holds the caller's password and authentication string: it is
// overwritten in place when replaced, wiped with the session, read only as
// a copy taken under its lock, and never recorded or logged.
#ifndef KQ_SESSION_CORE_REMEMBERED_CONTROL_H
#define KQ_SESSION_CORE_REMEMBERED_CONTROL_H

#include <mutex>

#include "kq/session.h"

namespace kq {

class RememberedControl {
 public:
  RememberedControl() = default;
  RememberedControl(const RememberedControl &) = delete;
  RememberedControl &operator=(const RememberedControl &) = delete;
  ~RememberedControl() { Wipe(); }

  // Replaces the copy with the caller's record.
  void Remember(const KQControlStruct &control);
  // A copy of the remembered record into *copy (the caller wipes it when
  // done); false, with *copy zeroed, while nothing is remembered.
  bool CopyTo(KQControlStruct *copy) const;
  void Wipe();

 private:
  mutable std::mutex lock_;
  KQControlStruct control_{};
  bool set_ = false;
};

// Wipes a control record that held a password.
void WipeControlCopy(KQControlStruct *copy);

}  // namespace kq

#endif
