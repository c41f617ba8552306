/*
 * Builds the argument records of the create-several-fields and set-several-fields calls from the
 * caller's parallel per-part lists, one array per part with an item for every field id. Each build
 * allocates zeroed arrays sized to the field id list, copies or points to the caller's present
 * elements, and on any allocation failure calls its matching Free function and returns 154. A set
 * build also fills one mask per field, OR-ing in a part's bit each time that part is copied for
 * that field. The Free functions release only the arrays the builds made, never the list records
 * shallow-copied from the caller.
 */
#include "api/definition/multiple_fields_request.h"

#include <cstring>
#include <type_traits>

#include "memory/allocation.h"
#include "session/status/message_numbers.h"

namespace kq::api::definition {

namespace {

// The bits of a field's mask in a change of several fields.
enum SetPartBit : uint32_t {
  kNameBit = 0x1,
  kOptionBit = 0x2,
  kCreateModeBit = 0x4,
  kDefaultBit = 0x8,
  kPermissionsBit = 0x10,
  kLimitBit = 0x20,
  kDisplayBit = 0x40,
  kHelpBit = 0x80,
  kOwnerBit = 0x100,
  kDiaryBit = 0x200,
  kMappingBit = 0x400,
  kBitOptionBit = 0x800,
  kPropertiesBit = 0x1000,
};

// The element type of a request list, taken from the type its items pointer points to.
template <class List>
using ItemOf = std::remove_pointer_t<decltype(List::items)>;

// `count` zeroed items for a request list; false when memory runs out.
template <class List>
bool MakeArray(List &list, uint32_t count) {
  list.items = static_cast<ItemOf<List> *>(memory::AllocateZeroed(count, sizeof(ItemOf<List>)));
  // On failure the count is left at 0, so the list reads as empty and a later FreeArray sees no
  // items.
  list.numItems = list.items != nullptr ? count : 0;
  return list.items != nullptr;
}

template <class List>
void FreeArray(List &list) {
  memory::Free(list.items);
  // Resets the list to null items and count 0, so the request holds no dangling pointer
  // afterwards.
  list = List{};
}

// Element i of a caller's list of optional parts, or null.
template <class List>
ItemOf<List> Element(const List *list, uint32_t i) {
  // A caller's list that is shorter than the field id list gives null for the remaining fields,
  // which then get no part.
  if (list == nullptr || list->items == nullptr || i >= list->numItems) return nullptr;
  return list->items[i];
}

template <class List>
bool GivenWithItems(const List *list) {
  return list != nullptr && list->numItems > 0;
}

void CopyName(KQNameType &to, const KQNameType *from) {
  if (from == nullptr) return;
  // The bound of 254 truncates longer names: a 300-character name copies 254 bytes and puts the
  // NUL at index 254. A null source leaves the zeroed name empty.
  const std::size_t length = strnlen(*from, sizeof(KQNameType) - 1);
  std::memcpy(to, *from, length);
  to[length] = '\0';
}

// A text as a counted text: the caller's text, its length with the NUL.
KQCountedString Counted(char *text) {
  // A null text gives length 0 and a null pointer. Otherwise the length counts the NUL, so "abc"
  // gives 4.
  if (text == nullptr) return KQCountedString{};
  return KQCountedString{static_cast<uint32_t>(std::strlen(text) + 1), text};
}

// Fills array `list` of a change with the present elements of `parts` (when
// they are given with items), marking each field's mask. False when memory
// runs out.
template <class RequestList, class Parts, class Put>
bool FillPart(RequestList &list, const Parts *parts, uint32_t count, KQUnsignedIntList &masks,
              uint32_t bit, Put put) {
  // An absent or empty parts list leaves the request array unallocated and sets no mask bits, and
  // it is not a failure.
  if (!GivenWithItems(parts)) return true;
  // The array always has count items, even when the caller's list is shorter.
  if (!MakeArray(list, count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    auto element = Element(parts, i);
    if (element == nullptr) continue;
    put(list.items[i], element);
    // The masks must already hold count items, which is why BuildSetMultipleFields makes them
    // before the first FillPart.
    masks.items[i] |= bit;
  }
  return true;
}

template <class Item>
void CopyValue(Item &to, const Item *from) {
  to = *from;
}

}  // namespace

int BuildCreateMultipleFields(CreateMultipleFieldsArgs &request,
                              const CreateMultipleFieldsInputs &in) {
  // The field id list and the seven lists copied below are dereferenced unchecked, so the caller
  // must give all of them.
  const uint32_t count = in.fieldIds->numItems;
  // These copy only the list records, meaning a count and an items pointer, so the items stay the
  // caller's. FreeMultipleFieldsRequest does not release them.
  request.fieldIds = *in.fieldIds;
  request.idFlags = *in.reservedIds;
  request.mappings = *in.mappings;
  request.dataTypes = *in.dataTypes;
  request.fieldOptions = *in.options;
  request.createModes = *in.createModes;
  request.fieldBitOptions = *in.bitOptions;
  // The chain stops at the first allocation that fails. The Free call then releases those already
  // made and clears the rest.
  if (!MakeArray(request.names, count) || !MakeArray(request.defaultValues, count) ||
      !MakeArray(request.permissions, count) || !MakeArray(request.limits, count) ||
      !MakeArray(request.displayInstances, count) || !MakeArray(request.helpTexts, count) ||
      !MakeArray(request.owners, count) || !MakeArray(request.changeDiaries, count) ||
      !MakeArray(request.objectProperties, count)) {
    FreeMultipleFieldsRequest(request);
    return KQ_ERROR_OUT_OF_MEMORY;
  }
  for (uint32_t i = 0; i < count; ++i) {
    CopyName(request.names.items[i], Element(in.names, i));
    // The caller's structure is copied by value, so any pointers inside it still point into caller
    // memory.
    if (auto *value = Element(in.defaultValues, i)) request.defaultValues.items[i] = *value;
    if (auto *list = Element(in.permissions, i)) request.permissions.items[i] = *list;
    if (auto *limit = Element(in.limits, i)) request.limits.items[i] = *limit;
    if (auto *display = Element(in.displays, i)) request.displayInstances.items[i] = *display;
    request.helpTexts.items[i] = Counted(Element(in.helpTexts, i));
    CopyName(request.owners.items[i], Element(in.owners, i));
    request.changeDiaries.items[i] = Counted(Element(in.changeDiaries, i));
    // Property lists are whole items rather than element pointers, so the bounds check is done
    // inline instead of through Element.
    if (in.properties != nullptr && i < in.properties->numItems && in.properties->items != nullptr)
      request.objectProperties.items[i] = in.properties->items[i];
  }
  return 0;
}

void FreeMultipleFieldsRequest(CreateMultipleFieldsArgs &request) {
  FreeArray(request.names);
  FreeArray(request.defaultValues);
  FreeArray(request.permissions);
  FreeArray(request.limits);
  FreeArray(request.displayInstances);
  FreeArray(request.helpTexts);
  FreeArray(request.owners);
  FreeArray(request.changeDiaries);
  FreeArray(request.objectProperties);
}

int BuildSetMultipleFields(SetMultipleFieldsArgs &request, const SetMultipleFieldsInputs &in) {
  const uint32_t count = in.fieldIds->numItems;
  request.fieldIds = *in.fieldIds;
  if (in.setFieldOptions != nullptr) request.numbers = *in.setFieldOptions;
  // Each field's mask collects the bits of the parts given for it. For example, a field given a
  // new name and a help text ends with 0x1 | 0x80 = 0x81.
  KQUnsignedIntList &masks = request.givenParts;
  const auto name = [](KQNameType &to, const KQNameType *from) { CopyName(to, from); };
  const auto number = [](uint32_t &to, const uint32_t *from) { to = *from; };
  const auto text = [](KQCountedString &to, char *from) { to = Counted(from); };
  // A generic lambda, so one copier serves mappings, values, permissions, limits and displays
  // alike.
  const auto copy = [](auto &to, const auto *from) { CopyValue(to, from); };
  // The masks array must come first, since every FillPart ORs into it. The && chain stops at the
  // first part whose array cannot be made.
  const bool built =
      MakeArray(masks, count) &&
      FillPart(request.names, in.newNames, count, masks, kNameBit, name) &&
      FillPart(request.mappings, in.mappings, count, masks, kMappingBit, copy) &&
      FillPart(request.fieldOptions, in.options, count, masks, kOptionBit, number) &&
      FillPart(request.createModes, in.createModes, count, masks, kCreateModeBit, number) &&
      FillPart(request.fieldBitOptions, in.bitOptions, count, masks, kBitOptionBit, number) &&
      FillPart(request.defaultValues, in.defaultValues, count, masks, kDefaultBit, copy) &&
      FillPart(request.permissions, in.permissions, count, masks, kPermissionsBit, copy) &&
      FillPart(request.limits, in.limits, count, masks, kLimitBit, copy) &&
      FillPart(request.displayInstances, in.displays, count, masks, kDisplayBit, copy) &&
      FillPart(request.helpTexts, in.helpTexts, count, masks, kHelpBit, text) &&
      FillPart(request.owners, in.owners, count, masks, kOwnerBit, name) &&
      FillPart(request.changeDiaries, in.changeDiaries, count, masks, kDiaryBit, text);
  if (!built) {
    FreeSetMultipleFieldsRequest(request);
    return KQ_ERROR_OUT_OF_MEMORY;
  }
  // Property lists are whole items, so every field has one when given.
  if (GivenWithItems(in.properties)) {
    if (!MakeArray(request.objectProperties, count)) {
      FreeSetMultipleFieldsRequest(request);
      return KQ_ERROR_OUT_OF_MEMORY;
    }
    // Fields past the end of the caller's property list keep a zeroed item and get no properties
    // bit.
    for (uint32_t i = 0; i < count && i < in.properties->numItems; ++i) {
      request.objectProperties.items[i] = in.properties->items[i];
      masks.items[i] |= kPropertiesBit;
    }
  }
  return 0;
}

void FreeSetMultipleFieldsRequest(SetMultipleFieldsArgs &request) {
  FreeArray(request.names);
  // The numbers list is not released here because it is only the caller's list record copied in.
  FreeArray(request.givenParts);
  FreeArray(request.mappings);
  FreeArray(request.fieldOptions);
  FreeArray(request.createModes);
  FreeArray(request.fieldBitOptions);
  FreeArray(request.defaultValues);
  FreeArray(request.permissions);
  FreeArray(request.limits);
  FreeArray(request.displayInstances);
  FreeArray(request.helpTexts);
  FreeArray(request.owners);
  FreeArray(request.changeDiaries);
  FreeArray(request.objectProperties);
}

}  // namespace kq::api::definition
