/*
 * Gives each call the session's companion parser handle and releases it when the session ends. The
 * handle is made on the session's first use and stored in the session, and both making and
 * releasing hold the process-wide XML lock.
 */
#include "xml/parser_handle.h"

#include "platform/locks.h"
#include "platform/message_numbers.h"
#include "session/core/global_locks.h"
#include "session/status/status_list.h"
#include "xml/companion_library.h"
#include "xml/xml_forwarding.h"

namespace kq::xml {

ParserHandleUse::ParserHandleUse(KQControlStruct *control, KQStatusList *status)
    : session_(SessionUse::CallerRecord{control}, status) {
  SessionContext *session = session_.get();
  // Without a session there is no slot to look at, so the call ends with 3 and no handle.
  if (session == nullptr) {
    result_ = KQ_MESSAGE_FATAL;
    return;
  }
  // The session's end releases the handle only once this use has ended.
  platform::LockGuard hold(GetProcessLock(ProcessLock::kXmlCompanion));
  KQXMLParserHandle *slot = &session->xmlParserHandle;
  // Only the first use of a session makes the handle. If set-up or creation fails, the slot stays
  // null and the next call tries both again.
  if (*slot == nullptr) {
    if (LoadXMLLibrary() != 0) {
      result_ = AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_XML_COMPANION_UNAVAILABLE, nullptr);
      return;
    }
    result_ = Companion<CompanionFunction::kInitXMLParser>()(status);
    // A result of 0 or 1 lets the call go on. With 2 or more, handle_ stays null, so ready() is
    // false and result() returns that value.
    if (result_ >= KQ_MESSAGE_ERROR) return;
    result_ = Companion<CompanionFunction::kCreateXMLParserHandle>()(slot, status);
    if (result_ >= KQ_MESSAGE_ERROR) return;
  }
  // A warning (1) from set-up or creation is not kept as the result; its entry stays in the status
  // list.
  result_ = 0;
  handle_ = slot;
}

void ReleaseSessionParserHandle(SessionContext &session) {
  platform::LockGuard hold(GetProcessLock(ProcessLock::kXmlCompanion));
  ForwardReleaseWhileBound<CompanionFunction::kFreeKQXMLParserHandleInternal>(
      &session.xmlParserHandle, KQBoolean{0});
  // The slot is cleared even when nothing was released, so a later look finds no handle.
  session.xmlParserHandle = nullptr;
}

}  // namespace kq::xml
