/*
 * Writes and reads the backslash-separated currency text. Encoding sizes one zeroed buffer from
 * the text lengths plus fixed room per field, then fills it with snprintf: the header fields
 * first, then each functional currency. Decoding walks a CurrencyReader through the counted value,
 * the counted code, the date, the count and each item's counted value and code. The reader keeps
 * its reads inside the given length, apart from the one lookahead byte. Every failure passes
 * through ReleasePartial, which frees what was allocated so far.
 */
#include "codecs/currency_text.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "codecs/server_text.h"
#include "platform/message_numbers.h"
#include "platform/rpc_runtime.h"

namespace kq::codecs {
namespace {

// Digits a number field of the currency text may have.
constexpr std::size_t kLargestNumberField = 10;
constexpr std::size_t kLargestCodeLength = 3;
// The shortest functional currency: "0\\\\1\\X\\".
constexpr std::size_t kShortestFunctionalCurrency = 7;
// A length field's digits, its backslash and slack for the snprintf NUL.
constexpr std::size_t kFieldRoom = 12;

// Codes need not be NUL-terminated: the scan stops at the array's end, and the length is capped at
// three, so a full "ABCD" array counts as 3.
std::size_t CodeLength(const KQCurrencyCodeType code) {
  const std::size_t length = strnlen(code, sizeof(KQCurrencyCodeType));
  return length < kLargestCodeLength ? length : kLargestCodeLength;
}

// A reader over [position, end); the byte at `end` is the lookahead.
class CurrencyReader {
 public:
  CurrencyReader(const char *text, std::size_t length) : position_(text), end_(text + length) {}

  std::size_t Left() const { return static_cast<std::size_t>(end_ - position_); }

  // A number field of at most 10 characters; false when no backslash ends
  // it in time, or it is empty and `mayBeEmpty` is false.
  bool Number(int64_t *value, bool mayBeEmpty, std::size_t *fieldLength = nullptr,
              bool isUnsigned = false) {
    // The backslash must lie within eleven bytes and inside the text: ten digits and their
    // terminator. In "12345678901" followed by a backslash none is found in time, so the field
    // fails.
    const std::size_t span = Left() < kLargestNumberField + 1 ? Left() : kLargestNumberField + 1;
    const char *end = static_cast<const char *>(std::memchr(position_, kSeparator, span));
    if (end == nullptr || (end == position_ && !mayBeEmpty)) return false;
    char digits[kLargestNumberField + 1] = {};
    std::memcpy(digits, position_, static_cast<std::size_t>(end - position_));
    *value = isUnsigned ? int64_t{ConvertUnsigned(digits)} : int64_t{ConvertSigned(digits)};
    if (fieldLength != nullptr) *fieldLength = static_cast<std::size_t>(end - position_);
    position_ = end + 1;
    return true;
  }

  // A length field and that many bytes ended by a backslash right behind
  // them, all inside the text.
  bool Counted(const char **bytes, std::size_t *length, bool mayBeEmpty) {
    int64_t value = 0;
    // The count must be smaller than what is left, so position_[value] lies inside the text and
    // must be the closing backslash. For "3\abc\" the field gives 3, four bytes remain and byte 3
    // is the backslash, so the bytes are "abc" and the reader moves past that backslash.
    if (!Number(&value, mayBeEmpty) || value < 0 || static_cast<uint64_t>(value) >= Left() ||
        position_[value] != kSeparator)
      return false;
    *bytes = position_;
    *length = static_cast<std::size_t>(value);
    position_ += value + 1;
    return true;
  }

  // A functional code: a length of 1 to 3, those characters, and the field
  // ended by the next backslash.
  bool FunctionalCode(KQCurrencyCodeType code) {
    int64_t length = 0;
    // Only the declared number of characters is copied, and characters between them and the next
    // backslash are passed over, so "2\EURO" and its backslash yield "EU". A field shorter than
    // its length, as "3\EU" and a backslash, fails.
    if (!Number(&length, false) || length < 1 ||
        length > static_cast<int64_t>(kLargestCodeLength) ||
        static_cast<std::size_t>(length) > Left())
      return false;
    const char *end = static_cast<const char *>(std::memchr(position_, kSeparator, Left()));
    if (end == nullptr || end - position_ < length) return false;
    std::memcpy(code, position_, static_cast<std::size_t>(length));
    code[length] = '\0';
    position_ = end + 1;
    return true;
  }

  // When the text is used up this reads the byte at end_, which the caller must be able to read.
  char Lookahead() const { return *position_; }

