// Runs Python scripts for the tests that check the library against Python's
// standard library (xdrlib, codecs, zlib ...).
#pragma once

#include <string>

namespace kq::test {

// Runs script with the interpreter (a path, or "python3" from PATH) and puts
// what it wrote to stdout into output. Returns the exit status, or -1 when
// the interpreter could not be run.
int RunPython(const std::string &interpreter, const std::string &script, std::string &output);

// Bytes as lower-case hexadecimal text, and back (empty on a malformed text).
std::string ToHex(const void *bytes, size_t length);
std::string FromHex(const std::string &hex);

}  // namespace kq::test
