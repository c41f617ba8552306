// The users, groups and roles a server knows, the caller's own rights, and
// acting for another user (impersonation).
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

#include "api/admin/list_passwords.h"
#include "api/call_frame.h"
#include "api/library_settings.h"
#include "checks/control_checks.h"
#include "crypto/secret_memory.h"
#include "kq/admin.h"
#include "kq/release.h"
#include "kq/server_info.h"
#include "session/connections/server_records.h"
#include "session/core/record_text.h"
#include "session/first_contact/control_record_builder.h"
#include "session/first_contact/server_info.h"
#include "session/identity/impersonation_end.h"
#include "session/identity/impersonation_records.h"
#include "session/status/status_list.h"

using namespace kq;

namespace {

// Impersonation is refused with a not-supported status when the main program of the server reports
// a protocol version below this.
constexpr int32_t kFirstImpersonatingVersion = 12;
// List types run from 0 to this. The type is unsigned, so no lower bound needs a check.
constexpr uint32_t kLastUserListType = 4;
constexpr char kTranscodeFailureText[] = "KQGetListGroup: TranscodePassword";
constexpr char kClearPasswordRefusedText[] = "KQGetListGroup: password in the clear";

// A protected password, wiped when it goes.
struct ProtectedPassword {
  char text[api::kProtectedListPasswordSize] = {};
  // Because the wipe runs in the destructor, it reaches every return path of the calls that hold a
  // protected password, including the early error returns.
  ~ProtectedPassword() { OPENSSL_cleanse(text, sizeof text); }
};

// Like the other check lambdas given to Checks, it returns 0 when there is nothing to report.
int MissingOutput(const void *output, KQStatusList *status) {
  return output == nullptr ? KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUTPUT_MISSING, nullptr)
                           : 0;
}

template <class List>
void MoveList(List &from, List *to) {
  // The list is handed over whole and the reply's copy is emptied, so its items are held through
  // the caller's list alone. With no caller list, the reply is still emptied.
  if (to != nullptr) *to = from;
  from = List{};
}

// The version numbers of the control record's server: those its first
// contact read, or, when the session has none, those a server-information
// call reads now. Returns the call's result (0 when none was needed).
int ServerVersionNumbers(api::FrameCore &call, int32_t (&version)[4]) {
  // A first-contact record answers without any traffic; only its absence leads to the
  // server-information call below.
  if (const ServerInfoRecord *info = FindServerInfo(&call.session(), call.control()->server)) {
    std::memcpy(version, info->serverVersion, sizeof version);
    return 0;
  }
  uint32_t item = kServerVersionItem;
  KQServerInfoRequestList items{1, &item};
  KQServerInfoList answer{};
  const int result = KQGetServerInfo(call.control(), &items, &answer, call.status());
  ServerInfoRecord parsed;
  const char *text = answer.numItems == 1 && answer.items[0].value.dataType == KQ_DATA_TYPE_CHAR
                         ? answer.items[0].value.u.charVal
                         : nullptr;
  // A missing or non-text answer is parsed as an empty text. The version numbers then come from
  // whatever that parse leaves, while the returned result still reports any failure of the call.
  ParseServerVersion(text != nullptr ? text : "", &parsed);
  std::memcpy(version, parsed.serverVersion, sizeof version);
  FreeKQServerInfoList(&answer, 0);
  return result;
}

// The password of KQGetListGroup as the server reads it: protected (after
// the character-set conversion the server's set needs) for the servers that
// take that form, else as given unless the caller refuses that. Returns the
// result type; *send is what to send.
int PrepareGroupPassword(api::FrameCore &call, const char *password, ProtectedPassword &form,
                         bool &rebuilt, const char **send) {
  KQStatusList *status = call.status();
  int32_t version[4] = {};
  // This is checked before the lookup because no first-contact record means the lookup will make
  // its own server-information call, and the caller then has to build its request again.
  if (FindServerInfo(&call.session(), call.control()->server) == nullptr) rebuilt = true;
  const int known = ServerVersionNumbers(call, version);
  if (known >= KQ_MESSAGE_ERROR) return known;
  const int32_t protocol = GetServerVersion(call.control(), ProgramKind::kMain, nullptr);
  // The form depends on both the main program's protocol version and the four server version
  // numbers.
  if (api::GroupListPasswordForm(protocol, version) == api::ListPasswordForm::kAsGiven) {
    // A library setting can forbid sending a password unprotected. The status text then names the
    // call and the reason.
    if (api::RefuseClearPasswords())
      return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NOT_SUPPORTED_BY_SERVER,
                         kClearPasswordRefusedText);
    *send = password;
    return 0;
  }
  char *converted = nullptr;
  // The password is first converted to the server's character set. When no converted text is
  // produced, the given text is protected as it is.
  const int transcoded = TranscodePassword(call.session(), password, &converted);
  if (transcoded != 0)
    return KQAddStatus(status, KQ_MESSAGE_ERROR, transcoded, kTranscodeFailureText);
  const int protectedResult =
      api::ProtectListPassword(converted != nullptr ? converted : password, form.text);
  // The converted copy is a secret too, so it is handed to DiscardSecret with its length as soon
  // as protection is done, whatever the outcome.
  if (converted != nullptr) crypto::DiscardSecret(converted, std::strlen(converted));
  if (protectedResult != 0) return KQAddStatus(status, KQ_MESSAGE_ERROR, protectedResult, nullptr);
  *send = form.text;
  return 0;
}