 private:
  const char *position_;
  const char *end_;
};

char *CopyText(const char *bytes, std::size_t length) {
  auto *copy = static_cast<char *>(rpc::AllocateZeroed(length + 1));
  if (copy != nullptr && length != 0) std::memcpy(copy, bytes, length);
  return copy;
}

// Items are allocated zeroed and numItems is set before any is filled, so values not yet read are
// still null when this frees them.
void ReleasePartial(KQCurrencyStruct *currency) {
  std::free(currency->value);
  currency->value = nullptr;
  KQFuncCurrencyList &functional = currency->funcList;
  if (functional.items != nullptr) {
    for (uint32_t index = 0; index < functional.numItems; ++index)
      std::free(functional.items[index].value);
    std::free(functional.items);
  }
  functional.numItems = 0;
  functional.items = nullptr;
}

}  // namespace

int EncodeCurrencyValue(const KQCurrencyStruct *currency, char **text) {
  if (text == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  *text = nullptr;
  if (currency == nullptr || currency->value == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  const KQFuncCurrencyList &functional = currency->funcList;
  // A null item array writes a count of zero, whatever numItems says.
  const uint32_t count = functional.items != nullptr ? functional.numItems : 0;
  // Room for the value text, four number fields of kFieldRoom bytes each, a code and the NUL. Each
  // functional currency adds its value, two fields and a code.
  std::size_t size = std::strlen(currency->value) + 4 * kFieldRoom + kLargestCodeLength + 1;
  for (uint32_t index = 0; index < count; ++index) {
    const char *value = functional.items[index].value;
    size += (value != nullptr ? std::strlen(value) : 0) + 2 * kFieldRoom + kLargestCodeLength;
  }
  auto *buffer = static_cast<char *>(rpc::AllocateZeroed(size));
  if (buffer == nullptr) return KQ_ERROR_NO_MEMORY;
  const std::size_t codeLength = CodeLength(currency->currencyCode);
  // For value "12.50", code "USD", date 0 and no items this writes "5\12.50\3\USD\0\0" and a final
  // backslash.
  std::size_t used = static_cast<std::size_t>(std::snprintf(
      buffer, size, "%zu\\%s\\%zu\\%.*s\\%" PRIu32 "\\%" PRIu32 "\\", std::strlen(currency->value),
      currency->value, codeLength, static_cast<int>(codeLength), currency->currencyCode,
      static_cast<uint32_t>(currency->conversionDate), count));
  for (uint32_t index = 0; index < count; ++index) {
    const KQFuncCurrencyStruct &item = functional.items[index];
    const char *value = item.value != nullptr ? item.value : "";
    const std::size_t itemCodeLength = CodeLength(item.currencyCode);
    used += static_cast<std::size_t>(
        std::snprintf(buffer + used, size - used, "%zu\\%s\\%zu\\%.*s\\", std::strlen(value), value,
                      itemCodeLength, static_cast<int>(itemCodeLength), item.currencyCode));
  }
  *text = buffer;
  return 0;
}

int DecodeCurrencyValue(const char *text, std::size_t length, KQCurrencyStruct *currency) {
  if (currency == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  *currency = KQCurrencyStruct{};
  if (text == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  if (length == 0) return 0;

  CurrencyReader reader(text, length);
  auto fail = [&](int error) {
    ReleasePartial(currency);
    return error;
  };
  const char *bytes = nullptr;
  std::size_t size = 0;
  if (!reader.Counted(&bytes, &size, false)) return fail(KQ_ERROR_MALFORMED_TEXT);
  currency->value = CopyText(bytes, size);
  if (currency->value == nullptr) return fail(KQ_ERROR_NO_MEMORY);
  // The code may be empty. The struct was zeroed, so bytes after the copied ones stay zero.
  if (!reader.Counted(&bytes, &size, true) || size > kLargestCodeLength)
    return fail(KQ_ERROR_MALFORMED_TEXT);
  std::memcpy(currency->currencyCode, bytes, size);

  int64_t date = 0;
  int64_t count = 0;
  std::size_t countLength = 0;
  if (!reader.Number(&date, true, nullptr, true) || !reader.Number(&count, true, &countLength) ||
      count < 0)
    return fail(KQ_ERROR_MALFORMED_TEXT);
  currency->conversionDate = static_cast<KQTimestamp>(static_cast<uint32_t>(date));
  if (count == 0) {
    // The empty list ends the text: what follows must be a backslash.
    if (countLength != 1 || reader.Lookahead() != kSeparator) return fail(KQ_ERROR_MALFORMED_TEXT);
    return 0;
  }
  // Each functional currency takes at least seven bytes, so the count may not exceed what is left
  // divided by seven. With 20 bytes left at most 2 pass, and a huge count is refused before any
  // allocation.
  if (static_cast<uint64_t>(count) > reader.Left() / kShortestFunctionalCurrency)
    return fail(KQ_ERROR_MALFORMED_TEXT);

  KQFuncCurrencyList &functional = currency->funcList;
  functional.items = static_cast<KQFuncCurrencyStruct *>(
      rpc::AllocateZeroed(static_cast<std::size_t>(count) * sizeof(KQFuncCurrencyStruct)));
  if (functional.items == nullptr) return fail(KQ_ERROR_NO_MEMORY);
  // numItems is set only once the zeroed array exists, so ReleasePartial sees null values for the
  // items not yet read.
  functional.numItems = static_cast<uint32_t>(count);
  for (KQFuncCurrencyStruct &item : std::span(functional.items, functional.numItems)) {
    if (!reader.Counted(&bytes, &size, true)) return fail(KQ_ERROR_MALFORMED_TEXT);
    item.value = CopyText(bytes, size);
    if (item.value == nullptr) return fail(KQ_ERROR_NO_MEMORY);
    if (!reader.FunctionalCode(item.currencyCode)) return fail(KQ_ERROR_MALFORMED_TEXT);
  }
  return 0;
}

int DecodeCurrencyValue(const char *text, KQCurrencyStruct *currency) {
  return DecodeCurrencyValue(text, text != nullptr ? std::strlen(text) : 0, currency);
}

}  // namespace kq::codecs
