#include "compat/conversion_hooks.h"

#include <cstdint>
#include <cstring>

#include "compat/control_record_conversion.h"
#include "compat/conversion_frame.h"
#include "compat/data_type_checks.h"
#include "kq/session.h"
#include "platform/message_numbers.h"
#include "session/core/session_context.h"
#include "wire/protocol_version.h"
#include "wire/wire_records.h"

namespace kq::compat {
namespace {

constexpr uint32_t kMessageAction = 4;
constexpr uint32_t kWarning = 1;
constexpr int32_t kServiceNotSupported = 96;
constexpr char kServiceNotSupportedText[] = "Capability not supported by this Quillon client";
// The key of the session's record holding that text: no procedure has
// number 0.
constexpr ScratchKey kServiceTextKey{Direction::kArguments, 12, 0};
constexpr std::size_t kCatalogTextSize = 256;

constexpr int kFirstVersionWithFullGroupWord = 18;

constexpr uint32_t kImportOptionBits = 0x0F;
constexpr uint32_t kAdminGroupId = 7;

}  // namespace

int ServiceActionToMessage(const void *, void *target) {
  SessionContext *session = CurrentSessionUnchecked();
  if (session == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  // One text serves every service action of the call; the record is cleared
  // and written again for each.
  auto *text = static_cast<char *>(ScratchRecord(*session, kServiceTextKey, kCatalogTextSize, {}));
  if (text != nullptr) {
    const char *catalog = KQGetCatalogText(1, kServiceNotSupported);
    const char *chosen = catalog != nullptr ? catalog : kServiceNotSupportedText;
    std::strncpy(text, chosen, kCatalogTextSize - 1);
  }
  auto *action = static_cast<KQActiveLinkActionStructV10 *>(target);
  std::memset(action, 0, sizeof *action);
  action->action = kMessageAction;
  action->u.message.messageType = kWarning;
  action->u.message.messageNum = kServiceNotSupported;
  // Without memory for the text the message goes out with an empty one.
  action->u.message.messageText = text;
  return 0;
}

int ControlRecord12To11(const void *source, void *target) {
  return ConvertRPCControlStruct12To11(static_cast<const RPCControlStruct *>(source),
                                       static_cast<RPCControlStructV11 *>(target));
}

int ControlRecord11To10(const void *source, void *target) {
  return ConvertRPCControlStruct11To10(static_cast<const RPCControlStructV11 *>(source),
                                       static_cast<RPCControlStructV7 *>(target));
}

// A reply going up is the engine's own decoded record, cleared after its
// conversion: what the newer record takes over is removed from it, so that
// it is released once.
int ControlRecord11To12(const void *source, void *target) {
  return ConvertRPCControlStruct11To12(
      static_cast<RPCControlStructV11 *>(const_cast<void *>(source)),
      static_cast<RPCControlStruct *>(target));
}

int ControlRecord10To11(const void *source, void *target) {
  return ConvertRPCControlStruct10To11(
      static_cast<RPCControlStructV7 *>(const_cast<void *>(source)),
      static_cast<RPCControlStructV11 *>(target));
}

int MarkGroupsByServerVersion(void *target) {
  auto *reply = static_cast<GetListGroupResult *>(target);
  const uint32_t word =
      GetServerRPCVersion() >= kFirstVersionWithFullGroupWord ? 0xFFFFFFFFu : 0xFFFFFFFEu;
  for (uint32_t i = 0; i < reply->groups.numItems; ++i) reply->groups.items[i].word6 = word;
  return 0;
}

int ExportControlIsEmpty(const void *record) {
  return static_cast<const ExportArgsV10 *>(record)->exportControl.option == 0
             ? 0
             : KQ_ERROR_EXPORT_OPTION_NOT_SUPPORTED;
}

int GroupListWithoutPassword(const void *record) {
  const char *password = static_cast<const GetListGroupArgsV10 *>(record)->password;
  return password == nullptr || password[0] == '\0' ? 0 : KQ_ERROR_NOT_SUPPORTED_BY_SERVER;
}

namespace {

template <class Record>
int ValuesKnownToV8(const void *record) {
  return AreFieldValuesKnownToV8(&static_cast<const Record *>(record)->values)
             ? 0
             : KQ_ERROR_DATATYPE_NOT_SUPPORTED_BY_SERVER;
}

}  // namespace

int SetEntryValuesKnownToV8(const void *record) {
  return ValuesKnownToV8<SetEntryArgsV8>(record);
}
int CreateEntryValuesKnownToV8(const void *record) {
  return ValuesKnownToV8<CreateEntryArgsV8>(record);
}
int MergeEntryValuesKnownToV8(const void *record) {
  return ValuesKnownToV8<MergeEntryArgsV8>(record);
}

int FieldDataTypeKnownToV8(const void *record) {
  return IsDataTypeKnownToV8(static_cast<const CreateFieldArgsV8 *>(record)->dataType)
             ? 0
             : KQ_ERROR_DATATYPE_NOT_SUPPORTED_BY_SERVER;
}

int ImportOptionLowBits(void *target) {
  static_cast<ImportCommonArgsV8 *>(target)->importOption &= kImportOptionBits;
  return 0;
}

int MarkAdminGroup(void *target) {
  auto *reply = static_cast<GetListGroupResultV10 *>(target);
  for (uint32_t i = 0; i < reply->groups.numItems; ++i)
    reply->groups.items[i].word4 = reply->groups.items[i].groupId == kAdminGroupId ? 1 : 0;
  return 0;
}

}  // namespace kq::compat
