// The text a server sends with status 9100 when an active link's SQL or
// process must run on another server: "<n>\<server name of n characters><one
// separator character><the text to run>". The text to run may begin with a
// password part (see remote_password_part.h).
//
// The text comes from a server and is read with a bounded cursor: nothing
// beyond it is read, whatever its count says.
#ifndef KQ_API_ADMIN_REDIRECT_TEXT_H
#define KQ_API_ADMIN_REDIRECT_TEXT_H

#include <string_view>

namespace kq::api {

struct RedirectText {
  std::string_view server;  // 1 to 64 characters
  std::string_view command;
};

// Reads `text` into `out` (views into `text`). Returns 0, or 402 when the
// text does not have the form: no decimal count followed by a backslash, a
// count of 0 or above 64 (a server name's limit), a name shorter than its
// count, or no separator after the name.
int ParseRedirectText(std::string_view text, RedirectText *out);

}  // namespace kq::api

#endif