int VerifyUser(KQControlStruct *control, KQBoolean *const (&flags)[7], KQStatusList *status) {
  // Every given flag is cleared first, so a call that fails at any step leaves 0 in each output.
  for (KQBoolean *flag : flags)
    if (flag != nullptr) *flag = 0;
  return api::RunCall<calls::KQVerifyUser>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); }))
      return call.result();
    call.Record();
    static constexpr const char *kLabels[6] = {
        "Admin Flag:",   "SubAdmin Flag:",   "Customize Flag:",
        "stAdmin Flag:", "stSubAdmin Flag:", "Overlay Flag:"};
    // Only the first six flags have labels to print; the seventh is never printed.
    for (int i = 0; i < 6; ++i)
      if (flags[i] != nullptr) call.Print(kLabels[i], static_cast<const KQBoolean *>(flags[i]));
    if (call.BuildRequest() == nullptr) return call.result();
    UintTripleResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    const uint32_t words[3] = {reply->first, reply->second, reply->third};
    // The three reply words pack the seven flags: the low byte of each word gives the first three,
    // bit 8 of each word gives the next three, and bit 9 of the third word gives the seventh. For
    // words 0x101, 0 and 0x201, that is admin 1, sub-admin 0, customize 1, stAdmin 1, stSubAdmin
    // 0, overlay 0 and seventh 1.
    const KQBoolean values[7] = {
        static_cast<KQBoolean>(words[0] & 0xFFu),     static_cast<KQBoolean>(words[1] & 0xFFu),
        static_cast<KQBoolean>(words[2] & 0xFFu),     static_cast<KQBoolean>((words[0] >> 8) & 1u),
        static_cast<KQBoolean>((words[1] >> 8) & 1u), static_cast<KQBoolean>((words[2] >> 8) & 1u),
        static_cast<KQBoolean>((words[2] >> 9) & 1u)};
    for (int i = 0; i < 7; ++i)
      if (flags[i] != nullptr) *flags[i] = values[i];
    return call.MergeStatus();
  });
}

}  // namespace

extern "C" {

KQ_API int KQGetListGroup(KQControlStruct *control, const char *user, const char *password,
                          KQGroupInfoList *groups, KQStatusList *status) {
  // The count is zeroed before any check, so each failure leaves an empty list rather than stale
  // items.
  if (groups != nullptr) groups->numItems = 0;
  return api::RunCall<calls::KQGetListGroup>(control, status, [&](auto &call) {
    if (call.Checks([&] {
          return checks::CheckControlAndOptionalName(call.texts(), user, groups == nullptr, status);
        }))
      return call.result();
    call.Record(user);
    call.Print("", static_cast<const KQGroupInfoList *>(groups));
    if (call.BuildRequest() == nullptr) return call.result();
    // Declared in the call's scope so that the protected text outlives Send, which reads it
    // through request.password.
    ProtectedPassword form;
    const char *send = nullptr;
    if (password != nullptr) {
      bool rebuilt = false;
      const int prepared = PrepareGroupPassword(call, password, form, rebuilt, &send);
      if (prepared >= KQ_MESSAGE_ERROR) return prepared;
      // A server-information call made meanwhile built a control record of
      // its own on this thread: the request's is built again.
      if (rebuilt && call.BuildRequest() == nullptr) return call.result();
    }
    // Taken from the frame rather than from the first BuildRequest's pointer, since the request
    // may have been built a second time.
    GetListGroupArgs &request = call.request();
    CopyText(request.user, sizeof request.user - 1, user);
    // With no password, send stays NULL and the request carries none.
    request.password = const_cast<char *>(send);
    GetListGroupResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    MoveList(reply->groups, groups);
    return call.MergeStatus();
  });
}

KQ_API int KQGetListUser(KQControlStruct *control, unsigned int listType, KQTimestamp changedSince,
                         KQUserInfoList *users, KQStatusList *status) {
  if (users != nullptr) users->numItems = 0;
  return api::RunCall<calls::KQGetListUser>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] { return MissingOutput(users, status); },
                    [&] {
                      return listType > kLastUserListType
                                 ? KQAddStatus(status, KQ_MESSAGE_ERROR,
                                               KQ_ERROR_BAD_USER_LIST_TYPE, nullptr)
                                 : 0;
                    }))
      return call.result();
    // Recording and printing happen only after all three checks pass, so a refused call leaves no
    // record.
    call.Record(listType, changedSince);
    call.Print("", static_cast<const KQUserInfoList *>(users));
    GetListUserArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    request->listType = listType;
    request->changedSince = changedSince;
    GetListUserResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    MoveList(reply->users, users);
    return call.MergeStatus();
  });
}

