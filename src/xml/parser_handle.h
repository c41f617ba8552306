// The session's parser handle of the XML companion: made by the session's
// first parse or object list (parser set-up, then the handle), used by every
// later one, and released when the session ends.
//
// Thread rules: the handle is made, and released at the end of the session,
// under the process-wide XML lock, and it is looked at under that lock, so
// two first calls of one session make one handle and a companion call that
// reads the handle sees it whole. The end of a session waits for a call
// that holds its handle (SessionUse) before it releases the handle.
#ifndef KQ_XML_PARSER_HANDLE_H
#define KQ_XML_PARSER_HANDLE_H

#include "kqapi.h"
#include "session/core/session_context.h"

namespace kq::xml {

// Holds the session of a control record and its parser handle for the
// length of one call.
class ParserHandleUse {
 public:
  // Finds the session (none: 161 added when the record names none, result
  // 3) and, when it has no handle yet, binds the companion (8953 added on
  // failure), runs its parser set-up and makes the handle; a result of 2 or
  // more of either is the result.
  ParserHandleUse(KQControlStruct *control, KQStatusList *status);
  ParserHandleUse(const ParserHandleUse &) = delete;
  ParserHandleUse &operator=(const ParserHandleUse &) = delete;

  bool ready() const { return handle_ != nullptr; }
  // What the call returns when the handle is not ready.
  int result() const { return result_; }
  // The address of the session's handle, which the companion's calls get.
  KQXMLParserHandle *handle() const { return handle_; }

 private:
  SessionUse session_;
  KQXMLParserHandle *handle_ = nullptr;
  int result_ = 0;
};

// Releases the session's handle through FreeKQXMLParserHandle (its address,
// flag 0), which never loads the companion. The session seam of the end of
// a session.
void ReleaseSessionParserHandle(SessionContext &session);

}  // namespace kq::xml

#endif
