#include "session/identity/request_properties.h"

#include <cstdlib>
#include <cstring>

#include "kq/release.h"
#include "platform/message_numbers.h"
#include "session/core/global_locks.h"
#include "session/core/record_text.h"
#include "session/core/session_context.h"
#include "session/first_contact/control_record_builder.h"
#include "session/identity/client_transaction.h"
#include "session/identity/impersonation_records.h"
#include "session/identity/source_identifier.h"
#include "session/status/status_list.h"

namespace kq {

namespace {

// The most properties a request carries.
constexpr uint32_t kMostProperties = 7;
constexpr int kNativeAuthenticationRequest = 1;

// Appends properties to a list whose array has room for kMostProperties
// more items.
class PropertyWriter {
 public:
  explicit PropertyWriter(KQPropList &list) : list_(list) {}

  // False when memory runs out.
  bool AddText(uint32_t tag, const char *text) {
    char *copy = strdup(text);
    if (copy == nullptr) return false;
    KQPropStruct &item = Next(tag);
    item.value.dataType = KQ_DATA_TYPE_CHAR;
    item.value.u.charVal = copy;
    return true;
  }
  void AddInteger(uint32_t tag, int32_t value) {
    KQPropStruct &item = Next(tag);
    item.value.dataType = KQ_DATA_TYPE_INTEGER;
    item.value.u.intVal = value;
  }

 private:
  KQPropStruct &Next(uint32_t tag) {
    KQPropStruct &item = list_.items[list_.numItems++];
    item.fieldId = tag;
    return item;
  }
  KQPropList &list_;
};

class SourceIdSetupLock {
 public:
  SourceIdSetupLock() : lock_(GetProcessLock(ProcessLock::kSourceIdSetup)) {
    platform::AcquireLock(&lock_);
  }
  ~SourceIdSetupLock() { platform::ReleaseLock(&lock_); }
  SourceIdSetupLock(const SourceIdSetupLock &) = delete;
  SourceIdSetupLock &operator=(const SourceIdSetupLock &) = delete;

