// How a fuzz input of the qualifier language over a form the server
// describes is read, shared by the fuzz target, its seeds and the regression
// test. Unlike qualifier_language_inputs.h (a fixed form) the form's fields
// come from the input as a server would describe them, and go through the
// loading that KQLoadKQQualifierStruct does (FillFormFieldEntry) before the
// text is parsed against them without a session.
//
// Input: a byte giving the number of fields (modulo 13); per field its id
// (4 bytes, little-endian), its data type (1 byte, any value), a byte of
// choices (bits 0-1 where its label is: none, the common properties, the
// chosen view's, another view's; bit 2 the label is a number, not a text;
// bit 3 its items are numbered by the server; bit 4 the limit is of another
// type than enumerated; bits 5-7 the number of items), its name and its
// label (each a length byte and that many bytes, cut at the input's end
// and to 254 bytes), then per item a number byte and a name. The rest is
// the qualifier text. A tree that parses must be one the language makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "api/codecs/form_field_loading.h"
#include "codecs/qualifier_form.h"
#include "codecs/qualifier_language.h"
#include "kq/release.h"
#include "qualifier_language_inputs.h"

namespace kq::fuzz {

class FieldInputReader {
 public:
  FieldInputReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
    return value;
  }
  // A length byte and that many bytes, at most 254.
  std::string Text() {
    size_t length = Byte();
    if (length > sizeof(KQNameType) - 1) length = sizeof(KQNameType) - 1;
    if (length > size_ - at_) length = size_ - at_;
    std::string text(reinterpret_cast<const char *>(data_ + at_), length);
    at_ += length;
    return text.c_str();  // a decoded name ends at its first NUL
  }
  std::string Rest() {
    std::string rest(reinterpret_cast<const char *>(data_ + at_), size_ - at_);
    at_ = size_;
    return rest;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
};

inline constexpr KQInternalId kFuzzChosenView = 536870913;
inline constexpr uint32_t kFuzzLabelProperty = 20;

// A display list as a decoder leaves it (C heap): the label, when there is
// one, among the common properties or a view's.
inline KQDisplayInstanceList FuzzDisplay(uint8_t choices, const std::string &label) {
  KQDisplayInstanceList display{};
  const int where = choices & 3;
  if (where == 0) return display;
  auto *property = static_cast<KQPropStruct *>(std::calloc(1, sizeof(KQPropStruct)));
  if (property == nullptr) std::abort();
  property->fieldId = kFuzzLabelProperty;
  if (choices & 4) {
    property->value.dataType = KQ_DATA_TYPE_INTEGER;
    property->value.u.intVal = 7;
  } else {
    property->value.dataType = KQ_DATA_TYPE_CHAR;
    property->value.u.charVal = strdup(label.c_str());
    if (property->value.u.charVal == nullptr) std::abort();
  }
  if (where == 1) {
    display.commonProps = KQPropList{1, property};
    return display;
  }
  auto *view =
      static_cast<KQDisplayInstanceStruct *>(std::calloc(1, sizeof(KQDisplayInstanceStruct)));
  if (view == nullptr) std::abort();
  view->vuiId = where == 2 ? kFuzzChosenView : kFuzzChosenView + 1;
  view->props = KQPropList{1, property};
  display.instances = KQDisplayInstanceStructList{1, view};
  return display;
}

// Returns the parse's result (or the loading's status).
inline int QualifierFieldsInput(const uint8_t *data, size_t size) {
  FieldInputReader in(data, size);
  const uint32_t count = in.Byte() % 13;
  codecs::FormFieldTable table{};
  table.entries = static_cast<codecs::FormFieldEntry *>(
      std::calloc(count > 0 ? count : 1, sizeof(codecs::FormFieldEntry)));
  if (table.entries == nullptr) std::abort();
  int loaded = 0;
  for (uint32_t index = 0; index < count && loaded == 0; ++index) {
    const KQInternalId id = in.Word();
    const uint32_t dataType = in.Byte();
    const uint8_t choices = in.Byte();
    const std::string name = in.Text();
    const std::string label = in.Text();
    const uint32_t itemCount = choices >> 5;
    std::vector<KQNameType> regular(itemCount);
    std::vector<KQEnumItemStruct> custom(itemCount);
    for (uint32_t item = 0; item < itemCount; ++item) {
      const uint8_t number = in.Byte();
      const std::string itemName = in.Text();
      std::memset(regular[item], 0, sizeof(KQNameType));
      std::memcpy(regular[item], itemName.c_str(), itemName.size());
      custom[item] = KQEnumItemStruct{};
      std::memcpy(custom[item].itemName, itemName.c_str(), itemName.size());
      custom[item].itemNumber = number;
    }
    KQFieldLimitStruct limit{};
    limit.dataType = (choices & 16) != 0 ? KQ_DATA_TYPE_CHAR : KQ_DATA_TYPE_ENUM;
    if (limit.dataType == KQ_DATA_TYPE_ENUM) {
      KQEnumLimitsStruct &items = limit.u.enumLimits;
      if (choices & 8) {
        items.listStyle = 2;
        items.u.customList = KQEnumItemList{itemCount, itemCount > 0 ? custom.data() : nullptr};
      } else {
        items.listStyle = 1;
        items.u.regularList = KQNameList{itemCount, itemCount > 0 ? regular.data() : nullptr};
      }
    }
    KQDisplayInstanceList display = FuzzDisplay(choices, label);
    ++table.count;
    loaded = api::FillFormFieldEntry(
        table.entries[index], id, api::FieldDescription{name.c_str(), dataType, &limit, &display},
        kFuzzChosenView);
    // What the entry did not take over stays the caller's.
    FreeKQDisplayInstanceList(&display, 0);
  }
  int result = loaded;
  if (loaded == 0) {
    codecs::QualifierFormContext form{};
    std::strcpy(form.form, "Tickets");
    std::strcpy(form.server, "localhost");
    form.fields = &table;
    const std::string text = in.Rest();
    KQQualifierStruct tree{};
    int position = -1;
    int keywordCell = 0;
    result =
        codecs::ParseQualifierText(nullptr, form, text.c_str(), &tree, &position, &keywordCell);
    if (position < 0 || static_cast<size_t>(position) > std::strlen(text.c_str())) std::abort();
    if (result == 0 && tree.operation != codecs::kConditionNone) CheckCondition(&tree);
    char where[codecs::kParseErrorTextSize];
    codecs::FormatParseErrorPosition(where, position, text.c_str());
    FreeKQQualifierStruct(&tree, 0);
  }
  codecs::FreeFormFieldTable(&table, false);
  return result;
}

// A field of the seeds: id, data type, choices, name, label and items.
struct FuzzField {
  uint32_t id;
  uint8_t dataType;
  uint8_t choices;
  std::string name;
  std::string label;
  std::vector<std::pair<uint8_t, std::string>> items;
};

inline std::string QualifierFieldsBytes(const std::vector<FuzzField> &fields,
                                        const std::string &text) {
  std::string bytes(1, static_cast<char>(fields.size()));
  const auto text8 = [&](const std::string &t) {
    bytes += static_cast<char>(t.size());
    bytes += t;
  };
  for (const FuzzField &field : fields) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((field.id >> (8 * i)) & 0xFF);
    bytes += static_cast<char>(field.dataType);
    bytes += static_cast<char>(field.choices | (field.items.size() << 5));
    text8(field.name);
    text8(field.label);
    for (const auto &item : field.items) {
      bytes += static_cast<char>(item.first);
      text8(item.second);
    }
  }
  return bytes + text;
}

