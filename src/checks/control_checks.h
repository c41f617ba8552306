// The checks every exported server call runs first: the control record and
// the names the call is about.
#ifndef KQ_CHECKS_CONTROL_CHECKS_H
#define KQ_CHECKS_CONTROL_CHECKS_H

#include <cstddef>
#include <string_view>

#include "checks/check_support.h"
#include "kq/session.h"

namespace kq {
struct SessionContext;
struct ServerInfoView;
}  // namespace kq

namespace kq::checks {

inline constexpr std::size_t kNameLimit = 254;
inline constexpr std::size_t kShortNameLimit = 64;
inline constexpr std::size_t kPasswordLimit = 30;
inline constexpr std::size_t kAuthenticationLimit = 2047;

// The client's character set of a call with this control record: the set it
// names, else the one its locale implies (as the control-record builder
// settles it); negative for a name the library does not know.
int ClientCharSetOf(const KQControlStruct &control);

// The sets the texts of a call with this control record travel between:
// the control record's character set (or the one its locale implies) and
// the set the session settled for the record's server. Reads the session's
// server-information records.
TextMeasure MeasureForCall(SessionContext &session, const KQControlStruct &control);
// The same with the call's view of its server's information record.
TextMeasure MeasureForCall(const KQControlStruct &control, const ServerInfoView &server);

// The control record of a call whose session is already found: not null,
// a user (or the session's user-name source), user at most 254, password at
// most 30 and authentication string at most 2047 (103 with "User",
// "Password" or "Authentication String"), a server name (150) and a
// character set the library knows, when one is named (8853). When given,
// `callMeasure` receives the measure of the call's other texts.
int CheckControlRecord(SessionContext &session, const KQControlStruct *control,
                       KQStatusList *status, TextMeasure *callMeasure = nullptr);
// A call's control record in its session (found once by the call) with the
// measure of the call's texts, made once for the call (MeasureForCall of
// the same record; the default measure when there is no record). The
// checks below that take it neither look the session up nor measure again.
struct CallTexts {
  SessionContext &session;
  KQControlStruct *control;
  TextMeasure measure;
};
// CheckControlRecord against the call's measure.
int CheckControlStruct(const CallTexts &call, KQStatusList *status);
// The same, finding the control record's session first: 3 when there is
// none (the lookup has added 161). The session is made the thread's current.
int CheckControlStruct(KQControlStruct *control, KQStatusList *status);

// An object name: not empty unless allowed (102), at most 254 (103).
int CheckName(std::string_view name, bool allowEmpty, const TextMeasure &measure,
              KQStatusList *status);
inline int CheckName(const char *name, bool allowEmpty, const TextMeasure &measure,
                     KQStatusList *status) {
  return CheckName(Text(name), allowEmpty, measure, status);
}
// A server-sized name: not empty unless allowed (102), at most 64 (103).
int CheckShortName(std::string_view text, bool allowEmpty, const TextMeasure &measure,
                   KQStatusList *status);
inline int CheckShortName(const char *text, bool allowEmpty, const TextMeasure &measure,
                          KQStatusList *status) {
  return CheckShortName(Text(text), allowEmpty, measure, status);
}

// CheckControlStruct, then the name with its flag, measured for the call.
int CheckControlAndName(KQControlStruct *control, const char *name, bool allowEmpty,
                        KQStatusList *status);
// CheckControlStruct, the name (required), then the new name (may be empty).
int CheckControlAndNames(KQControlStruct *control, const char *name, const char *newName,
                         KQStatusList *status);
// CheckControlStruct, the name (may be empty), then 105 when the call's
// output pointer is missing.
int CheckControlAndOptionalName(KQControlStruct *control, const char *name, bool outputMissing,
                                KQStatusList *status);
// The same three for a call whose session and measure are found (CallTexts).
int CheckControlAndName(const CallTexts &call, const char *name, bool allowEmpty,
                        KQStatusList *status);
int CheckControlAndNames(const CallTexts &call, const char *name, const char *newName,
                         KQStatusList *status);
int CheckControlAndOptionalName(const CallTexts &call, const char *name, bool outputMissing,
                                KQStatusList *status);

}  // namespace kq::checks

#endif
