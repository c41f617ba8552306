#include "platform/catalog.h"

#include <cstdlib>
#include <cstring>

namespace kq::platform {

int OpenCatalog(const char* fileName) { return -1; }
void CloseCatalog(int descriptor) {}
char* GetCatalogText(int descriptor, int set, int number, const char* defaultText) {
  return strdup(defaultText == nullptr ? "" : defaultText);
}

}  // namespace kq::platform
