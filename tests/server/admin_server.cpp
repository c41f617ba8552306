/*
 * Registers a fixed table of procedures on a first-contact server, each with a handler that
 * rejects versions the procedure lacks. Each handler decodes the request with its XDR filter,
 * records it, and builds a reply with scripted statuses, an echoed or assigned session and an
 * optional test fill, then encodes it. Handlers hold only a weak pointer to the shared State, so
 * once the AdminServer is gone they answer SYSTEM_ERR. One mutex guards the record of calls, the
 * scripted statuses and the fills, and a test's SetStatuses or Answer affects only replies built
 * after it.
 */
#include "server/admin_server.h"

#include <deque>
#include <map>
#include <mutex>

#include "platform/xdr_runtime.h"
#include "server/version_records.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"

namespace kq::test {

namespace {

// The session id of the replies to requests without a control record.
constexpr int32_t kRegistrationSessionId = 4242;
// The session id the replies give a request that carries none.
constexpr int32_t kNewSessionId = 5151;

// Casts a typed XDR routine to the generic `xdrproc_t` that the decode, encode and free helpers
// take.
template <class F>
xdrproc_t Filter(F filter) {
  return reinterpret_cast<xdrproc_t>(filter);
}

}  // namespace

struct AdminServer::State {
  // Guards all three containers, which the handlers and the test's accessors both touch.
  mutable std::mutex mutex;
  // Each answered call paired with its procedure, in the order the calls were answered.
  std::vector<std::pair<uint32_t, ReceivedCall>> received;
  // Looked up with `[]`, so a procedure that has no script gets an empty list and an empty status
  // list.
  std::map<uint32_t, std::vector<ScriptedStatus>> statuses;
  // Fills in type-erased form, as `Answer` wraps them.
  std::map<uint32_t, std::function<void(const void *, void *)>> fills;

