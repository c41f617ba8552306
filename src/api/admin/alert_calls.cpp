// Alerts: creating an alert event, registering this client as a receiver,
// the users registered, and the count of alert entries.
#include <cstring>

#include "api/admin/qualifier_v7.h"
#include "api/call_frame.h"
#include "checks/control_checks.h"
#include "checks/qualifier_checks.h"
#include "kq/admin.h"
#include "platform/host_lookup.h"
#include "session/connections/host_address.h"
#include "session/connections/server_records.h"
#include "session/core/record_text.h"

using namespace kq;

namespace {

// Field ids of an alert event, in the order the event lists them.
constexpr KQInternalId kAlertFields[] = {2, 704, 705, 4, 703, 701, 702};
// Index of field 705 in kAlertFields, the one item sent as an integer: its slot in the text array
// below is null, and the priority is written over that empty value afterwards.
constexpr std::size_t kPriorityItem = 2;

// Room for a host name as the registration sends it, and for an address.
constexpr std::size_t kHostNameSize = 65;
// Room for one address as text; used for both the client's and the server's address in
// RegistrationAddresses.
constexpr std::size_t kAddressSize = 128;

// A null text leaves the value zero-initialised, with no data type set. Otherwise the value points
// at the caller's text, which is not copied, so the text must outlive the request that carries it.
KQValueStruct TextOrNull(const char *text) {
  KQValueStruct value{};
  if (text != nullptr) {
    value.dataType = KQ_DATA_TYPE_CHAR;
    value.u.charVal = const_cast<char *>(text);
  }
  return value;
}

// The addresses a registration names: this client's (its host's preferred
// address, else the host name itself) and the server's (empty when its
// name does not resolve).
struct RegistrationAddresses {
  // Filled by the constructor: an address when the local host name resolves, else the host name
  // itself, cut to 127 characters.
  char client[kAddressSize] = {};
  // Stays empty when no server name is given (deregistration) or when the name does not resolve.
  char server[kAddressSize] = {};

  // The host name is read into 65 bytes. A non-zero GetHostAddressText result counts as a failed
  // lookup: the client slot falls back to the name, and the server slot is cleared, since the
  // lookup may have written part of a text.
  explicit RegistrationAddresses(const char *serverName) {
    char host[kHostNameSize] = {};
    platform::LocalHostName(host, sizeof host);
    if (GetHostAddressText(client, sizeof client, host) != 0)
      CopyText(client, sizeof client - 1, host);
    if (serverName != nullptr && GetHostAddressText(server, sizeof server, serverName) != 0)
      server[0] = '\0';
  }
};

// Shared by registration and deregistration. Deregistering records only the port, sends flags 0
// and a null server address, and looks up no server name.
template <class Call>
int Registration(KQControlStruct *control, uint32_t port, uint32_t flags, bool registering,
                 KQStatusList *status) {
  return api::RunCall<Call>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); }))
      return call.result();
    if (registering)
      call.Record(port, flags);
    else
      call.Record(port);
    AlertRegistrationArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    // The request holds pointers into this local object, so it has to live until Send below has
    // returned.
    RegistrationAddresses addresses(registering ? control->server : nullptr);
    request->clientHost = addresses.client;
    request->port = port;
    request->flags = registering ? flags : 0;
    request->serverAddress = registering ? addresses.server : nullptr;
    if (call.Send() == nullptr) return call.result();
    return call.MergeStatus();
  });
}

}  // namespace

