// Configuration values kept across processes in a plain text file.
//
// Where: $KQCONFIG when set and not empty, else
// $XDG_CONFIG_HOME/kqapi/kqapi.conf, else $HOME/.config/kqapi/kqapi.conf.
//
// Format: one value per line, "name=value". Lines that are empty or start
// with '#' are ignored. The name is everything before the first '=' (it may
// not be empty or hold '=', a newline, a carriage return or a NUL). In the
// value a backslash starts an escape: "\\" a backslash, "\n" a newline, "\r"
// a carriage return, "\0" a NUL byte; any other character stands for itself.
// So any byte string can be stored. A list value (such as "ServerList") is
// stored as its texts, each followed by a NUL, and an empty text closing the
// list: "a\0b\0\0"; the empty list is "\0".
//
// Writing rewrites the whole file into a temporary file beside it and renames
// it over the old one, under an exclusive lock on "<file>.lock", so that two
// processes writing at once each see the other's value and a reader never
// sees a half-written file.
#ifndef KQ_PLATFORM_CONFIG_STORE_H
#define KQ_PLATFORM_CONFIG_STORE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kq::platform {

// Size of the buffer the session core reads a single value into.
inline constexpr std::size_t kConfigValueBufferSize = 512;

// The file the values live in (see above); empty when no location can be
// worked out (no KQCONFIG, XDG_CONFIG_HOME or HOME).
std::string ConfigFilePath();

// Reads the value `name` into `buffer` of `size` bytes as a terminated text
// (the value up to its first NUL). Returns true when the value exists and
// fits with its NUL; otherwise false with `buffer` emptied (when size > 0).
bool ReadConfigValue(const char *name, char *buffer, std::size_t size);
// The value `name` with every byte it holds, or nothing when it is absent
// or the file cannot be read.
std::optional<std::string> ReadConfigValue(std::string_view name);

// Reads a list value: texts each ended by a NUL, the list ended by an empty
// text. With a null `buffer`, stores in `*size` the number of bytes the list
// takes (the final NUL included) and returns 1 when the value exists. With a
// buffer of `*size` bytes, copies the list and returns 1 when it fits. Any
// other outcome returns 0 (absent value, unreadable file, small buffer) and
// sets `*size` to 0 when there is no value. A stored value that does not end
// with an empty text is given one.
int ReadConfigList(const char *name, char *buffer, uint32_t *size);

// True when values can be written: the file's folder exists or can be made
// and the file (or, when absent, its folder) is writable.
bool ConfigIsWritable();

// Sets `name` to `value` (any bytes), replacing an earlier value or adding
// one. Returns true once the new file is in place.
bool WriteConfigValue(std::string_view name, std::string_view value);
bool WriteConfigValue(const char *name, const char *value);
// Stores `texts` as a list value (see above). An empty text (it would end
// the list) or one holding a NUL is refused.
bool WriteConfigList(std::string_view name, const std::vector<std::string> &texts);
// Removes `name`; true when it is gone afterwards (also when it never was).
bool RemoveConfigValue(std::string_view name);

}  // namespace kq::platform

#endif
