// What every argument check shares: how a fault is reported, how a text is
// measured, and how a missing optional text is filled in.
//
// A check returns 0 when its object passes. On a fault it adds one error
// status to the caller's list (its message number, sometimes a number or a
// word as appended text) and returns what the status list reports: the type
// of its first entry, 2 on the emptied list of an exported call, 3 when the
// entry could not be stored. A null status list takes no entry and gives 2.
// An exported call stops at the first result above 1 and returns it.
//
// Thread rules: the checks take no lock. Some fill in members of the
// caller's structures (each check says which), so those structures must not
// be used by another thread during the call.
#ifndef KQ_CHECKS_CHECK_SUPPORT_H
#define KQ_CHECKS_CHECK_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "kq/core_types.h"
#include "platform/message_numbers.h"
#include "platform/tree_depth.h"

namespace kq::checks {

// A result at which an exported call stops.
inline bool Stops(int result) {
  return result > KQ_MESSAGE_WARNING;
}

// Adds error `number` with no appended text.
int Fail(KQStatusList *status, int number);
// Adds error `number` with `text` appended.
int FailWithText(KQStatusList *status, int number, const char *text);
// Adds error `number` with `value` appended as "%u".
int FailWithNumber(KQStatusList *status, int number, std::uint32_t value);

// Runs `check` on a part of a caller's tree one level further down (each
// pointer and list on the way is one, as the coder counts them). A tree
// already as deep as a request can carry is refused with error 120150
// instead, before `check` runs, so that no check recurses without bound.
template <class Check>
int Deeper(KQStatusList *status, Check &&check) {
  TreeDepth depth;
  return depth.Enter() ? check() : Fail(status, KQ_ERROR_NESTED_TOO_DEEPLY);
}

// True when the error added last says a tree is nested too deeply. A check
// that adds a status of its own after a part's fault, at every level of a
// tree (a query operand, a filter service's input), passes this one on alone,
// so that a deep tree is not reported once per level.
bool NestedTooDeeply(const KQStatusList *status);

// The character sets a call's texts travel between: lengths are limits on
// the text as the server receives it. Equal sets measure plain bytes.
struct TextMeasure {
  int clientSet = 0;
  int serverSet = 0;
};

// The length in bytes of `text` once converted from the client's set to the
// server's, but never less than its length as given: a text that grows is
// measured grown, one that shrinks as given. A text that does not convert
// measures as given. The measure of the caller's passwords goes through a
// buffer that is wiped.
std::size_t GetServerTextLength(std::string_view text, const TextMeasure &measure);
// True when the measure of `text` is at most `limit`.
bool FitsServerText(std::string_view text, std::size_t limit, const TextMeasure &measure);

// Views of the caller's texts. A C text (null counts as empty) up to its
// NUL; a fixed array up to its first NUL or its end, so an array the caller
// left unterminated is never read past (and measures too long for its own
// limit).
inline std::string_view Text(const char *text) {
  return text != nullptr ? std::string_view(text) : std::string_view();
}
template <std::size_t N>
std::string_view Fixed(const char (&text)[N]) {
  return std::string_view(text, strnlen(text, N));
}

inline bool IsEmpty(const char *text) {
  return text == nullptr || text[0] == '\0';
}

// Replaces a missing optional text with a new empty text on the C heap,
// which the caller's structure then owns (its release function frees it).
// Returns 0, or error 154 when memory runs out.
int FillMissingText(char **text, KQStatusList *status);

// Opens the check of a counted list of the caller's: nothing when the list
// has items to check; otherwise the check's result. A null list or a count
// of 0 passes when empty is allowed and fails with `emptyNumber` when not; a
// count without an array fails with 165.
template <class List>
std::optional<int> OpenList(const List *list, bool allowEmpty, int emptyNumber,
                            KQStatusList *status) {
  if (list == nullptr || list->numItems == 0) return allowEmpty ? 0 : Fail(status, emptyNumber);
  if (list->items == nullptr) return Fail(status, KQ_ERROR_LIST_ARRAY_MISSING);
  return std::nullopt;
}

// A list whose items the checks do not read (ids, numbers, times), which
// the call may be given empty or not at all: a count comes with its array
// (165).
template <class List>
int CheckListArray(const List *list, KQStatusList *status) {
  if (auto done = OpenList(list, true, 0, status)) return *done;
  return 0;
}

}  // namespace kq::checks

#endif
