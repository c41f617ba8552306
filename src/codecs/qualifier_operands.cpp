/*
 * Turns the tokens of one qualifier relation into operands and then reads the relation's texts by
 * the kinds of field it names. A field token is matched against the form's field table in a fixed
 * order: exact reference text, status-history form, currency "field.part" form, then a decimal id.
 * A value token gets its keywords expanded. Every operand of a relation records into one shared
 * RelationMarks what it named, so both operands must be parsed with the same marks before
 * ConvertRelationOperands runs. Texts that are replaced are released with free, and the operand
 * owns whatever is allocated for it.
 */
#include "codecs/qualifier_operands.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "codecs/date_parse.h"
#include "codecs/keyword_expansion.h"
#include "codecs/keyword_words.h"
#include "codecs/qualifier_tree.h"
#include "kq/dates.h"
#include "kq/release.h"
#include "platform/message_numbers.h"

namespace kq::codecs {
namespace {

// The status field and the status-history field are found in the table by these ids; the two
// selector codes are what a status-history operand stores for USER and TIME.
constexpr KQInternalId kStatusFieldId = 7;
constexpr KQInternalId kStatusHistoryFieldId = 15;
constexpr uint32_t kHistoryUser = 1;
constexpr uint32_t kHistoryTime = 2;

// Part tags of a currency operand: the whole field when a currency field is named alone, and the
// tag that carries a currency code; CurrencyPartWord yields 1 to 3 for the rest.
constexpr uint32_t kCurrencyWholeField = 0;
constexpr uint32_t kCurrencyFunctional = 4;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A run of decimal digits as an unsigned 32-bit number; false for anything
// else, and for numbers beyond the range.
bool ReadUnsigned(std::string_view text, uint32_t *number) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so "4294967296" fails on its last digit before the cast could cut
    // it down. The value is at most UINT32_MAX before each step, so value * 10 + 9 cannot overflow
    // 64 bits.
    if (value > UINT32_MAX) return false;
  }
  *number = static_cast<uint32_t>(value);
  return true;
}

// A linear search that finds nothing in a null table; with duplicate ids the first entry wins.
const FormFieldEntry *FieldById(const FormFieldTable *table, KQInternalId id) {
  for (uint32_t index = 0; table != nullptr && index < table->count; ++index)
    if (table->entries[index].id == id) return &table->entries[index];
  return nullptr;
}

// Matches only the whole text, byte for byte, against an entry's reference.
const FormFieldEntry *FieldByReference(const FormFieldTable *table, std::string_view text) {
  for (uint32_t index = 0; table != nullptr && index < table->count; ++index)
    if (text == table->entries[index].reference) return &table->entries[index];
  return nullptr;
}

// Walks the field's linked item list; the first item with an equal name gives the number.
bool FindItem(const FormFieldEntry &field, std::string_view name, uint32_t *number) {
  for (const FormFieldEnumItem *item = field.items; item != nullptr; item = item->next) {
    if (name == item->name) {
      *number = item->number;
      return true;
    }
  }
  return false;
}

void MarkByType(const FormFieldEntry &field, RelationMarks *marks) {
  switch (field.dataType) {
    case KQ_DATA_TYPE_ENUM:
      marks->enumField = &field;
      break;
    case KQ_DATA_TYPE_TIME:
      marks->dateTime = true;
      break;
    case KQ_DATA_TYPE_DATE:
      marks->date = true;
      break;
    case KQ_DATA_TYPE_TIME_OF_DAY:
      marks->timeOfDay = true;
      break;
    default:
      break;
  }
}

