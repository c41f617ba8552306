// File menus: a menu file read from the server (in chunks, into memory) or
// from the menu folder on this client, localized names first when the
// server serves localized menu files, then read line by line into a list
// menu.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/library_settings.h"
#include "api/menus/locale_name.h"
#include "api/menus/menu_expansion.h"
#include "api/menus/menu_file.h"
#include "api/menus/menu_folder.h"
#include "kq/release.h"
#include "kq/session.h"
#include "session/connections/server_records.h"
#include "session/status/status_list.h"

namespace kq::api {
namespace {

// The names a file is looked for under: "<path>.<language>_<country>" and
// "<path>.<language>" for a localized server (each when its parts exist),
// then the path itself.
std::vector<std::string> CandidateNames(const std::string &path, bool localized,
                                        const char *locale) {
  std::vector<std::string> names;
  if (localized) {
    SplitLocale split;
    SplitLocaleName(locale, &split);
    if (split.language != nullptr && split.country != nullptr)
      names.push_back(path + "." + split.language + "_" + split.country);
    if (split.language != nullptr) names.push_back(path + "." + split.language);
  }
  names.push_back(path);
  return names;
}

bool LocalizedServer(SessionContext &session, const KQControlStruct &control) {
  ServerInfoRecord info;
  return ReadServerInfo(&session, control.server, &info) && info.localizedServer == 1;
}

// Tries the names in turn on the server: only the last try reports into
// the caller's list, so a localized try that fails leaves no trace and one
// that succeeds adds nothing.
int DownloadFirst(KQControlStruct *control, const std::vector<std::string> &names,
                  GatheredBytes *text, KQStatusList *status) {
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    OwnedStatusList trial;
    if (GetServerMenuFile(control, names[i].c_str(), text, &trial.list) == 0) return 0;
    std::free(text->Release());
  }
  return RunNested(status, [&](KQStatusList *inner) {
    return GetServerMenuFile(control, names.back().c_str(), text, inner);
  });
}

}  // namespace

int ExpandFileMenu(SessionContext &session, KQControlStruct *control, KQCharMenuStruct *menu,
                   KQStatusList *status) {
  const KQCharMenuFileStruct file = menu->u.menuFile;
  const std::string path = file.filename != nullptr ? file.filename : "";
  const std::vector<std::string> names =
      CandidateNames(path, LocalizedServer(session, *control), control->locale);
  if (file.fileLocation == KQ_MENU_FILE_SERVER) {
    GatheredBytes text;
    const int result = DownloadFirst(control, names, &text, status);
    if (result >= KQ_MESSAGE_ERROR) {
      FreeKQCharMenuStruct(menu, 0);
      return result;
    }
    ReadMenuText(std::string_view(text.data() != nullptr ? text.data() : "", text.size()),
                 path.c_str(), menu, status);
    return 0;
  }
  const std::string folder = MenuFolder();
  const std::size_t limit = MenuFileLimit();
  std::string text;
  std::size_t size = 0;
  int failed = ENOENT;
  for (const std::string &name : names) {
    failed = ReadMenuFolderFile(folder, name, limit, &text, &size);
    if (failed == 0 || failed == EFBIG) break;  // a file too large is not passed over
  }
  if (failed != 0) {
    FreeKQCharMenuStruct(menu, 0);
    char reason[128];
    KQGetErrnoText(failed, reason, sizeof reason);
    std::string appended = reason;
    if (failed == EFBIG)
      appended += " (" + std::to_string(size) + " bytes, limit " + std::to_string(limit) + ")";
    appended += " : " + path;
    return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_MENU_FILE_NOT_OPENED, appended.c_str());
  }
  ReadMenuText(text, path.c_str(), menu, status);
  return 0;
}

}  // namespace kq::api
