/*
 * Runs a script by writing it to a temporary .py file and reading the interpreter's standard
 * output through popen. It also converts bytes to and from lower-case hex so they can pass through
 * script text and output. The temporary file is unlinked on every path once mkstemps has created
 * it.
 */
#include "support/python_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kq::test {

int RunPython(const std::string &interpreter, const std::string &script, std::string &output) {
  output.clear();
  char path[] = "/tmp/kqtest-XXXXXX.py";
  // A suffix length of 3 keeps ".py" while mkstemps replaces the six X's before it.
  const int fd = mkstemps(path, 3);
  if (fd < 0) return -1;
  const bool written =
      write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
  close(fd);
  int status = -1;
  if (written) {
    // Both paths are single-quoted for the shell, and -W ignore keeps Python warnings out of the
    // run.
    const std::string command = "'" + interpreter + "' -W ignore '" + path + "'";
    if (FILE *pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      size_t got;
      while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
      const int raw = pclose(pipe);
      // An interpreter ended by a signal reads as -1, the same as one that could not be started.
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
  }
  unlink(path);
  return status;
}

std::string ToHex(const void *bytes, size_t length) {
  static const char digits[] = "0123456789abcdef";
  const auto *raw = static_cast<const unsigned char *>(bytes);
  std::string hex;
  hex.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    // High nibble first, so 0xA5 becomes "a5".
    hex.push_back(digits[raw[i] >> 4]);
    hex.push_back(digits[raw[i] & 0xF]);
  }
  return hex;
}

std::string FromHex(const std::string &hex) {
  // An odd length cannot form whole pairs and returns empty.
  if (hex.size() % 2 != 0) return {};
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    char pair[3] = {hex[i], hex[i + 1], 0};
    char *end = nullptr;
    const long value = std::strtol(pair, &end, 16);
    // A pair with any character strtol does not consume, such as "g1" or "1g", makes the whole
    // result empty.
    if (*end != '\0') return {};
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

}  // namespace kq::test
