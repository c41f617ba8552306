#include "compat/text_cuts.h"

#include <cstring>

#include "platform/charset.h"
#include "wire/wire_session_view.h"

namespace kq::compat {

std::size_t CharacterBoundary(const char *text, std::size_t length, std::size_t limit,
                              int charSet) {
  if (length <= limit) return length;
  // The longest start that reads as whole characters ends on a character.
  // No character set of the table takes more than four bytes per character,
  // so a text with no such start among the last four is not valid in it.
  for (std::size_t cut = limit; cut + 4 > limit && cut > 0; --cut)
    if (platform::IsValidText(text, cut, charSet)) return cut;
  return limit;
}

std::size_t CharacterBoundary(const char *text, std::size_t limit, int charSet) {
  return CharacterBoundary(text, strnlen(text, limit + 1), limit, charSet);
}

std::size_t ClientCharacterBoundary(const char *text, std::size_t length, std::size_t limit) {
  const wire::WireSessionView *view = wire::CurrentWireSession();
  const int charSet = view != nullptr ? view->clientCharSet : platform::kCharSetUtf8;
  return CharacterBoundary(text, length, limit, charSet);
}

bool TextFits(const char *text, std::size_t most) {
  return text == nullptr || strnlen(text, most + 1) <= most;
}

void CutToAccessName(const char *name, KQAccessNameType target) {
  constexpr std::size_t kLimit = sizeof(KQAccessNameType) - 1;
  std::memset(target, 0, sizeof(KQAccessNameType));
  if (name == nullptr) return;
  std::memcpy(target, name, ClientCharacterBoundary(name, strnlen(name, kLimit + 1), kLimit));
}

}  // namespace kq::compat
