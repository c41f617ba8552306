/*
 * Splits a server's redirect text into a server name and a command. It reads a decimal count, a
 * backslash, that many name characters and one separator character, all through a bounded cursor.
 * The command is whatever remains.
 */
#include "api/admin/redirect_text.h"

#include <cstdint>

#include "platform/byte_cursor.h"
#include "session/connections/server_records.h"
#include "session/status/message_numbers.h"

namespace kq::api {

int ParseRedirectText(std::string_view text, RedirectText *out) {
  platform::ByteCursor cursor(text.data(), text.size());
  std::string_view count;
  if (!cursor.TakeUntil('\\', &count) || count.empty()) return KQ_ERROR_MALFORMED_TEXT;
  std::size_t length = 0;
  for (char digit : count) {
    if (digit < '0' || digit > '9') return KQ_ERROR_MALFORMED_TEXT;
    length = length * 10 + static_cast<std::size_t>(digit - '0');
    // The limit is checked after each digit, so a long count stops before it can overflow: "0065"
    // fails once it reaches 65.
    if (length > kServerNameLength) return KQ_ERROR_MALFORMED_TEXT;
  }
  RedirectText read;
  if (length == 0 || !cursor.Take(length, &read.server) || !cursor.Skip(1))
    return KQ_ERROR_MALFORMED_TEXT;
  read.command = std::string_view(cursor.position(), cursor.remaining());
  *out = read;
  return 0;
}

}  // namespace kq::api
