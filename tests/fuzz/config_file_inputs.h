// How a configuration-file fuzz input is read, shared by the fuzz target and
// the regression tests: a configuration file as it may lie on disk, read and
// rewritten through the configuration store.
//
// The input is a name, a NUL, a value, a NUL, then the file's contents (a
// missing NUL leaves the rest empty). The file is written to `path`, which
// KQCONFIG names for the length of the input; then the name is read as a
// value and as a list, the value is written under the name and read back.
//
// Checks: a value that was written reads back as written, whatever the file
// held around it; a list read says the size it then copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/config_store.h"
#include "support/scoped_environment.h"

namespace kq::fuzz {

struct ConfigFileOutcome {
  bool written = false;    // the value was written
  bool consistent = true;  // the checks above held
};

inline ConfigFileOutcome ConfigFileInput(const std::string &path, const uint8_t *data,
                                         size_t size) {
  ConfigFileOutcome outcome;
  std::string_view input(reinterpret_cast<const char *>(data), size);
  const auto next = [&input] {
    const size_t end = input.find('\0');
    const std::string_view part = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    return std::string(part);
  };
  const std::string name = next();
  const std::string value = next();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  test::ScopedEnvironment config("KQCONFIG", path.c_str());

  char buffer[platform::kConfigValueBufferSize];
  (void)platform::ReadConfigValue(name.c_str(), buffer, sizeof buffer);
  uint32_t listSize = 0;
  if (platform::ReadConfigList(name.c_str(), nullptr, &listSize) == 1) {
    std::vector<char> list(listSize);
    uint32_t copied = listSize;
    if (platform::ReadConfigList(name.c_str(), list.data(), &copied) != 1 || copied != listSize)
      outcome.consistent = false;
  }
  outcome.written = platform::WriteConfigValue(std::string_view(name), std::string_view(value));
  if (outcome.written) {
    const std::optional<std::string> read = platform::ReadConfigValue(std::string_view(name));
    if (!read || *read != value) outcome.consistent = false;
  }
  return outcome;
}

}  // namespace kq::fuzz
