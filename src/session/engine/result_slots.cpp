/*
 * Keeps a per-session table of reply buffers indexed by slot. The first call creates the table,
 * sized by that caller's count plus kExtraResultSlots, and the counts of later calls are ignored.
 * Each slot's buffer is allocated once and reused until ReleaseResultSlots frees all of them.
 */
#include "session/engine/result_slots.h"

#include <cstdlib>

#include "session/core/session_context.h"
#include "session/engine/call_procedure.h"

namespace kq {

void *GetResultSlot(int32_t size, int32_t slot, uint32_t count) {
  SessionContext *session = CurrentSession();
  return session != nullptr ? GetResultSlot(*session, size, slot, count) : nullptr;
}

void *GetResultSlot(SessionContext &sessionRecord, int32_t size, int32_t slot, uint32_t count) {
  SessionContext *session = &sessionRecord;
  if (session->resultSlots == nullptr) {
    // This guards the addition below; a count of UINT32_MAX - 399 would otherwise wrap around to a
    // tiny table.
    if (count > UINT32_MAX - kExtraResultSlots) return nullptr;
    uint32_t length = count + kExtraResultSlots;
    session->resultSlots = static_cast<void **>(std::calloc(length, sizeof(void *)));
    if (session->resultSlots == nullptr) return nullptr;
    session->resultSlotCount = length;
  }
  // A slot beyond the size fixed by the first call gets null, whatever count this call passes.
  if (slot < 0 || static_cast<uint32_t>(slot) >= session->resultSlotCount) return nullptr;
  void *&buffer = session->resultSlots[slot];
  // An existing buffer is returned as it is, whatever size this call asks for.
  if (buffer == nullptr && size > 0) buffer = std::malloc(static_cast<std::size_t>(size));
  return buffer;
}

void *CallingResultSlot(int32_t size, int32_t slot, uint32_t count) {
  SessionContext *session = CallingSession();
  void *record = session != nullptr ? GetResultSlot(*session, size, slot, count) : nullptr;
  // A missing record is noted as a local fault of the current attempt.
  if (record == nullptr) NoteAttemptFault(LocalFault::kNoReplyRecord);
  return record;
}

void ReleaseResultSlots(SessionContext &session) {
  for (uint32_t i = 0; i < session.resultSlotCount; ++i) std::free(session.resultSlots[i]);
  std::free(session.resultSlots);
  // Resetting both fields lets a later GetResultSlot build a fresh table.
  session.resultSlots = nullptr;
  session.resultSlotCount = 0;
}

}  // namespace kq
