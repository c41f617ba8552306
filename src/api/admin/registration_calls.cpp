// Registering and removing users and groups on a server. The calls take a
// server name and port instead of a control record: each opens a session of
// its own, logs in as the temporary user (a setting) without a password,
// sends one request that carries no control record, and ends the session.
#include "api/call_frame.h"
#include "api/library_settings.h"
#include "kq/admin.h"
#include "kq/connections.h"
#include "platform/host_lookup.h"
#include "session/connections/server_records.h"
#include "session/core/record_text.h"
#include "session/status/status_list.h"

using namespace kq;

extern "C" {
KQ_API char KQHostNameOverride[65] = {};
}

namespace {

// Room for the local host name the requests name.
constexpr std::size_t kHostNameSize = 257;

const char *OrEmpty(const char *text) {
  return text != nullptr ? text : "";
}

// The session of one registration call, ended when the object goes.
class RegistrationSession {
 public:
  RegistrationSession() = default;
  ~RegistrationSession() {
    if (control_.session == nullptr) return;
    OwnedStatusList discarded;
    KQTermination(&control_, &discarded.list);
  }
  RegistrationSession(const RegistrationSession &) = delete;
  RegistrationSession &operator=(const RegistrationSession &) = delete;

  // Starts the session and logs in at the server. Returns 0, or the first
  // result other than 0 (a warning included).
  int Open(const char *server, int port, KQStatusList *status) {
    if (server == nullptr || server[0] == '\0')
      return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NO_SERVER_NAME, nullptr);
    if (const int started = KQInitialization(&control_, status); started != 0) return started;
    if (port != 0) {
      if (const int set = KQSetServerPort(&control_, server, port, 0, status); set != 0) return set;
    }
    CopyText(control_.server, kServerNameLength, server);
    char user[api::kTemporaryUserSize];
    api::TemporaryUserName(user);
    CopyText(control_.user, sizeof control_.user - 1, user);
    RPCControlStruct record;
    return KQLoadRPCControlStruct(&control_, KQ_QUEUE_FAST, 1, &record, status);
  }

  KQControlStruct *control() { return &control_; }

 private:
  KQControlStruct control_{};
};

// The host the requests name: the caller's override when it is set, else
// the local host name.
void ClientHostName(char (&name)[kHostNameSize]) {
  if (KQHostNameOverride[0] != '\0') {
    CopyText(name, sizeof KQHostNameOverride - 1, KQHostNameOverride);
    return;
  }
  platform::LocalHostName(name, sizeof name);
}

// Opens the session, lets `fill` fill the request (with the host name) and
// sends it; the server's statuses are merged into the caller's list.
template <class Call, class Fill>
int Register(const char *server, int port, KQStatusList *status, Fill fill) {
  RegistrationSession session;
  api::Frame<Call> call(session.control(), status);
  // The session to look up is opened between taking the list and finding it.
  if (!call.TakeStatusList()) return call.result();
  if (const int opened = session.Open(server, port, status); opened != 0) return opened;
  char host[kHostNameSize];
  ClientHostName(host);
  if (!call.FindSession()) return call.result();
  typename Call::Request &request = call.request();
  request.hostName = host;
  fill(request);
  if (call.Send() == nullptr) return call.result();
  return call.MergeStatus();
}

}  // namespace

extern "C" {

KQ_API int KQCreateUser(const char *server, int port, const char *text1, const char *name,
                        const char *text3, const char *text4, const KQInternalIdList *ids,
                        unsigned int number, const unsigned int *, const char *text5,
                        const char *text6, const char *text7, KQStatusList *status) {
  return Register<calls::KQCreateUser>(server, port, status, [&](CreateUserArgs &request) {
    request.arg3 = const_cast<char *>(OrEmpty(text1));
    request.name = const_cast<char *>(OrEmpty(name));
    request.arg5 = const_cast<char *>(OrEmpty(text3));
    request.arg6 = const_cast<char *>(OrEmpty(text4));
    request.arg8 = number;
    if (ids != nullptr) request.arg7 = *ids;
    request.arg10 = const_cast<char *>(OrEmpty(text5));
    request.arg11 = const_cast<char *>(OrEmpty(text6));
    request.arg12 = const_cast<char *>(OrEmpty(text7));
  });
}

KQ_API int KQDeleteUser(const char *server, int port, const char *text1, const char *name,
                        KQStatusList *status) {
  return Register<calls::KQDeleteUser>(server, port, status, [&](UserOrGroupNameArgs &request) {
    request.arg3 = const_cast<char *>(OrEmpty(text1));
    request.name = const_cast<char *>(OrEmpty(name));
  });
}

KQ_API int KQCreateGroup(const char *server, int port, const char *text1, const char *name,
                         KQInternalId groupId, unsigned int groupType, unsigned int number1,
                         const char *text2, unsigned int number2, unsigned int number3,
                         const char *text3, KQInternalId id2, unsigned int number4,
                         KQStatusList *status) {
  return Register<calls::KQCreateGroup>(server, port, status, [&](CreateGroupArgs &request) {
    request.arg3 = const_cast<char *>(OrEmpty(text1));
    request.name = const_cast<char *>(OrEmpty(name));
    request.groupId = groupId;
    request.groupType = groupType;
    request.arg7 = number1;
    request.arg8 = const_cast<char *>(OrEmpty(text2));
    request.arg9 = number2;
    request.arg10 = number3;
    request.arg11 = const_cast<char *>(OrEmpty(text3));
    request.arg12 = id2;
    request.arg13 = number4;
  });
}

KQ_API int KQDeleteGroup(const char *server, int port, const char *text1, const char *name,
                         KQStatusList *status) {
  return Register<calls::KQDeleteGroup>(server, port, status, [&](UserOrGroupNameArgs &request) {
    request.arg3 = const_cast<char *>(OrEmpty(text1));
    request.name = const_cast<char *>(OrEmpty(name));
  });
}

}  // extern "C"
