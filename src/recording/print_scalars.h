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
#include "recording/recording_output.h"

namespace kq::recording {

using Out = RecordingOutput;

void PrintBoolean(Out &out, const char *label, bool value);       // "%s TRUE" / "%s FALSE"
void PrintInteger(Out &out, const char *label, int32_t value);    // "%s %d"
void PrintUnsigned(Out &out, const char *label, uint32_t value);  // "%s %u"
void PrintReal(Out &out, const char *label, double value);        // "%s %f"
// "%s %s", or the label alone for NULL.
void PrintText(Out &out, const char *label, const char *text);
// PrintText after a prefix of its own: the prefix, the label, a blank and
// the text.
void PrintPrefixedText(Out &out, const char *prefix, const char *label, const char *text);

// The child prefix of a printer: its prefix and `extra` when the prefix is
// shorter than `limit` characters, else empty (no indentation from there on).
std::string ChildPrefix(const char *prefix, std::size_t limit, const char *extra = "   ");

// Widths of the wrapped lists.
inline constexpr std::size_t kShortListWidth = 78;
inline constexpr std::size_t kNameListWidth = 270;

void PrintInternalIdList(Out &out, const char *label, const char *continuation,
                         const KQInternalIdList *list);
void PrintAccessNameList(Out &out, const char *label, const char *continuation,
                         const KQAccessNameList *list);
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
