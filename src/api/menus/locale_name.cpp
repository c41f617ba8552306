#include "api/menus/locale_name.h"

#include <cstring>

#include "session/core/record_text.h"

namespace kq::api {

int SplitLocaleName(const char *locale, SplitLocale *out) {
  if (out == nullptr) return -1;
  *out = SplitLocale{};
  if (locale == nullptr || locale[0] == '\0') return 0;
  CopyText(out->text, kLocaleNameLimit, locale);
  // Token scans: delimiters at the start of a scan are skipped, so no part
  // is ever empty.
  char *rest = nullptr;
  out->language = strtok_r(out->text, "_", &rest);
  if (out->language != nullptr) out->country = strtok_r(nullptr, ".", &rest);
  if (out->country != nullptr) out->codeSet = strtok_r(nullptr, "@", &rest);
  if (out->codeSet != nullptr) out->modifier = strtok_r(nullptr, "\n", &rest);
  return 0;
}

}  // namespace kq::api
