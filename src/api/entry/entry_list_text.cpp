#include "api/entry/entry_list_text.h"

#include "codecs/currency_text.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "kq/crypto.h"
#include "kq/heap.h"
#include "platform/byte_cursor.h"
#include "platform/charset.h"
#include "platform/message_numbers.h"
#include "platform/reply_budget.h"
#include "platform/rpc_runtime.h"
#include "platform/text.h"
#include "platform/xdr_runtime.h"
#include "wire/charset_conversion.h"
#include "wire/wire_filters.h"

namespace kq::entry {

namespace {

using platform::ByteCursor;

constexpr char kLineEnd = '\n';
constexpr char kSeparator = '\\';
constexpr char kIdPartSeparator = '|';
constexpr char kAttachmentSeparator = ';';
constexpr uint32_t kEntryIdField = 1;
constexpr std::size_t kEntryIdPartLength = sizeof(KQEntryIdType) - 1;
constexpr std::size_t kAliasLength = sizeof(KQNameType) - 1;
constexpr std::size_t kXdrDoubleBytes = 8;
// The fewest bytes a value takes in the text ("2\0\" and, but for the last
// value, the byte passed over); a field line takes at least a digit and its
// line end.
constexpr uint64_t kMinValueBytes = 4;
constexpr uint64_t kMinFieldLineBytes = 2;
// From this protocol version on, a multi-form field line carries the
// function code.
constexpr int kFirstVersionWithFunctionCodes = 17;
// A real travels as base64 of its XDR form; longer texts are copied to the
// heap to be terminated.
constexpr std::size_t kShortRealText = 64;

constexpr int kMalformed = KQ_ERROR_MALFORMED_TEXT;
constexpr int kNoMemory = KQ_ERROR_OUT_OF_MEMORY;

// Releases what a decoder built when it is not handed over.
template <class Record>
class Building {
 public:
  Building(xdrproc_t filter, Record *record) : filter_(filter), record_(record) {}
  ~Building() {
    if (record_ != nullptr) xdr::FreeDecoded(filter_, record_);
  }
  void Keep() { record_ = nullptr; }

 private:
  xdrproc_t filter_;
  Record *record_;
};

// A block that server texts are converted into before they are copied at
// their own size, so that a conversion costs no block of its own.
struct ConversionBuffer {
  char *bytes = nullptr;
  std::size_t size = 0;
  ConversionBuffer() = default;
  ConversionBuffer(const ConversionBuffer &) = delete;
  ConversionBuffer &operator=(const ConversionBuffer &) = delete;
  ~ConversionBuffer() { rpc::Release(bytes); }
};

int CopyPlainText(std::string_view bytes, char **text) {
  char *copy = static_cast<char *>(rpc::Allocate(bytes.size() + 1));
  if (copy == nullptr) return kNoMemory;
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  copy[bytes.size()] = '\0';
  *text = copy;
  return 0;
}

// Converts server text into `buffer` (grown as needed, kept by the caller)
// and gives the result; text that does not convert is given as it came.
// False when memory runs out.
bool ConvertServerText(const EntryListTextContext &context, std::string_view bytes,
                       ConversionBuffer &buffer, std::string_view *text) {
  const std::size_t room = platform::ConversionBufferSize(bytes.size());
  if (room > buffer.size) {
    char *larger = static_cast<char *>(rpc::Allocate(room));
    if (larger == nullptr) return false;
    rpc::Release(buffer.bytes);
    buffer.bytes = larger;
    buffer.size = room;
  }
  std::size_t length = 0;
  if (!wire::ConvertForClient(bytes.data(), bytes.size(), buffer.bytes, room, &length,
                              context.serverCharSet, context.clientCharSet)) {
    *text = bytes;
    return true;
  }
  *text = std::string_view(buffer.bytes, length);
  return true;
}

// What the values of one text share while they are read: the session's
// character sets and the buffers conversions reuse, one for values and one
// for the id of the entry under way (kept while its values are read).
struct TextReader {
  const EntryListTextContext &context;
  ConversionBuffer values;
  ConversionBuffer ids;

