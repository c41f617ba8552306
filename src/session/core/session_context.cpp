#include "session/core/session_context.h"

#include <atomic>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/message_numbers.h"
#include "session/core/global_locks.h"

namespace kq {
namespace {

struct SessionRegistry {
  std::mutex mutex;
  std::unordered_set<const SessionContext *> live;
};

SessionRegistry &Registry() {
  static SessionRegistry *registry = new SessionRegistry;  // outlives every exit-time user
  return *registry;
}

}  // namespace

bool IsLiveSession(const void *pointer) {
  auto *session = static_cast<const SessionContext *>(pointer);
  SessionRegistry &registry = Registry();
  std::lock_guard<std::mutex> hold(registry.mutex);
  return registry.live.count(session) != 0 && session->magic == kSessionContextMagic;
}

bool RegisterSession(SessionContext *session) {
  SessionRegistry &registry = Registry();
  std::lock_guard<std::mutex> hold(registry.mutex);
  try {
    registry.live.insert(session);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

void RetireSession(SessionContext *session) {
  SessionRegistry &registry = Registry();
  std::lock_guard<std::mutex> hold(registry.mutex);
  registry.live.erase(session);
  std::atomic_ref<uint32_t>(session->magic).store(0);
}

SessionContext *CurrentSessionUnchecked() {
  return static_cast<SessionContext *>(platform::GetThreadSlot(&CurrentSessionSlot()));
}

SessionContext *CurrentSession() {
  SessionContext *session = CurrentSessionUnchecked();
  return session != nullptr && IsLiveSession(session) ? session : nullptr;
}

void SetCurrentSession(SessionContext *session) {
  platform::SetThreadSlot(&CurrentSessionSlot(), session);
}

SessionUse::SessionUse(KQControlStruct *control, KQStatusList *status) {
  auto *candidate = control != nullptr ? static_cast<SessionContext *>(control->session)
                                       : CurrentSessionUnchecked();
  {
    SessionRegistry &registry = Registry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    if (candidate != nullptr && registry.live.count(candidate) != 0 &&
        candidate->magic == kSessionContextMagic) {
      ++candidate->users;
      session_ = candidate;
    }
  }
  if (session_ != nullptr) {
    if (control != nullptr) SetCurrentSession(session_);
  } else if (control != nullptr && status != nullptr) {
    KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_INVALID_SESSION, nullptr);
  }
}

SessionUse::~SessionUse() {
  if (session_ == nullptr) return;
  SessionFinalizer finalize = nullptr;
  {
    SessionRegistry &registry = Registry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    if (--session_->users == 0) finalize = session_->finalize;
  }
  if (finalize != nullptr) finalize(session_);
}

// The memory of a session in use stays (SessionUse), so its magic number can
// be read without the registry.
bool IsSessionRetired(const SessionContext *session) {
  return std::atomic_ref<uint32_t>(const_cast<SessionContext *>(session)->magic).load() !=
         kSessionContextMagic;
}

int32_t SessionUsers(const SessionContext *session) {
  SessionRegistry &registry = Registry();
  std::lock_guard<std::mutex> hold(registry.mutex);
  return session->users;
}

void ReleaseSessionContext(SessionContext *session, SessionFinalizer finalize) {
  bool now = false;
  {
    SessionRegistry &registry = Registry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    registry.live.erase(session);
    std::atomic_ref<uint32_t>(session->magic).store(0);
    session->finalize = finalize;
    now = session->users == 0;
  }
  if (now) finalize(session);
}

SessionContext *GetSessionContext(KQControlStruct *control, KQStatusList *status) {
  if (control == nullptr) return CurrentSession();
  auto *session = static_cast<SessionContext *>(control->session);
  if (session != nullptr && IsLiveSession(session)) {
    SetCurrentSession(session);
    return session;
  }
  if (status != nullptr) KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_INVALID_SESSION, nullptr);
  return nullptr;
}

}  // namespace kq
