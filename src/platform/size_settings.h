// Byte-size settings that bound what the library takes from a server: each
// read from its environment variable when that is set and not empty, else
// from its configuration value (config_store.h), else its default. A value
// is a decimal number of bytes; one that is not a whole number above 0
// counts as not given. Reading touches the configuration file, so callers
// read a setting once per session or per piece of work, not per byte.
#ifndef KQ_PLATFORM_SIZE_SETTINGS_H
#define KQ_PLATFORM_SIZE_SETTINGS_H

#include <cstdint>

#include "platform/decode_limits.h"

namespace kq::platform {

struct SizeSetting {
  const char *configuration;  // name of the configuration value
  const char *environment;    // name of the environment variable
  uint64_t fallback;
};

// The most bytes one reply may bring.
inline constexpr SizeSetting kReplyLimitSetting{"ReplyLimit", "KQREPLY_LIMIT",
                                                limits::kDefaultReplyLimit};
// The most bytes inflating may produce where the protocol announces no size.
inline constexpr SizeSetting kInflateLimitSetting{"InflateLimit", "KQINFLATE_LIMIT",
                                                  limits::kDefaultInflateLimit};

uint64_t ReadSizeSetting(const SizeSetting &setting);

// The number a setting's text gives, or 0 when it is not a whole decimal
// number above 0 (signs, blanks, other characters and overflow included).
uint64_t ParseSize(const char *text);

}  // namespace kq::platform

#endif
