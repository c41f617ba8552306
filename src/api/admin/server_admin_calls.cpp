// The server's settings (full-text and general), its statistics, and SQL
// and processes run on it.
#include "api/call_frame.h"
#include "api/version_gate.h"
#include "checks/control_checks.h"
#include "checks/server_setting_checks.h"
#include "checks/server_setting_passwords.h"
#include "kq/admin.h"
#include "session/connections/server_records.h"
#include "session/status/status_list.h"

using namespace kq;

namespace {

// Settings that keep the server busy for long: the call waits the extra-long
// time-out for them.
constexpr uint32_t kLongRunningSettings[] = {355, 357};

// Copies the list header to the caller and resets the reply's own, so the items are reached only
// through the caller's list. When `to` is null the reply's list is reset all the same.
template <class List>
void MoveList(List &from, List *to) {
  if (to != nullptr) *to = from;
  from = List{};
}

int Refuse(int number, KQStatusList *status) {
  return KQAddStatus(status, KQ_MESSAGE_ERROR, number, nullptr);
}

// One requested setting from kLongRunningSettings is enough to lengthen the wait for the whole
// request.
bool RunsLong(const KQServerInfoList &settings) {
  for (uint32_t i = 0; i < settings.numItems; ++i)
    for (uint32_t tag : kLongRunningSettings)
      if (settings.items[i].operation == tag) return true;
  return false;
}

// A read of numbered items (full-text settings, statistics): the request
// list checked by `check`, the reply's list (its member `Answer`) handed
// over when the caller asked for it.
template <class Call, auto Answer, class List, class Check>
int ReadItems(KQControlStruct *control, KQUnsignedIntList *items, List *result,
              KQStatusList *status, Check check) {
  // Zeroed before anything can fail, so a refused call leaves the caller an empty list rather than
  // its earlier count.
  if (result != nullptr) result->numItems = 0;
  return api::RunCall<Call>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] { return check(items, status); }))
      return call.result();
    call.Record(items);
    call.Print("", static_cast<const List *>(result));
    InfoRequestArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    request->items = *items;
    auto *reply = call.Send();
    if (reply == nullptr) return call.result();
    // reply->*Answer reads the reply member named by the template argument, e.g.
    // GetFullTextInfoResult::settings for KQGetFullTextInfo.
    MoveList(reply->*Answer, result);
    return call.MergeStatus();
  });
}

}  // namespace

extern "C" {

KQ_API int KQGetListSQL(KQControlStruct *control, const char *sql, unsigned int maxRows,
                        KQValueListList *rows, unsigned int *matches, KQStatusList *status) {
  // Zeroed before the checks, so a refused call returns an empty row list.
  if (rows != nullptr) rows->numItems = 0;
  return api::RunCall<calls::KQGetListSQL>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] {
                      // A null or empty SQL text is refused before any request is built.
                      return sql == nullptr || sql[0] == '\0'
                                 ? Refuse(KQ_ERROR_SQL_COMMAND_MISSING, status)
                                 : 0;
                    },
                    [&] { return rows == nullptr ? Refuse(KQ_ERROR_OUTPUT_MISSING, status) : 0; }))
      return call.result();
    call.Record(sql, maxRows, rows, matches);
    call.Print("", static_cast<const KQValueListList *>(rows));
    if (matches != nullptr)
      call.Print("Number of matches:", static_cast<const unsigned *>(matches));
    GetListSQLArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    request->command = const_cast<char *>(sql);
    request->number = maxRows;
    // The server is asked to count matches only when the caller gave a place to put the count.
    request->wantMatches = matches != nullptr ? 1u : 0u;
    GetListSQLResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    MoveList(reply->rows, rows);
    if (matches != nullptr) *matches = reply->matches;
    return call.MergeStatus();
  });
}

