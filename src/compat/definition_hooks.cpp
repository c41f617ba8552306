/*
 * Converts definition records between the version-8 and version-7 layouts where copying members
 * cannot. Down-conversions read the request and write only copies, refusing any name longer than
 * the 30 bytes a version-7 name array holds. Up-conversions widen 31-byte names into version-8
 * arrays, then release and zero the older member they consumed. NameLength, FitAccessName and
 * WidenName do all the name sizing, and OneOwner builds the one-entry owner lists that replies
 * need.
 */
#include "compat/definition_hooks.h"

#include <cstdint>
#include <cstring>

#include "platform/message_numbers.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"

namespace kq::compat {
namespace {

// Values of the version-8 listStyle member; only the plain name list has a version-7 form.
constexpr uint32_t kEnumNameList = 1;
constexpr uint32_t kEnumItemsWithNumbers = 2;
constexpr uint32_t kEnumQuery = 3;
// The owner type of a form; only this type carries a name into the version-7 owner.
constexpr uint32_t kFormOwner = 2;

// The most bytes of a name that a 31-byte array holds with its terminator.
constexpr std::size_t kAccessNameMost = sizeof(KQAccessNameType) - 1;

// A name of a fixed array of `size` bytes that need not be terminated.
std::size_t NameLength(const char *name, std::size_t size) {
  return strnlen(name, size);
}

// Copies a fixed name into a 31-byte array when it fits 30 bytes; false
// when it does not (the array is left as it was).
bool FitAccessName(const char *name, std::size_t size, KQAccessNameType target) {
  // For a 31-byte target at most 30 bytes fit: a 31-byte name returns false and writes nothing,
  // while a 30-byte one is copied after zero-filling, so byte 30 stays NUL.
  const std::size_t length = NameLength(name, size);
  if (length > kAccessNameMost) return false;
  std::memset(target, 0, sizeof(KQAccessNameType));
  std::memcpy(target, name, length);
  return true;
}

// Widens a 31-byte name that a reply may send unterminated.
void WidenName(const KQAccessNameType name, KQNameTypeV8 target) {
  // The target is zero-filled first, so every byte past the copied name is NUL.
  std::memset(target, 0, sizeof(KQNameTypeV8));
  std::memcpy(target, name, NameLength(name, sizeof(KQAccessNameType)));
}

// A new list of one owner, or null when memory runs out.
KQContainerOwnerObj *OneOwner(uint32_t type, const KQAccessNameType name) {
  // The zeroed allocation leaves every member but type and name at zero; the caller takes the
  // array.
  auto *owner = rpc::AllocateZeroedArray<KQContainerOwnerObj>(1);
  if (owner == nullptr) return nullptr;
  owner->type = type;
  WidenName(name, owner->ownerName);
  return owner;
}

// The first owner of a list, or null for an empty one.
const KQContainerOwnerObj *FirstOwner(const KQContainerOwnerObjList &owners) {
  return owners.numItems > 0 && owners.items != nullptr ? &owners.items[0] : nullptr;
}

int OwnerOfType(uint32_t type, const KQContainerOwnerObj &owner, KQStructItemStructV7 &target) {
  target.type = type;
  // The type is written even when the name is refused; other types leave the target's name as it
  // was.
  if (type != kFormOwner) return 0;
  return FitAccessName(owner.ownerName, sizeof owner.ownerName, target.name)
             ? 0
             : KQ_ERROR_NOT_SUPPORTED_BY_SERVER;
}

}  // namespace

int VendorFormToNone(const void *, void *target) {
  auto *form = static_cast<KQCompoundSchemaV8 *>(target);
  // The source is never read; the whole version-8 form is zero-filled.
  std::memset(form, 0, sizeof *form);
  return 0;
}

int EnumLimits8To7(const void *source, void *target) {
  const auto *limits = static_cast<const KQEnumLimitsStructV8 *>(source);
  auto *names = static_cast<KQAccessNameList *>(target);
  // Style 1 converts, styles 2 and 3 give the enum-limit status, and any other value gives the
  // bad-type status.
  switch (limits->listStyle) {
    case kEnumNameList:
      break;
    case kEnumItemsWithNumbers:
    case kEnumQuery:
      return KQ_ERROR_BAD_ENUM_LIMIT_KIND;
    default:
      return KQ_ERROR_BAD_TYPE;
  }
  const KQNameListV8 &list = limits->u.regularList;
  // An empty or missing list succeeds without writing the target.
  if (list.numItems == 0 || list.items == nullptr) return 0;
  auto *items = rpc::AllocateZeroedArray<KQAccessNameType>(list.numItems);
  if (items == nullptr) return KQ_ERROR_NO_MEMORY;
  for (uint32_t i = 0; i < list.numItems; ++i) {
    // At the first name that does not fit, the whole new array is released and the target stays
    // untouched, so no partly filled list is sent.
    if (!FitAccessName(list.items[i], sizeof list.items[i], items[i])) {
      rpc::Release(items);
      return KQ_ERROR_NOT_SUPPORTED_BY_SERVER;
    }
  }
  names->numItems = list.numItems;
  names->items = items;
  return 0;
}

int EnumLimits7To8(const void *source, void *target) {
  // The source is cast to non-const because this hook consumes it.
  auto *names = static_cast<KQAccessNameList *>(const_cast<void *>(source));
  auto *limits = static_cast<KQEnumLimitsStructV8 *>(target);
  limits->listStyle = kEnumNameList;
  if (names->numItems > 0 && names->items != nullptr) {
    auto *items = rpc::AllocateZeroedArray<KQNameTypeV8>(names->numItems);
    // Failing here returns before the source is freed, leaving it as it was.
    if (items == nullptr) return KQ_ERROR_NO_MEMORY;
    for (uint32_t i = 0; i < names->numItems; ++i) WidenName(names->items[i], items[i]);
    limits->u.regularList.numItems = names->numItems;
    limits->u.regularList.items = items;
  }
  // Frees the older list through its XDR filter and zeroes it, so no later release frees it twice.
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQAccessNameList), names);
  std::memset(names, 0, sizeof *names);
  return 0;
}

