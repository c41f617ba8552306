/*
 * Status texts are cut to kStatusTextLimit bytes at a whole character. ClientStatusCharSet prefers
 * a set a StatusCharSetScope stored in a thread-local and otherwise asks the locale. StatusText
 * decodes a converted string, then cuts it in the session's client set.
 */
#include "wire/status_text.h"

#include <cstring>

#include "platform/charset.h"
#include "wire/wire_session_view.h"
#include "wire/xdr_text.h"

namespace kq::wire {
namespace {

constexpr int kNoScope = -1;
// Scopes nest: each saves the value it replaces and restores it when destroyed.
thread_local int scoped_char_set = kNoScope;

}  // namespace

int ClientStatusCharSet() {
  if (scoped_char_set != kNoScope) return scoped_char_set;
  char name[64];
  platform::CharSetNameFromLocale(nullptr, name, sizeof name);
  return platform::CharSetCode(name);
}

StatusCharSetScope::StatusCharSetScope(int charSet) : previous_(scoped_char_set) {
  scoped_char_set = charSet;
}

StatusCharSetScope::~StatusCharSetScope() {
  scoped_char_set = previous_;
}

std::size_t StatusTextLength(const char *text, int charSet) {
  return platform::CutAtCharacter(text, std::strlen(text), kStatusTextLimit, charSet);
}

std::size_t ClientStatusTextLength(const char *text) {
  // Scanning at most 256 bytes shows cheaply whether a cut is needed: a 200-byte text returns 200
  // with no character-set lookup.
  const std::size_t length = strnlen(text, kStatusTextLimit + 1);
  return length <= kStatusTextLimit ? length : StatusTextLength(text, ClientStatusCharSet());
}

void CutStatusText(char *text, int charSet) {
  if (text != nullptr) text[StatusTextLength(text, charSet)] = '\0';
}

bool_t StatusText(XDR *xdrs, char **text, uint32_t bound) {
  if (!xdr_ConvertedString(xdrs, text, bound)) return FALSE;
  // Decoding had a session, or the member would have failed.
  if (xdrs->x_op == XDR_DECODE) CutStatusText(*text, CurrentWireSession()->clientCharSet);
  return TRUE;
}

}  // namespace kq::wire
