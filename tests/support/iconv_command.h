// Runs the iconv command, an oracle for the library's character-set
// conversions that nobody here wrote.
#pragma once

#include <optional>
#include <string>

namespace kq::test {

// What the iconv command makes of `input` converted from set `from` to set
// `to`; nothing when it refuses.
std::optional<std::string> IconvCommand(const std::string &input, const char *from, const char *to);

}  // namespace kq::test
