/*
 * Checks each server call's control record and the names the call carries, measuring texts for the
 * character sets they travel between. A caller can pass its bare control record, and the wrappers
 * then find the session and make the measure through TextsOf and MeasureForCall. It can instead
 * pass a CallTexts built once, so that later checks reuse the same session and measure. The
 * measure comes from the record's named character set or its locale, and from the session's server
 * information for the record's server. Each check stops at the first failure and returns the
 * status it added.
 */
#include "checks/control_checks.h"

#include <optional>

#include "platform/charset.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"
#include "session/first_contact/control_record_builder.h"

namespace kq::checks {

namespace {

// A terminated copy of a fixed member the caller may have left unterminated.
template <std::size_t N>
struct TerminatedCopy {
  // The array is one byte longer than the member and zero-filled. copy writes only the view's
  // characters, so the byte after them stays zero and the text is terminated.
  char text[N + 1] = {};
  explicit TerminatedCopy(const char (&source)[N]) {
    const std::string_view view = Fixed(source);
    view.copy(text, view.size());
  }
};

int CheckNameWithin(std::string_view name, bool allowEmpty, std::size_t limit,
                    const TextMeasure &measure, KQStatusList *status) {
  // An empty name is settled before the length test, so it never reports as too long.
  if (name.empty()) return allowEmpty ? 0 : Fail(status, KQ_ERROR_NAME_MISSING);
  if (!FitsServerText(name, limit, measure)) return Fail(status, KQ_ERROR_NAME_TOO_LONG);
  return 0;
}

}  // namespace

TextMeasure MeasureForCall(SessionContext &session, const KQControlStruct &control) {
  // The server name is copied and terminated before the session's server records are read for it.
  return MeasureForCall(control, ReadServerInfoView(session, TerminatedCopy(control.server).text));
}

int ClientCharSetOf(const KQControlStruct &control) {
  // A named set wins over the locale. An unknown name yields CharSetCode's negative result, which
  // CheckMeasuredControl refuses.
  if (control.charSet[0] != '\0')
    return platform::CharSetCode(TerminatedCopy(control.charSet).text);
  // As the control-record builder will settle it.
  char name[sizeof control.charSet];
  // With no named set, the locale's set name is written into a buffer the size of the charSet
  // member and then coded the same way.
  platform::CharSetNameFromLocale(TerminatedCopy(control.locale).text, name, sizeof name);
  return platform::CharSetCode(name);
}

TextMeasure MeasureForCall(const KQControlStruct &control, const ServerInfoView &server) {
  TextMeasure measure;
  measure.clientSet = ClientCharSetOf(control);
  measure.serverSet = server.charSet;
  // Only a UTF-8 client talking to a non-UTF-8 server has its server set mapped through
  // MapServerCharSet; every other pairing keeps the session's server set as it is.
  if (measure.clientSet == platform::kCharSetUtf8 && measure.serverSet != platform::kCharSetUtf8)
    measure.serverSet = MapServerCharSet(measure.serverSet);
  return measure;
}

namespace {

// The control record's tests against a measure made for it.
int CheckMeasuredControl(SessionContext &session, const KQControlStruct *control,
                         const TextMeasure &measure, KQStatusList *status) {
  // A null record reports the missing-user status, the same as an empty user.
  if (control == nullptr) return Fail(status, KQ_ERROR_NO_USER_NAME);
  // An empty user passes when the session has a user-name source.
  if (control->user[0] == '\0' && session.userNameSource == nullptr)
    return Fail(status, KQ_ERROR_NO_USER_NAME);
  // The tests run in a fixed order and the first failure returns, so a record with both a long
  // user and no server reports only the user.
  if (!FitsServerText(Fixed(control->user), kNameLimit, measure))
    return FailWithText(status, KQ_ERROR_NAME_TOO_LONG, "User");
  if (!FitsServerText(Fixed(control->password), kPasswordLimit, measure))
    return FailWithText(status, KQ_ERROR_NAME_TOO_LONG, "Password");
  if (!FitsServerText(Fixed(control->authString), kAuthenticationLimit, measure))
    return FailWithText(status, KQ_ERROR_NAME_TOO_LONG, "Authentication String");
  if (control->server[0] == '\0') return Fail(status, KQ_ERROR_NO_SERVER_NAME);
  // A named set is the measure's client set.
  if (control->charSet[0] != '\0' && measure.clientSet < 0)
    return Fail(status, KQ_ERROR_UNKNOWN_CHARACTER_SET);
  return 0;
}

}  // namespace

int CheckControlRecord(SessionContext &session, const KQControlStruct *control,
                       KQStatusList *status, TextMeasure *callMeasure) {
  if (control == nullptr) return Fail(status, KQ_ERROR_NO_USER_NAME);
  // The measure is made and handed out before the record is checked, so the caller receives it
  // even when the check fails. A null record returns first and leaves callMeasure untouched.
  const TextMeasure measure = MeasureForCall(session, *control);
  if (callMeasure != nullptr) *callMeasure = measure;
  return CheckMeasuredControl(session, control, measure, status);
}

int CheckControlStruct(const CallTexts &call, KQStatusList *status) {
  return CheckMeasuredControl(call.session, call.control, call.measure, status);
}

int CheckControlStruct(KQControlStruct *control, KQStatusList *status) {
  SessionContext *session = GetSessionContext(control, status);
  // A failed lookup returns the fatal message without adding a status of its own here.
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

// The control record's session and the measure of the call's texts.
std::optional<CallTexts> TextsOf(KQControlStruct *control, KQStatusList *status) {
  SessionContext *session = GetSessionContext(control, status);
  if (session == nullptr) return std::nullopt;
  // A null record gets the default measure, and CheckMeasuredControl then fails it.
  return CallTexts{*session, control,
                   control != nullptr ? MeasureForCall(*session, *control) : TextMeasure{}};
}

}  // namespace

int CheckControlAndName(const CallTexts &call, const char *name, bool allowEmpty,
                        KQStatusList *status) {
  const int result = CheckControlStruct(call, status);
  if (Stops(result)) return result;
  // The name is tested only after the control record passes, and with the measure made for the
  // call.
  return CheckName(name, allowEmpty, call.measure, status);
}

int CheckControlAndNames(const CallTexts &call, const char *name, const char *newName,
                         KQStatusList *status) {
  int result = CheckControlStruct(call, status);
  if (Stops(result)) return result;
  result = CheckName(name, false, call.measure, status);
  if (Stops(result)) return result;
  // The new name may be empty; the first name may not.
  return CheckName(newName, true, call.measure, status);
}

int CheckControlAndOptionalName(const CallTexts &call, const char *name, bool outputMissing,
                                KQStatusList *status) {
  const int result = CheckControlAndName(call, name, true, status);
  if (Stops(result)) return result;
  // The missing output is reported only after the record and the name pass, so a call reports at
  // most one of these faults.
  return outputMissing ? Fail(status, KQ_ERROR_OUTPUT_MISSING) : 0;
}

int CheckControlAndName(KQControlStruct *control, const char *name, bool allowEmpty,
                        KQStatusList *status) {
  const std::optional<CallTexts> call = TextsOf(control, status);
  // When no session is found, the fatal message is returned and the name is never checked.
  return call ? CheckControlAndName(*call, name, allowEmpty, status) : KQ_MESSAGE_FATAL;
}

int CheckControlAndNames(KQControlStruct *control, const char *name, const char *newName,
                         KQStatusList *status) {
  const std::optional<CallTexts> call = TextsOf(control, status);
  return call ? CheckControlAndNames(*call, name, newName, status) : KQ_MESSAGE_FATAL;
}

int CheckControlAndOptionalName(KQControlStruct *control, const char *name, bool outputMissing,
                                KQStatusList *status) {
  const std::optional<CallTexts> call = TextsOf(control, status);
  return call ? CheckControlAndOptionalName(*call, name, outputMissing, status) : KQ_MESSAGE_FATAL;
}

}  // namespace kq::checks
