// The frame of the exported codec calls, which run locally: the status list
// checked and emptied, the session found, the fault description emptied,
// memory running out mapped to the call's own message, and the hooks
// through which call recording writes the call and its results.
#ifndef KQ_CODECS_CODEC_CALL_H
#define KQ_CODECS_CODEC_CALL_H

#include <cstddef>
#include <new>

#include "checks/control_checks.h"
#include "codecs/codec_session.h"
#include "kq/session.h"
#include "kq/wire_types.h"
#include "platform/message_numbers.h"
#include "session/core/session_context.h"
#include "session/status/status_list.h"

namespace kq::codecs {

enum class CodecCall {
  kEncodeQualifier,
  kDecodeQualifier,
  kEncodeAssign,
  kDecodeAssign,
  kEncodeStatusHistory,
  kDecodeStatusHistory,
  kEncodeDiary,
  kDecodeDiary,
  kDecodeAlertMessage,
  kGetCurrencyRatio,
};

// The outputs of KQDecodeAlertMessage, as the call hands them back.
struct AlertMessageOutputs {
  const int *timestamp;
  const int *sourceType;
  const int *priority;
  char *const *alertText;
  char *const *sourceTag;
  char *const *serverName;
  char *const *serverAddress;
  char *const *formName;
  char *const *objectId;
};

// A codec call's inputs and, once it ran, its outputs: what its recorder
// writes to the command file and its results section prints. Members the
// call does not have stay null.
struct CodecCallRecord {
  CodecCall call;
  KQControlStruct *control = nullptr;
  int charSet = kServerCharSetArgument;  // the qualifier and assignment calls
  const KQQualifierStruct *qualifier = nullptr;
  const KQAssignStruct *assignment = nullptr;
  const void *list = nullptr;  // the status-history or diary list
  // The text read, or the text written (labelled "Qualifier Text:",
  // "Assign Text:", "Status History String:" or "Diary String:").
  const char *text = nullptr;
  std::size_t textLength = 0;
  const char *sourceCode = nullptr;  // KQGetCurrencyRatio
  const char *targetCode = nullptr;
  const KQValueStruct *value = nullptr;
  const AlertMessageOutputs *alert = nullptr;
};

// Call recording's writers by default; tests put others in force. recordCall runs
// after the call's checks, writeResults before it returns, each only while
// the session records.
struct CodecRecorders {
  void (*recordCall)(SessionContext &session, const CodecCallRecord &record);
  void (*writeResults)(SessionContext &session, const CodecCallRecord &record, int result,
                       const KQStatusList *status);
};

CodecRecorders CurrentCodecRecorders();
// Puts recorders in force and returns the ones they replace.
CodecRecorders ReplaceCodecRecorders(const CodecRecorders &recorders);

// Calls the recorder of the call while the session records, and keeps the
// control record for it.
void RecordCodecCall(SessionContext &session, const CodecCallRecord &record);
// Writes the call's results section while the session records; returns
// `result`.
int WriteCodecResults(SessionContext &session, const CodecCallRecord &record, int result,
                      const KQStatusList *status);

// Runs a local call: 4 without a status list; the list emptied; 3 without a
// valid session; the session's fault description emptied; then `body`
// (SessionContext &) -> result. Memory running out inside it adds
// `memoryError` (154, or 300 in the server text codecs).
template <class Body>
int RunLocalCall(KQControlStruct *control, KQStatusList *status, int memoryError, Body body) {
  if (status == nullptr) return KQ_RETURN_NO_STATUS_LIST;
  EmptyStatusList(status);
  SessionUse use(control, status);
  if (use.get() == nullptr) return KQ_MESSAGE_FATAL;
  use.get()->codec.detail[0] = '\0';
  try {
    return body(*use.get());
  } catch (const std::bad_alloc &) {
    return KQAddStatus(status, KQ_MESSAGE_ERROR, memoryError, nullptr);
  }
}

// The client and server sets of a call with this control record (the
// session's own without one).
inline checks::TextMeasure MeasureOfCall(SessionContext &session, const KQControlStruct *control) {
  if (control == nullptr) return {session.wire.clientCharSet, session.wire.serverCharSet};
  return checks::MeasureForCall(session, *control);
}

// The codec set a character-set argument names: the server's for -2, else
// the code itself (-1: none).
inline int ResolveCharsetCode(const checks::TextMeasure &measure, int code) {
  return code == kServerCharSetArgument ? measure.serverSet : code;
}

// Holds the session's codec character set at a value for one call and puts
// the earlier one back at the end.
class CodecCharSetScope {
 public:
  CodecCharSetScope(SessionContext &session, int charSet)
      : session_(session), saved_(session.codec.charSet) {
    session.codec.charSet = charSet;
  }
  ~CodecCharSetScope() { session_.codec.charSet = saved_; }
  CodecCharSetScope(const CodecCharSetScope &) = delete;
  CodecCharSetScope &operator=(const CodecCharSetScope &) = delete;

 private:
  SessionContext &session_;
  int saved_;
};

}  // namespace kq::codecs

#endif