extern "C" {

// Creates an entry in the form the server's info record names for alert events. The form name is
// empty when the session holds no record for control->server.
KQ_API int KQCreateAlertEvent(KQControlStruct *control, const char *field2Text,
                              const char *alertText, int priority, const char *field4Text,
                              const char *field703Text, const char *field701Text,
                              const char *field702Text, char *entryId, KQStatusList *status) {
  // Cleared before anything else, so the caller sees an empty id whenever the call fails,
  // including failed checks.
  if (entryId != nullptr) entryId[0] = '\0';
  return api::RunCall<calls::KQCreateAlertEvent>(control, status, [&](auto &call) {
    if (call.Checks(
            [&] { return checks::CheckControlAndName(call.texts(), field2Text, false, status); },
            [&] {
              // Both a null and an empty alert text are refused before anything is sent.
              return alertText == nullptr || alertText[0] == '\0'
                         ? KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NOTIFY_TEXT_MISSING,
                                       nullptr)
                         : 0;
            }))
      return call.result();
    call.Record(field2Text, alertText, priority, field4Text, field703Text, field701Text,
                field702Text);
    if (entryId != nullptr) call.Print("Entry Id:", static_cast<const char *>(entryId));
    CreateEntryArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    // Ordered to match kAlertFields: field2Text goes to 2, alertText to 704, the null slot to 705
    // (the priority), field4Text to 4, and so on through 702.
    const char *texts[] = {field2Text,   alertText,    nullptr,     field4Text,
                           field703Text, field701Text, field702Text};
    // Lives on the stack; request->values points at it only until Send returns.
    KQFieldValueStruct items[std::size(kAlertFields)];
    for (std::size_t i = 0; i < std::size(kAlertFields); ++i)
      items[i] = KQFieldValueStruct{kAlertFields[i], TextOrNull(texts[i])};
    items[kPriorityItem].value.dataType = KQ_DATA_TYPE_INTEGER;
    items[kPriorityItem].value.u.intVal = priority;
    const ServerInfoRecord *info = FindServerInfo(&call.session(), control->server);
    request->form = const_cast<char *>(info != nullptr ? info->alertEventsSchema : "");
    request->values = KQFieldValueList{std::size(kAlertFields), items};
    EntryIdResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    // At most sizeof(KQEntryIdType) - 1 characters are copied, so the caller's buffer needs that
    // much room plus the terminator.
    if (entryId != nullptr) CopyText(entryId, sizeof(KQEntryIdType) - 1, reply->entryId);
    return call.MergeStatus();
  });
}

KQ_API int KQRegisterForAlerts(KQControlStruct *control, unsigned int port, unsigned int flags,
                               KQStatusList *status) {
  return Registration<calls::KQRegisterForAlerts>(control, port, flags, true, status);
}

KQ_API int KQDeregisterForAlerts(KQControlStruct *control, unsigned int port,
                                 KQStatusList *status) {
  return Registration<calls::KQDeregisterForAlerts>(control, port, 0, false, status);
}

// The list is required; a missing one is refused (105).
KQ_API int KQGetListAlertUser(KQControlStruct *control, KQNameList *users, KQStatusList *status) {
  // Emptied up front without releasing its contents, so a list the caller still owns must be
  // released before passing it in.
  if (users != nullptr) *users = KQNameList{};
  return api::RunCall<calls::KQGetListAlertUser>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] {
                      return users == nullptr ? KQAddStatus(status, KQ_MESSAGE_ERROR,
                                                            KQ_ERROR_OUTPUT_MISSING, nullptr)
                                              : 0;
                    }))
      return call.result();
    call.Record();
    call.Print("User List:", static_cast<const KQNameList *>(users));
    if (call.BuildRequest() == nullptr) return call.result();
    NameStringListResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    *users = reply->names;
    reply->names = KQNameList{};
    return call.MergeStatus();
  });
}

// A null count is accepted: the call still runs and the server's value is dropped.
KQ_API int KQGetAlertCount(KQControlStruct *control, KQQualifierStruct *qualifier,
                           unsigned int *count, KQStatusList *status) {
  if (count != nullptr) *count = 0;
  return api::RunCall<calls::KQGetAlertCount>(control, status, [&](auto &call) {
    checks::TextMeasure measure;
    if (call.Checks(
            [&] { return checks::CheckControlRecord(call.session(), control, status, &measure); },
            [&] { return checks::CheckQualifier(qualifier, true, measure, status); }))
      return call.result();
    call.Record(qualifier);
    if (count != nullptr) call.Print("Alert Count:", reinterpret_cast<const int *>(count));
    api::QualifierV7 oldest;
    // The qualifier is rebuilt in the form QualifierV7 produces. A non-zero Build result is added
    // as an error status with that message number, and the call stops before any request is built.
    if (const int unheld = oldest.Build(qualifier))
      return KQAddStatus(status, KQ_MESSAGE_ERROR, unheld, nullptr);
    GetAlertCountArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    // Points into oldest, which stays alive until the end of this lambda and so outlives Send.
    request->qualifier = oldest.root();
    UintResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    if (count != nullptr) *count = reply->value;
    return call.MergeStatus();
  });
}

}  // extern "C"
