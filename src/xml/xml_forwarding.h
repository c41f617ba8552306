// How an exported XML call reaches its companion function. The generated
// calls (xml_calls.cpp, from tools/xml/xml_calls.py) each apply one of these
// rules to their arguments; the arguments themselves pass unchanged.
//
// Every rule binds the companion first when it is not bound. A call with a
// status list adds 8953 (type 2, no appended text) when that fails and
// returns what KQAddStatus returns; a release call returns 8953. The
// companion's result 0 or 1 becomes 0 (a warning it added stays in the
// list); 2 or more is returned as it is. No rule empties the status list.
#ifndef KQ_XML_XML_FORWARDING_H
#define KQ_XML_XML_FORWARDING_H

#include "kqapi.h"
#include "platform/message_numbers.h"
#include "xml/companion_library.h"
#include "xml/parser_handle.h"

namespace kq::xml {

enum class Init {
  kNone,
  // The companion's parser set-up runs first, with the status list alone;
  // a result of 2 or more ends the call with it.
  kFirst,
};

// Binds the companion and runs the parser set-up when asked. Returns true
// when the call may go on; otherwise `*result` is what the call returns.
bool PrepareCall(KQStatusList *status, Init init, int *result);

inline int CallResult(int companionResult) {
  return companionResult < KQ_MESSAGE_ERROR ? 0 : companionResult;
}

template <CompanionFunction F, typename... Args>
int ForwardCall(KQStatusList *status, Init init, Args... args) {
  int result = 0;
  if (!PrepareCall(status, init, &result)) return result;
  return CallResult(Companion<F>()(args...));
}

// A call on the session's parser handle: the companion gets the handle's
// address before the arguments.
template <CompanionFunction F, typename... Args>
int ForwardParserCall(KQControlStruct *control, KQStatusList *status, Args... args) {
  ParserHandleUse parser(control, status);
  if (!parser.ready()) return parser.result();
  return ForwardCall<F>(status, Init::kNone, parser.handle(), args...);
}

// A release call: the companion's result as it is.
template <CompanionFunction F, typename... Args>
int ForwardRelease(Args... args) {
  if (LoadXMLLibrary() != 0) return KQ_ERROR_XML_COMPANION_UNAVAILABLE;
  return Companion<F>()(args...);
}

// A release call that never loads the companion: while the companion is not
// bound nothing it made can exist, and the call returns 0.
template <CompanionFunction F, typename... Args>
int ForwardReleaseWhileBound(Args... args) {
  if (!CompanionBound()) return 0;
  return Companion<F>()(args...);
}

}  // namespace kq::xml

#endif