// The outputs are not cleared first: a call that fails leaves them as they
// were.
KQ_API int KQExecuteProcess(KQControlStruct *control, const char *command, int *returnStatus,
                            char **output, KQStatusList *status) {
  return api::RunCall<calls::KQExecuteProcess>(control, status, [&](auto &call) {
    if (call.Checks(
            [&] { return checks::CheckControlStruct(call.texts(), status); },
            [&] { return command == nullptr ? Refuse(KQ_ERROR_BAD_COMMAND_TEXT, status) : 0; }))
      return call.result();
    call.Record(command, returnStatus, output);
    if (returnStatus != nullptr)
      call.Print("Return Status:", static_cast<const int *>(returnStatus));
    if (output != nullptr) call.Print("Process Output:", static_cast<char *const *>(output));
    ExecuteProcessArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    request->command = const_cast<char *>(command);
    // Asking for either output asks for the process's result; with neither, the request says no
    // result is wanted.
    request->wantResult = returnStatus != nullptr || output != nullptr ? 1u : 0u;
    ExecuteProcessResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    if (returnStatus != nullptr) *returnStatus = reply->returnStatus;
    // The output text passes to the caller. The reply's pointer and length are cleared so the
    // reply no longer refers to it.
    if (output != nullptr) {
      *output = reply->output;
      reply->output = nullptr;
      reply->outputLength = 0;
    }
    return call.MergeStatus();
  });
}

KQ_API int KQGetFullTextInfo(KQControlStruct *control, KQFullTextInfoRequestList *items,
                             KQFullTextInfoList *result, KQStatusList *status) {
  // The reply's settings member becomes the caller's result.
  return ReadItems<calls::KQGetFullTextInfo, &GetFullTextInfoResult::settings>(
      control, items, result, status, checks::CheckFullTextInfoRequestList);
}

KQ_API int KQGetServerStatistics(KQControlStruct *control, KQServerInfoRequestList *items,
                                 KQServerInfoList *result, KQStatusList *status) {
  // Same path as KQGetFullTextInfo, with the reply's info member as the result.
  return ReadItems<calls::KQGetServerStatistics, &ServerInfoResult::info>(
      control, items, result, status, checks::CheckServerStatisticsRequest);
}

KQ_API int KQSetFullTextInfo(KQControlStruct *control, KQFullTextInfoList *settings,
                             KQStatusList *status) {
  return api::RunCall<calls::KQSetFullTextInfo>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] { return checks::CheckFullTextInfoList(settings, status); }))
      return call.result();
    call.Record(settings);
    SetFullTextInfoArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    request->settings = *settings;
    if (call.Send() == nullptr) return call.result();
    return call.MergeStatus();
  });
}

KQ_API int KQSetServerInfo(KQControlStruct *control, KQServerInfoList *settings,
                           KQStatusList *status) {
  return api::RunCall<calls::KQSetServerInfo>(control, status, [&](auto &call) {
    // The passwords take the form of the server's version, so they are
    // protected once that is known: before the checks end when the session
    // has met the server, else once the control record has connected. No
    // clear password reaches the server, and the recorder masks them.
    api::VersionGate gate(control, kOldestProtocolVersion, nullptr);
    // Kept in a lambda so it can run either among the checks or after the connection, depending on
    // the gate.
    auto protect = [&] {
      return checks::EncodeServerInfoPasswords(settings, gate.version(), status);
    };
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] { return checks::CheckServerInfoList(settings, status); },
                    [&] { return gate.BeforeChecks(status); },
                    [&] { return gate.deferred() ? 0 : protect(); }))
      return call.result();
    call.Record(settings);
    // The time-out is set before the request is built and sent; it uses the session's
    // extraLongTimeout.
    if (RunsLong(*settings)) call.exchange().set_timeout(call.session().extraLongTimeout);
    SetServerInfoArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    // When the gate deferred, protect runs here as a further check, so its failure ends the call
    // like any other refused check.
    if (gate.deferred() &&
        call.Checks([&] { return gate.AfterConnect(call.session(), status); }, protect))
      return call.result();
    // Copied after protect has run, so the request carries the list as protect left it.
    request->settings = *settings;
    if (call.Send() == nullptr) return call.result();
    return call.MergeStatus();
  });
}

}  // extern "C"