// The part is allocated zeroed, so the copied code, cut to one byte less than the code type,
// always stays terminated. The operand is left untouched when the allocation fails.
int SetCurrencyPart(KQFieldValueOrArithStruct *operand, KQInternalId id, uint32_t part,
                    std::string_view code) {
  auto *currency =
      static_cast<KQCurrencyPartStruct *>(std::calloc(1, sizeof(KQCurrencyPartStruct)));
  if (currency == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  currency->fieldId = id;
  currency->partTag = part;
  if (!code.empty())
    std::memcpy(currency->currencyCode, code.data(),
                std::min(code.size(), sizeof(KQCurrencyCodeType) - 1));
  operand->tag = kOperandCurrency;
  operand->u.currencyField = currency;
  return 0;
}

// field is null for a numeric id the table lacks; that still makes a plain field operand, but sets
// no mark. A currency field named on its own becomes a currency operand for the whole field.
int SetField(const FormFieldEntry *field, KQInternalId id, KQFieldValueOrArithStruct *operand,
             RelationMarks *marks) {
  if (field != nullptr) {
    MarkByType(*field, marks);
    if (field->dataType == KQ_DATA_TYPE_CURRENCY)
      return SetCurrencyPart(operand, id, kCurrencyWholeField, {});
  }
  operand->tag = kOperandField;
  operand->u.fieldId = id;
  return 0;
}

// The status and selector of a status-history reference, behind the text
// that names field 15: ". status . selector", blanks allowed around each.
int ReadStatusHistory(const FormFieldTable *table, std::string_view rest,
                      KQFieldValueOrArithStruct *operand, RelationMarks *marks) {
  // The caller hands over a trimmed text whose first byte is '.', so dropping one byte removes
  // that dot. For " . Fixed . USER" the rest is "Fixed . USER"; rfind then splits at the last dot,
  // so a status name may itself contain dots.
  rest = Trim(rest);
  rest.remove_prefix(1);  // the '.' the caller found
  const std::size_t lastDot = rest.rfind('.');
  if (lastDot == std::string_view::npos) return KQ_ERROR_QUALIFIER_BAD_STATUS_HISTORY;
  const std::string_view status = Trim(rest.substr(0, lastDot));
  const std::string_view selector = Trim(rest.substr(lastDot + 1));
  if (status.empty()) return KQ_ERROR_QUALIFIER_BAD_STATUS_HISTORY;

  uint32_t number = 0;
  // A numeric status is taken as it stands. Only a name is looked up among the items of field 7,
  // which must then exist.
  if (!ReadUnsigned(status, &number)) {
    const FormFieldEntry *statusField = FieldById(table, kStatusFieldId);
    if (statusField == nullptr) return KQ_ERROR_QUALIFIER_NO_STATUS_FIELD;
    if (!FindItem(*statusField, status, &number)) return KQ_ERROR_QUALIFIER_UNKNOWN_ITEM;
  }
  uint32_t userOrTime = 0;
  // The selector may be the keyword word or its digit. TIME sets the date-and-time mark, so the
  // other side's text is later read as a date and time.
  if (selector == WordText(Word::kUSER) || selector == "1") {
    userOrTime = kHistoryUser;
  } else if (selector == WordText(Word::kTIME) || selector == "2") {
    userOrTime = kHistoryTime;
    marks->dateTime = true;
  } else {
    return KQ_ERROR_QUALIFIER_BAD_STATUS_HISTORY;
  }
  operand->tag = kOperandStatusHistory;
  operand->u.statHistory.enumVal = number;
  operand->u.statHistory.userOrTime = userOrTime;
  return 0;
}

// The text behind the name of field 15 (its reference text, or the number
// 15) when the reference is a status-history one: it goes on with a '.'.
bool StatusHistoryRest(const FormFieldTable *table, std::string_view text, std::string_view *rest) {
  // Field 15 may be named by its reference as a prefix or by leading digits worth 15. "15.Fixed.1"
  // gives ".Fixed.1", "015.x" is also read as 15, and "150.x" is not field 15.
  const FormFieldEntry *history = FieldById(table, kStatusHistoryFieldId);
  std::string_view candidate;
  bool named = false;
  // An empty reference is skipped, since an empty prefix would match every text.
  if (history != nullptr && history->reference[0] != '\0' && text.starts_with(history->reference)) {
    candidate = text.substr(std::strlen(history->reference));
    named = true;
  } else {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    uint32_t number = 0;
    if (ReadUnsigned(text.substr(0, digits), &number) && number == kStatusHistoryFieldId) {
      candidate = text.substr(digits);
      named = true;
    }
  }
  // A name that goes on with anything but a '.' is some other reference
  // (a field whose label begins with field 15's, or the id 15 alone).
  candidate = Trim(candidate);
  if (!named || candidate.empty() || candidate.front() != '.') return false;
  *rest = candidate;
  return true;
}

// The words map to 1, 2 and 3 by their position. Digits 0 to 3 are also taken, so "0" gives the
// whole-field tag.
bool CurrencyPartWord(std::string_view part, uint32_t *tag) {
  static constexpr Word kPartWords[] = {Word::kVALUE, Word::kTYPE, Word::kDATE};
  for (uint32_t index = 0; index < 3; ++index) {
    if (part == WordText(kPartWords[index])) {
      *tag = index + 1;
      return true;
    }
  }
  uint32_t number = 0;
  if (!ReadUnsigned(part, &number) || number > 3) return false;
  *tag = number;
  return true;
}

// field.part, the field named by its reference text or its decimal id.
bool ReadCurrencyPart(const FormFieldTable *table, std::string_view text, int *result,
                      KQFieldValueOrArithStruct *operand) {
  // Splitting at the last dot lets a reference that contains dots still name the field.
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || table == nullptr) return false;
  std::string_view head = text.substr(0, dot);
  while (!head.empty() && IsBlank(head.back())) head.remove_suffix(1);
  // An id as its decimal text: no sign, no leading zero.
  uint32_t id = 0;
  // "7" and "0" are ids, but "07" is read only as a reference text.
  const bool byId = ReadUnsigned(head, &id) && (head.size() == 1 || head.front() != '0');
  const FormFieldEntry *field = nullptr;
  for (uint32_t index = 0; index < table->count && field == nullptr; ++index) {
    const FormFieldEntry &entry = table->entries[index];
    if (head == entry.reference || (byId && entry.id == id)) field = &entry;
  }
  // A head that names no currency field is not this form, so the caller falls back to reading a
  // decimal id.
  if (field == nullptr || field->dataType != KQ_DATA_TYPE_CURRENCY) return false;
  std::string_view part = text.substr(dot + 1);
  while (!part.empty() && IsBlank(part.front())) part.remove_prefix(1);
  uint32_t tag = 0;
  // A part word or digit gives its tag. Any other part exactly as long as a currency code, less
  // its terminator, is taken as a code.
  if (CurrencyPartWord(part, &tag)) {
    *result = SetCurrencyPart(operand, field->id, tag, {});
  } else if (part.size() == sizeof(KQCurrencyCodeType) - 1) {
    *result = SetCurrencyPart(operand, field->id, kCurrencyFunctional, part);
  } else {
    return false;
  }
  return true;
}

