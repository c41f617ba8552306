// Texts the library hands out in buffers of the calling thread's session:
// each stays valid until the next text of its kind in the session, and the
// session's end waits for one being made. Without a session there is no
// buffer, and each says below what it returns instead.
#ifndef KQ_SESSION_CORE_SESSION_TEXTS_H
#define KQ_SESSION_CORE_SESSION_TEXTS_H

#include "session/status/message_catalog.h"

namespace kq {

// Text `number` of set `set` of the message catalogue; null when there is no
// session, no catalogue or no such text (KQGetCatalogText). The text is in
// the session's one catalogue buffer, which the next lookup of any thread of
// the session overwrites: the library's own code reads its texts with
// CopySessionCatalogText instead.
char *SessionCatalogText(unsigned int set, unsigned int number);

// The same text copied into the caller's `buffer` (kMessageTextSize bytes,
// cut to 255 characters), where it stays for as long as the caller keeps
// it. Returns buffer, or null (buffer empty) when the thread has no session,
// or there is no catalogue or no such text.
char *CopySessionCatalogText(unsigned int set, unsigned int number, char *buffer);

// The text of the thread's errno followed by " : path"; path itself without
// a session (KQGetSystemErrorText).
const char *SessionSystemErrorText(const char *path);

// A server version text in the aligned form; the text as given without a
// session or when it is not of the form (KQFormatVersionString).
const char *SessionVersionString(const char *versionText);

}  // namespace kq

#endif
