/*
 * Writes the input to a temporary file, runs the iconv command on that file through a shell pipe
 * and collects its standard output. The file is removed on every path once mkstemp has succeeded.
 * A result comes back only when the command exits normally with status 0, so a failed write or a
 * refused conversion yields nothing.
 */
#include "support/iconv_command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kq::test {

std::optional<std::string> IconvCommand(const std::string &input, const char *from,
                                        const char *to) {
  char path[] = "/tmp/kq_iconv_XXXXXX";
  int descriptor = mkstemp(path);
  if (descriptor < 0) return std::nullopt;
  bool written =
      write(descriptor, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(descriptor);
  std::optional<std::string> result;
  if (written) {
    std::string command =
        std::string("iconv -f ") + from + " -t " + to + " " + path + " 2>/dev/null";
    if (FILE *pipe = popen(command.c_str(), "r")) {
      std::string output;
      char chunk[256];
      std::size_t got;
      while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
      int status = pclose(pipe);
      // Output read before a non-zero exit or a signal is discarded along with the status.
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) result = output;
    }
  }
  unlink(path);
  return result;
}

}  // namespace kq::test
