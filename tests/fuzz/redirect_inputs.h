// How a redirection fuzz input is read, shared by the fuzz target and the
// regression tests: the first byte picks the protocol versions of the server
// that answered and of the server named (bits 0-1 and 2-3: 9, 11, 12 or 20),
// the rest is the text a server sends with status 9100. The text is read;
// when it has the form, its command's password part is converted between
// the two versions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/admin/redirect_text.h"
#include "api/admin/remote_password_part.h"

namespace kq::fuzz {

inline int RedirectInput(const uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  constexpr int32_t kVersions[] = {9, 11, 12, 20};
  const int32_t from = kVersions[data[0] & 3];
  const int32_t to = kVersions[(data[0] >> 2) & 3];
  // A server's text arrives as a C text: it ends at its first NUL.
  std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  text = text.substr(0, text.find('\0'));
  api::RedirectText target;
  const int read = api::ParseRedirectText(text, &target);
  if (read != 0) return read;
  std::string converted;
  return api::ConvertPasswordPart(target.command, from, to, &converted);
}

}  // namespace kq::fuzz