KQ_API int KQGetListRole(KQControlStruct *control, const char *application, const char *user,
                         const char *password, KQRoleInfoList *roles, KQStatusList *status) {
  if (roles != nullptr) roles->numItems = 0;
  return api::RunCall<calls::KQGetListRole>(control, status, [&](auto &call) {
    if (call.Checks([&] {
          return checks::CheckControlAndOptionalName(call.texts(), user, roles == nullptr, status);
        }))
      return call.result();
    call.Record(application, user);
    call.Print("", static_cast<const KQRoleInfoList *>(roles));
    GetListRoleArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    ProtectedPassword form;
    if (password != nullptr) {
      // Unlike in KQGetListGroup, the role password is protected without a server version check or
      // a character-set conversion.
      const int protectedResult = api::ProtectListPassword(password, form.text);
      if (protectedResult != 0)
        return KQAddStatus(status, KQ_MESSAGE_ERROR, protectedResult, nullptr);
      // The request points into form, which lives until the lambda returns and wipes the text at
      // that point.
      request->password = form.text;
    }
    CopyText(request->name, sizeof request->name - 1, application);
    CopyText(request->user, sizeof request->user - 1, user);
    GetListRoleResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    MoveList(reply->roles, roles);
    return call.MergeStatus();
  });
}

KQ_API int KQVerifyUser(KQControlStruct *control, KQBoolean *adminFlag, KQBoolean *subAdminFlag,
                        KQBoolean *customizeFlag, KQStatusList *status) {
  // The remaining four entries are value-initialized to null, so VerifyUser neither prints nor
  // writes them.
  KQBoolean *const flags[7] = {adminFlag, subAdminFlag, customizeFlag};
  return VerifyUser(control, flags, status);
}

KQ_API int KQVerifyUser2(KQControlStruct *control, KQBoolean *adminFlag, KQBoolean *subAdminFlag,
                         KQBoolean *customizeFlag, KQBoolean *structAdminFlag,
                         KQBoolean *structSubAdminFlag, KQBoolean *overlayFlag,
                         KQBoolean *seventhFlag, KQStatusList *status) {
  KQBoolean *const flags[7] = {adminFlag,          subAdminFlag, customizeFlag, structAdminFlag,
                               structSubAdminFlag, overlayFlag,  seventhFlag};
  return VerifyUser(control, flags, status);
}

KQ_API int KQSetImpersonatedUser(KQControlStruct *control, const char *user, KQStatusList *status) {
  // The status list is not emptied: what it holds stays before this call's.
  api::Frame<calls::KQSetImpersonatedUser> call(control, status);
  // Without a status list, nothing else happens, not even the session lookup.
  if (status == nullptr) return KQ_RETURN_NO_STATUS_LIST;
  if (!call.FindSession()) return call.result();
  const int checked = checks::CheckControlStruct(call.texts(), status);
  if (checked >= KQ_MESSAGE_ERROR) return checked;
  // Any impersonation in force is ended first. A null or empty user therefore just ends it, and
  // the call returns that result.
  const int ended = EndImpersonation(control);
  if (ended >= KQ_MESSAGE_ERROR || user == nullptr || user[0] == '\0') return ended;
  if (GetServerVersion(control, ProgramKind::kMain, nullptr) < kFirstImpersonatingVersion)
    return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NOT_SUPPORTED_BY_SERVER, nullptr);
  // A null record is reported as out of memory, added after anything NewImpersonationRecord itself
  // put in the list.
  ImpersonationRecord *record = NewImpersonationRecord(control, status);
  if (record == nullptr)
    return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
  // FillImpersonationRecord returns nothing, so the call reports success once the record is
  // filled.
  FillImpersonationRecord(call.session(), record, *control, user);
  return 0;
}

}  // extern "C"
