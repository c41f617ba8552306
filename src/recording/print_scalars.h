// The labelled lines and wrapped lists that every printer of the results
// file is built from.
//
// A labelled line is the label, one blank and the value; the label carries
// its own indentation and colon. A wrapped list packs its elements, ", "
// between them, into lines of at most 78 (ids and short names) or 270
// (object names) characters, the first line headed by the label and the
// count, the others by a continuation prefix.
#ifndef KQ_RECORDING_PRINT_SCALARS_H
#define KQ_RECORDING_PRINT_SCALARS_H

#include <cstdint>
#include <string>

#include "kqapi.h"
#include "platform/tree_depth.h"
#include "recording/recording_output.h"

namespace kq::recording {

using Out = RecordingOutput;

void PrintBoolean(Out &out, const char *label, bool value);       // "%s TRUE" / "%s FALSE"
void PrintInteger(Out &out, const char *label, int32_t value);    // "%s %d"
void PrintUnsigned(Out &out, const char *label, uint32_t value);  // "%s %u"
void PrintReal(Out &out, const char *label, double value);        // "%s %f"
// "%s %s", or the label alone for NULL.
void PrintText(Out &out, const char *label, const char *text);
// A text held in a fixed-size member: up to its first NUL.
void PrintFixedText(Out &out, const char *label, const char *text, std::size_t size);
template <std::size_t N>
void PrintText(Out &out, const char *label, const char (&text)[N]) {
  PrintFixedText(out, label, text, N);
}

// The labelled lines after a prefix of their own: the prefix, the label, a
// blank and the value.
void PrefixedText(Out &out, const char *prefix, const char *label, const char *text);
// An SQL or process text, its password part masked.
void PrefixedCommandText(Out &out, const char *prefix, const char *label, const char *text);
template <std::size_t N>
void PrefixedText(Out &out, const char *prefix, const char *label, const char (&text)[N]) {
  out.Append(prefix);
  PrintFixedText(out, label, text, N);
}
void PrefixedInteger(Out &out, const char *prefix, const char *label, int32_t value);
void PrefixedUnsigned(Out &out, const char *prefix, const char *label, uint32_t value);
void PrefixedBoolean(Out &out, const char *prefix, const char *label, bool value);
void PrefixedReal(Out &out, const char *prefix, const char *label, double value);
// The numbers of a fixed array up to its first 0, ", " between them.
template <class Number, std::size_t N>
void PrefixedNumberList(Out &out, const char *prefix, const char *label,
                        const Number (&numbers)[N]) {
  std::string text;
  for (std::size_t i = 0; i < N && numbers[i] != 0; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(static_cast<uint32_t>(numbers[i]));
  }
  out.Format("%s%s %s\n", prefix, label, text.c_str());
}

// The element count of a list that may be absent or have no array.
template <typename List>
uint32_t CountOf(const List *list) {
  return list != nullptr && list->items != nullptr ? list->numItems : 0;
}

// The word of a code from a table indexed by the code, or null for a code
// the table does not name.
template <std::size_t N>
const char *WordOf(const char *const (&words)[N], uint32_t code) {
  return code < N ? words[code] : nullptr;
}

// The child prefix of a printer: its prefix and `extra` when the prefix is
// shorter than `limit` characters, else empty (no indentation from there on).
std::string ChildPrefix(const char *prefix, std::size_t limit, const char *extra = "   ");

// Writes `write()`, `levels` levels further down a tree (each pointer and
// list followed is one). Past the depth a reply can hold, which no tree the
// library accepts or decodes reaches, the line `refused` stands in its place
// and the walk goes no deeper.
template <class Write>
void Deeper(Out &out, const char *refused, Write &&write, uint32_t levels = 1) {
  TreeDepth depth(limits::kMaxCodingDepth);
  for (uint32_t level = 0; level < levels; ++level) {
    if (!depth.Enter()) {
      out.Append(refused);
      return;
    }
  }
  write();
}

// Widths of the wrapped lists.
inline constexpr std::size_t kShortListWidth = 78;
inline constexpr std::size_t kNameListWidth = 270;

void PrintInternalIdList(Out &out, const char *label, const char *continuation,
                         const KQInternalIdList *list);
// Names of 255 bytes in the narrow width (group names, alert users).
void PrintAccessNameList(Out &out, const char *label, const char *continuation,
                         const KQNameList *list);
void PrintServerNameList(Out &out, const char *label, const char *continuation,
                         const KQServerNameList *list);
void PrintNameList(Out &out, const char *label, const char *continuation, const KQNameList *list);
void PrintEnumItemList(Out &out, const char *label, const char *continuation,
                       const KQEnumItemList *list);

// The wrapping itself, for any list: `element(i, text)` gives the text of
// element i.
class WrappedList {
 public:
  WrappedList(Out &out, std::size_t width, const char *label, const char *continuation,
              uint32_t count);
  ~WrappedList();
  // False when the label alone was written (too long): add no elements.
  bool open() const { return open_; }
  void Add(std::string_view text);

 private:
  Out &out_;
  std::size_t width_;
  std::string continuation_;
  std::string line_;
  bool open_ = true;
  bool first_ = true;
};

}  // namespace kq::recording

#endif
