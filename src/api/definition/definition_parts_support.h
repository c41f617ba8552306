// The moves and copies by which a definition call's parts travel: from the
// reply to the caller's outputs, and from the caller's inputs into the
// request. The generated part tables (definitions/definition_parts.h) are
// written in these words; a call with a part of its own uses them too.
//
// Ownership: a move hands what the reply member owned to the caller and
// leaves the member empty, so that releasing the reply frees nothing the
// caller now holds. Request parts are the caller's, borrowed for the call:
// nothing here allocates or frees them.
#ifndef KQ_API_DEFINITION_DEFINITION_PARTS_SUPPORT_H
#define KQ_API_DEFINITION_DEFINITION_PARTS_SUPPORT_H

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kq/session.h"
#include "kq/wire_types.h"
#include "session/core/recorded_value.h"
#include "wire/wire_records.h"

namespace kq::api::definition {

// Step 1 for an output list: no items, no array.
template <class List>
void ClearList(List &list) {
  list.numItems = 0;
  list.items = nullptr;
}

// A list or structure moved whole; the source is left zeroed.
template <class T>
void Move(T &out, T &in) {
  static_assert(std::is_trivially_copyable_v<T>);
  out = in;
  in = T{};
}

// A list moved into a list type whose items have the same layout (a locale
// list from a list of server-sized names, property lists from value lists).
template <class Out, class In>
void MoveAs(Out &out, In &in) {
  using OutItem = std::remove_pointer_t<decltype(out.items)>;
  using InItem = std::remove_pointer_t<decltype(in.items)>;
  static_assert(sizeof(OutItem) == sizeof(InItem) && alignof(OutItem) == alignof(InItem));
  out.numItems = in.numItems;
  out.items = reinterpret_cast<decltype(out.items)>(in.items);
  in = In{};
}

inline void MoveText(char *&out, char *&in) {
  out = in;
  in = nullptr;
}

// A name copied into a caller's buffer of the reply member's size: at most
// one character less than the size, and always terminated.
template <std::size_t N>
void CopyName(char *out, const char (&in)[N]) {
  const std::size_t length = strnlen(in, N - 1);
  std::memcpy(out, in, length);
  out[length] = '\0';
}

// A field's name; a server that sends none names the field by its id.
void CopyNameOrId(char *out, const KQNameType &in, KQInternalId id);

// Counted texts into a text list (absent items become null pointers). When
// the list cannot be made, the texts are released, 154 is added and the
// output stays empty.
void UnwrapTexts(KQTextStringList &out, KQCountedStringList &in, KQStatusList *status);

// Archive settings travel with their type in two members: the kinds of
// destination (bits 1, 2, 4 and 8) as the destination's tag, and what is
// archived from (bits 0x20 and 0x40 of the caller's type) as a number 0 to 3
// in the type member.
KQArchiveInfoStruct SendArchive(const KQArchiveInfoStruct &settings);
void ReceiveArchive(KQArchiveInfoStruct &out, KQArchiveInfoStruct &wire);
void ReceiveArchives(KQArchiveInfoList &out, KQArchiveInfoList &wire);

// A workflow object's form list into the caller's form (255-byte names);
// the other outputs of a get-several reply are handed over whatever one form
// list gives. A failed conversion is added as an error (103, 154).
void ReceiveForms(KQWorkflowConnectStruct &out, WorkflowConnectWire &wire, KQStatusList *status);
void ReceiveFormLists(KQWorkflowConnectList &out, WorkflowConnectWireList &wire,
                      KQStatusList *status);

// The change and create requests of a field carry its limit in the layout
// of protocol 14, which holds the same members in the same places.
inline KQFieldLimitStructV14 RequestLimit(const KQFieldLimitStruct &limit) {
  return std::bit_cast<KQFieldLimitStructV14>(limit);
}

// Outputs the results file prints other than by their type.
template <class Frame>
void PrintDiary(Frame &call, const char *label, char *const *text) {
  if (text != nullptr) call.FrameCore::Print(DiaryOutput(label, text));
}
template <class Frame>
void PrintPropertyList(Frame &call, const char *label, const KQPropList *list) {
  call.FrameCore::Print(TaggedOutput<PropertyListTag>(label, list));
}
template <class Frame>
void PrintSortList(Frame &call, const char *label, const KQSortList *list) {
  call.FrameCore::Print(TaggedOutput<SortListTag>(label, list));
}
template <class Frame>
void PrintAsInteger(Frame &call, const char *label, const unsigned int *number) {
  call.Print(label, reinterpret_cast<const int *>(number));
}

}  // namespace kq::api::definition

#endif
