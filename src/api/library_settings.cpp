#include "api/library_settings.h"

#include <cstdlib>
#include <cstring>

#include "platform/config_store.h"
#include "platform/text.h"
#include "session/core/record_text.h"

namespace kq::api {
namespace {

struct Setting {
  const char *configuration;
  const char *environment;
  const char *fallback;
};

constexpr Setting kTemporaryUser{"AdminTemporaryUser", "KQADMIN_TEMPORARY_USER", "AccessUser"};
constexpr Setting kRefuseClearPasswords{"RefuseClearPasswords", "KQREFUSE_CLEAR_PASSWORDS", "0"};
constexpr Setting kMenuFolder{"MenuFolder", "KQMENU_FOLDER", "."};
constexpr Setting kReportFolder{"ReportFolder", "KQREPORT_FOLDER", "."};

// The setting's text into `buffer` (cut to fit).
void Read(const Setting &setting, char *buffer, std::size_t size) {
  const char *environment = std::getenv(setting.environment);
  if (environment != nullptr && environment[0] != '\0') {
    CopyText(buffer, size - 1, environment);
    return;
  }
  char stored[platform::kConfigValueBufferSize];
  if (platform::ReadConfigValue(setting.configuration, stored, sizeof stored) &&
      stored[0] != '\0') {
    CopyText(buffer, size - 1, stored);
    return;
  }
  CopyText(buffer, size - 1, setting.fallback);
}

// The setting's whole text.
std::string Text(const Setting &setting) {
  char text[platform::kConfigValueBufferSize];
  Read(setting, text, sizeof text);
  return text;
}

}  // namespace

void TemporaryUserName(char (&name)[kTemporaryUserSize]) {
  Read(kTemporaryUser, name, sizeof name);
}

bool RefuseClearPasswords() {
  char text[16];
  Read(kRefuseClearPasswords, text, sizeof text);
  return platform::TextToLong(text) != 0;
}

std::string MenuFolder() {
  return Text(kMenuFolder);
}

std::string ReportFolder() {
  return Text(kReportFolder);
}

}  // namespace kq::api
