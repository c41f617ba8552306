/*
 * Reads the library's configuration. Each function reads its setting afresh through the platform
 * layer on every call and keeps nothing between calls. The folder values come back as std::string,
 * the temporary user name goes into the caller's fixed array, and the file limit comes back as
 * std::size_t.
 */
#include "api/library_settings.h"

#include "platform/config_store.h"
#include "platform/setting.h"
#include "platform/size_settings.h"

namespace kq::api {
namespace {

using platform::Setting;

constexpr Setting kTemporaryUser{"AdminTemporaryUser", "KQADMIN_TEMPORARY_USER", "AccessUser"};
constexpr Setting kRefuseClearPasswords{"RefuseClearPasswords", "KQREFUSE_CLEAR_PASSWORDS", "0"};
constexpr Setting kMenuFolder{"MenuFolder", "KQMENU_FOLDER", "."};
constexpr Setting kReportFolder{"ReportFolder", "KQREPORT_FOLDER", "."};
constexpr platform::SizeSetting kMenuFileLimit{"MenuFileLimit", "KQMENU_FILE_LIMIT",
                                               kDefaultMenuFileLimit};

// The setting's whole text.
std::string Text(const Setting &setting) {
  // The value is read into a fixed buffer of kConfigValueBufferSize bytes and copied out into the
  // returned string.
  char text[platform::kConfigValueBufferSize];
  platform::ReadSetting(setting, text, sizeof text);
  return text;
}

}  // namespace

void TemporaryUserName(char (&name)[kTemporaryUserSize]) {
  platform::ReadSetting(kTemporaryUser, name, sizeof name);
}

bool RefuseClearPasswords() {
  return platform::SettingIsOn(kRefuseClearPasswords);
}

std::string MenuFolder() {
  return Text(kMenuFolder);
}

std::size_t MenuFileLimit() {
  return static_cast<std::size_t>(platform::ReadSizeSetting(kMenuFileLimit));
}

std::string ReportFolder() {
  return Text(kReportFolder);
}

}  // namespace kq::api
