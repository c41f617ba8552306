// Settings of the library's calls, each read when a call needs it:
// from its environment variable when that is set and not empty, else from
// its configuration value (see platform/config_store.h), else its default.
#ifndef KQ_API_LIBRARY_SETTINGS_H
#define KQ_API_LIBRARY_SETTINGS_H

#include <cstddef>
#include <string>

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

// The folder menu files on this client are read from ("MenuFolder",
// KQMENU_FOLDER; default "." , the current working directory). Nothing
// outside it is read as a menu file.
std::string MenuFolder();

// The most bytes a menu file on this client may hold ("MenuFileLimit",
// KQMENU_FILE_LIMIT; a decimal number of bytes above 0, default 16 MiB): a
// menu file becomes a list in memory many times its size.
inline constexpr std::size_t kDefaultMenuFileLimit = std::size_t{16} << 20;
std::size_t MenuFileLimit();

// The folder the report files of active links are uploaded from
// ("ReportFolder", KQREPORT_FOLDER; default ".", the current working
// directory). Nothing outside it is uploaded.
std::string ReportFolder();

}  // namespace kq::api

#endif
