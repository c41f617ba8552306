#include "session/core/session_context.h"

#include <string.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include "platform/message_numbers.h"
#include "session/core/global_locks.h"
#include "session/status/status_list.h"

namespace kq {

// A place for one session context, and the word that says whether a session
// lives there and how many threads' calls are inside it. Slots live in
// blocks that are never given back, so a stale pointer still names memory of
// the library's: reading its state word tells that the session is gone.
struct SessionSlot {
  alignas(SessionContext) unsigned char storage[sizeof(SessionContext)];
  // kLive, kEnding and the number of calls inside (see below).
  std::atomic<uint32_t> state{0};
  // Raised each time a session ends in the slot, so that a thread whose
  // current session ended does not take the slot's next session for it.
  std::atomic<uint32_t> generation{0};
  SessionSlot *nextFree = nullptr;  // under the pool's mutex
};

namespace {

constexpr uint32_t kLive = 1u << 31;
constexpr uint32_t kEnding = 1u << 30;
constexpr uint32_t kCallCount = kEnding - 1;

// Block k holds kFirstBlockSlots << k slots: a few blocks serve any number
// of sessions a process keeps at once, and a lookup tests each block once.
constexpr std::size_t kFirstBlockSlots = 8;
constexpr int kBlockCount = 28;

struct SessionPool {
  // Taken only when a session is created or ends, never by a call.
  std::mutex mutex;
  std::atomic<SessionSlot *> blocks[kBlockCount] = {};
  int lastBlock = -1;          // under mutex
  std::size_t usedInLast = 0;  // slots of the last block handed out so far
  SessionSlot *freeSlots = nullptr;
};

SessionPool &Pool() {
  static SessionPool *pool = new SessionPool;  // outlives every exit-time user
  return *pool;
}

// The slot whose context `pointer` names, or null; nothing is read through
// the pointer itself.
SessionSlot *FindSlot(const void *pointer) {
  if (pointer == nullptr) return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  SessionPool &pool = Pool();
  for (int k = 0; k < kBlockCount; ++k) {
    SessionSlot *block = pool.blocks[k].load(std::memory_order_acquire);
    if (block == nullptr) break;
    const auto base = reinterpret_cast<std::uintptr_t>(block);
    const std::size_t bytes = (kFirstBlockSlots << k) * sizeof(SessionSlot);
    if (address < base || address - base >= bytes) continue;
    const std::uintptr_t offset = address - base;
    if (offset % sizeof(SessionSlot) != 0) return nullptr;
    return block + offset / sizeof(SessionSlot);
  }
  return nullptr;
}

SessionSlot *SlotOf(const SessionContext &session) {
  return session.slot;
}

// A slot for a new session, under the pool's mutex; null when memory runs
// out.
SessionSlot *TakeSlot(SessionPool &pool) {
  if (SessionSlot *slot = pool.freeSlots) {
    pool.freeSlots = slot->nextFree;
    slot->nextFree = nullptr;
    return slot;
  }
  if (pool.lastBlock < 0 || pool.usedInLast == kFirstBlockSlots << pool.lastBlock) {
    const int next = pool.lastBlock + 1;
    if (next >= kBlockCount) return nullptr;
    auto *block = new (std::nothrow) SessionSlot[kFirstBlockSlots << next];
    if (block == nullptr) return nullptr;
    pool.blocks[next].store(block, std::memory_order_release);
    pool.lastBlock = next;
    pool.usedInLast = 0;
  }
  return pool.blocks[pool.lastBlock].load(std::memory_order_relaxed) + pool.usedInLast++;
}

// The uses the calling thread holds, innermost first.
thread_local SessionUse::Link *innermostUse = nullptr;
// The generation of the slot of the thread's current session when it was
// made current.
thread_local uint32_t currentGeneration = 0;

SessionUse::Link *HeldLink(const SessionContext *session) {
  for (SessionUse::Link *link = innermostUse; link != nullptr; link = link->outer)
    if (link->session == session) return link;
  return nullptr;
}

bool EndedByThisThread(const SessionContext *session) {
  for (SessionUse::Link *link = innermostUse; link != nullptr; link = link->outer)
    if (link->session == session && link->ending) return true;
  return false;
}

void PushLink(SessionUse::Link &link) {
  link.outer = innermostUse;
  innermostUse = &link;
}

void PopLink(SessionUse::Link &link) {
  for (SessionUse::Link **at = &innermostUse; *at != nullptr; at = &(*at)->outer)
    if (*at == &link) {
      *at = link.outer;
      return;
    }
}

// Counts one more call inside a live session that is not ending; `extra`
// is or-ed in on the way (kEnding for the thread that ends it).
bool TryEnter(SessionSlot &slot, uint32_t extra) {
  uint32_t state = slot.state.load(std::memory_order_relaxed);
  do {
    if ((state & (kLive | kEnding)) != kLive) return false;
  } while (!slot.state.compare_exchange_weak(state, (state + 1) | extra, std::memory_order_acquire,
                                             std::memory_order_relaxed));
  return true;
}

// Ends one counted call (and with `extra`, clears kEnding with it). The
// thread that ends the session is woken when it waits for the calls.
void Leave(SessionSlot &slot, uint32_t extra) {
  const uint32_t after = slot.state.fetch_sub(1 + extra, std::memory_order_acq_rel) - 1 - extra;
  if ((after & kEnding) != 0) slot.state.notify_all();
}

}  // namespace

SessionContext *NewSessionContext() {
  SessionPool &pool = Pool();
  SessionSlot *slot;
  {
    std::lock_guard<std::mutex> hold(pool.mutex);
    slot = TakeSlot(pool);
  }
  if (slot == nullptr) return nullptr;
  auto *session = new (slot->storage) SessionContext{};
  session->slot = slot;
  session->magic = kSessionContextMagic;
  slot->state.store(kLive, std::memory_order_release);
  return session;
}

bool IsLiveSession(const void *pointer) {
  SessionSlot *slot = FindSlot(pointer);
  return slot != nullptr && (slot->state.load(std::memory_order_acquire) & kLive) != 0;
}

SessionContext *CurrentSessionUnchecked() {
  return static_cast<SessionContext *>(platform::GetThreadSlot(&CurrentSessionSlot()));
}

SessionContext *CurrentSession() {
  SessionContext *session = CurrentSessionUnchecked();
  SessionSlot *slot = FindSlot(session);
  if (slot == nullptr || (slot->state.load(std::memory_order_acquire) & kLive) == 0 ||
      slot->generation.load(std::memory_order_relaxed) != currentGeneration)
    return nullptr;
  return session;
}

void SetCurrentSession(SessionContext *session) {
  platform::SetThreadSlot(&CurrentSessionSlot(), session);
  wire::ForgetThreadWireSession();
  SessionSlot *slot = FindSlot(session);
  currentGeneration = slot != nullptr ? slot->generation.load(std::memory_order_relaxed) : 0;
}

SessionContext *GetSessionContext(KQControlStruct *control, KQStatusList *status) {
  if (control == nullptr) return CurrentSession();
  auto *session = static_cast<SessionContext *>(control->session);
  if (IsLiveSession(session)) {
    SetCurrentSession(session);
    return session;
  }
  if (status != nullptr) AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_INVALID_SESSION, nullptr);
  return nullptr;
}

