// An active link's SQL and process, run by the server that holds the active
// link or, when that server answers that the action runs elsewhere (9100),
// on the server it names: the library then sends the text itself, with its
// password part brought into the form that server reads, but only to a
// server the caller allowed (see session/connections/allowed_servers.h).
// A 9100 answer leaves the caller's session id and operation time as they
// were.
#include <string>

#include "api/admin/redirect_text.h"
#include "api/admin/remote_password_part.h"
#include "api/call_frame.h"
#include "api/entry/password_values.h"
#include "api/server_switch.h"
#include "api/version_gate.h"
#include "checks/control_checks.h"
#include "checks/value_checks.h"
#include "kq/admin.h"
#include "kq/release.h"
#include "kq/server_info.h"
#include "session/connections/allowed_servers.h"
#include "session/connections/server_records.h"
#include "session/core/record_text.h"
#include "session/first_contact/server_info.h"
#include "session/status/status_list.h"

using namespace kq;

namespace {

constexpr uint32_t kWantMatches = 1u, kWantCommand = 2u;
constexpr uint32_t kWantResult = 1u;
constexpr char kRedirectionFault[] = "(server redirection)";

bool AsksRedirect(const KQStatusList &status) {
  for (uint32_t i = 0; status.items != nullptr && i < status.numItems; ++i)
    if (status.items[i].messageNum == KQ_ERROR_RUN_ON_OTHER_SERVER) return true;
  return false;
}

// The values given to the action, checked as any call's values (either list
// may be left out or empty).
int CheckGivenValues(api::FrameCore &call, KQFieldValueList *first, KQFieldValueList *second) {
  const checks::TextMeasure measure = call.texts().measure;
  for (KQFieldValueList *list : {first, second})
    if (const int result = checks::CheckFieldValueList(list, true, measure, call.status());
        checks::Stops(result))
      return result;
  return 0;
}

KQEntryFieldValueList GivenList(const KQFieldValueList *list) {
  return list != nullptr && list->numItems != 0 ? *list : KQFieldValueList{};
}

void HandOverText(char *&from, uint32_t &length, char **to) {
  if (to != nullptr) {
    *to = from;
    from = nullptr;
    length = 0;
  }
}

// Follows a 9100 answer whose text is `text` (null when the answer holds
// none); `run` runs the command text on the named server through the
// control record it is given. A text that does not have the form, or names
// a server the caller did not allow, is not followed: the server's answer is
// the result (with 402 for a malformed text) and nothing is sent anywhere.
template <class Run>
int FollowRedirect(api::FrameCore &call, const char *text, Run run) {
  KQStatusList *status = call.status();
  // The text lives in the reply, which goes before the calls below.
  const std::string copy = text != nullptr ? text : "";
  api::RedirectText target;
  const int malformed =
      text != nullptr ? api::ParseRedirectText(copy, &target) : int{KQ_ERROR_MALFORMED_TEXT};
  if (malformed != 0 || !IsAllowedServer(call.session(), target.server)) {
    if (malformed != 0) KQAddStatus(status, KQ_MESSAGE_ERROR, malformed, kRedirectionFault);
    return call.MergeStatus();
  }
  const int32_t holder = api::NegotiatedVersion(call.session());
  call.exchange().Release();
  api::ServerSwitch redirected(*call.control(), target.server);
  std::string command(target.command);
  if (!command.empty() && command.front() == api::kPasswordPartMark) {
    uint32_t item = kServerVersionItem;
    KQServerInfoRequestList items{1, &item};
    KQServerInfoList info{};
    const int reached = KQGetServerInfo(redirected.control(), &items, &info, status);
    const bool answered = info.numItems != 0;
    FreeKQServerInfoList(&info, 0);
    if (reached >= KQ_MESSAGE_ERROR || !answered) return reached;
    std::string converted;
    const int failed = api::ConvertPasswordPart(command, holder,
                                                api::NegotiatedVersion(call.session()), &converted);
    if (failed != 0)
      return KQAddStatus(status, KQ_MESSAGE_ERROR, failed,
                         failed == KQ_ERROR_MALFORMED_TEXT ? kRedirectionFault : nullptr);
    command.swap(converted);
  }
  return run(redirected.control(), command.c_str());
}

const char *FirstRowText(const KQValueListList &rows) {
  if (rows.numItems == 0 || rows.items == nullptr) return nullptr;
  const KQValueList &row = rows.items[0];
  if (row.numItems == 0 || row.items == nullptr) return nullptr;
  const KQValueStruct &value = row.items[0];
  return value.dataType == KQ_DATA_TYPE_CHAR ? value.u.charVal : nullptr;
}

}  // namespace