// An exact reference is tried first, so a field whose reference looks like "15.x" or like digits
// wins over the other readings. A decimal id missing from the table still gives a field operand,
// one with no marks.
int ReadFieldReference(const QualifierFormContext &form, const char *text,
                       KQFieldValueOrArithStruct *operand, RelationMarks *marks) {
  const FormFieldTable *table = form.fields;
  if (const FormFieldEntry *field = FieldByReference(table, text); field != nullptr)
    return SetField(field, field->id, operand, marks);
  std::string_view rest;
  if (StatusHistoryRest(table, text, &rest)) return ReadStatusHistory(table, rest, operand, marks);
  int result = 0;
  if (ReadCurrencyPart(table, text, &result, operand)) return result;
  uint32_t id = 0;
  if (ReadUnsigned(text, &id)) return SetField(FieldById(table, id), id, operand, marks);
  return KQ_ERROR_QUALIFIER_UNKNOWN_FIELD;
}

// A value's keywords: a text that is one keyword becomes a keyword value,
// the null keyword the null value; keywords inside a text get their values.
int ReadValueKeywords(const OperandContext &context, KQValueStruct *value, RelationMarks *marks) {
  // Only char values can hold keywords; every other value is left as it is.
  if (value->dataType != KQ_DATA_TYPE_CHAR) return 0;
  char work[kKeywordTextSize];
  uint32_t dataType = KQ_DATA_TYPE_CHAR;
  char *allocated = nullptr;
  const KeywordContext keywords{context.control, context.form, nullptr};
  // The expansion reports through dataType whether the whole text was one keyword or the null
  // keyword. For a keyword, the returned text is its number, which atoi reads.
  const char *expanded = ExpandKeywords(keywords, work, value->u.charVal, &dataType,
                                        kExpandToValues, &allocated, context.keywordCell);
  if (dataType == KQ_DATA_TYPE_KEYWORD) {
    const int keyword = std::atoi(expanded);
    std::free(value->u.charVal);
    value->dataType = KQ_DATA_TYPE_KEYWORD;
    value->u.keyNum = static_cast<uint32_t>(keyword);
    // These three keywords stand for times, so the other side's text is read as a date and time.
    if (keyword == kKeywordTIMESTAMP || keyword == kKeywordTIME || keyword == kKeywordDATE)
      marks->dateTime = true;
  } else if (dataType == KQ_DATA_TYPE_NULL) {
    std::free(value->u.charVal);
    *value = KQValueStruct{};
  } else if (allocated != nullptr) {
    std::free(value->u.charVal);
    value->u.charVal = allocated;
  }
  return 0;
}

bool IsText(const KQFieldValueOrArithStruct &operand) {
  return operand.tag == kOperandValue && operand.u.value.dataType == KQ_DATA_TYPE_CHAR;
}

// Frees the operand's current text before overwriting it, so it must be called only on a text
// operand.
void SetValueText(KQFieldValueOrArithStruct *operand, const KQValueStruct &value) {
  std::free(operand->u.value.u.charVal);
  operand->u.value = value;
}

// Each text of the operand, and of both operands of every arithmetic node
// under it, through `convert` (which returns 0 or a message number).
template <class Convert>
int ConvertTexts(KQFieldValueOrArithStruct *operand, Convert convert) {
  if (operand->tag == kOperandArith && operand->u.arithOp != nullptr) {
    if (const int result = ConvertTexts(&operand->u.arithOp->left, convert); result != 0)
      return result;
    return ConvertTexts(&operand->u.arithOp->right, convert);
  }
  return IsText(*operand) ? convert(operand) : 0;
}