  // The reply's statuses, with texts that live as long as `texts`.
  KQStatusList Statuses(uint32_t procedure, std::deque<std::string> &texts,
                        std::vector<KQStatusStruct> &items) {
    // Each status gets the text "scripted N" (number 9 gives "scripted 9"). A deque keeps earlier
    // strings in place as more are pushed, so the `char *` pointers stay valid. An empty appended
    // text is pushed anyway but passed as a null pointer.
    for (const ScriptedStatus &scripted : statuses[procedure]) {
      texts.push_back("scripted " + std::to_string(scripted.number));
      char *text = texts.back().data();
      texts.push_back(scripted.appended);
      char *appended = scripted.appended.empty() ? nullptr : texts.back().data();
      items.push_back(KQStatusStruct{scripted.type, scripted.number, text, appended});
    }
    // Points into `items`, so the list is valid only while the caller keeps that vector unchanged.
    return KQStatusList{static_cast<uint32_t>(items.size()), items.data()};
  }
};

namespace {

// Answers one procedure in its newest layout, from `firstVersion` on and
// only where the version's stub codes that layout; elsewhere as a server
// that lacks the procedure.
template <class Args, class Result>
void Install(FirstContactServer &server, const std::shared_ptr<AdminServer::State> &shared,
             uint32_t procedure, uint32_t firstVersion, xdrproc_t argsFilter,
             xdrproc_t resultFilter) {
  std::weak_ptr<AdminServer::State> weak = shared;
  server.Serve(procedure, [=](const ReceivedCall &call, std::vector<uint8_t> &results) {
    auto state = weak.lock();
    // The AdminServer has been destroyed, so no state remains to record the call.
    if (!state) return SYSTEM_ERR;
    // A version older than the row's first version, or one whose records differ from the newest
    // layout, answers PROC_UNAVAIL, as a server without the procedure would.
    if (call.version < firstVersion || !SameRecordsAsNewest(procedure, call.version))
      return PROC_UNAVAIL;
    Args args{};
    const bool decoded = DecodeWholeRecord(call.arguments, argsFilter, &args);
    // Even a failed decode may have allocated parts of `args`, so they are freed before
    // GARBAGE_ARGS.
    if (!decoded) {
      xdr::FreeDecoded(argsFilter, &args);
      return GARBAGE_ARGS;
    }
    std::deque<std::string> texts;
    std::vector<KQStatusStruct> items;
    Result result{};
    std::function<void(const void *, void *)> fill;
    {
      std::lock_guard<std::mutex> hold(state->mutex);
      state->received.emplace_back(procedure, call);
      // Replies that are a bare status list have no control record; every other reply carries its
      // statuses in `status`.
      if constexpr (std::is_same_v<Result, KQStatusList>) {
        result = state->Statuses(procedure, texts, items);
      } else {
        result.status = state->Statuses(procedure, texts, items);
      }
      auto found = state->fills.find(procedure);
      if (found != state->fills.end()) fill = found->second;
    }
    if constexpr (!std::is_same_v<Result, KQStatusList>) {
      // With a control record, the request's session id is echoed, or 5151 is used when it is 0,
      // and the operation time is echoed too. Records without one get 4242.
      if constexpr (requires { args.control; }) {
        // A request without a session starts one.
        result.control.sessionId =
            args.control.sessionId != 0 ? args.control.sessionId : kNewSessionId;
        result.control.operationTime = args.control.operationTime;
      } else {
        result.control.sessionId = kRegistrationSessionId;
      }
    }
    // Runs after the control record and statuses are set, so the fill sees them and may overwrite
    // them.
    if (fill) fill(&args, &result);
    // The request is freed only after encoding, so anything the fill points the reply at inside
    // the request is still alive when encoded.
    const bool encoded = EncodeRecord(resultFilter, &result, results);
    xdr::FreeDecoded(argsFilter, &args);
    return encoded ? SUCCESS : SYSTEM_ERR;
  });
}

}  // namespace

AdminServer::AdminServer(FirstContactServer &server) : state_(std::make_shared<State>()) {
  // The types of the value-initialized `args` and `result` pick the `Install` instantiation for
  // each row.
  auto serve = [&](auto args, auto result, uint32_t procedure, uint32_t firstVersion,
                   xdrproc_t argsFilter, xdrproc_t resultFilter) {
    Install<decltype(args), decltype(result)>(server, state_, procedure, firstVersion, argsFilter,
                                              resultFilter);
  };
// The filter routines are named `xdr_` plus the record type. The `version` column is the first
// version that serves the row.
#define KQ_SERVE(procedure, version, ArgsType, ResultType)                    \
  serve(ArgsType{}, ResultType{}, procedure, version, Filter(xdr_##ArgsType), \
        Filter(xdr_##ResultType))
  // Each row gives the procedure number, the first version served, and the request and reply
  // records of the newest layout.
  KQ_SERVE(3, 12, CreateEntryArgs, EntryIdResult);
  KQ_SERVE(16, 15, ObjectNameArgs, GetCharMenuResult);
  KQ_SERVE(17, 15, SetCharMenuArgs, StatusResult);
  KQ_SERVE(18, 15, CreateCharMenuArgs, StatusResult);
  KQ_SERVE(19, 15, DeleteObjectArgs, StatusResult);
  KQ_SERVE(20, 17, GetListCharMenuArgs, ObjectNameListResult);
  KQ_SERVE(32, 18, ControlArgs, UintTripleResult);
  KQ_SERVE(33, 20, GetListGroupArgs, GetListGroupResult);
  KQ_SERVE(44, 12, SetServerInfoArgs, StatusResult);
  KQ_SERVE(45, 12, GetMenuFileArgs, BufferResult);
  KQ_SERVE(46, 12, GetListUserArgs, GetListUserResult);
  KQ_SERVE(53, 12, SetFullTextInfoArgs, StatusResult);
  KQ_SERVE(54, 12, InfoRequestArgs, GetFullTextInfoResult);
  KQ_SERVE(55, 18, ExpandCharMenuArgs, ExpandCharMenuResult);
  KQ_SERVE(57, 12, InfoRequestArgs, ServerInfoResult);
  KQ_SERVE(59, 12, GetListSQLArgs, GetListSQLResult);
  KQ_SERVE(61, 12, ExecuteProcessArgs, ExecuteProcessResult);
  KQ_SERVE(68, 12, GetSupportFileArgs, GetSupportFileResult);
  KQ_SERVE(69, 12, SupportFileArgs, StatusResult);
  KQ_SERVE(71, 12, DeleteSupportFileArgs, StatusResult);
  KQ_SERVE(72, 12, GetListSupportFileArgs, IdListResult);
  KQ_SERVE(81, 12, ControlArgs, StatusResult);
  // Rows 90 to 93 reply with a bare status list, so no session id is set for them.
  KQ_SERVE(90, 12, CreateUserArgs, KQStatusList);
  KQ_SERVE(91, 12, UserOrGroupNameArgs, KQStatusList);
  KQ_SERVE(92, 20, CreateGroupArgs, KQStatusList);
  KQ_SERVE(93, 12, UserOrGroupNameArgs, KQStatusList);
  KQ_SERVE(100, 12, SignalArgs, StatusResult);
  KQ_SERVE(102, 12, AlertRegistrationArgs, StatusResult);
  KQ_SERVE(103, 12, AlertRegistrationArgs, StatusResult);
  KQ_SERVE(104, 15, ControlArgs, NameStringListResult);
  KQ_SERVE(82, 15, GetMultipleObjectsArgs, GetMultipleActiveLinksResult);
  KQ_SERVE(83, 15, GetMultipleObjectsArgs, GetMultipleFiltersResult);
  KQ_SERVE(84, 15, GetMultipleObjectsArgs, GetMultipleEscalationsResult);
  KQ_SERVE(85, 13, GetMultipleContainersArgs, GetMultipleContainersResult);
  KQ_SERVE(87, 15, GetMultipleObjectsArgs, GetMultipleCharMenusResult);
  KQ_SERVE(106, 12, FlagArgs, GetListExtSchemaCandidatesResult);
  KQ_SERVE(107, 15, GetMultipleExtFieldCandidatesArgs, GetMultipleExtFieldCandidatesResult);
  KQ_SERVE(108, 15, ExpandSSMenuArgs, CharMenuRecord);
  KQ_SERVE(115, 12, GetAlertCountArgs, UintResult);
  KQ_SERVE(116, 12, GetListSQLForActiveLinkArgs, GetListSQLForActiveLinkResult);
  KQ_SERVE(117, 12, ExecuteProcessForActiveLinkArgs, ExecuteProcessForActiveLinkResult);
  KQ_SERVE(118, 15, CharMenuRecord, CharMenuRecord);
  KQ_SERVE(126, 15, GetListRoleArgs, GetListRoleResult);
  KQ_SERVE(154, 19, GetListImageArgs, ObjectNameListResult);
  KQ_SERVE(155, 14, ObjectNameArgs, GetImageResult);
  KQ_SERVE(156, 15, ImageArgs, StatusResult);
  KQ_SERVE(157, 15, ImageArgs, StatusResult);
  KQ_SERVE(158, 15, DeleteImageArgs, StatusResult);
  KQ_SERVE(159, 14, FlagArgs, UintTripleResult);
  KQ_SERVE(160, 14, FlagArgs, WfdGetCurrentLocationResult);
  KQ_SERVE(161, 14, FlagArgs, WfdGetFieldValuesResult);
  KQ_SERVE(162, 14, WfdSetFieldValuesArgs, StatusResult);
  KQ_SERVE(164, 14, ControlArgs, UintResult);
  KQ_SERVE(165, 14, FlagArgs, StatusResult);
  KQ_SERVE(166, 15, GetMultipleImagesArgs, GetMultipleImagesResult);
  KQ_SERVE(167, 14, ControlArgs, WfdGetFilterQualResult);
  KQ_SERVE(168, 14, WfdSetQualifierResultArgs, StatusResult);
  KQ_SERVE(169, 14, NameArgs, StatusResult);
  KQ_SERVE(170, 14, FlagArgs, StatusResult);
  KQ_SERVE(174, 14, FlagArgs, WfdGetKeywordValueResult);
  KQ_SERVE(175, 14, WfdSetBreakpointArgs, StatusResult);
  KQ_SERVE(176, 14, FlagArgs, StatusResult);
  KQ_SERVE(177, 14, ControlArgs, WfdListBreakpointsResult);
  KQ_SERVE(178, 14, ControlArgs, StatusResult);
  KQ_SERVE(179, 14, FlagArgs, WfdGetUserContextResult);
#undef KQ_SERVE
}

AdminServer::~AdminServer() = default;

// Copies matching calls under the lock. They come oldest first because `received` only grows at
// its end.
std::vector<ReceivedCall> AdminServer::Received(uint32_t procedure) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  std::vector<ReceivedCall> calls;
  for (const auto &[number, call] : state_->received)
    if (number == procedure) calls.push_back(call);
  return calls;
}

// Repeats are kept: a procedure called twice appears twice.
std::vector<uint32_t> AdminServer::Procedures() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  std::vector<uint32_t> procedures;
  for (const auto &entry : state_->received) procedures.push_back(entry.first);
  return procedures;
}

// Replaces the whole script; an empty vector makes later replies carry no statuses.
void AdminServer::SetStatuses(uint32_t procedure, std::vector<ScriptedStatus> statuses) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->statuses[procedure] = std::move(statuses);
}

// Replaces any earlier fill. An empty function tests false in the handler, so the reply then keeps
// only its control record and statuses.
void AdminServer::SetFill(uint32_t procedure, std::function<void(const void *, void *)> fill) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->fills[procedure] = std::move(fill);
}

}  // namespace kq::test
