// Reply buffers of the stubs: one per stub and session, allocated on the
// stub's first call and reused by its later calls. The session owns them and
// releases them at termination.
#ifndef KQ_SESSION_RESULT_SLOTS_H
#define KQ_SESSION_RESULT_SLOTS_H

#include <cstdint>

namespace kq {

struct SessionContext;

// Slots beyond the count the first caller gives.
inline constexpr uint32_t kExtraResultSlots = 400;

// The buffer of `slot` in the calling thread's current session, allocated
// with `size` bytes (not cleared) when the slot is still empty. The table
// gets count + kExtraResultSlots entries on first use. NULL without a current
// session, for a slot outside the table or a size below 1, or when memory
// runs out.
void *GetResultSlot(int32_t size, int32_t slot, uint32_t count);
// The same in a session its caller holds.
void *GetResultSlot(SessionContext &session, int32_t size, int32_t slot, uint32_t count);
// The same in the session of the calling thread's call (see CallingSession):
// the reply record the stubs ask for.
void *CallingResultSlot(int32_t size, int32_t slot, uint32_t count);

// Releases every slot's buffer and the table.
void ReleaseResultSlots(SessionContext &session);

}  // namespace kq

#endif
