// Settings of the library: each has an environment variable and a
// configuration value (see config_store.h). The environment variable wins
// when it is set and not empty, else the configuration value when it is not
// empty, else the setting's default.
#ifndef KQ_PLATFORM_SETTING_H
#define KQ_PLATFORM_SETTING_H

#include <cstddef>

namespace kq::platform {

struct Setting {
  const char *configuration;  // name of the configuration value
  const char *environment;    // name of the environment variable
  const char *fallback;       // the default text
};

// The setting's text into `buffer` of `size` bytes (cut to fit, terminated).
void ReadSetting(const Setting &setting, char *buffer, std::size_t size);

// A switch: its text as a decimal number, on when not 0.
bool SettingIsOn(const Setting &setting);

}  // namespace kq::platform

#endif
