/*
 * Hands out catalogue, system-error and version texts in buffers of the calling thread's current
 * session. Each function holds the session through a SessionUse while it writes, and returns a
 * fallback when the thread has no session.
 */
#include "session/core/session_texts.h"

#include <cerrno>

#include "session/core/session_context.h"
#include "session/status/message_catalog.h"
#include "session/status/system_error_text.h"
#include "session/status/version_string.h"

namespace kq {

char *SessionCatalogText(unsigned int set, unsigned int number) {
  SessionUse use(nullptr, nullptr);  // the session's end waits for the text
  SessionContext *session = use.get();
  if (session == nullptr) return nullptr;
  // Keeps the session buffer large enough for any catalogue text.
  static_assert(sizeof session->catalogText >= kMessageTextSize);
  return CopyCatalogText(set, number, session->catalogText);
}

char *CopySessionCatalogText(unsigned int set, unsigned int number, char *buffer) {
  // Emptied before the session check, so every failed lookup leaves an empty text.
  buffer[0] = '\0';
  SessionUse use(nullptr, nullptr);  // catalogue names count only inside a session
  if (use.get() == nullptr) return nullptr;
  return CopyCatalogText(set, number, buffer);
}

const char *SessionSystemErrorText(const char *path) {
  int errorNumber = errno;  // before anything below can change it
  SessionUse use(nullptr, nullptr);
  SessionContext *session = use.get();
  if (session == nullptr) return path;
  return FormatSystemErrorText(errorNumber, path, session->systemErrorText,
                               sizeof session->systemErrorText);
}

const char *SessionVersionString(const char *versionText) {
  SessionUse use(nullptr, nullptr);
  SessionContext *session = use.get();
  if (session == nullptr) return versionText;
  return FormatVersionString(versionText, session->versionText, sizeof session->versionText);
}

}  // namespace kq
