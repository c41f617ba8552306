// The configuration file: see config_file_inputs.h for the input and the
// checks, whose failure is a fault. The file lives in a folder of its own
// in /dev/shm (or /tmp), removed at exit.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config_file_inputs.h"

namespace {

const std::string &ConfigPath() {
  static const std::string path = [] {
    std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/kq_config_XXXXXX"
                                                                    : "/tmp/kq_config_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    static const std::string folder = pattern;
    std::atexit([] { std::filesystem::remove_all(folder); });
    return folder + "/kqapi.conf";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!kq::fuzz::ConfigFileInput(ConfigPath(), data, size).consistent) {
    std::fprintf(stderr, "a configuration value did not read back as written\n");
    std::abort();
  }
  return 0;
}
