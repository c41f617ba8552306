/*
 * Carries out the untyped steps of a call frame: taking the status list, finding the session,
 * stopping at a check, recording, building the control record, sending and merging statuses. The
 * session use, the server exchange and the text measure are each created on first need and held in
 * optionals for the frame's life. FindSession must succeed before texts, Record, exchange, Send,
 * MergeStatus or Leave after recording, since they all dereference session_. result_ holds the
 * outcome of the step that ended the call, or a warning left by a step that went through.
 */
#include "api/call_frame.h"

#include "session/core/session_seams.h"
#include "session/status/status_list.h"

namespace kq::api {

FrameCore::FrameCore(const CallRow &row, const StubInfo *stub, KQControlStruct *control,
                     KQStatusList *status, CallLockState lock)
    : row_(row), stub_(stub), control_(control), status_(status), lock_(lock) {}

bool FrameCore::TakeStatusList() {
  if (!RequireStatusList()) return false;
  EmptyStatusList(status_);
  return true;
}

bool FrameCore::RequireStatusList() {
  if (status_ != nullptr) return true;
  result_ = KQ_RETURN_NO_STATUS_LIST;
  return false;
}

bool FrameCore::FindSession() {
  // The SessionUse lives in the frame, so the session stays held until the frame is destroyed; a
  // null session ends the call as fatal.
  use_.emplace(SessionUse::CallerRecord{control_}, status_);
  session_ = use_->get();
  if (session_ == nullptr) {
    result_ = KQ_MESSAGE_FATAL;
    return false;
  }
  // The texts of the statuses the call adds are cut in its client's set,
  // also before the control-record builder settles the session's.
  if (control_ != nullptr) statusCharSet_.emplace(checks::ClientCharSetOf(*control_));
  return true;
}

bool FrameCore::Stops(int checkResult) {
  // A result below KQ_MESSAGE_ERROR, such as a warning, lets the call go on and leaves result_ as
  // it was.
  if (checkResult < KQ_MESSAGE_ERROR) return false;
  result_ = checkResult;
  return true;
}

const checks::CallTexts &FrameCore::texts() {
  // Without a control record the measure is a default TextMeasure; with one, measuring creates the
  // exchange if it does not exist yet.
  if (!texts_)
    texts_.emplace(checks::CallTexts{
        *session_, control_,
        control_ != nullptr ? checks::MeasureForCall(*control_, exchange().serverInfo())
                            : checks::TextMeasure{}});
  return *texts_;
}

void FrameCore::Record(const RecordedValue *inputs, std::size_t count) {
  // With recording off, recording_ stays false, so Leave writes no results section for this call.
  if (!session_->recordingOn) return;
  recording_ = true;
  session_->recordedControl = control_;
  // Recording opens the call's timing, with or without a record of its own.
  CurrentSessionSeams().recordCall(*session_, row_, inputs, count);
}

void FrameCore::Print(const RecordedValue &output) {
  // Outputs past kOutputLimit are dropped without a status.
  if (outputCount_ < kOutputLimit) outputs_[outputCount_++] = output;
}

int FrameCore::Leave(int result) {
  // Results are written only when Record found the session recording and the row asks for them.
  if (recording_ && row_.writesResults)
    CurrentSessionSeams().writeCallResults(*session_, row_, result, status_, outputs_,
                                           outputCount_);
  return result;
}

ServerExchange &FrameCore::exchange() {
  // Built once and reused, so every later Send and MergeStatus works on the same exchange.
  if (!exchange_) exchange_.emplace(row_, *session_, control_, status_, lock_, stub_);
  return *exchange_;
}

bool FrameCore::BuildControl(RPCControlStruct *requestControl) {
  RPCControlStruct local;
  // Dropped because building the control record may settle the character set, so the next texts()
  // measures again.
  texts_.reset();
  // Calls whose request has no control record build into a throwaway local one.
  const int built = exchange().BuildControl(requestControl != nullptr ? requestControl : &local);
  // Set even on success, so a warning from the build stays the call's result.
  result_ = built;
  return built < KQ_MESSAGE_ERROR;
}

void *FrameCore::Send(void *request, RPCControlStruct *requestControl) {
  if (row_.bulkRecordType != 0) {
    const int queued = CurrentSessionSeams().queueBulkEntry(*session_, row_, request, status_);
    // kNotQueued means no bulk transaction took the entry and the request is sent as usual;
    // otherwise the call ends with no reply, with the queue's error or the list's first status
    // type as result.
    if (queued != kNotQueued) {
      result_ = queued >= KQ_MESSAGE_ERROR ? queued : FirstStatusType(status_);
      return nullptr;
    }
  }
  void *reply = exchange().Send(request, requestControl);
  if (reply == nullptr) {
    result_ = KQ_MESSAGE_ERROR;
    return nullptr;
  }
  // Session id and operation time are copied only for rows that take them.
  if (row_.replyIds == ReplyIds::kTake) exchange().CopyReplyIds();
  return reply;
}

int FrameCore::MergeStatus() {
  result_ = exchange().MergeStatus();
  return result_;
}

}  // namespace kq::api
