// How a fuzz input of keyword expansion is read, shared by the fuzz target
// and the regression test that replays its seeds and findings. The first
// byte picks the mode (0 to 5, the two outside 1 to 4 included), the second
// whether a form context and a default text are given; the rest is the
// text, and what follows its first NUL is the default text. No session is
// current, so the keywords a server answers expand to nothing.
//
// What must hold: the result is the text itself, the work buffer (a
// terminated text within its size) or the new text also handed back in
// *allocated; a new text grows by at most one keyword value for every
// three bytes of the text; and the stored form (mode 1) spells out, in
// mode 2, exactly as the text itself does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/keyword_expansion.h"
#include "codecs/qualifier_form.h"

namespace kq::fuzz {

struct KeywordExpansion {
  std::string text;  // what the call gave back, as a text
  bool allocated = false;
  bool whole = false;  // the work buffer came back
};

inline KeywordExpansion ExpandForFuzzing(const codecs::KeywordContext &context,
                                         const std::string &text, int mode) {
  char work[codecs::kKeywordTextSize];
  std::memset(work, 'W', sizeof work);
  uint32_t dataType = 0xEEEEu;
  char *allocated = reinterpret_cast<char *>(&dataType);  // overwritten by the call
  int statusCell = 0;
  const char *result =
      codecs::ExpandKeywords(context, work, text.c_str(), &dataType, mode, &allocated, &statusCell);
  KeywordExpansion out;
  if (result == nullptr) std::abort();
  if (result == text.c_str()) {
    if (allocated != nullptr) std::abort();
    out.text = text.c_str();
    return out;
  }
  if (result == work) {
    if (allocated != nullptr || std::memchr(work, '\0', sizeof work) == nullptr) std::abort();
    if (dataType != 0 && dataType != 1) std::abort();
    out.text = work;
    out.whole = true;
    return out;
  }
  if (result != allocated) std::abort();
  out.text = allocated;
  out.allocated = true;
  std::free(allocated);
  const std::size_t given = std::strlen(text.c_str());
  // A pair of at least three bytes becomes at most a spelling in dollar
  // signs or a value.
  if (out.text.size() > given + (given / 3 + 1) * (codecs::kKeywordTextSize + 2)) std::abort();
  return out;
}

// Returns the mode's result as a text.
inline std::string KeywordExpansionInput(const uint8_t *data, size_t size) {
  if (size < 2) return "";
  const int mode = data[0] % 6;
  const uint8_t flags = data[1];
  const std::string rest(reinterpret_cast<const char *>(data + 2), size - 2);
  const std::size_t end = rest.find('\0');
  const std::string text = rest.substr(0, end);
  const std::string defaultText = end == std::string::npos ? "" : rest.substr(end + 1);

  codecs::QualifierFormContext form{};
  std::strcpy(form.form, "Tickets");
  std::strcpy(form.server, "localhost");
  std::strcpy(form.viewLabel, "Default Admin View");
  codecs::KeywordContext context;
  if (flags & 1) context.form = &form;
  if (flags & 2) context.defaultText = defaultText.c_str();

  const KeywordExpansion expanded = ExpandForFuzzing(context, text, mode);
  if (mode == codecs::kExpandToNumbers && expanded.allocated) {
    const KeywordExpansion spelled = ExpandForFuzzing(context, text, codecs::kExpandToSpelling);
    const KeywordExpansion again =
        ExpandForFuzzing(context, expanded.text, codecs::kExpandToSpelling);
    if (spelled.text != again.text) std::abort();
  }
  return expanded.text;
}

// Inputs that reach each mode: keywords alone, among text, unknown pairs,
// the stored form, DEFAULT naming itself, and a default of one keyword.
inline std::vector<std::string> KeywordExpansionSeeds() {
  const auto input = [](int mode, uint8_t flags, const std::string &text,
                        const std::string &defaultText = "") {
    std::string bytes{static_cast<char>(mode), static_cast<char>(flags)};
    bytes += text;
    if (!defaultText.empty()) bytes += std::string(1, '\0') + defaultText;
    return bytes;
  };
  return {
      input(1, 0, "a $USER$ b $DATE$ c $x$ $-3$"),
      input(2, 0, "$$NULL$$ and $--1$"),
      input(2, 0, "$USER$"),
      input(3, 1, "$SCHEMA$ on $SERVER$ in $VUI$ at $TIMESTAMP$"),
      input(3, 3, "x $DEFAULT$ y", "$DEFAULT$ $OPERATION$"),
      input(3, 2, "$DEFAULT$", "$USER$"),
      input(4, 0, "$WEEKDAY$"),
      input(5, 0, "$VERSION$ $HARDWARE$ $OS$"),
  };
}

}  // namespace kq::fuzz