extern "C" {

KQ_API int KQGetListSQLForActiveLink(KQControlStruct *control, const char *activeLink,
                                     unsigned int action, int secondNumber, KQTimestamp time,
                                     KQFieldValueList *firstValues, KQFieldValueList *secondValues,
                                     unsigned int maxRows, KQValueListList *rows,
                                     unsigned int *matches, char **returnedCommand,
                                     KQStatusList *status) {
  if (rows != nullptr) rows->numItems = 0;
  return api::RunCall<calls::KQGetListSQLForActiveLink>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] {
                      return rows == nullptr ? KQAddStatus(status, KQ_MESSAGE_ERROR,
                                                           KQ_ERROR_OUTPUT_MISSING, nullptr)
                                             : 0;
                    },
                    [&] { return CheckGivenValues(call, firstValues, secondValues); }))
      return call.result();
    call.Record(activeLink, action, secondNumber, time, firstValues, secondValues, maxRows, rows,
                matches, returnedCommand);
    GetListSQLForActiveLinkArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    CopyText(request->activeLink, sizeof request->activeLink - 1, activeLink);
    request->firstNumber = action;
    request->secondNumber = secondNumber;
    request->time = time;
    request->firstValues = GivenList(firstValues);
    request->secondValues = GivenList(secondValues);
    request->maxRows = maxRows;
    request->wanted =
        (matches != nullptr ? kWantMatches : 0u) | (returnedCommand != nullptr ? kWantCommand : 0u);
    GetListSQLForActiveLinkResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    if (AsksRedirect(reply->status))
      return FollowRedirect(call, FirstRowText(reply->rows),
                            [&](KQControlStruct *target, const char *command) {
                              return KQGetListSQL(target, command, maxRows, rows, matches, status);
                            });
    // Only an answer that is no redirect speaks for the caller's session.
    call.exchange().CopyReplyIds();
    call.Print("", static_cast<const KQValueListList *>(rows));
    if (matches != nullptr)
      call.Print("Number of Matches:", static_cast<const unsigned *>(matches));
    *rows = reply->rows;
    reply->rows = KQValueListList{};
    if (matches != nullptr) *matches = reply->matches;
    HandOverText(reply->returnedCommand, reply->returnedCommandLength, returnedCommand);
    if (returnedCommand != nullptr && *returnedCommand != nullptr)
      call.FrameCore::Print(CommandOutput("Returned Command:", returnedCommand));
    return call.MergeStatus();
  });
}

KQ_API int KQExecuteProcessForActiveLink(KQControlStruct *control, const char *activeLink,
                                         unsigned int action, int firstNumber, int secondNumber,
                                         KQTimestamp time, KQFieldValueList *firstValues,
                                         KQFieldValueList *fieldValues, int *returnStatus,
                                         char **output, char **returnedCommand,
                                         KQStatusList *status) {
  return api::RunCall<calls::KQExecuteProcessForActiveLink>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] { return CheckGivenValues(call, firstValues, fieldValues); }))
      return call.result();
    call.Record(activeLink, action, firstNumber, secondNumber, time, firstValues, fieldValues,
                returnStatus, output, returnedCommand);
    ExecuteProcessForActiveLinkArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    CopyText(request->activeLink, sizeof request->activeLink - 1, activeLink);
    request->firstNumber = action;
    request->secondNumber = firstNumber;
    request->thirdNumber = secondNumber;
    request->time = time;
    request->firstValues = GivenList(firstValues);
    // Password values travel in the forms the server reads.
    const KQFieldValueList given = fieldValues != nullptr ? *fieldValues : KQFieldValueList{};
    KQFieldValueList passwords{};
    const int prepared = entry::PreparePasswordFieldValues(
        call.session(), api::NegotiatedVersion(call.session()), given, &passwords, status);
    if (prepared >= KQ_MESSAGE_ERROR) return prepared;
    struct Release {
      KQFieldValueList &list;
      ~Release() { entry::FreeTranscodedFieldValueList(&list, 0); }
    } releasePasswords{passwords};
    request->secondValues = passwords.numItems != 0 ? passwords : given;
    request->wanted = (returnStatus != nullptr || output != nullptr ? kWantResult : 0u) |
                      (returnedCommand != nullptr ? kWantCommand : 0u);
    if (returnedCommand != nullptr) *returnedCommand = nullptr;
    ExecuteProcessForActiveLinkResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    if (AsksRedirect(reply->status))
      return FollowRedirect(call, reply->output, [&](KQControlStruct *target, const char *command) {
        return KQExecuteProcess(target, command, returnStatus, output, status);
      });
    // Only an answer that is no redirect speaks for the caller's session.
    call.exchange().CopyReplyIds();
    if (returnStatus != nullptr) {
      *returnStatus = reply->returnStatus;
      call.Print("Return Status:", static_cast<const int *>(returnStatus));
    }
    HandOverText(reply->output, reply->outputLength, output);
    if (output != nullptr) call.Print("Process Output:", static_cast<char *const *>(output));
    HandOverText(reply->returnedCommand, reply->returnedCommandLength, returnedCommand);
    if (returnedCommand != nullptr && *returnedCommand != nullptr)
      call.FrameCore::Print(CommandOutput("Returned Command:", returnedCommand));
    return call.MergeStatus();
  });
}

}  // extern "C"
