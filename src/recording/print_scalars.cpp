/*
 * Writes the labelled lines and wrapped lists that the results printers are built from, each into
 * the Out it is given. Scalar and text printers write the label, a blank and the value, and the
 * prefixed forms write their prefix and then delegate to them. Each list goes through
 * PrintWrapped, which counts it, builds a WrappedList on the stack and feeds it one element text
 * at a time. That object holds the current line and writes the last one only in its destructor, so
 * a list's output is complete when PrintWrapped returns.
 */
#include "recording/print_scalars.h"

#include <cstring>

#include "recording/secrets.h"

namespace kq::recording {
namespace {

// Stops at the first NUL or after size bytes, so a member that fills its array without a
// terminator is read no further than its size.
std::string_view FixedText(const char *text, std::size_t size) {
  return std::string_view(text, strnlen(text, size));
}

}  // namespace

void PrintBoolean(Out &out, const char *label, bool value) {
  out.Format("%s %s\n", label, value ? "TRUE" : "FALSE");
}

void PrintInteger(Out &out, const char *label, int32_t value) {
  out.Format("%s %d\n", label, value);
}

void PrintUnsigned(Out &out, const char *label, uint32_t value) {
  out.Format("%s %u\n", label, value);
}

void PrintReal(Out &out, const char *label, double value) {
  out.Format("%s %f\n", label, value);
}

void PrintText(Out &out, const char *label, const char *text) {
  out.Append(label);
  if (text != nullptr) {
    out.Append(" ");
    out.Append(text);
  }
  out.Append("\n");
}

void PrintFixedText(Out &out, const char *label, const char *text, std::size_t size) {
  out.Append(label);
  // Unlike PrintText, the blank is always written, so an empty fixed text leaves "label " on the
  // line.
  out.Append(" ");
  out.Append(FixedText(text, size));
  out.Append("\n");
}

void PrefixedText(Out &out, const char *prefix, const char *label, const char *text) {
  out.Append(prefix);
  PrintText(out, label, text);
}

void PrefixedCommandText(Out &out, const char *prefix, const char *label, const char *text) {
  // The masked string is a temporary that lives until this full expression ends, so its c_str()
  // stays valid for the whole PrefixedText call.
  PrefixedText(out, prefix, label, text != nullptr ? MaskPasswordPart(text).c_str() : nullptr);
}

void PrefixedInteger(Out &out, const char *prefix, const char *label, int32_t value) {
  out.Append(prefix);
  PrintInteger(out, label, value);
}

void PrefixedUnsigned(Out &out, const char *prefix, const char *label, uint32_t value) {
  out.Append(prefix);
  PrintUnsigned(out, label, value);
}

void PrefixedBoolean(Out &out, const char *prefix, const char *label, bool value) {
  out.Append(prefix);
  PrintBoolean(out, label, value);
}

void PrefixedReal(Out &out, const char *prefix, const char *label, double value) {
  out.Append(prefix);
  PrintReal(out, label, value);
}

std::string ChildPrefix(const char *prefix, std::size_t limit, const char *extra) {
  // With limit 40, a 40-character prefix gives an empty child prefix, so deeper lines restart at
  // column zero.
  if (std::strlen(prefix) >= limit) return std::string();
  return std::string(prefix) + extra;
}

WrappedList::WrappedList(Out &out, std::size_t width, const char *label, const char *continuation,
                         uint32_t count)
    : out_(out), width_(width), continuation_(continuation) {
  const std::size_t room = width + 3;
  std::string_view title(label);
  // room is width+3, so with width 78 a label of 82 or more characters is written cut to 81. The
  // list then closes: it takes no elements, and the destructor writes nothing.
  if (title.size() >= width + 4) {
    out_.Append(title.substr(0, room));
    out_.Append("\n");
    open_ = false;
    return;
  }
  if (continuation_.size() > width + 4) continuation_.resize(room);
  // For example, label "Groups:" with count 3 gives " Groups: (3)  ".
  line_.assign(1, ' ');
  line_.append(title).append(" (").append(std::to_string(count)).append(")  ");
  if (line_.size() > room) line_.resize(room);
}

void WrappedList::Add(std::string_view text) {
  if (!open_) return;
  if (!first_) line_.append(", ");
  first_ = false;
  // A broken line keeps the comma after its last element: the element goes
  // on this line only when the line then stays within the width with it.
  if (line_.size() + text.size() >= width_) {
    // The trailing blank, whether of ", " or of the header, becomes the newline, and the next line
    // starts from the continuation prefix.
    line_.back() = '\n';
    out_.Append(line_);
    line_ = continuation_;
  }
  // With width 78 and a 70-character line, at most 7 characters are appended, which keeps the line
  // under width; longer elements are cut.
  std::size_t room = line_.size() + 1 < width_ ? width_ - 1 - line_.size() : 0;
  line_.append(text.substr(0, room));
}

WrappedList::~WrappedList() {
  if (!open_) return;
  line_.push_back('\n');
  out_.Append(line_);
}

// Every wrapped list: the count of a list that may be absent, and the text
// of each element.
template <typename List, typename TextOf>
void PrintWrapped(Out &out, std::size_t width, const char *label, const char *continuation,
                  const List *list, TextOf textOf) {
  // A null list, or one without an items array, counts 0, leaving just the header with "(0)".
  const uint32_t count = CountOf(list);
  WrappedList lines(out, width, label, continuation, count);
  for (uint32_t i = 0; i < count && lines.open(); ++i) lines.Add(textOf(list->items[i]));
}

template <std::size_t N>
std::string_view NameOf(const char (&name)[N]) {
  return FixedText(name, N);
}

void PrintInternalIdList(Out &out, const char *label, const char *continuation,
                         const KQInternalIdList *list) {
  PrintWrapped(out, kShortListWidth, label, continuation, list,
               [](KQInternalId id) { return std::to_string(id); });
}

void PrintAccessNameList(Out &out, const char *label, const char *continuation,
                         const KQNameList *list) {
  PrintWrapped(out, kShortListWidth, label, continuation, list,
               [](const KQNameType &name) { return NameOf(name); });
}

void PrintServerNameList(Out &out, const char *label, const char *continuation,
                         const KQServerNameList *list) {
  PrintWrapped(out, kShortListWidth, label, continuation, list,
               [](const KQServerNameType &name) { return NameOf(name); });
}

void PrintNameList(Out &out, const char *label, const char *continuation, const KQNameList *list) {
  PrintWrapped(out, kNameListWidth, label, continuation, list,
               [](const KQNameType &name) { return NameOf(name); });
}

void PrintEnumItemList(Out &out, const char *label, const char *continuation,
                       const KQEnumItemList *list) {
  PrintWrapped(out, kNameListWidth, label, continuation, list, [](const KQEnumItemStruct &item) {
    return std::string(NameOf(item.itemName)) + " (" + std::to_string(item.itemNumber) + ")";
  });
}

}  // namespace kq::recording
