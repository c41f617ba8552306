// The call frame: the steps every exported call that reaches a server runs
// between its caller and the call engine, written once. A call states only
// its own rows (which outputs it clears, which checks it runs in which
// order, what it records, which request members it fills, what it hands
// back); its queue, time-out, time-out message, recorder and bulk record
// type are its row of the call table (tools/procedures/call_table.py, in
// calls/call_table.h as kq::calls::<call name>).
//
// A typical call:
//
//   extern "C" KQ_API int KQDeleteEntry(KQControlStruct *control, const char *form,
//                                       KQEntryIdList *ids, unsigned int option,
//                                       KQStatusList *status) {
//     // Step 1: clear the outputs (this call has none).
//     return api::RunCall<calls::KQDeleteEntry>(control, status, [&](auto &call) {
//       if (call.Checks([&] { return CheckControlAndName(control, form, 0, status); },
//                       [&] { return CheckEntryId(ids, 0, status); }))
//         return call.result();
//       call.Record(form, ids, option);
//       DeleteEntryArgs *request = call.BuildRequest();
//       if (request == nullptr) return call.result();
//       request->name = form;
//       request->ids = *ids;
//       request->option = option;
//       if (call.Send() == nullptr) return call.result();
//       return call.MergeStatus();
//     });
//   }
//
// RunCall runs steps 2 to 4 (no status list: 4; the list emptied; no session:
// 161 and 3) before the body and, once recording has started, the results
// section after it on every way out; the reply and the session's call lock
// are released when the call returns. In the body:
//
//   Checks(check...)   step 5: runs the checks in order and stops at the
//                      first result of 2 or more (then result() is it).
//   Record(input...)   step 6: the row's recorder writes the inputs, while
//                      the session records. Every call runs it, recorder or
//                      not: it is where the results section becomes due.
//   Print(label, out)  an output for the results section (printed only
//                      when the call succeeds and the caller passed it).
//   BuildRequest()     step 7: the zero-filled request with its control
//                      record built for the row's queue; null when that
//                      failed.
//   Send()             steps 9 to 11: queued in an open bulk entry
//                      transaction when the row allows it (null, result()
//                      the result so far), else sent, the reply's session
//                      id and operation time copied into the control
//                      record when the row takes them (ReplyIds); the
//                      reply, or null.
//   MergeStatus()      step 13: the server's statuses merged into the
//                      caller's list and the session id kept; the result.
//
// Hand over (step 12) between Send and MergeStatus: move list members out of
// the reply (clearing them there) and copy texts; the frame releases what is
// left. Variants build on the same pieces: a call with rows between steps 3
// and 4 makes its Frame itself (TakeStatusList, own rows, FindSession, body,
// Leave); a chunked call sends again after changing its request (each Send
// releases the previous reply); a call with two status lists merges them
// itself through exchange(); a call that only connects builds a control
// record with BuildControl and sends nothing.
#ifndef KQ_API_CALL_FRAME_H
#define KQ_API_CALL_FRAME_H

#include <cstddef>
#include <new>
#include <optional>

#include "calls/call_table.h"
#include "checks/control_checks.h"
#include "kq/session.h"
#include "platform/message_numbers.h"
#include "session/core/recorded_value.h"
#include "session/core/session_context.h"
#include "session/engine/call_engine.h"
#include "session/engine/server_exchange.h"
#include "wire/status_text.h"

namespace kq::api {

// The untyped steps, compiled once.
class FrameCore {
 public:
  // The most outputs a call prints in its results section.
  static constexpr std::size_t kOutputLimit = 32;

  FrameCore(const CallRow &row, const StubInfo *stub, KQControlStruct *control,
            KQStatusList *status, CallLockState lock);
  FrameCore(const FrameCore &) = delete;
  FrameCore &operator=(const FrameCore &) = delete;

  // Steps 2 to 4. False when the call ends here: result() is 4 or 3.
  bool Enter() { return TakeStatusList() && FindSession(); }
  // Steps 2 and 3: false (4) without a status list; else the list is
  // emptied (its entries are not released).
  bool TakeStatusList();
  // Step 2 alone, for the calls that add to the list as the caller passed
  // it: false (4) without a status list.
  bool RequireStatusList();
  // Step 4: false (161 added, 3) when the control record holds no live
  // session; the session is held until the call returns.
  bool FindSession();
  // Step 14 with the call's result, which it returns.
  int Leave(int result);

  // Step 5 for one check's result: true when the call stops at it.
  bool Stops(int checkResult);
  // The call's session and control record with the measure of its texts,
  // for the checks: measured once, on first use, and again after a build of
  // the control record (which may settle its character set and contact the
  // server).
  const checks::CallTexts &texts();
  // Step 6.
  void Record(const RecordedValue *inputs, std::size_t count);
  void Print(const RecordedValue &output);
  // Step 7 into the request's control record. False with result() when the
  // call ends here.
  bool BuildControl(RPCControlStruct *requestControl);
  // Steps 9 to 11.
  void *Send(void *request, RPCControlStruct *requestControl);
  // Step 13.
  int MergeStatus();