SessionUse::SessionUse(KQControlStruct *control, KQStatusList *status) {
  Enter(control, status);
}

SessionUse::SessionUse(CallerRecord record, KQStatusList *status) {
  if (record.control != nullptr)
    Enter(record.control, status);
  else if (status != nullptr)
    AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_INVALID_SESSION, nullptr);
}

void SessionUse::Enter(KQControlStruct *control, KQStatusList *status) {
  auto *candidate =
      control != nullptr ? static_cast<SessionContext *>(control->session) : CurrentSession();
  bool granted = false;
  bool counted = false;
  if (SessionSlot *slot = FindSlot(candidate)) {
    if (HeldLink(candidate) != nullptr) {
      // An outer use of this thread keeps the session.
      granted = (slot->state.load(std::memory_order_acquire) & kLive) != 0;
    } else {
      counted = granted = TryEnter(*slot, 0);
    }
  }
  if (granted) {
    session_ = candidate;
    link_.session = candidate;
    link_.counted = counted;
    PushLink(link_);
    if (control != nullptr) SetCurrentSession(session_);
  } else if (control != nullptr && status != nullptr) {
    AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_INVALID_SESSION, nullptr);
  }
}

SessionUse::~SessionUse() {
  if (session_ == nullptr) return;
  PopLink(link_);
  if (link_.counted) Leave(*SlotOf(*session_), 0);
}

SessionEnd::SessionEnd(KQControlStruct *control) {
  auto *candidate = control != nullptr ? static_cast<SessionContext *>(control->session) : nullptr;
  SessionSlot *slot = FindSlot(candidate);
  if (slot == nullptr || HeldLink(candidate) != nullptr || !TryEnter(*slot, kEnding)) return;
  session_ = candidate;
  link_.session = candidate;
  link_.counted = true;
  link_.ending = true;
  PushLink(link_);
  SetCurrentSession(session_);
}

SessionEnd::~SessionEnd() {
  if (session_ != nullptr) Reopen();
}

void SessionEnd::WaitForOtherCalls() {
  SessionSlot &slot = *SlotOf(*session_);
  for (uint32_t state = slot.state.load(std::memory_order_acquire); (state & kCallCount) > 1;
       state = slot.state.load(std::memory_order_acquire))
    slot.state.wait(state, std::memory_order_acquire);
}

void SessionEnd::Reopen() {
  PopLink(link_);
  Leave(*SlotOf(*session_), kEnding);
  session_ = nullptr;
}

void SessionEnd::Finish() {
  PopLink(link_);
  SessionSlot &slot = *SlotOf(*session_);
  // Nobody else is inside (the calls were waited for, and no call enters an
  // ending session), so the slot can be emptied and handed out again.
  slot.generation.fetch_add(1, std::memory_order_relaxed);
  slot.state.store(0, std::memory_order_release);
  session_->~SessionContext();
  explicit_bzero(slot.storage, sizeof slot.storage);
  session_ = nullptr;
  SessionPool &pool = Pool();
  std::lock_guard<std::mutex> hold(pool.mutex);
  slot.nextFree = pool.freeSlots;
  pool.freeSlots = &slot;
}

bool SessionRefusesCalls(const SessionContext &session) {
  const SessionSlot *slot = SlotOf(session);
  if (slot == nullptr || (slot->state.load(std::memory_order_acquire) & kEnding) == 0) return false;
  return !EndedByThisThread(&session);
}

int32_t SessionCallsInProgress(const SessionContext &session) {
  const SessionSlot *slot = SlotOf(session);
  if (slot == nullptr) return 0;
  return static_cast<int32_t>(slot->state.load(std::memory_order_acquire) & kCallCount);
}

}  // namespace kq
