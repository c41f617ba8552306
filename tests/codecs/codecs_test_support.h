// Values for the codec tests: owners that release what decoders built, a
// sample of every data type whose server text form reads back, and a deep
// comparison.
#pragma once

#include <cstring>
#include <vector>

#include "kq/release.h"
#include "kq/wire_types.h"

namespace kq::test {

// A decoded value, released at the end of its scope.
struct OwnedValue {
  KQValueStruct value{};
  OwnedValue() = default;
  OwnedValue(const OwnedValue &) = delete;
  OwnedValue &operator=(const OwnedValue &) = delete;
  ~OwnedValue() { FreeKQValueStruct(&value, 0); }
};

inline bool SameText(const char *a, const char *b) {
  return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

inline bool SameCurrency(const KQCurrencyStruct *a, const KQCurrencyStruct *b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (!SameText(a->value, b->value) || std::strcmp(a->currencyCode, b->currencyCode) != 0 ||
      a->conversionDate != b->conversionDate || a->funcList.numItems != b->funcList.numItems)
    return false;
  for (uint32_t i = 0; i < a->funcList.numItems; ++i) {
    if (!SameText(a->funcList.items[i].value, b->funcList.items[i].value) ||
        std::strcmp(a->funcList.items[i].currencyCode, b->funcList.items[i].currencyCode) != 0)
      return false;
  }
  return true;
}

// Equal as the server text form carries them: a NULL text and an empty
// one are the same, as are a NULL list and an empty one.
inline bool SameValue(const KQValueStruct &a, const KQValueStruct &b) {
  if (a.dataType != b.dataType) return false;
  switch (a.dataType) {
    case KQ_DATA_TYPE_NULL:
      return true;
    case KQ_DATA_TYPE_REAL:
      return a.u.realVal == b.u.realVal;
    case KQ_DATA_TYPE_CHAR:
    case KQ_DATA_TYPE_DIARY:
    case KQ_DATA_TYPE_DECIMAL:
    case KQ_DATA_TYPE_VIEW:
    case KQ_DATA_TYPE_DISPLAY:
      return SameText(a.u.charVal, b.u.charVal);
    case KQ_DATA_TYPE_BYTES: {
      const KQByteList *x = a.u.byteListVal;
      const KQByteList *y = b.u.byteListVal;
      const uint32_t xCount = x != nullptr ? x->numItems : 0;
      const uint32_t yCount = y != nullptr ? y->numItems : 0;
      return (x != nullptr ? x->type : 0) == (y != nullptr ? y->type : 0) && xCount == yCount &&
             (xCount == 0 || std::memcmp(x->bytes, y->bytes, xCount) == 0);
    }
    case KQ_DATA_TYPE_CURRENCY:
      return SameCurrency(a.u.currencyVal, b.u.currencyVal);
    case KQ_DATA_TYPE_COORDS: {
      const KQCoordList *x = a.u.coordListVal;
      const KQCoordList *y = b.u.coordListVal;
      const uint32_t xCount = x != nullptr ? x->numItems : 0;
      const uint32_t yCount = y != nullptr ? y->numItems : 0;
      return xCount == yCount &&
             (xCount == 0 || std::memcmp(x->items, y->items, xCount * sizeof(KQCoordStruct)) == 0);
    }
    default:
      return a.u.ulongVal == b.u.ulongVal;  // the 32-bit members
  }
}

// One value of every data type whose text reads back as it was written
// (an attachment's text lacks the locator its reader wants), pointing into
// storage that lives as long as the process.
inline const std::vector<KQValueStruct> &SampleValues() {
  static unsigned char bytes[] = {0x00, 0x7F, 0x80, 0xFF};
  static KQByteList byteList{3, 4, bytes};
  static KQCoordStruct points[] = {{-1, 2}, {2147483647, -2147483647 - 1}};
  static KQCoordList coordinates{2, points};
  static KQCoordList noCoordinates{0, nullptr};
  static char amount[] = "12.50";
  static char converted[] = "13.75";
  static KQFuncCurrencyStruct functional[] = {{converted, "EUR"}, {amount, "USD"}};
  static KQCurrencyStruct currency{amount, "USD", 1700000000, {2, functional}};
  static KQCurrencyStruct plainCurrency{amount, "", 0, {0, nullptr}};
  static char text[] = "with \\ backslash\\";
  static char utf8[] = "Grüße, 日本";
  static char empty[] = "";
  static const std::vector<KQValueStruct> values = [] {
    std::vector<KQValueStruct> all;
    auto add = [&](uint32_t type, auto set) {
      KQValueStruct value{type, {}};
      set(value.u);
      all.push_back(value);
    };
    add(KQ_DATA_TYPE_NULL, [](auto &) {});
    add(KQ_DATA_TYPE_KEYWORD, [](auto &u) { u.keyNum = 53; });
    add(KQ_DATA_TYPE_INTEGER, [](auto &u) { u.intVal = -2147483647 - 1; });
    add(KQ_DATA_TYPE_REAL, [](auto &u) { u.realVal = -1234.5625; });
    add(KQ_DATA_TYPE_CHAR, [](auto &u) { u.charVal = text; });
    add(KQ_DATA_TYPE_CHAR, [](auto &u) { u.charVal = empty; });
    add(KQ_DATA_TYPE_DIARY, [](auto &u) { u.diaryVal = utf8; });
    add(KQ_DATA_TYPE_ENUM, [](auto &u) { u.enumVal = 4294967295u; });
    add(KQ_DATA_TYPE_TIME, [](auto &u) { u.timeVal = -1; });
    add(KQ_DATA_TYPE_BITMASK, [](auto &u) { u.maskVal = 0x80000001u; });
    add(KQ_DATA_TYPE_BYTES, [](auto &u) { u.byteListVal = &byteList; });
    add(KQ_DATA_TYPE_DECIMAL, [](auto &u) { u.decimalVal = amount; });
    add(KQ_DATA_TYPE_CURRENCY, [](auto &u) { u.currencyVal = &currency; });
    add(KQ_DATA_TYPE_CURRENCY, [](auto &u) { u.currencyVal = &plainCurrency; });
    add(KQ_DATA_TYPE_DATE, [](auto &u) { u.dateVal = 5373120; });
    add(KQ_DATA_TYPE_TIME_OF_DAY, [](auto &u) { u.timeOfDayVal = 86399; });
    add(KQ_DATA_TYPE_ULONG, [](auto &u) { u.ulongVal = 4000000000u; });
    add(KQ_DATA_TYPE_COORDS, [](auto &u) { u.coordListVal = &coordinates; });
    add(KQ_DATA_TYPE_COORDS, [](auto &u) { u.coordListVal = &noCoordinates; });
    add(KQ_DATA_TYPE_VIEW, [](auto &u) { u.viewVal = text; });
    add(KQ_DATA_TYPE_DISPLAY, [](auto &u) { u.displayVal = utf8; });
    return all;
  }();
  return values;
}

}  // namespace kq::test