// today is passed on to ParseDateTime. Texts inside arithmetic are always converted with today
// set.
int ConvertDateTime(KQFieldValueOrArithStruct *operand, bool today) {
  if (operand->tag == kOperandArith) {
    return ConvertTexts(
        operand, [](KQFieldValueOrArithStruct *inner) { return ConvertDateTime(inner, true); });
  }
  if (!IsText(*operand)) return 0;
  std::time_t seconds = 0;
  KQBoolean interval = 0;
  if (!ParseDateTime(operand->u.value.u.charVal, today, &seconds, &interval))
    return KQ_ERROR_QUALIFIER_BAD_DATE_TIME;
  KQValueStruct value{};
  // Only when the parse reports an interval and today is unset does the value become a count of
  // seconds, so an interval of 3600 becomes the integer 3600. Every other parse becomes a time
  // value.
  if (interval && !today) {
    value.dataType = KQ_DATA_TYPE_INTEGER;
    value.u.intVal = static_cast<int32_t>(seconds);
  } else {
    value.dataType = KQ_DATA_TYPE_TIME;
    value.u.timeVal = static_cast<KQTimestamp>(seconds);
  }
  SetValueText(operand, value);
  return 0;
}

int ConvertDate(KQFieldValueOrArithStruct *operand) {
  unsigned int day = 0;
  // A text that does not read as a date is left as text, with no error; ConvertTimeOfDay does the
  // same.
  if (ParseJulianDate(-1, operand->u.value.u.charVal, &day) != 0) return 0;
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_DATE;
  value.u.dateVal = static_cast<int32_t>(day);
  SetValueText(operand, value);
  return 0;
}

int ConvertTimeOfDay(KQFieldValueOrArithStruct *operand) {
  int seconds = 0;
  if (!ParseTimeOfDay(operand->u.value.u.charVal, &seconds)) return 0;
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_TIME_OF_DAY;
  value.u.timeOfDayVal = seconds;
  SetValueText(operand, value);
  return 0;
}

}  // namespace

int ParseQualifierOperand(const OperandContext &context, Token *token,
                          KQFieldValueOrArithStruct *operand, RelationMarks *marks) {
  // The value is moved out of the token and the token is cleared, so the token no longer frees it.
  // A field token's text is freed after the lookup, whatever the result.
  KQValueStruct value = token->value;
  token->value = KQValueStruct{};
  if (token->kind == TokenKind::kField) {
    const int result = ReadFieldReference(*context.form, value.u.charVal, operand, marks);
    FreeKQValueStruct(&value, 0);
    return result;
  }
  operand->tag = kOperandValue;
  operand->u.value = value;
  // Only value tokens get keyword expansion; null and number tokens are kept as they are.
  return token->kind == TokenKind::kValue ? ReadValueKeywords(context, &operand->u.value, marks)
                                          : 0;
}

int ConvertRelationOperands(KQRelOpStruct *relation, const RelationMarks &marks) {
  if (marks.enumField != nullptr && marks.dateTime && marks.date && marks.timeOfDay) return 0;
  if (marks.enumField != nullptr) {
    // Only one side is looked up as an item name, the left one when both are texts: in 'Status' =
    // "Fixed", "Fixed" becomes that item's number.
    KQFieldValueOrArithStruct *text = IsText(relation->left)    ? &relation->left
                                      : IsText(relation->right) ? &relation->right
                                                                : nullptr;
    if (text != nullptr) {
      uint32_t number = 0;
      if (!FindItem(*marks.enumField, text->u.value.u.charVal, &number))
        return KQ_ERROR_QUALIFIER_UNKNOWN_ITEM;
      KQValueStruct value{};
      value.dataType = KQ_DATA_TYPE_ENUM;
      value.u.enumVal = number;
      SetValueText(text, value);
    }
  }
  if (marks.dateTime) {
    // Each side is read with today set unless the other side is arithmetic.
    if (const int result = ConvertDateTime(&relation->left, relation->right.tag != kOperandArith))
      return result;
    if (const int result = ConvertDateTime(&relation->right, relation->left.tag != kOperandArith))
      return result;
  }
  // Date and time-of-day conversions also reach into arithmetic nodes. A text that does not read
  // stays text and returns no error.
  for (KQFieldValueOrArithStruct *side : {&relation->left, &relation->right}) {
    if (marks.date) ConvertTexts(side, ConvertDate);
    if (marks.timeOfDay) ConvertTexts(side, ConvertTimeOfDay);
  }
  return 0;
}

}  // namespace kq::codecs