int ViewForm7To8(const void *source, void *target) {
  auto *older = static_cast<KQViewSchemaV7 *>(const_cast<void *>(source));
  auto *view = static_cast<KQViewSchemaV8 *>(target);
  std::memcpy(view->viewTableName, older->viewTableName, sizeof view->viewTableName);
  WidenName(older->name, view->name);
  // The older form is released and zeroed only after both names are copied out.
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQViewSchemaV7), older);
  std::memset(older, 0, sizeof *older);
  return 0;
}

int StructItem8To7(const void *source, void *target) {
  const auto *item = static_cast<const KQStructItemStruct *>(source);
  auto *older = static_cast<KQStructItemStructV7 *>(target);
  older->type = item->type;
  return FitAccessName(item->name, sizeof item->name, older->name)
             ? 0
             : KQ_ERROR_NOT_SUPPORTED_BY_SERVER;
}

namespace {

// The single owner of a container set or created on version 7.
int FormOwnerOnly(const KQContainerOwnerObjList &owners, void *target) {
  auto *owner = static_cast<KQStructItemStructV7 *>(target);
  const KQContainerOwnerObj *first = FirstOwner(owners);
  // A missing first owner, or one that is not a form, returns 0 without writing the target; owners
  // after the first are dropped.
  if (first == nullptr || first->type != kFormOwner) return 0;
  return OwnerOfType(kFormOwner, *first, *owner);
}

}  // namespace

int SetContainerOwner8To7(const void *source, void *target) {
  return FormOwnerOnly(static_cast<const SetContainerArgsV8 *>(source)->ownerObjects, target);
}

int CreateContainerOwner8To7(const void *source, void *target) {
  return FormOwnerOnly(static_cast<const CreateContainerArgsV8 *>(source)->ownerObjects, target);
}

int ListedContainerOwner8To7(const void *source, void *target) {
  const KQContainerOwnerObjList &owners =
      static_cast<const GetListContainerArgsV8 *>(source)->ownerObjects;
  auto *owner = static_cast<KQStructItemStructV7 *>(target);
  const KQContainerOwnerObj *first = FirstOwner(owners);
  if (first == nullptr) return 0;
  // A listing passes on the first owner's type whatever it is; only a form's name is fitted.
  return OwnerOfType(first->type, *first, *owner);
}

int ContainerOwner7To8(const void *source, void *target) {
  const auto *owner = static_cast<const KQStructItemStructV7 *>(source);
  auto *owners = static_cast<KQContainerOwnerObjList *>(target);
  // The version-7 owner always becomes exactly one entry, whatever its type; numItems is set only
  // once the array exists.
  owners->items = OneOwner(owner->type, owner->name);
  if (owners->items == nullptr) return KQ_ERROR_NO_MEMORY;
  owners->numItems = 1;
  return 0;
}

int ContainerInfo7To8(const void *source, void *target) {
  const auto *older = static_cast<const KQContainerInfoV7 *>(source);
  auto *info = static_cast<KQContainerInfo *>(target);
  // The owner type is a signed word on the older wire; its bits stand.
  info->owners.items = OneOwner(static_cast<uint32_t>(older->extraWord), older->extraName);
  if (info->owners.items == nullptr) return KQ_ERROR_NO_MEMORY;
  info->owners.numItems = 1;
  WidenName(older->name, info->name);
  info->type = older->type;
  return 0;
}

}  // namespace kq::compat