  explicit TextReader(const EntryListTextContext &textContext) : context(textContext) {}
  bool converts() const { return context.clientCharSet != context.serverCharSet; }
  // A new terminated copy of server bytes in the client's set: 0 or 154.
  int CopyText(std::string_view bytes, char **text) {
    std::string_view converted = bytes;
    if (converts() && !ConvertServerText(context, bytes, values, &converted)) return kNoMemory;
    return CopyPlainText(converted, text);
  }
};

int32_t NumberOf(std::string_view bytes) {
  return platform::TextToLong(bytes);
}

double DecodeRealText(std::string_view bytes, int *error) {
  char shortCopy[kShortRealText];
  char *text = shortCopy;
  if (bytes.size() >= sizeof shortCopy) {
    if (int failed = CopyPlainText(bytes, &text)) {
      *error = failed;
      return 0;
    }
  } else {
    std::memcpy(shortCopy, bytes.data(), bytes.size());
    shortCopy[bytes.size()] = '\0';
  }
  unsigned char *decoded = nullptr;
  int32_t count = 0;
  double value = 0;
  if (KQDecodeBase64(text, &decoded, &count) == 0 &&
      !DecodeXdrDouble(decoded, static_cast<std::size_t>(count), &value))
    value = 0;
  KQFree(decoded);
  if (text != shortCopy) rpc::Release(text);
  return value;
}

// Byte-list type "\" size N "\" and N raw bytes. A missing separator leaves
// the members after it at 0.
int DecodeByteList(std::string_view bytes, KQByteList **out) {
  KQByteList *list = rpc::AllocateZeroedArray<KQByteList>(1);
  if (list == nullptr) return kNoMemory;
  *out = list;
  ByteCursor cursor(bytes.data(), bytes.size());
  int32_t type = 0;
  if (!cursor.ReadNumber(kSeparator, &type)) return 0;
  list->type = static_cast<uint32_t>(type);
  std::string_view sizeField;
  if (!cursor.TakeUntil(kSeparator, &sizeField)) return 0;
  const int32_t size = NumberOf(sizeField);
  if (size < 0) return kMalformed;
  const auto count = static_cast<uint32_t>(size);
  std::string_view content;
  if (!cursor.Take(count, &content)) return kMalformed;
  if (count == 0) return 0;
  list->bytes = static_cast<unsigned char *>(rpc::Allocate(count));
  if (list->bytes == nullptr) return kNoMemory;
  std::memcpy(list->bytes, content.data(), count);
  list->numItems = count;
  return 0;
}

// Original size ";" compressed size ";" name: the sizes and name of an
// attachment without its contents.
int DecodeAttachment(TextReader &reader, std::string_view bytes, KQAttachStruct **out) {
  KQAttachStruct *attachment = rpc::AllocateZeroedArray<KQAttachStruct>(1);
  if (attachment == nullptr) return kNoMemory;
  *out = attachment;
  attachment->loc.locType = KQ_LOC_NULL;
  ByteCursor cursor(bytes.data(), bytes.size());
  std::string_view field;
  if (!cursor.TakeUntil(kAttachmentSeparator, &field)) return 0;
  attachment->origSize = NumberOf(field);
  if (!cursor.TakeUntil(kAttachmentSeparator, &field)) return 0;
  attachment->compSize = NumberOf(field);
  std::string_view name;
  cursor.Take(cursor.remaining(), &name);
  return reader.CopyText(name, &attachment->name);
}

// The currency text of a value. Its reader looks at the byte after the text
// (the byte every value is followed by); a value at the very end of the
// text is read from a terminated copy instead.
int DecodeCurrency(std::string_view bytes, bool followed, KQCurrencyStruct **out) {
  KQCurrencyStruct *currency = rpc::AllocateZeroedArray<KQCurrencyStruct>(1);
  if (currency == nullptr) return kNoMemory;
  int result = 0;
  if (followed) {
    result = codecs::DecodeCurrencyValue(bytes.data(), bytes.size(), currency);
  } else {
    char *text = nullptr;
    result = CopyPlainText(bytes, &text);
    if (result == 0) result = codecs::DecodeCurrencyValue(text, bytes.size(), currency);
    rpc::Release(text);
  }
  if (result != 0) {
    rpc::Release(currency);
    return result;
  }
  *out = currency;
  return 0;
}

// The L bytes of a value, stored by its data type.
int DecodeValueBytes(TextReader &reader, std::string_view bytes, bool followed,
                     KQValueStruct *value) {
  switch (value->dataType) {
    case KQ_DATA_TYPE_KEYWORD:
      value->u.keyNum = static_cast<uint32_t>(NumberOf(bytes));
      return 0;
    case KQ_DATA_TYPE_DATE:
      value->u.dateVal = NumberOf(bytes);
      return 0;
    case KQ_DATA_TYPE_INTEGER:
      value->u.intVal = NumberOf(bytes);
      return 0;
    case KQ_DATA_TYPE_ENUM:
      value->u.enumVal = static_cast<uint32_t>(NumberOf(bytes));
      return 0;
    case KQ_DATA_TYPE_TIME:
      value->u.timeVal = NumberOf(bytes);
      return 0;
    case KQ_DATA_TYPE_BITMASK:
      value->u.maskVal = static_cast<uint32_t>(NumberOf(bytes));
      return 0;
    case KQ_DATA_TYPE_TIME_OF_DAY:
      value->u.timeOfDayVal = NumberOf(bytes);
      return 0;
    case KQ_DATA_TYPE_REAL: {
      int error = 0;
      value->u.realVal = DecodeRealText(bytes, &error);
      return error;
    }
    case KQ_DATA_TYPE_CHAR:
    case KQ_DATA_TYPE_DIARY:
    case KQ_DATA_TYPE_DECIMAL:
    case KQ_DATA_TYPE_VIEW:
    case KQ_DATA_TYPE_DISPLAY:
      return reader.CopyText(bytes, &value->u.charVal);
    case KQ_DATA_TYPE_BYTES:
      return DecodeByteList(bytes, &value->u.byteListVal);
    case KQ_DATA_TYPE_ATTACH:
      return DecodeAttachment(reader, bytes, &value->u.attachVal);
    case KQ_DATA_TYPE_CURRENCY:
      return DecodeCurrency(bytes, followed, &value->u.currencyVal);
    default:
      // Other types keep the type read and no value.
      return 0;
  }
}

// Data type "\" length L "\", L bytes, and one byte passed over (the last
// value of a text may end without it).
int ReadValue(TextReader &reader, ByteCursor &cursor, KQValueStruct *value) {
  uint32_t dataType = 0;
  uint32_t length = 0;
  std::string_view bytes;
  if (!cursor.ReadCount(kSeparator, &dataType) || !cursor.ReadCount(kSeparator, &length) ||
      !cursor.Take(length, &bytes))
    return kMalformed;
  const bool followed = !cursor.empty();
  cursor.Skip(followed ? 1 : 0);
  value->dataType = dataType;
  return DecodeValueBytes(reader, bytes, followed, value);
}

// An item of a freshly allocated array, all zero before it is filled. A
// value whose type the text names without its contents keeps the type alone,
// and its release then reads the union's pointer: every byte of the union
// must be zero, which a value-initialized record does not promise beyond its
// first member.
template <class Item>
void ClearItem(Item *item) {
  std::memset(static_cast<void *>(item), 0, sizeof *item);
}

struct Counts {
  uint32_t items = 0;
  uint32_t matches = 0;
  uint32_t fields = 0;
};

bool ReadCounts(ByteCursor &cursor, Counts *counts) {
  return cursor.ReadCount(kLineEnd, &counts->items) &&
         cursor.ReadCount(kLineEnd, &counts->matches) &&
         cursor.ReadCount(kLineEnd, &counts->fields) &&
         counts->fields <= cursor.remaining() / kMinFieldLineBytes;
}

// The field ids of a list of one form, on the heap of the decoders.
struct FieldIds {
  uint32_t *ids = nullptr;
  ~FieldIds() { rpc::Release(ids); }
};

// One entry: its id line, then a value for each field. Its arrays are made
// at their size once and filled as they are read; the counts grow with what
// is filled, so that a failure releases only what was made. The entry owns
// three blocks (the value list, its items, the id parts) and one per value
// that holds a text or a record.
int DecodeEntry(TextReader &reader, ByteCursor &cursor, const uint32_t *fieldIds,
                uint32_t fieldCount, KQEntryListFieldValueStruct *entry) {
  auto *values = static_cast<KQFieldValueList *>(rpc::Allocate(sizeof(KQFieldValueList)));
  if (values == nullptr) return kNoMemory;
  *values = KQFieldValueList{0, nullptr};
  entry->entryValues = values;
  if (fieldCount != 0) {
    values->items = static_cast<KQFieldValueStruct *>(
        rpc::Allocate(std::size_t{fieldCount} * sizeof(KQFieldValueStruct)));
    if (values->items == nullptr) return kNoMemory;
  }
  std::string_view idText;
  if (!cursor.TakeUntil(kLineEnd, &idText)) return kMalformed;
  if (reader.converts() && !ConvertServerText(reader.context, idText, reader.ids, &idText))
    return kNoMemory;
  if (int failed = SplitEntryId(idText, &entry->entryId)) return failed;
  for (uint32_t j = 0; j < fieldCount; ++j) {
    KQFieldValueStruct &item = values->items[j];
    ClearItem(&item);
    item.fieldId = fieldIds[j];
    values->numItems = j + 1;
    int result = 0;
    if (item.fieldId == kEntryIdField) {
      // The entry id itself, as its text; it takes no bytes of the list.
      item.value.dataType = KQ_DATA_TYPE_CHAR;
      result = CopyPlainText(idText, &item.value.u.charVal);
    } else {
      result = ReadValue(reader, cursor, &item.value);
    }
    if (result != 0) return result;
  }
  return 0;
}

int DecodeFieldLine(ByteCursor &cursor, bool withFunctionCode,
                    KQMultiSchemaFieldFuncStruct *field) {
  std::string_view line;
  if (!cursor.TakeUntil(kLineEnd, &line)) return kMalformed;
  ByteCursor fields(line.data(), line.size());
  int32_t number = 0;
  if (!fields.ReadNumber(kSeparator, &number)) return kMalformed;
  field->fieldId = static_cast<uint32_t>(number);
  if (withFunctionCode && !fields.ReadNumber(kSeparator, &field->funcId)) return kMalformed;
  std::string_view alias;
  fields.Take(std::min(fields.remaining(), kAliasLength), &alias);
  std::memcpy(field->queryFromAlias, alias.data(), alias.size());
  field->queryFromAlias[alias.size()] = '\0';
  return 0;
}

}  // namespace

int CopyServerText(const EntryListTextContext &context, std::string_view bytes, char **text) {
  *text = nullptr;
  TextReader reader(context);
  return reader.CopyText(bytes, text);
}

int SplitEntryId(std::string_view text, KQEntryIdList *parts) {
  parts->numItems = 0;
  parts->items = nullptr;
  const auto count =
      static_cast<uint32_t>(std::count(text.begin(), text.end(), kIdPartSeparator)) + 1;
  KQEntryIdType *items = rpc::AllocateZeroedArray<KQEntryIdType>(count);
  if (items == nullptr) return kNoMemory;
  for (uint32_t i = 0; i < count; ++i) {
    const std::size_t end = std::min(text.find(kIdPartSeparator), text.size());
    const std::size_t kept = std::min(end, kEntryIdPartLength);
    std::memcpy(items[i], text.data(), kept);
    items[i][kept] = '\0';
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  parts->numItems = count;
  parts->items = items;
  return 0;
}

bool EqualEntryIdLists(const KQEntryIdList *a, const KQEntryIdList *b) {
  if (a == nullptr || b == nullptr || a->numItems != b->numItems) return false;
  for (uint32_t i = 0; i < a->numItems; ++i) {
    if (std::strncmp(a->items[i], b->items[i], sizeof(KQEntryIdType)) != 0) return false;
  }
  return true;
}

bool DecodeXdrDouble(const unsigned char *bytes, std::size_t length, double *value) {
  if (bytes == nullptr || length < kXdrDoubleBytes) return false;
  unsigned char copy[kXdrDoubleBytes];
  std::memcpy(copy, bytes, sizeof copy);
  xdr::MemoryStream stream(copy, sizeof copy, XDR_DECODE);
  return xdr_double(stream.get(), value) != 0;
}

int DecodeEntryListText(const EntryListTextContext &context, const char *text, std::size_t length,
                        KQEntryListFieldValueList *entries, uint32_t *matches) {
  entries->numItems = 0;
  entries->items = nullptr;
  ByteCursor cursor(text, length);
  Counts counts;
  if (!ReadCounts(cursor, &counts)) return kMalformed;
  if (matches != nullptr) *matches = counts.matches;
  FieldIds fields;
  if (counts.fields != 0) {
    fields.ids = rpc::AllocateZeroedArray<uint32_t>(counts.fields);
    if (fields.ids == nullptr) return kNoMemory;
  }
  uint64_t idFields = 0;
  for (uint32_t j = 0; j < counts.fields; ++j) {
    int32_t id = 0;
    if (!cursor.ReadNumber(kLineEnd, &id)) return kMalformed;
    fields.ids[j] = static_cast<uint32_t>(id);
    if (fields.ids[j] == kEntryIdField) ++idFields;
  }
  // Every entry takes at least its id line's end and the minimum of each
  // value read from the text; the entry-id fields, which take no bytes,
  // are held to one per byte too.
  const uint64_t left = cursor.remaining();
  const uint64_t items = counts.items;
  const uint64_t valueFields = counts.fields - idFields;
  if (items > left || items * idFields > left || items * valueFields * kMinValueBytes > left)
    return kMalformed;
  if (items == 0) return 0;

  // The entries are filled in order; the count covers those begun.
  KQEntryListFieldValueList built{
      0, static_cast<KQEntryListFieldValueStruct *>(
             rpc::Allocate(static_cast<std::size_t>(items) * sizeof(KQEntryListFieldValueStruct)))};
  if (built.items == nullptr) return kNoMemory;
  Building<KQEntryListFieldValueList> guard(
      reinterpret_cast<xdrproc_t>(xdr_KQEntryListFieldValueList), &built);
  TextReader reader(context);
  for (uint32_t i = 0; i < counts.items; ++i) {
    KQEntryListFieldValueStruct &entry = built.items[i];
    entry = KQEntryListFieldValueStruct{};
    built.numItems = i + 1;
    if (int failed = DecodeEntry(reader, cursor, fields.ids, counts.fields, &entry)) return failed;
  }
  guard.Keep();
  *entries = built;
  return 0;
}

int DecodeMultiSchemaEntryListText(const EntryListTextContext &context, const char *text,
                                   std::size_t length, KQMultiSchemaFieldFuncValueListList *rows,
                                   uint32_t *matches) {
  rows->numItems = 0;
  rows->items = nullptr;
  ByteCursor cursor(text, length);
  Counts counts;
  if (!ReadCounts(cursor, &counts)) return kMalformed;
  if (matches != nullptr) *matches = counts.matches;
  // The descriptions are copied into every row, so they are read into a
  // row-shaped list first.
  KQMultiSchemaFieldFuncValueList fields{counts.fields, nullptr};
  if (counts.fields != 0) {
    fields.items = rpc::AllocateZeroedArray<KQMultiSchemaFieldFuncValueStruct>(counts.fields);
    if (fields.items == nullptr) return kNoMemory;
  }
  Building<KQMultiSchemaFieldFuncValueList> fieldsGuard(
      reinterpret_cast<xdrproc_t>(xdr_KQMultiSchemaFieldFuncValueList), &fields);
  const bool withFunctionCodes = context.serverVersion >= kFirstVersionWithFunctionCodes;
  for (uint32_t j = 0; j < counts.fields; ++j) {
    if (int failed = DecodeFieldLine(cursor, withFunctionCodes, &fields.items[j].fieldFunc))
      return failed;
  }
  const uint64_t left = cursor.remaining();
  const uint64_t items = counts.items;
  if (items * counts.fields * kMinValueBytes > left) return kMalformed;
  if (items == 0) return 0;
  // Rows of no fields take no bytes of the text: how many a text may make
  // is held to what decoding a reply of its size may allocate, by the
  // budget charging on the thread or else by one of the decoder's own.
  std::optional<rpc::TextDecodeBudget> ownBudget;
  if (rpc::ChargingBudget() == nullptr) ownBudget.emplace(length);

  KQMultiSchemaFieldFuncValueListList built{
      counts.items, rpc::AllocateZeroedArray<KQMultiSchemaFieldFuncValueList>(items)};
  if (built.items == nullptr) return kNoMemory;
  Building<KQMultiSchemaFieldFuncValueListList> guard(
      reinterpret_cast<xdrproc_t>(xdr_KQMultiSchemaFieldFuncValueListList), &built);
  TextReader reader(context);
  for (uint32_t i = 0; i < counts.items; ++i) {
    KQMultiSchemaFieldFuncValueList &row = built.items[i];
    if (counts.fields == 0) continue;
    // Filled in order; the count covers the items begun.
    row.items = static_cast<KQMultiSchemaFieldFuncValueStruct *>(
        rpc::Allocate(std::size_t{counts.fields} * sizeof(KQMultiSchemaFieldFuncValueStruct)));
    if (row.items == nullptr) return kNoMemory;
    for (uint32_t j = 0; j < counts.fields; ++j) {
      KQMultiSchemaFieldFuncValueStruct &item = row.items[j];
      ClearItem(&item);
      item.fieldFunc = fields.items[j].fieldFunc;
      row.numItems = j + 1;
      if (int failed = ReadValue(reader, cursor, &item.value)) return failed;
    }
  }
  guard.Keep();
  *rows = built;
  return 0;
}

}  // namespace kq::entry
