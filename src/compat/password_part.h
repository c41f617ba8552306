// The password part of SQL and process texts for version-7 servers.
//
// A text that begins with "+" asks the server to run it under the session
// user's identity: the 30 characters after the "+" are the user's password,
// scrambled under the decimal number that follows them. Version-7 servers
// unscramble that part with the number; the caller leaves it to the library
// to fill, so the library puts the password of the call's control record
// there (which that record carries scrambled under its operation time).
//
// Ownership: the rewritten text is a new copy (structure memory) that the caller wipes
// and frees with DiscardPasswordPartText; the text given is never written.
// The clear password lives only in a local buffer wiped before return.
#ifndef KQ_COMPAT_PASSWORD_PART_H
#define KQ_COMPAT_PASSWORD_PART_H

#include <cstddef>
#include <cstdint>

#include "compat/step_tables.h"

namespace kq::compat {

// The "+", the 30 characters of the password part, then the number.
inline constexpr std::size_t kPasswordPartLength = 30;
inline constexpr std::size_t kPasswordPartNumberAt = 1 + kPasswordPartLength;

// Rewrites `text` for a version-7 server: `controlPassword` is the control
// record's password (at most 30 characters and a NUL within its 31 bytes),
// scrambled under `operationTime`. The 30 characters after the "+" become
// that password scrambled under the number after them, or 30 blanks when
// the password is empty.
// Returns 0 with *rewritten null when the text has no password part (null,
// or not beginning with "+"), 0 with the new text in *rewritten, or 154
// (nothing allocated) when the text is too short to hold the part and a
// number, when the number reads as -1, or when memory runs out.
int RewritePasswordPart(const char *text, const char *controlPassword, uint32_t operationTime,
                        char **rewritten);

// Wipes a text RewritePasswordPart made and frees it; null does nothing.
void DiscardPasswordPartText(char *text);

// The rewrites of the version-7 records of the SQL list and process calls,
// which the step table names: the command text of the request's copy.
extern const RecordRewrite kSQLPasswordPart;
extern const RecordRewrite kProcessPasswordPart;

}  // namespace kq::compat

#endif
