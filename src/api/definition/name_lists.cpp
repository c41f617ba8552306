/*
 * Converts object name lists between counted texts (a length and a text pointer each) and
 * fixed-size names, plus the workflow form lists that carry such a list. The unpack functions
 * consume their input: they take the items, release the input's texts and storage on every path,
 * and leave it empty. The pack functions allocate new texts and arrays that the matching Release
 * function frees, and they leave the caller's list unchanged. On failure each function clears its
 * output, or keeps only what is described at the return.
 */
#include "api/definition/name_lists.h"

#include <cstring>

#include "api/definition/tagged_pointer_list.h"
#include "memory/allocation.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "session/status/message_numbers.h"
#include "wire/wire_filters.h"

namespace kq::api::definition {

namespace {

// The type of a workflow connection that names forms.
constexpr uint32_t kFormList = 1;

}  // namespace

int UnpackNameList(KQCountedStringList *in, KQNameList *out) {
  *out = KQNameList{};
  // Even an empty list is released, so the input never keeps memory after this call.
  if (in->numItems == 0 || in->items == nullptr) {
    FreeTaggedPointerList(in, false);
    return 0;
  }
  // Zeroed allocation means a name skipped because its length is 0 or its text is null stays
  // empty. Every copied name is also NUL-terminated, since at most 254 bytes are written into
  // each.
  auto *names = static_cast<KQNameType *>(memory::AllocateZeroed(in->numItems, sizeof(KQNameType)));
  int result = names == nullptr ? KQ_ERROR_OUT_OF_MEMORY : 0;
  for (uint32_t i = 0; result == 0 && i < in->numItems; ++i) {
    const KQCountedString &item = in->items[i];
    // The first name that is too long stops the loop with 103, and the whole result is dropped
    // below.
    if (item.length > kLongestName) {
      result = KQ_ERROR_NAME_TOO_LONG;
    } else if (item.length != 0 && item.text != nullptr) {
      // Copies up to the first NUL within the length word. For example, length 4 with "abc" copies
      // 3 bytes.
      std::memcpy(names[i], item.text, strnlen(item.text, item.length));
    }
  }
  // Taken before the input is released.
  const uint32_t count = in->numItems;
  FreeTaggedPointerList(in, false);
  if (result != 0) {
    memory::Free(names);
    return result;
  }
  out->numItems = count;
  out->items = names;
  return 0;
}

int PackNameList(const KQNameList *in, KQCountedStringList *out) {
  *out = KQCountedStringList{};
  // A null or empty input gives an empty output and 0.
  if (in == nullptr || in->numItems == 0 || in->items == nullptr) return 0;
  auto *items =
      static_cast<KQCountedString *>(memory::AllocateZeroed(in->numItems, sizeof(KQCountedString)));
  if (items == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  // The output holds the array before the loop. On a failure, ReleasePackedNameList frees the
  // texts made so far, and the later items are still null from the zeroed allocation.
  out->items = items;
  out->numItems = in->numItems;
  for (uint32_t i = 0; i < in->numItems; ++i) {
    // Bounded by the full name size, so a name with no NUL still gives a length of at most 255.
    // The stored length includes the NUL, so "Form" is stored as 5.
    const std::size_t length = strnlen(in->items[i], sizeof(KQNameType));
    auto *text = static_cast<char *>(memory::Allocate(length + 1));
    if (text == nullptr) {
      ReleasePackedNameList(out);
      return KQ_ERROR_OUT_OF_MEMORY;
    }
    std::memcpy(text, in->items[i], length);
    text[length] = '\0';
    items[i] = KQCountedString{static_cast<uint32_t>(length + 1), text};
  }
  return 0;
}

void ReleasePackedNameList(KQCountedStringList *list) {
  if (list->items != nullptr)
    for (uint32_t i = 0; i < list->numItems; ++i) memory::Free(list->items[i].text);
  memory::Free(list->items);
  *list = KQCountedStringList{};
}

int PackWorkflowConnectNames(const KQWorkflowConnectStruct *in, WorkflowConnectWire *out) {
  *out = WorkflowConnectWire{};
  if (in == nullptr) return 0;
  out->type = in->type;
  // A type other than 1, or a missing name list, carries only the type.
  if (in->type != kFormList || in->u.schemaList == nullptr) return 0;
  auto *names =
      static_cast<KQCountedStringList *>(memory::AllocateZeroed(1, sizeof(KQCountedStringList)));
  const int result =
      names == nullptr ? KQ_ERROR_OUT_OF_MEMORY : PackNameList(in->u.schemaList, names);
  if (result != 0) {
    memory::Free(names);
    *out = WorkflowConnectWire{};
    return result;
  }
  out->u.schemaList = names;
  return 0;
}

void ReleasePackedWorkflowConnect(WorkflowConnectWire *forms) {
  if (forms->type == kFormList && forms->u.schemaList != nullptr) {
    ReleasePackedNameList(forms->u.schemaList);
    memory::Free(forms->u.schemaList);
  }
  *forms = WorkflowConnectWire{};
}

int UnpackWorkflowConnectNames(WorkflowConnectWire *in, KQWorkflowConnectStruct *out) {
  *out = KQWorkflowConnectStruct{};
  out->type = in->type;
  // The list pointer is taken before the input is cleared. After clearing, the input no longer
  // refers to it.
  KQCountedStringList *wire = in->type == kFormList ? in->u.schemaList : nullptr;
  *in = WorkflowConnectWire{};
  if (wire == nullptr) return 0;
  auto *names = static_cast<KQNameList *>(memory::AllocateZeroed(1, sizeof(KQNameList)));
  int result = KQ_ERROR_OUT_OF_MEMORY;
  // UnpackNameList releases the texts whether or not it succeeds. When there is no memory for the
  // name list, the else branch releases them instead.
  if (names != nullptr) {
    result = UnpackNameList(wire, names);
  } else {
    FreeTaggedPointerList(wire, false);
  }
  // Frees the list record itself, whose items were already released above.
  rpc::Release(wire);
  // Set even on failure. It is an empty name list after 103, and null when the name list could not
  // be allocated.
  out->u.schemaList = names;
  return result;
}

int UnpackWorkflowConnectList(WorkflowConnectWireList *in, KQWorkflowConnectList *out) {
  *out = KQWorkflowConnectList{};
  if (in->numItems == 0 || in->items == nullptr) {
    // An empty decoded list is freed as a whole.
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_WorkflowConnectWireList), in);
    return 0;
  }
  auto *items = static_cast<KQWorkflowConnectStruct *>(
      memory::AllocateZeroed(in->numItems, sizeof(KQWorkflowConnectStruct)));
  if (items == nullptr) {
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_WorkflowConnectWireList), in);
    return KQ_ERROR_OUT_OF_MEMORY;
  }
  int first = 0;
  // Every element is converted even after a failure, and only the first nonzero result is kept.
  for (uint32_t i = 0; i < in->numItems; ++i) {
    const int result = UnpackWorkflowConnectNames(&in->items[i], &items[i]);
    if (first == 0) first = result;
  }
  out->numItems = in->numItems;
  out->items = items;
  // Each element's contents were already released by UnpackWorkflowConnectNames, so only the array
  // storage remains to free.
  rpc::Release(in->items);
  *in = WorkflowConnectWireList{};
  return first;
}

}  // namespace kq::api::definition
