// Release of values and of the lists of tagged values. A structure's members
// go first, then its arrays, then (when asked) the structure itself.
#include <cstdlib>
#include <cstring>

#include "kq/release.h"

namespace {

// Only the low byte of the flag counts.
bool Wanted(KQBoolean flag) {
  return static_cast<unsigned char>(flag) != 0;
}

// Frees the currency's value text, then each value held in its functional list and that list's
// array, and always the structure itself, since a value holds its currency only through a pointer.
void FreeCurrency(KQCurrencyStruct *currency) {
  if (currency == nullptr) return;
  std::free(currency->value);
  currency->value = nullptr;
  KQFuncCurrencyList &functional = currency->funcList;
  // The loop runs only when the count is nonzero and the array is present, so a null array is
  // never indexed whatever count it carries.
  if (functional.numItems != 0 && functional.items != nullptr) {
    for (uint32_t i = 0; i < functional.numItems; ++i) std::free(functional.items[i].value);
    std::free(functional.items);
  }
  functional.numItems = 0;
  functional.items = nullptr;
  std::free(currency);
}

// The shared shape of KQFieldValueList and KQServerInfoList: a count and an
// array of elements that each end in a value.
template <class List>
void FreeTaggedValueList(List *list, KQBoolean freeStruct) {
  if (list == nullptr) return;
  if (list->numItems != 0 && list->items != nullptr) {
    for (uint32_t i = 0; i < list->numItems; ++i) FreeKQValueStruct(&list->items[i].value, 0);
    std::free(list->items);
  }
  // When the structure is freed, its fields are left alone; otherwise they are reset, so a second
  // call finds a count of 0 and frees nothing.
  if (Wanted(freeStruct)) {
    std::free(list);
    return;
  }
  list->numItems = 0;
  list->items = nullptr;
}

}  // namespace

extern "C" {

// The byte block is freed; a kept structure is reset to a null buffer and length 0, so releasing
// it again does nothing.
KQ_API void FreeKQBufStruct(KQBufStruct *buffer, KQBoolean freeStruct) {
  if (buffer == nullptr) return;
  std::free(buffer->buffer);
  if (Wanted(freeStruct)) {
    std::free(buffer);
    return;
  }
  buffer->buffer = nullptr;
  buffer->length = 0;
}

KQ_API void FreeKQLocStruct(KQLocStruct *locator, KQBoolean freeStruct) {
  if (locator == nullptr) return;
  // Only the union member that locType selects is owned, so any other kind frees nothing;
  // resetting to KQ_LOC_NULL keeps a second call from freeing the same member again.
  if (locator->locType == KQ_LOC_FILENAME) {
    std::free(locator->u.filename);
    locator->u.filename = nullptr;
  } else if (locator->locType == KQ_LOC_BUFFER) {
    FreeKQBufStruct(&locator->u.buf, 0);
  }
  if (Wanted(freeStruct)) {
    std::free(locator);
    return;
  }
  locator->locType = KQ_LOC_NULL;
}

KQ_API void FreeKQAttachStruct(KQAttachStruct *attachment, KQBoolean freeStruct) {
  if (attachment == nullptr) return;
  std::free(attachment->name);
  // The locator is embedded in the attachment, so it is released with freeStruct 0 and only its
  // contents go.
  FreeKQLocStruct(&attachment->loc, 0);
  if (Wanted(freeStruct)) {
    std::free(attachment);
    return;
  }
  attachment->name = nullptr;
  attachment->origSize = 0;
  attachment->compSize = 0;
}

KQ_API void FreeKQByteList(KQByteList *list, KQBoolean freeStruct) {
  if (list == nullptr) return;
  // Like every list, one of count 0 owns no bytes.
  if (list->numItems != 0) std::free(list->bytes);
  if (Wanted(freeStruct)) {
    std::free(list);
    return;
  }
  list->numItems = 0;
  list->bytes = nullptr;
}

KQ_API void FreeKQValueStruct(KQValueStruct *value, KQBoolean freeStruct) {
  if (value == nullptr) return;
  // The five text types share charVal; bytes, attachment, currency and coordinates are held by
  // pointer, so their structures are freed whole, while the other types need nothing freed.
  switch (value->dataType) {
    case KQ_DATA_TYPE_CHAR:
    case KQ_DATA_TYPE_DIARY:
    case KQ_DATA_TYPE_DECIMAL:
    case KQ_DATA_TYPE_VIEW:
    case KQ_DATA_TYPE_DISPLAY:
      std::free(value->u.charVal);
      break;
    case KQ_DATA_TYPE_BYTES:
      FreeKQByteList(value->u.byteListVal, 1);
      break;
    case KQ_DATA_TYPE_ATTACH:
      FreeKQAttachStruct(value->u.attachVal, 1);
      break;
    case KQ_DATA_TYPE_CURRENCY:
      FreeCurrency(value->u.currencyVal);
      break;
    case KQ_DATA_TYPE_COORDS:
      // The coordinate array is freed only for a nonzero count, but the list structure itself is
      // always freed.
      if (value->u.coordListVal != nullptr) {
        if (value->u.coordListVal->numItems != 0) std::free(value->u.coordListVal->items);
        std::free(value->u.coordListVal);
      }
      break;
    default:
      break;  // held inline
  }
  if (Wanted(freeStruct)) {
    std::free(value);
    return;
  }
  // Zeroing a kept value leaves every union pointer null, so releasing it again frees nothing.
  std::memset(value, 0, sizeof *value);
}

// Field-value and server-info lists share one element shape, so both go through the same template.
KQ_API void FreeKQFieldValueList(KQFieldValueList *list, KQBoolean freeStruct) {
  FreeTaggedValueList(list, freeStruct);
}

KQ_API void FreeKQServerInfoList(KQServerInfoList *list, KQBoolean freeStruct) {
  FreeTaggedValueList(list, freeStruct);
}

}  // extern "C"