  // The result so far: the first status type, or the failed step's result.
  int result() const { return result_; }
  const CallRow &row() const { return row_; }
  SessionContext &session() const { return *session_; }
  KQControlStruct *control() const { return control_; }
  KQStatusList *status() const { return status_; }
  bool recording() const { return recording_; }
  // The exchange with the server, for calls that need more of it.
  ServerExchange &exchange();

 private:
  const CallRow &row_;
  const StubInfo *stub_;
  KQControlStruct *control_;
  KQStatusList *status_;
  CallLockState lock_;
  std::optional<SessionUse> use_;
  std::optional<wire::StatusCharSetScope> statusCharSet_;
  SessionContext *session_ = nullptr;
  std::optional<ServerExchange> exchange_;
  std::optional<checks::CallTexts> texts_;
  bool recording_ = false;
  int result_ = 0;
  RecordedValue outputs_[kOutputLimit];
  std::size_t outputCount_ = 0;
};

namespace detail {

struct NoRequest {};

// The records of a call that sends a procedure, and of one that sends none.
template <class Call>
struct RecordsOf {
  using Request = NoRequest;
  using Reply = void;
  static RPCControlStruct *RequestControl(NoRequest &) { return nullptr; }
};
template <class Call>
requires requires {
  typename Call::Request;
}
struct RecordsOf<Call> {
  using Request = typename Call::Request;
  using Reply = typename Call::Reply;
  static RPCControlStruct *RequestControl(Request &request) {
    return Call::RequestControl(request);
  }
};

// The table entry of a call's stub, looked up once per process.
template <class Call>
const StubInfo *StubOf() {
  static const StubInfo *const info = FindStubInfo(Call::kRow.stub);
  return info;
}

}  // namespace detail

// The frame of one call of the call table, with its own request and reply
// records (`Call` is kq::calls::<call name>).
template <class Call>
class Frame : public FrameCore {
  using Records = detail::RecordsOf<Call>;

 public:
  using Request = typename Records::Request;
  using Reply = typename Records::Reply;

  Frame(KQControlStruct *control, KQStatusList *status, CallLockState lock = CallLockState::Take())
      : FrameCore(Call::kRow, detail::StubOf<Call>(), control, status, lock) {}

  // Runs each check (a callable returning a message type) in order; true
  // when one returned 2 or more (the call returns result()).
  template <class... Check>
  bool Checks(Check &&...checks) {
    return (Stops(checks()) || ...);
  }

  template <class... Inputs>
  void Record(const Inputs &...inputs) {
    if constexpr (sizeof...(Inputs) == 0) {
      FrameCore::Record(nullptr, 0);
    } else {
      const RecordedValue values[] = {Input(inputs)...};
      FrameCore::Record(values, sizeof...(Inputs));
    }
  }

  template <class T>
  void Print(const char *label, const T *output) {
    FrameCore::Print(Output(label, output));
  }

  Request *BuildRequest() {
    request_ = Request{};
    if (!BuildControl(Records::RequestControl(request_))) return nullptr;
    return &request_;
  }
  Reply *Send() {
    return static_cast<Reply *>(FrameCore::Send(&request_, Records::RequestControl(request_)));
  }
  Request &request() { return request_; }

 private:
  Request request_{};
};

// Runs the body (steps 5 to 13, given the frame) of a call whose steps 2 to
// 4 have run, and step 14 with the body's result. Running out of memory
// where C++ throws ends the call with 154. Calls with rows between steps 3
// and 4 run those steps themselves and then this.
template <class Call, class Body>
int RunBody(Frame<Call> &call, Body &&body) {
  try {
    return call.Leave(body(call));
  } catch (const std::bad_alloc &) {
    return call.Leave(
        KQAddStatus(call.status(), KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr));
  }
}

// Runs a call that keeps the entries the caller's status list holds: step
// 2 without emptying the list, step 4, then RunBody.
template <class Call, class Body>
int RunCallKeepingStatus(KQControlStruct *control, KQStatusList *status, Body &&body) {
  Frame<Call> call(control, status);
  if (!call.RequireStatusList() || !call.FindSession()) return call.result();
  return RunBody(call, static_cast<Body &&>(body));
}

// Runs a call: steps 2 to 4, then RunBody.
// `lock` is held when the library makes the call on its own behalf inside a
// call that holds the session's call lock.
template <class Call, class Body>
int RunCall(KQControlStruct *control, KQStatusList *status, CallLockState lock, Body &&body) {
  Frame<Call> call(control, status, lock);
  if (!call.Enter()) return call.result();
  return RunBody(call, static_cast<Body &&>(body));
}

template <class Call, class Body>
int RunCall(KQControlStruct *control, KQStatusList *status, Body &&body) {
  return RunCall<Call>(control, status, CallLockState::Take(), static_cast<Body &&>(body));
}

}  // namespace kq::api

#endif
