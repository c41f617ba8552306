/*
 * Converts request values into the store's own StoredValue form and back into reply records or
 * entry-list text, and evaluates qualifiers and sort lists against stored entries. Keep copies
 * each value out of the decoded request so it outlives the call. ReplyArena::Give builds reply
 * records whose pointers lead into the StoredValue and into the arena's deques, so both must
 * outlive the encoding. Matches walks the qualifier tree down to Relate, which fetches both
 * operands through Operand and FieldValue and compares them with Compare or Like. SortsBefore uses
 * the same Compare field by field, and field 1 reads as the entry id as text.
 */
#include "server/entry_store_values.h"

#include <zlib.h>

#include <cstring>

namespace kq::test {

namespace {

// Field 1 is not looked up in the entry: FieldValue answers it with the entry id, so qualifiers
// can name it.
constexpr uint32_t kEntryIdField = 1;

// Operation codes of a relation as Relate's switch reads KQRelOpStruct::operation; any other code
// makes the relation false.
enum Relation : uint32_t {
  kEqual = 1,
  kGreater = 2,
  kGreaterEqual = 3,
  kLess = 4,
  kLessEqual = 5,
  kNotEqual = 6,
  kLike = 7,
};

// Types kept in StoredValue::text and compared byte by byte; DECIMAL counts here, so decimals
// compare as strings, e.g. "10.5" sorts before "9.0" because '1' is below '9'.
bool IsText(uint32_t type) {
  return type == KQ_DATA_TYPE_CHAR || type == KQ_DATA_TYPE_DIARY || type == KQ_DATA_TYPE_DECIMAL ||
         type == KQ_DATA_TYPE_VIEW || type == KQ_DATA_TYPE_DISPLAY;
}

// Types kept in StoredValue::number; Keep reads INTEGER, TIME, DATE and TIME_OF_DAY from intVal
// and the others here from ulongVal.
bool IsNumber(uint32_t type) {
  switch (type) {
    case KQ_DATA_TYPE_KEYWORD:
    case KQ_DATA_TYPE_INTEGER:
    case KQ_DATA_TYPE_ENUM:
    case KQ_DATA_TYPE_TIME:
    case KQ_DATA_TYPE_BITMASK:
    case KQ_DATA_TYPE_DATE:
    case KQ_DATA_TYPE_TIME_OF_DAY:
    case KQ_DATA_TYPE_ULONG:
      return true;
    default:
      return false;
  }
}

// Base64 with '=' padding: each 3 input bytes make 4 characters, so the 8 bytes of a real become
// 12 characters, the last one '='.
std::string Base64(const unsigned char *bytes, size_t length) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < length; i += 3) {
    const uint32_t b0 = bytes[i];
    const uint32_t b1 = i + 1 < length ? bytes[i + 1] : 0;
    const uint32_t b2 = i + 2 < length ? bytes[i + 2] : 0;
    const uint32_t group = (b0 << 16) | (b1 << 8) | b2;
    out.push_back(alphabet[(group >> 18) & 63]);
    out.push_back(alphabet[(group >> 12) & 63]);
    out.push_back(i + 1 < length ? alphabet[(group >> 6) & 63] : '=');
    out.push_back(i + 2 < length ? alphabet[group & 63] : '=');
  }
  return out;
}

// Content that inflates to its original size was sent compressed.
bool IsCompressed(const std::string &bytes, int32_t origSize) {
  // Empty content or a non-positive original size counts as uncompressed, so Keep sets compSize to
  // 0.
  if (bytes.empty() || origSize <= 0) return false;
  // The destination is exactly origSize bytes; only Z_OK with exactly that many bytes out counts
  // as compressed, while errors, a too-small buffer or shorter output do not.
  std::string inflated(static_cast<size_t>(origSize), '\0');
  uLongf length = static_cast<uLongf>(inflated.size());
  return uncompress(reinterpret_cast<Bytef *>(inflated.data()), &length,
                    reinterpret_cast<const Bytef *>(bytes.data()),
                    static_cast<uLong>(bytes.size())) == Z_OK &&
         length == static_cast<uLongf>(origSize);
}

// A stored value, or the entry id for field 1.
StoredValue FieldValue(uint32_t field, const std::string &entryId, const StoredEntry &entry) {
  // Field 1 reports the id as CHAR text even when the entry holds a value under 1.
  if (field == kEntryIdField) {
    StoredValue id;
    id.dataType = KQ_DATA_TYPE_CHAR;
    id.text = entryId;
    return id;
  }
  auto found = entry.find(field);
  // A missing field yields a default StoredValue of type NULL, which Compare puts below any other
  // value.
  return found != entry.end() ? found->second : StoredValue{};
}

