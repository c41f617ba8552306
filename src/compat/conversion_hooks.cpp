/*
 * Adapters for single protocol steps. The two-record adapters turn a source record into a target
 * record: control records, signal lists, access-name lists and the group-list password. The
 * one-record checks return 0 or the status that refuses the call, and the in-place adapters adjust
 * one record. Every adapter returns 0 on success. Reply-side conversions take over members of the
 * older record and clear them, so each allocation is released once. Two adapters keep state in the
 * session: the service-action text lives in a scratch record, and names too long for the older
 * list are noted in compatLeftOut.
 */
#include "compat/conversion_hooks.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "compat/control_record_conversion.h"
#include "compat/conversion_frame.h"
#include "compat/data_type_checks.h"
#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "crypto/password_scrambler.h"
#include "kq/session.h"
#include "platform/message_numbers.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "session/core/session_context.h"
#include "session/core/session_texts.h"
#include "wire/protocol_version.h"
#include "wire/status_text.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"
#include "wire/wire_session_view.h"

namespace kq::compat {
namespace {

constexpr uint32_t kMessageAction = 4;
constexpr uint32_t kWarning = 1;
constexpr char kCapabilityNotSupportedText[] = "Capability not supported by this Quillon client";
// The key of the session's record holding that text: no procedure has
// number 0.
constexpr ScratchKey kServiceTextKey{Direction::kArguments, 12, 0};
constexpr std::size_t kCatalogTextSize = 256;

// Servers of this RPC version and above get every bit of the group word; older ones get every bit
// but the lowest (see MarkGroupsByServerVersion).
constexpr int kFirstVersionWithFullGroupWord = 18;

// ImportOptionLowBits keeps only the four lowest bits of the import option.
constexpr uint32_t kImportOptionBits = 0x0F;
constexpr uint32_t kAdminGroupId = 7;

// The scrambled form (30 characters) and its terminator, with room to spare.
constexpr std::size_t kGroupPasswordBufferSize = 32;

}  // namespace

// Writes the target as a warning message action numbered KQ_WARN_CAPABILITY_NOT_SUPPORTED,
// whatever the source holds. The text comes from the session's catalog, or the built-in text when
// the catalog gives none. It lives in a session scratch record, so it outlives the converted
// record but is overwritten by the next service action.
int ServiceActionToMessage(const void *, void *target) {
  SessionContext *session = CurrentSessionUnchecked();
  // Without a session there is no scratch record to hold the text.
  if (session == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  // One text serves every service action of the call; the record is cleared
  // and written again for each.
  auto *text = static_cast<char *>(ScratchRecord(*session, kServiceTextKey, kCatalogTextSize, {}));
  // Keeps the scratch record at least as large as a message text.
  static_assert(kCatalogTextSize >= kMessageTextSize);
  // strncpy stops at 255 bytes; the last byte stays zero because the scratch record is handed out
  // cleared.
  if (text != nullptr &&
      CopySessionCatalogText(1, KQ_WARN_CAPABILITY_NOT_SUPPORTED, text) == nullptr)
    std::strncpy(text, kCapabilityNotSupportedText, kCatalogTextSize - 1);
  auto *action = static_cast<KQActiveLinkActionStructV10 *>(target);
  std::memset(action, 0, sizeof *action);
  action->action = kMessageAction;
  action->u.message.messageType = kWarning;
  action->u.message.messageNum = KQ_WARN_CAPABILITY_NOT_SUPPORTED;
  // Without memory for the text the message goes out with an empty one.
  action->u.message.messageText = text;
  return 0;
}

// Succeeds without reading or writing either record.
int TagAlone(const void *, void *) {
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

namespace {

// The record of protocol 11 between the two control-record steps of a reply:
// released and wiped when it goes.
class MiddleControlRecord {
 public:
  MiddleControlRecord() = default;
  MiddleControlRecord(const MiddleControlRecord &) = delete;
  MiddleControlRecord &operator=(const MiddleControlRecord &) = delete;
  // Unless handed over, frees what the 10-to-11 step put into the record (the duplicated language
  // text and the client string taken from the source); the password arrays are wiped either way.
  ~MiddleControlRecord() {
    if (!handedOver_)
      xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV11), &record_);
    OPENSSL_cleanse(&record_, sizeof record_);
  }
  RPCControlStructV11 *get() { return &record_; }
  // The next step took over everything the record held.
  void HandedOver() { handedOver_ = true; }

 private:
  RPCControlStructV11 record_{};
  bool handedOver_ = false;
};

}  // namespace

int ControlRecord12To10(const void *source, void *target) {
  return ConvertRPCControlStruct12To10(static_cast<const RPCControlStruct *>(source),
                                       static_cast<RPCControlStructV7 *>(target));
}

// Goes from protocol 10 to 12 in two steps through a local middle record. When the second step
// fails, the middle record still holds the client string the first step took from the source, and
// its destructor frees it. When the first step fails, the middle record holds nothing.
int ControlRecord10To12(const void *source, void *target) {
  MiddleControlRecord middle;
  if (const int status = ControlRecord10To11(source, middle.get()); status != 0) return status;
  const int status = ControlRecord11To12(middle.get(), target);
  // A converted record holds what the middle one held (its arrays apart).
  if (status == 0) middle.HandedOver();
  return status;
}

// Sets word6 of every group to all ones for servers of RPC version 18 and above, and to all ones
// but the lowest bit below that; a version-17 server, for example, gives 0xFFFFFFFE.
int MarkGroupsByServerVersion(void *target) {
  auto *reply = static_cast<GetListGroupResult *>(target);
  const uint32_t word =
      GetServerRPCVersion() >= kFirstVersionWithFullGroupWord ? 0xFFFFFFFFu : 0xFFFFFFFEu;
  for (uint32_t i = 0; i < reply->groups.numItems; ++i) reply->groups.items[i].word6 = word;
  return 0;
}

// Cuts the status's message text and appended text for the client's character set. That set is the
// current wire session's while the call codes, otherwise wire::ClientStatusCharSet().
int CutStatusTexts(void *target) {
  auto *status = static_cast<KQStatusStruct *>(target);
  // Steps run while the call codes, its session current.
  const wire::WireSessionView *view = wire::CurrentWireSession();
  const int clientSet = view != nullptr ? view->clientCharSet : wire::ClientStatusCharSet();
  wire::CutStatusText(status->messageText, clientSet);
  wire::CutStatusText(status->appendedText, clientSet);
  return 0;
}

// Passes an export request only when its export control's option is 0; any other option refuses
// the call.
int ExportControlIsEmpty(const void *record) {
  return static_cast<const ExportArgsV10 *>(record)->exportControl.option == 0
             ? 0
             : KQ_ERROR_EXPORT_OPTION_NOT_SUPPORTED;
}

// Gives the request's password in the scrambled form keyed by its control record's operation time.
// A text longer than kScrambledLength is taken as the encrypted form and decrypted under the
// built-in key first. A null or empty text gives a null password and status 0. The result is
// allocated like decoded data, so the XDR release frees it.
int ScrambleGroupListPassword(const void *sourceRecord, void *targetPassword) {
  const auto *request = static_cast<const GetListGroupArgsV10 *>(sourceRecord);
  auto *password = static_cast<char **>(targetPassword);
  *password = nullptr;
  const char *given = request->password;
  if (given == nullptr || given[0] == '\0') return 0;
  // Copies at most kEncryptedFormLength bytes, so the working buffer always stays terminated.
  char working[crypto::kEncryptedFormLength + 1] = {};
  std::memcpy(working, given, strnlen(given, crypto::kEncryptedFormLength));
  if (std::strlen(working) > static_cast<std::size_t>(crypto::kScrambledLength)) {
    crypto::SecretBytes<crypto::kPasswordKeyBytes> key =
        crypto::BuiltInPasswordKey(crypto::PasswordKeyRole::A);
    KQBufStruct keyBuffer{crypto::kPasswordKeyBytes, reinterpret_cast<char *>(key.bytes)};
    // A form that does not decrypt is scrambled as it then stands.
    crypto::DecryptCharPasswordEx(&keyBuffer, working);
  }
  crypto::ScramblePassword(static_cast<uint32_t>(request->control.operationTime), working);
  // 32 zeroed bytes, so the at most kScrambledLength bytes copied stay terminated.
  auto *form = static_cast<char *>(rpc::AllocateZeroed(kGroupPasswordBufferSize));
  if (form != nullptr) std::memcpy(form, working, strnlen(working, crypto::kScrambledLength));
  // Wiped before the failure return too, so neither the clear nor the scrambled text stays on the
  // stack.
  OPENSSL_cleanse(working, sizeof working);
  if (form == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  *password = form;
  return 0;
}

// An XDR filter for release only: it wipes a text before freeing it and nulls the pointer. Any
// other XDR operation returns FALSE, so it cannot encode or decode.
bool_t ReleaseWipedText(XDR *stream, char **text) {
  if (stream->x_op != XDR_FREE) return FALSE;
  if (*text != nullptr) {
    OPENSSL_cleanse(*text, std::strlen(*text));
    rpc::Release(*text);
    *text = nullptr;
  }
  return TRUE;
}

namespace {

// Returns 0 when every field value of the record is of a type a version-8 server knows, otherwise
// the datatype status that refuses the call.
template <class Record>
int ValuesKnownToV8(const void *record) {
  return AreFieldValuesKnownToV8(&static_cast<const Record *>(record)->values)
             ? 0
             : KQ_ERROR_DATATYPE_NOT_SUPPORTED_BY_SERVER;
}

template <class Record>
int ValuesKnownToV7(const void *record) {
  return AreFieldValuesKnownToV7(&static_cast<const Record *>(record)->values)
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

// A signal whose filename member holds a non-empty text refuses the call; signals without one
// pass.
int SignalsWithoutArguments(const void *record) {
  const KQSignalList &signals = static_cast<const SignalArgsV9 *>(record)->signals;
  // A list that announces items it does not hold goes on empty.
  if (signals.items == nullptr) return 0;
  for (uint32_t i = 0; i < signals.numItems; ++i) {
    const char *argument = signals.items[i].filename;
    if (argument != nullptr && argument[0] != '\0') return KQ_ERROR_NOT_SUPPORTED_BY_SERVER;
  }
  return 0;
}

// Turns each signal's fileLocation into an int32 code, in the same order. An empty list, or one
// without items, leaves the target untouched.
int SignalCodes9To8(const void *source, void *target) {
  const auto *signals = static_cast<const KQSignalList *>(source);
  auto *codes = static_cast<KQContainerTypeList *>(target);
  if (signals->numItems == 0 || signals->items == nullptr) return 0;
  auto *items = rpc::AllocateZeroedArray<int32_t>(signals->numItems);
  if (items == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  for (uint32_t i = 0; i < signals->numItems; ++i)
    items[i] = static_cast<int32_t>(signals->items[i].fileLocation);
  codes->numItems = signals->numItems;
  codes->items = items;
  return 0;
}

int SetEntryValuesKnownToV7(const void *record) {
  return ValuesKnownToV7<SetEntryArgsV8>(record);
}
int CreateEntryValuesKnownToV7(const void *record) {
  return ValuesKnownToV7<CreateEntryArgsV8>(record);
}
int MergeEntryValuesKnownToV7(const void *record) {
  return ValuesKnownToV7<MergeEntryArgsV8>(record);
}

int FieldDataTypeKnownToV7(const void *record) {
  return IsDataTypeKnownToV7(static_cast<const CreateFieldArgsV8 *>(record)->dataType)
             ? 0
             : KQ_ERROR_DATATYPE_NOT_SUPPORTED_BY_SERVER;
}

namespace {

// The 30 characters a 31-byte access name holds beside its terminator.
constexpr std::size_t kAccessNameMost = sizeof(KQAccessNameType) - 1;
constexpr char kLeftOutSeparator[] = ", ";

// Adds a name to the session's left-out names; what no longer fits the
// status text is dropped (the warning stands for all of them).
void NoteLeftOut(SessionContext &session, const char *name, std::size_t length) {
  char *const names = session.compatLeftOut;
  const std::size_t room = sizeof session.compatLeftOut - 1;
  // strnlen bounds the read to the room, so a full buffer still gives a length within it.
  std::size_t used = strnlen(names, room);
  if (used != 0) {
    // The separator is cut too when the buffer is nearly full. With used equal to room, both
    // copies are 0 bytes and the terminator lands on the last byte.
    const std::size_t separator = std::min(sizeof kLeftOutSeparator - 1, room - used);
    std::memcpy(names + used, kLeftOutSeparator, separator);
    used += separator;
  }
  const std::size_t copied = std::min(length, room - used);
  std::memcpy(names + used, name, copied);
  names[used + copied] = '\0';
}

}  // namespace

// Version 8 to 7: counted strings become 31-byte access names. A name longer than 30 bytes is left
// out of the list and noted in the session, so numItems counts only the names kept. For example,
// names of 10, 40 and 5 bytes give a list of two.
int CountedToAccessNames8To7(const void *source, void *target) {
  const auto *from = static_cast<const KQCountedStringList *>(source);
  auto *to = static_cast<KQAccessNameList *>(target);
  *to = KQAccessNameList{};
  if (from->numItems == 0 || from->items == nullptr) return 0;
  to->items = rpc::AllocateZeroedArray<KQAccessNameType>(from->numItems);
  if (to->items == nullptr) return KQ_ERROR_NO_MEMORY;
  SessionContext *session = CurrentSessionUnchecked();
  for (uint32_t i = 0; i < from->numItems; ++i) {
    const KQCountedString &name = from->items[i];
    const char *text = name.text != nullptr ? name.text : "";
    // The length counts a terminator; the text is read up to either.
    const std::size_t length = strnlen(text, name.length);
    if (length > kAccessNameMost) {
      if (session != nullptr) NoteLeftOut(*session, text, length);
      continue;
    }
    // The array is allocated zeroed, so each copied name stays terminated.
    std::memcpy(to->items[to->numItems++], text, length);
  }
  return 0;
}

// Version 7 to 8, for replies: each access name becomes an allocated counted string whose length
// counts its terminator, so "abc" gives 4. The source list is freed and cleared whether or not the
// conversion succeeds. On failure the target keeps the strings made so far, counted in numItems.
int AccessNamesToCounted7To8(const void *source, void *target) {
  auto *from = static_cast<KQAccessNameList *>(const_cast<void *>(source));
  auto *to = static_cast<KQCountedStringList *>(target);
  *to = KQCountedStringList{};
  int status = 0;
  if (from->numItems != 0 && from->items != nullptr) {
    to->items = rpc::AllocateZeroedArray<KQCountedString>(from->numItems);
    if (to->items == nullptr) status = KQ_ERROR_NO_MEMORY;
    for (uint32_t i = 0; status == 0 && i < from->numItems; ++i) {
      // Reads up to all 31 bytes, so a name that fills the array to the end still ends terminated
      // in its copy.
      const std::size_t length = strnlen(from->items[i], sizeof(KQAccessNameType));
      auto *text = static_cast<char *>(rpc::AllocateZeroed(length + 1));
      if (text == nullptr) {
        status = KQ_ERROR_NO_MEMORY;
        break;
      }
      std::memcpy(text, from->items[i], length);
      to->items[i] = KQCountedString{static_cast<uint32_t>(length + 1), text};
      ++to->numItems;
    }
  }
  // Taken over: the older list is not read again.
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQAccessNameList), from);
  *from = KQAccessNameList{};
  return status;
}

int ImportOptionLowBits(void *target) {
  static_cast<ImportCommonArgsV8 *>(target)->importOption &= kImportOptionBits;
  return 0;
}

// Sets word4 to 1 for the group whose id is 7 and to 0 for every other group, replacing what the
// reply held.
int MarkAdminGroup(void *target) {
  auto *reply = static_cast<GetListGroupResultV10 *>(target);
  for (uint32_t i = 0; i < reply->groups.numItems; ++i)
    reply->groups.items[i].word4 = reply->groups.items[i].groupId == kAdminGroupId ? 1 : 0;
  return 0;
}

}  // namespace kq::compat
