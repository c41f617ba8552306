// How a form-list fuzz input is read, shared by the fuzz target and the
// regression test: the first byte picks the session (character sets,
// protocol version and stream, as for a layout input), the rest is what a
// server sends as the form lists of a get-several reply of filters,
// escalations or active links (counted names). They are decoded, converted
// into the caller's 255-byte names as a read converts them, and released as
// a caller releases them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/definition/name_lists.h"
#include "fuzz_inputs.h"
#include "kq/structure_memory.h"

namespace kq::fuzz {

// The conversion's result (0, 103 or 154), or -1 when the bytes did not
// decode. Aborts on a handed-over name without its NUL in its 255 bytes, or
// on a result the conversion never gives.
inline int FormListsInput(const uint8_t *data, size_t size) {
  if (size < 1) return -1;
  const SessionChoice choice = ChooseSession(data[0]);
  test::FakeWireSession session(choice.clientCharSet, choice.serverCharSet, choice.serverVersion);
  const auto filter = reinterpret_cast<xdrproc_t>(xdr_WorkflowConnectWireList);
  WorkflowConnectWireList wire{};
  bool decoded;
  if (choice.recordStream) {
    RecordStream stream(data + 1, size - 1);
    decoded = xdr_WorkflowConnectWireList(stream.get(), &wire);
  } else {
    std::vector<uint8_t> bytes(data + 1, data + size);
    xdr::MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), XDR_DECODE);
    decoded = xdr_WorkflowConnectWireList(stream.get(), &wire);
  }
  if (!decoded) {
    xdr::FreeDecoded(filter, &wire);
    return -1;
  }
  KQWorkflowConnectList forms{};
  const int result = api::definition::UnpackWorkflowConnectList(&wire, &forms);
  if (result != 0 && result != KQ_ERROR_NAME_TOO_LONG && result != KQ_ERROR_OUT_OF_MEMORY)
    std::abort();
  for (uint32_t i = 0; i < forms.numItems; ++i) {
    const KQWorkflowConnectStruct &item = forms.items[i];
    if (item.type != 1 || item.u.schemaList == nullptr) continue;
    const KQNameList &names = *item.u.schemaList;
    for (uint32_t j = 0; j < names.numItems; ++j)
      if (std::memchr(names.items[j], '\0', sizeof(KQNameType)) == nullptr) std::abort();
  }
  FreeKQWorkflowConnectList(&forms, 0);
  return result;
}

}  // namespace kq::fuzz