 private:
  platform::LockRecord &lock_;
};

// The session's identifier once it is made: read under the session's own
// mutex, so that a call of a session set up takes no process-wide lock.
// Returns 0, 1 when there is none yet, or the number of the failure.
int AddKnownSourceId(SessionContext &session, PropertyWriter &writer) {
  std::lock_guard<std::mutex> hold(session.sourceIdMutex);
  if (!HasSourceIdentifier(session)) return 1;
  return writer.AddText(kSourceIdProperty, session.sourceIdentifier) ? 0 : KQ_ERROR_OUT_OF_MEMORY;
}

// Returns 0 or the number of the failure.
int AddSourceIdProperty(SessionContext &session, KQControlStruct *control, PropertyWriter &writer) {
  if (const int known = AddKnownSourceId(session, writer); known != 1) return known;
  SourceIdSetupLock hold;
  GetSourceId(session);
  const char *identifier = session.sourceIdentifier;
  if (!HasSourceIdentifier(session)) {
    // Without an identifier of its own, the client is named by its address.
    GetClientAddress(session, control);
    identifier = session.clientAddress;
  }
  return writer.AddText(kSourceIdProperty, identifier) ? 0 : KQ_ERROR_OUT_OF_MEMORY;
}

// Returns 0 or the number of the failure.
int AddSourceIdProperties(SessionContext &session, KQControlStruct *control,
                          PropertyWriter &writer) {
  if (const int failure = AddSourceIdProperty(session, control, writer)) return failure;
  if (session.nativeAuthenticationSource == nullptr) return 0;
  // The text stays the source's.
  char *text = nullptr;
  if (session.nativeAuthenticationSource(kNativeAuthenticationRequest, &text) != 0 ||
      text == nullptr)
    return KQ_ERROR_NATIVE_AUTHENTICATION_FAILED;
  return writer.AddText(kNativeAuthenticationProperty, text) ? 0 : KQ_ERROR_OUT_OF_MEMORY;
}

int AddImpersonationProperty(SessionContext &session, const KQControlStruct &control,
                             RPCControlStruct &out, PropertyWriter &writer) {
  Impersonation impersonation;
  if (!CurrentImpersonation(session, control, &impersonation)) return 0;
  if (!writer.AddText(kImpersonatedUserProperty, impersonation.user)) return KQ_ERROR_OUT_OF_MEMORY;
  if (impersonation.sessionId != 0) out.sessionId = static_cast<int32_t>(impersonation.sessionId);
  return 0;
}

int AddTransactionProperty(SessionContext &session, const KQControlStruct &control,
                           PropertyWriter &writer) {
  char server[kServerNameLength + 1];
  CopyText(server, kServerNameLength, control.server);
  char handle[kTransactionHandleLength + 1];
  if (!ClientManagedTransactionOf(session, server, handle)) return 0;
  return writer.AddText(kTransactionProperty, handle) ? 0 : KQ_ERROR_OUT_OF_MEMORY;
}

int AddOverlayGroupProperties(const SessionContext &session, PropertyWriter &writer) {
  if (session.overlayGroup2[0] != '\0' &&
      !writer.AddText(kOverlayGroup2Property, session.overlayGroup2))
    return KQ_ERROR_OUT_OF_MEMORY;
  if (session.overlayGroup1[0] != '\0' &&
      !writer.AddText(kOverlayGroupProperty, session.overlayGroup1))
    return KQ_ERROR_OUT_OF_MEMORY;
  return 0;
}

bool BuildProperties(SessionContext *session, KQControlStruct *control, RPCControlStruct *out,
                     KQStatusList *status) {
  KQPropList &list = out->properties;
  // A control record may come with properties already (the server's own
  // record, sent back to it): the request's follow them.
  const uint32_t held = list.items != nullptr ? list.numItems : 0;
  auto *items = static_cast<KQPropStruct *>(
      std::realloc(list.items, (held + kMostProperties) * sizeof(KQPropStruct)));
  int failure = KQ_ERROR_OUT_OF_MEMORY;
  if (items != nullptr) {
    std::memset(items + held, 0, kMostProperties * sizeof(KQPropStruct));
    list = KQPropList{held, items};
    PropertyWriter writer(list);
    failure = AddSourceIdProperties(*session, control, writer);
    if (failure == 0) failure = AddImpersonationProperty(*session, *control, *out, writer);
    if (failure == 0) failure = AddTransactionProperty(*session, *control, writer);
    if (failure == 0) failure = AddOverlayGroupProperties(*session, writer);
    if (failure == 0) writer.AddInteger(kSessionValueProperty, session->propertyValue);
  }
  if (failure == 0) return true;
  FreeControlProps(out);
  AddStatus(status, KQ_MESSAGE_ERROR, failure, nullptr);
  return false;
}

}  // namespace

bool BuildRequestProperties(KQControlStruct *control, RPCControlStruct *out, KQStatusList *status) {
  SessionContext *session = GetSessionContext(control, status);
  return session != nullptr && BuildProperties(session, control, out, status);
}

void FreeControlProps(RPCControlStruct *out) {
  KQPropList &list = out->properties;
  // An array with no property yet is the list's all the same.
  if (list.numItems == 0) std::free(list.items);
  FreeKQFieldValueList(&list, 0);
  list = KQPropList{0, nullptr};
}

int AttachRequestProperties(SessionContext &session, KQControlStruct *control, void *requestControl,
                            KQStatusList *status) {
  return BuildProperties(&session, control, static_cast<RPCControlStruct *>(requestControl), status)
             ? 0
             : KQ_MESSAGE_ERROR;
}

void ReleaseRequestProperties(void *requestControl) {
  FreeControlProps(static_cast<RPCControlStruct *>(requestControl));
}

}  // namespace kq
