#include "checks/control_checks.h"

#include "platform/charset.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"
#include "session/first_contact/control_record_builder.h"

namespace kq::checks {

namespace {

// A terminated copy of a fixed member the caller may have left unterminated.
template <std::size_t N>
struct TerminatedCopy {
  char text[N + 1] = {};
  explicit TerminatedCopy(const char (&source)[N]) {
    const std::string_view view = Fixed(source);
    view.copy(text, view.size());
  }
};

int CheckNameWithin(std::string_view name, bool allowEmpty, std::size_t limit,
                    const TextMeasure &measure, KQStatusList *status) {
  if (name.empty()) return allowEmpty ? 0 : Fail(status, KQ_ERROR_NAME_MISSING);
  if (!FitsServerText(name, limit, measure)) return Fail(status, KQ_ERROR_NAME_TOO_LONG);
  return 0;
}

}  // namespace

TextMeasure MeasureForCall(SessionContext &session, const KQControlStruct &control) {
  TextMeasure measure;
  if (control.charSet[0] != '\0') {
    measure.clientSet = platform::CharSetCode(TerminatedCopy(control.charSet).text);
  } else {
    // As the control-record builder will settle it.
    char name[sizeof control.charSet];
    platform::CharSetNameFromLocale(TerminatedCopy(control.locale).text, name, sizeof name);
    measure.clientSet = platform::CharSetCode(name);
  }
  ServerInfoRecord info;
  measure.serverSet = ServerCharSetCode(
      ReadServerInfo(&session, TerminatedCopy(control.server).text, &info) ? &info : nullptr);
  if (measure.clientSet == platform::kCharSetUtf8 && measure.serverSet != platform::kCharSetUtf8)
    measure.serverSet = MapServerCharSet(measure.serverSet);
  return measure;
}

int CheckControlRecord(SessionContext &session, const KQControlStruct *control,
                       KQStatusList *status, TextMeasure *callMeasure) {
  if (control == nullptr) return Fail(status, KQ_ERROR_NO_USER_NAME);
  if (control->user[0] == '\0' && session.userNameSource == nullptr)
    return Fail(status, KQ_ERROR_NO_USER_NAME);
  const TextMeasure measure = MeasureForCall(session, *control);
  if (callMeasure != nullptr) *callMeasure = measure;
  if (!FitsServerText(Fixed(control->user), kNameLimit, measure))
    return FailWithText(status, KQ_ERROR_NAME_TOO_LONG, "User");
  if (!FitsServerText(Fixed(control->password), kPasswordLimit, measure))
    return FailWithText(status, KQ_ERROR_NAME_TOO_LONG, "Password");
  if (!FitsServerText(Fixed(control->authString), kAuthenticationLimit, measure))
    return FailWithText(status, KQ_ERROR_NAME_TOO_LONG, "Authentication String");
  if (control->server[0] == '\0') return Fail(status, KQ_ERROR_NO_SERVER_NAME);
  if (control->charSet[0] != '\0' &&
      platform::CharSetCode(TerminatedCopy(control->charSet).text) < 0)
    return Fail(status, KQ_ERROR_UNKNOWN_CHARACTER_SET);
  return 0;
}

int CheckControlStruct(KQControlStruct *control, KQStatusList *status) {
  SessionContext *session = GetSessionContext(control, status);
  if (session == nullptr) return KQ_MESSAGE_FATAL;
  return CheckControlRecord(*session, control, status);
}

int CheckName(std::string_view name, bool allowEmpty, const TextMeasure &measure,
              KQStatusList *status) {
  return CheckNameWithin(name, allowEmpty, kNameLimit, measure, status);
}

int CheckShortName(std::string_view text, bool allowEmpty, const TextMeasure &measure,
                   KQStatusList *status) {
  return CheckNameWithin(text, allowEmpty, kShortNameLimit, measure, status);
}

namespace {

// CheckControlStruct and the measure of the call's other texts.
int CheckControlFor(KQControlStruct *control, TextMeasure *measure, KQStatusList *status) {
  SessionContext *session = GetSessionContext(control, status);
  if (session == nullptr) return KQ_MESSAGE_FATAL;
  return CheckControlRecord(*session, control, status, measure);
}

}  // namespace

int CheckControlAndName(KQControlStruct *control, const char *name, bool allowEmpty,
                        KQStatusList *status) {
  TextMeasure measure;
  int result = CheckControlFor(control, &measure, status);
  if (Stops(result)) return result;
  return CheckName(name, allowEmpty, measure, status);
}

int CheckControlAndNames(KQControlStruct *control, const char *name, const char *newName,
                         KQStatusList *status) {
  TextMeasure measure;
  int result = CheckControlFor(control, &measure, status);
  if (Stops(result)) return result;
  result = CheckName(name, false, measure, status);
  if (Stops(result)) return result;
  return CheckName(newName, true, measure, status);
}

int CheckControlAndOptionalName(KQControlStruct *control, const char *name, bool outputMissing,
                                KQStatusList *status) {
  const int result = CheckControlAndName(control, name, true, status);
  if (Stops(result)) return result;
  return outputMissing ? Fail(status, KQ_ERROR_OUTPUT_MISSING) : 0;
}

}  // namespace kq::checks
