// The field/value list an entry change sends: a working copy of the
// caller's list (every value deep-copied) whose attachments are read and
// compressed and whose password values are re-encoded for the server. The
// caller's list is never changed, also when preparing fails.
//
// Ownership: everything the object made is released when it goes, the
// password list before the working list whose values it shares.
#ifndef KQ_API_ENTRY_FIELD_VALUE_PREPARATION_H
#define KQ_API_ENTRY_FIELD_VALUE_PREPARATION_H

#include "kq/core_types.h"
#include "kq/session.h"
#include "kq/wire_types.h"

namespace kq {
struct SessionContext;
}

namespace kq::entry {

// Whether the server's largest attachment size (its information 333) bounds
// the attachments a change sends.
enum class AttachmentLimit : bool { kNone, kServers };

class OutgoingValues {
 public:
  OutgoingValues() = default;
  ~OutgoingValues();
  OutgoingValues(const OutgoingValues &) = delete;
  OutgoingValues &operator=(const OutgoingValues &) = delete;

  // Prepares the caller's list (null: nothing to send) for the control
  // record's server, whose control record the call has built. Returns 0, or
  // the type of the error added: 154, a copy's error, the attachments' (342,
  // 295, 8700, 8703), 8703 for an attachment above the server's largest
  // size, the passwords'.
  int Prepare(SessionContext &session, const KQControlStruct &control,
              const KQFieldValueList *callers, AttachmentLimit limit, KQStatusList *status);

  // The list to send: the password list when one was made, else the working
  // list (empty when the caller gave none).
  KQFieldValueList sent() const;

 private:
  KQFieldValueList working_{0, nullptr};
  KQFieldValueList passwords_{0, nullptr};
};

}  // namespace kq::entry

#endif
