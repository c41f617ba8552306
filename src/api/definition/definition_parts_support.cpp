/*
 * Out-of-line helpers of the part tables. They name a field by its id when it has no name, and
 * unpack counted texts and workflow form lists, adding any failure as an error. Archive settings
 * keep their one caller-side type split over two wire members: SendArchive splits it, and
 * ReceiveArchive and ReceiveArchives rebuild it.
 */
#include "api/definition/definition_parts_support.h"

#include <cstdio>

#include "api/definition/name_lists.h"
#include "api/definition/tagged_pointer_list.h"
#include "session/status/status_list.h"

namespace kq::api::definition {

namespace {

// The destination kinds of archive settings, the wire type's bits.
constexpr uint32_t kDestinationBits = 0x1 | 0x2 | 0x4 | 0x8;
// What is archived from, in the caller's type.
constexpr uint32_t kFromFirst = 0x20;
constexpr uint32_t kFromSecond = 0x40;

// The two from-bits as a number: 0x20 gives 1, 0x40 gives 2, 0x60 gives 3.
uint32_t FromKind(uint32_t type) {
  return ((type & kFromFirst) != 0 ? 1u : 0u) | ((type & kFromSecond) != 0 ? 2u : 0u);
}

uint32_t FromBits(uint32_t kind) {
  return ((kind & 1u) != 0 ? kFromFirst : 0u) | ((kind & 2u) != 0 ? kFromSecond : 0u);
}

}  // namespace

void CopyNameOrId(char *out, const KQNameType &in, KQInternalId id) {
  if (in[0] != '\0') {
    CopyName(out, in);
    return;
  }
  // An empty name becomes the id in decimal, cut to the name buffer's size.
  std::snprintf(out, sizeof(KQNameType), "%u", id);
}

void UnwrapTexts(KQTextStringList &out, KQCountedStringList &in, KQStatusList *status) {
  const int result = UnwrapPointerList(&out, &in);
  if (result != 0) KQAddStatus(status, KQ_MESSAGE_ERROR, result, nullptr);
}

void ReceiveForms(KQWorkflowConnectStruct &out, WorkflowConnectWire &wire, KQStatusList *status) {
  const int result = UnpackWorkflowConnectNames(&wire, &out);
  if (result != 0) KQAddStatus(status, KQ_MESSAGE_ERROR, result, nullptr);
}

void ReceiveFormLists(KQWorkflowConnectList &out, WorkflowConnectWireList &wire,
                      KQStatusList *status) {
  const int result = UnpackWorkflowConnectList(&wire, &out);
  if (result != 0) KQAddStatus(status, KQ_MESSAGE_ERROR, result, nullptr);
}

KQArchiveInfoStruct SendArchive(const KQArchiveInfoStruct &settings) {
  KQArchiveInfoStruct wire = settings;
  // A type of 0x25 sends tag 5 and archiveType 1; any other bits are dropped.
  wire.archiveDest.type = settings.archiveType & kDestinationBits;
  wire.archiveType = FromKind(settings.archiveType);
  return wire;
}

void ReceiveArchive(KQArchiveInfoStruct &out, KQArchiveInfoStruct &wire) {
  // Move zeroes the wire copy; tag 5 with kind 1 rebuilds type 0x25.
  Move(out, wire);
  // The destination's tag stays as it came: it says what the settings own.
  out.archiveType = out.archiveDest.type | FromBits(out.archiveType);
}

void ReceiveArchives(KQArchiveInfoList &out, KQArchiveInfoList &wire) {
  Move(out, wire);
  // A null array is read as empty whatever its count.
  for (uint32_t i = 0; out.items != nullptr && i < out.numItems; ++i) {
    KQArchiveInfoStruct &item = out.items[i];
    item.archiveType = item.archiveDest.type | FromBits(item.archiveType);
  }
}

}  // namespace kq::api::definition
