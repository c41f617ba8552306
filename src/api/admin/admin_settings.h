// Settings of the administration calls, each read when a call needs it:
// from its environment variable when that is set and not empty, else from
// its configuration value (see platform/config_store.h), else its default.
#ifndef KQ_API_ADMIN_ADMIN_SETTINGS_H
#define KQ_API_ADMIN_ADMIN_SETTINGS_H

#include <cstddef>

namespace kq::api {

// Room for the temporary user's name: 254 characters and NUL.
inline constexpr std::size_t kTemporaryUserSize = 255;

// The user the registration calls' own sessions log in as, without a
// password ("AdminTemporaryUser", KQADMIN_TEMPORARY_USER; "AccessUser").
// A value longer than a user name keeps its first 254 characters.
void TemporaryUserName(char (&name)[kTemporaryUserSize]);

// True when a password must not travel as given to a server too old for its
// protected form ("RefuseClearPasswords", KQREFUSE_CLEAR_PASSWORDS; a
// decimal number, not 0 refuses; default 0).
bool RefuseClearPasswords();

}  // namespace kq::api

#endif
