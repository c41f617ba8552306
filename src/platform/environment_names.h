// The environment variables whose names catalogue set 255 may replace,
// expanded from environment_names.def.
#ifndef KQ_PLATFORM_ENVIRONMENT_NAMES_H
#define KQ_PLATFORM_ENVIRONMENT_NAMES_H

namespace kq::platform {

inline constexpr unsigned kEnvironmentNameSet = 255;

struct EnvironmentName {
  unsigned catalogNumber;  // text of set 255 that replaces the name
  const char *builtIn;
};

#define KQ_ENVIRONMENT_NAME(identifier, number, name) \
  inline constexpr EnvironmentName k##identifier##Variable{number, name};
#include "platform/environment_names.def"

}  // namespace kq::platform

#endif
