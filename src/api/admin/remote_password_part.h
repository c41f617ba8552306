// The password part of an SQL or process text that runs on another server
// than the one that holds it (an active link's action, an SQL menu): the
// text begins with "+", the part follows, then the text itself. The part is
// the password in the form its server's protocol version reads: the
// 30-character scrambled form (under the key derived from the library's
// scramble label) up to protocol 11, the 120-character encrypted form
// (under the password key of the control record) from 12 on. A text made
// for one server is rewritten for a server on the other side of that line.
#ifndef KQ_API_ADMIN_REMOTE_PASSWORD_PART_H
#define KQ_API_ADMIN_REMOTE_PASSWORD_PART_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kq::api {

inline constexpr char kPasswordPartMark = '+';
inline constexpr int32_t kFirstEncryptedPartVersion = 12;

// The length of the part a server of the protocol version reads: 30 or 120.
std::size_t PasswordPartLength(int32_t version);

// The text (which may lack a part) as a server of protocol version `to`
// reads it, made for one of `from`, into `out`. Returns 0; 402 when the text
// begins with "+" but holds fewer characters than the part of `from`; or the
// error of a decryption or encryption that failed (then `out` is left
// empty: no part is ever sent half converted). The clear password exists
// only in a buffer wiped before the call returns. Throws std::bad_alloc when
// memory runs out.
int ConvertPasswordPart(std::string_view text, int32_t from, int32_t to, std::string *out);

}  // namespace kq::api

#endif
