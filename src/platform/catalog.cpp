/*
 * Opens catgets message catalogues and hands callers small integer descriptors that index one
 * process-wide table of open handles. OpenByName chooses the file: a configured folder first, then
 * NLSPATH when set, then the library's data folder and own folder, and finally catopen's default
 * search. OpenCatalog reuses the first closed slot before growing the table, and CloseCatalog
 * marks a slot closed so its index can be handed out again. GetCatalogText always returns a heap
 * copy, of the catalogue text or of the fallback. Every access to the table holds the one mutex.
 */
#include "platform/catalog.h"

#include <limits.h>
#include <nl_types.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/config_store.h"
#include "platform/dynamic_library.h"

namespace kq::platform {
namespace {

constexpr char kCatalogDirectorySetting[] = "CatalogDirectory";
// catopen's failure value, also used to mark a free slot in the table.
const nl_catd kClosed = reinterpret_cast<nl_catd>(-1);

// Open catalogues by descriptor. The lock also covers every lookup, so a
// catalogue is never closed while another thread reads from it.
std::mutex catalogsLock;
std::vector<nl_catd> catalogs;

#ifndef KQ_CATALOG_FOLDER_FROM_LIBRARY
#define KQ_CATALOG_FOLDER_FROM_LIBRARY "../share/kqapi"
#endif
// The installed data folder, relative to the folder of the library's file.
constexpr char kDataFolderFromLibrary[] = KQ_CATALOG_FOLDER_FROM_LIBRARY;

nl_catd OpenInFolder(std::string folder, const char *fileName) {
  // An empty folder yields kClosed, so the caller goes on to its next place.
  if (folder.empty()) return kClosed;
  // Adds exactly one separator: folder "/opt/x" and "quillon.cat" give "/opt/x/quillon.cat".
  if (folder.back() != '/') folder.push_back('/');
  return catopen((folder + fileName).c_str(), 0);
}

nl_catd OpenByName(const char *fileName) {
  // A name with '/' is a path.
  if (std::strchr(fileName, '/') != nullptr) return catopen(fileName, 0);
  if (std::optional<std::string> folder = ReadConfigValue(kCatalogDirectorySetting);
      folder && !folder->empty()) {
    nl_catd catalog = OpenInFolder(*folder, fileName);
    if (catalog != kClosed) return catalog;
  }
  // A caller that sets NLSPATH decides where catalogues come from.
  if (const char *searchPath = std::getenv("NLSPATH");
      searchPath != nullptr && searchPath[0] != '\0') {
    // Whatever this returns, failure included, ends the search; the library's own folders are not
    // tried.
    return catopen(fileName, 0);
  }
  char ownFolder[PATH_MAX];
  if (OwnDirectory(ownFolder, sizeof ownFolder)) {
    for (const std::string &folder :
         {std::string(ownFolder) + kDataFolderFromLibrary, std::string(ownFolder)}) {
      nl_catd catalog = OpenInFolder(folder, fileName);
      if (catalog != kClosed) return catalog;
    }
  }
  return catopen(fileName, 0);
}

}  // namespace

int OpenCatalog(const char *fileName) {
  if (fileName == nullptr || fileName[0] == '\0') return -1;
  nl_catd catalog;
  // Building the paths allocates, so running out of memory becomes -1 instead of an exception
  // escaping.
  try {
    catalog = OpenByName(fileName);
  } catch (const std::bad_alloc &) {
    return -1;
  }
  if (catalog == kClosed) return -1;
  std::lock_guard<std::mutex> guard(catalogsLock);
  // After descriptors 0, 1 and 2 are open and 1 is closed, the next open returns 1.
  for (std::size_t i = 0; i < catalogs.size(); ++i) {
    if (catalogs[i] == kClosed) {
      catalogs[i] = catalog;
      return static_cast<int>(i);
    }
  }
  try {
    catalogs.push_back(catalog);
  } catch (const std::bad_alloc &) {
    // If the table cannot grow, the handle is closed so it is not left open without a descriptor.
    catclose(catalog);
    return -1;
  }
  return static_cast<int>(catalogs.size() - 1);
}

void CloseCatalog(int descriptor) {
  std::lock_guard<std::mutex> guard(catalogsLock);
  if (descriptor < 0 || static_cast<std::size_t>(descriptor) >= catalogs.size()) return;
  if (catalogs[descriptor] == kClosed) return;
  catclose(catalogs[descriptor]);
  catalogs[descriptor] = kClosed;
}

char *GetCatalogText(int descriptor, int set, int number, const char *defaultText) {
  const char *fallback = defaultText == nullptr ? "" : defaultText;
  std::lock_guard<std::mutex> guard(catalogsLock);
  if (descriptor < 0 || static_cast<std::size_t>(descriptor) >= catalogs.size() ||
      catalogs[descriptor] == kClosed || set < 1 || number < 1) {
    // Set and number below 1 never reach catgets; the fallback is still copied, so the caller
    // always has a result to free.
    return strdup(fallback);
  }
  // The text is copied while the lock is held, since the returned pointer belongs to the catalogue
  // that CloseCatalog could close.
  return strdup(catgets(catalogs[descriptor], set, number, fallback));
}

}  // namespace kq::platform
