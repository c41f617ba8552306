// The calls with which a caller tunes and inspects its own session without
// reaching a server: the session variables and their recorded forms, the
// call log, and the text of a message number.
#include "api/admin/session_variables.h"
#include "api/call_frame.h"
#include "kq/admin.h"
#include "session/status/message_catalog.h"

using namespace kq;

namespace {

// The variables the recorded calls pass on: a set takes ids 1 to 9, 12 to 14
// and 1960 to 1962; a read also 10 and 11.
bool ConfigurationTakes(uint32_t id, bool reading) {
  // Each of the four ranges is bounded by two session-variable constants. The two log-name numbers
  // pass only for a read, since their rows in the session-variable table take no set.
  return (id >= KQ_SESS_RPC_RESPONSE_SIZE && id <= KQ_SESS_CONTROL_OPTION) ||
         (id >= KQ_SESS_OVERLAY_GROUP && id <= KQ_SESS_PROPERTY_VALUE) ||
         (reading && (id == KQ_SESS_COMMAND_LOG_NAME || id == KQ_SESS_RESULT_LOG_NAME)) ||
         (id >= KQ_SESS_CLIENT_ADDRESS && id <= KQ_SESS_OVERLAY_GROUP_2_ALIAS);
}

// The refused number travels in the status entry, so the caller's status list names which variable
// was turned down.
int RefuseConfiguration(uint32_t id, KQStatusList *status) {
  return KQAddStatusNumber(status, KQ_MESSAGE_ERROR, KQ_ERROR_BAD_SESSION_CONFIGURATION, id);
}

}  // namespace

extern "C" {

KQ_API int KQSetSessionVariable(KQControlStruct *control, unsigned int variable,
                                const KQValueStruct *value, KQStatusList *status) {
  // Unlike the configuration forms, the plain calls neither record themselves nor limit the
  // numbers, so any row of the session-variable table can be reached.
  return api::RunCall<calls::KQSetSessionVariable>(control, status, [&](auto &call) {
    return api::SetSessionVariable(call.session(), variable, value, status);
  });
}

KQ_API int KQGetSessionVariable(KQControlStruct *control, unsigned int variable,
                                KQValueStruct *value, KQStatusList *status) {
  return api::RunCall<calls::KQGetSessionVariable>(control, status, [&](auto &call) {
    return api::GetSessionVariable(call.session(), variable, value, status);
  });
}

KQ_API int KQSetSessionConfiguration(KQControlStruct *control, unsigned int variable,
                                     const KQValueStruct *value, KQStatusList *status) {
  return api::RunCall<calls::KQSetSessionConfiguration>(control, status, [&](auto &call) {
    // Recorded before the number is checked, so a refused set still appears in the record.
    call.Record(variable, value);
    if (!ConfigurationTakes(variable, false)) return RefuseConfiguration(variable, status);
    return api::SetSessionVariable(call.session(), variable, value, status);
  });
}

KQ_API int KQGetSessionConfiguration(KQControlStruct *control, unsigned int variable,
                                     KQValueStruct *value, KQStatusList *status) {
  return api::RunCall<calls::KQGetSessionConfiguration>(control, status, [&](auto &call) {
    call.Record(variable);
    // Numbers outside the configuration set are refused before anything is read, which leaves the
    // value as the caller passed it.
    if (!ConfigurationTakes(variable, true)) return RefuseConfiguration(variable, status);
    call.Print("", static_cast<const KQValueStruct *>(value));
    return api::GetSessionVariable(call.session(), variable, value, status);
  });
}

KQ_API int KQSetLogging(KQControlStruct *control, unsigned int logTypeMask, unsigned int options,
                        FILE *stream, KQStatusList *status) {
  return api::RunCall<calls::KQSetLogging>(control, status, [&](auto &call) {
    SessionContext &session = call.session();
    // The mask, options and stream are stored as given, without checks and without the call
    // reaching a server; a null stream is stored like any other.
    session.logTypeMask = logTypeMask;
    session.logOptions = options;
    session.logStream = stream;
    return 0;
  });
}

KQ_API char *KQGetTextForErrorMessage(int messageNum) {
  // The text lives in a buffer of kMessageTextSize bytes from malloc, which the caller releases
  // with free. When the allocation fails, NULL comes back and no text is looked up.
  auto *text = static_cast<char *>(std::malloc(kMessageTextSize));
  if (text != nullptr) KQGetMessageText(messageNum, text);
  return text;
}

}  // extern "C"