// Forms whose fields are named every way the loading allows, with texts
// that parse against them.
inline std::vector<std::string> QualifierFieldsSeeds() {
  const std::vector<FuzzField> fields = {
      {7, KQ_DATA_TYPE_ENUM, 1, "Status", "Status", {{0, "New"}, {0, "Assigned"}, {0, "Closed"}}},
      {8, KQ_DATA_TYPE_ENUM, 2 | 8, "Priority", "Urgency", {{10, "Low"}, {20, "High"}}},
      {15, KQ_DATA_TYPE_CHAR, 0, "Status History", "", {}},
      {1001, KQ_DATA_TYPE_INTEGER, 3, "Count", "Other View Label", {}},
      {1002, KQ_DATA_TYPE_CURRENCY, 0, "Cost", "", {}},
      {1004, KQ_DATA_TYPE_CHAR, 1 | 4, "Note", "", {}},
      {1003, KQ_DATA_TYPE_TIME, 2, "Created", "Create Date", {}},
  };
  return {
      QualifierFieldsBytes(fields, "'Status' = \"Assigned\" AND 'Urgency' >= \"High\""),
      QualifierFieldsBytes(fields, "'Status History.Closed.TIME' > \"1/2/2020\" OR 'Count' < 3"),
      QualifierFieldsBytes(fields, "'Cost.VALUE' > 10 AND 'Create Date' < $TIMESTAMP$"),
      QualifierFieldsBytes(fields, "'1001' + 1 = 'Count' * 2 AND '1004' LIKE \"%x%\""),
  };
}

}  // namespace kq::fuzz