StoredValue Operand(const KQFieldValueOrArithStruct &operand, const std::string &entryId,
                    const StoredEntry &entry, bool *known) {
  // Tag 1 names a field and tag 2 carries a literal; any other operand clears *known so Relate
  // answers false instead of comparing.
  if (operand.tag == 1) return FieldValue(operand.u.fieldId, entryId, entry);
  if (operand.tag == 2) return Keep(operand.u.value);
  *known = false;
  return {};
}

// '%' matches any run of bytes including none, '_' any single byte, and every other byte must
// match exactly; '%' tries each remaining suffix of the text against the rest of the pattern.
bool Like(const char *text, const char *pattern) {
  for (; *pattern != '\0'; ++pattern, ++text) {
    if (*pattern == '%') {
      for (const char *rest = text;; ++rest) {
        if (Like(rest, pattern + 1)) return true;
        // The end of the text is tried once before giving up, so "ab%" matches "ab" through the
        // empty rest.
        if (*rest == '\0') return false;
      }
    }
    // Text that ends before the pattern fails, and so does any mismatch other than '_'.
    if (*text == '\0' || (*pattern != '_' && *pattern != *text)) return false;
  }
  // With the pattern used up the text must be too, so "ab" does not match "abc".
  return *text == '\0';
}

// -1, 0 or 1; texts by bytes, numbers by value, a null below anything else.
int Compare(const StoredValue &a, const StoredValue &b) {
  const bool aNull = a.dataType == KQ_DATA_TYPE_NULL;
  const bool bNull = b.dataType == KQ_DATA_TYPE_NULL;
  // Two nulls are equal; a single null sorts below the other value.
  if (aNull || bNull) return aNull == bNull ? 0 : (aNull ? -1 : 1);
  // If either side is a text type both compare as DisplayText, so the number 5 against the text
  // "10" compares "5" with "10" and comes out greater.
  if (IsText(a.dataType) || IsText(b.dataType)) {
    const int order = DisplayText(a).compare(DisplayText(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  // Only non-text types reach here: REAL reads its real field and every other type reads number,
  // widened to double.
  const double x = a.dataType == KQ_DATA_TYPE_REAL ? a.real : static_cast<double>(a.number);
  const double y = b.dataType == KQ_DATA_TYPE_REAL ? b.real : static_cast<double>(b.number);
  return x < y ? -1 : (x > y ? 1 : 0);
}

bool Relate(const KQRelOpStruct &relation, const std::string &entryId, const StoredEntry &entry) {
  bool known = true;
  // Both operands are fetched before known is checked, since either of them may clear it.
  const StoredValue left = Operand(relation.left, entryId, entry, &known);
  const StoredValue right = Operand(relation.right, entryId, entry, &known);
  if (!known) return false;
  switch (relation.operation) {
    case kEqual:
      return Compare(left, right) == 0;
    case kGreater:
      return Compare(left, right) > 0;
    case kGreaterEqual:
      return Compare(left, right) >= 0;
    case kLess:
      return Compare(left, right) < 0;
    case kLessEqual:
      return Compare(left, right) <= 0;
    case kNotEqual:
      return Compare(left, right) != 0;
    case kLike:
      // LIKE compares display texts, so a number such as 123 matches the pattern "1%" on its
      // decimal digits.
      return Like(DisplayText(left).c_str(), DisplayText(right).c_str());
    default:
      return false;
  }
}

}  // namespace

// Copies every pointed-to part (text, bytes, attachment content, currency text and code) into
// owned strings, so the kept value needs nothing of the decoded request; a null pointer leaves the
// text or bytes empty.
StoredValue Keep(const KQValueStruct &value) {
  StoredValue stored;
  stored.dataType = value.dataType;
  if (IsNumber(value.dataType)) {
    // Signed types read intVal, the others ulongVal; both are widened to int64.
    stored.number = value.dataType == KQ_DATA_TYPE_INTEGER || value.dataType == KQ_DATA_TYPE_TIME ||
                            value.dataType == KQ_DATA_TYPE_DATE ||
                            value.dataType == KQ_DATA_TYPE_TIME_OF_DAY
                        ? static_cast<int64_t>(value.u.intVal)
                        : static_cast<int64_t>(value.u.ulongVal);
  } else if (value.dataType == KQ_DATA_TYPE_REAL) {
    stored.real = value.u.realVal;
  } else if (IsText(value.dataType)) {
    stored.text = value.u.charVal != nullptr ? value.u.charVal : "";
  } else if (value.dataType == KQ_DATA_TYPE_BYTES && value.u.byteListVal != nullptr) {
    // A BYTES value with a null list keeps type BYTES with no bytes.
    stored.byteType = value.u.byteListVal->type;
    stored.bytes.assign(reinterpret_cast<const char *>(value.u.byteListVal->bytes),
                        value.u.byteListVal->numItems);
  } else if (value.dataType == KQ_DATA_TYPE_ATTACH && value.u.attachVal != nullptr) {
    const KQAttachStruct &attachment = *value.u.attachVal;
    stored.text = attachment.name != nullptr ? attachment.name : "";
    stored.origSize = attachment.origSize;
    // Only content located in a buffer is kept; content at any other location leaves bytes empty.
    if (attachment.loc.locType == KQ_LOC_BUFFER && attachment.loc.u.buf.buffer != nullptr)
      stored.bytes.assign(attachment.loc.u.buf.buffer, attachment.loc.u.buf.length);
    // compSize tells whether the content as sent was compressed: its length when it inflates to
    // origSize, otherwise 0.
    stored.compSize = IsCompressed(stored.bytes, attachment.origSize)
                          ? static_cast<int32_t>(stored.bytes.size())
                          : 0;
  } else if (value.dataType == KQ_DATA_TYPE_CURRENCY && value.u.currencyVal != nullptr) {
    const KQCurrencyStruct &currency = *value.u.currencyVal;
    stored.text = currency.value != nullptr ? currency.value : "";
    stored.currencyCode = currency.currencyCode;
    stored.conversionDate = currency.conversionDate;
  } else if (value.dataType == KQ_DATA_TYPE_COORDS) {
    // Coordinates are not kept: the value becomes NULL.
    stored.dataType = KQ_DATA_TYPE_NULL;
  }
  return stored;
}

// The returned value points into `stored` and into records appended to the deques; appending to a
// deque does not move earlier records, so values from earlier Give calls stay valid.
KQValueStruct ReplyArena::Give(const StoredValue &stored, bool withContent) {
  KQValueStruct value{};
  value.dataType = stored.dataType;
  if (IsNumber(stored.dataType)) {
    value.u.intVal = static_cast<int32_t>(stored.number);
  } else if (stored.dataType == KQ_DATA_TYPE_REAL) {
    value.u.realVal = stored.real;
  } else if (IsText(stored.dataType)) {
    value.u.charVal = const_cast<char *>(stored.text.c_str());
  } else if (stored.dataType == KQ_DATA_TYPE_BYTES) {
    KQByteList &list = byteLists_.emplace_back();
    list.type = stored.byteType;
    list.numItems = static_cast<uint32_t>(stored.bytes.size());
    list.bytes = reinterpret_cast<unsigned char *>(const_cast<char *>(stored.bytes.data()));
    value.u.byteListVal = &list;
  } else if (stored.dataType == KQ_DATA_TYPE_ATTACH) {
    KQAttachStruct &attachment = attachments_.emplace_back();
    attachment.name = const_cast<char *>(stored.text.c_str());
    attachment.origSize = stored.origSize;
    attachment.compSize = stored.compSize;
    attachment.loc.locType = KQ_LOC_NULL;
    // Without content, or with none stored, the attachment goes out as KQ_LOC_NULL carrying only
    // its name and sizes.
    if (withContent && !stored.bytes.empty()) {
      attachment.loc.locType = KQ_LOC_BUFFER;
      attachment.loc.u.buf.length = static_cast<uint32_t>(stored.bytes.size());
      attachment.loc.u.buf.buffer = const_cast<char *>(stored.bytes.data());
    }
    value.u.attachVal = &attachment;
  } else if (stored.dataType == KQ_DATA_TYPE_CURRENCY) {
    KQCurrencyStruct &currency = currencies_.emplace_back();
    currency.value = const_cast<char *>(stored.text.c_str());
    // Copies at most size-1 characters; the record was value-initialised by emplace_back, so its
    // last byte stays a terminator.
    std::strncpy(currency.currencyCode, stored.currencyCode.c_str(),
                 sizeof currency.currencyCode - 1);
    currency.conversionDate = stored.conversionDate;
    value.u.currencyVal = &currency;
  }
  return value;
}

std::string CurrencyText(const StoredValue &value) {
  // Each part is length-prefixed and ends in a backslash, e.g. text "12.50", code "USD" and date 0
  // give "5\12.50\3\USD\0\0\".
  return std::to_string(value.text.size()) + "\\" + value.text + "\\" +
         std::to_string(value.currencyCode.size()) + "\\" + value.currencyCode + "\\" +
         std::to_string(static_cast<uint32_t>(value.conversionDate)) + "\\0\\";
}

// body points at the scratch string except for texts, which are appended straight from the value
// without a copy.
void AppendListValue(const StoredValue &value, std::string &text) {
  std::string bytes;
  const std::string *body = &bytes;
  if (IsNumber(value.dataType)) {
    // Numbers go out as the decimal text of the value taken as int32.
    bytes = std::to_string(static_cast<int32_t>(value.number));
  } else if (value.dataType == KQ_DATA_TYPE_REAL) {
    // A real is written as its 8 IEEE bytes, most significant first as XDR encodes a double, then
    // Base64-encoded.
    unsigned char xdr[8];
    uint64_t bits = 0;
    std::memcpy(&bits, &value.real, sizeof bits);
    for (int i = 0; i < 8; ++i) xdr[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    bytes = Base64(xdr, sizeof xdr);
  } else if (IsText(value.dataType)) {
    body = &value.text;
  } else if (value.dataType == KQ_DATA_TYPE_BYTES) {
    bytes = std::to_string(value.byteType) + "\\" + std::to_string(value.bytes.size()) + "\\" +
            value.bytes;
  } else if (value.dataType == KQ_DATA_TYPE_ATTACH) {
    bytes =
        std::to_string(value.origSize) + ";" + std::to_string(value.compSize) + ";" + value.text;
  } else if (value.dataType == KQ_DATA_TYPE_CURRENCY) {
    bytes = CurrencyText(value);
  }
  // Every value, including an unlisted type with an empty body, ends up as type\length\body\, e.g.
  // an integer 42 appends its type number followed by "\2\42\".
  text += std::to_string(value.dataType);
  text += '\\';
  text += std::to_string(body->size());
  text += '\\';
  text += *body;
  text += '\\';
}

// Numbers print as full int64 decimals, reals with std::to_string's six decimals (1.5 gives
// "1.500000"), and byte lists and nulls as empty text.
std::string DisplayText(const StoredValue &value) {
  if (IsText(value.dataType) || value.dataType == KQ_DATA_TYPE_ATTACH ||
      value.dataType == KQ_DATA_TYPE_CURRENCY)
    return value.text;
  if (IsNumber(value.dataType)) return std::to_string(value.number);
  if (value.dataType == KQ_DATA_TYPE_REAL) return std::to_string(value.real);
  return {};
}

bool Matches(const KQQualifierStruct *qualifier, const std::string &entryId,
             const StoredEntry &entry) {
  // A missing qualifier matches every entry, and operation 0 does too.
  if (qualifier == nullptr) return true;
  switch (qualifier->operation) {
    case 0:
      return true;
    case 1:
      return Matches(qualifier->u.andor.left, entryId, entry) &&
             Matches(qualifier->u.andor.right, entryId, entry);
    case 2:
      return Matches(qualifier->u.andor.left, entryId, entry) ||
             Matches(qualifier->u.andor.right, entryId, entry);
    case 3:
      // A NOT with no operand is false, not true.
      return qualifier->u.notQual != nullptr && !Matches(qualifier->u.notQual, entryId, entry);
    case 4:
      return qualifier->u.relOp != nullptr && Relate(*qualifier->u.relOp, entryId, entry);
    default:
      return false;
  }
}

// Compares field by field until one differs; permissions 2 reverses that field's order and any
// other value sorts ascending. Values are fetched with an empty id, so a sort on field 1 ties for
// every pair.
bool SortsBefore(const KQSortList &sort, const StoredEntry &a, const StoredEntry &b) {
  for (uint32_t i = 0; i < sort.numItems; ++i) {
    const uint32_t field = sort.items[i].groupId;
    const int order = Compare(FieldValue(field, {}, a), FieldValue(field, {}, b));
    if (order != 0) return sort.items[i].permissions == 2 ? order > 0 : order < 0;
  }
  // All keys are equal, so neither goes first, as a strict weak ordering requires.
  return false;
}

}  // namespace kq::test
