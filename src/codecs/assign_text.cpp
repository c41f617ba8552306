/*
 * Turns assignment trees into counted, backslash-ended text and back. Writing starts at
 * EncodeAssignText, which hands EncodeTop to EncodeWholeText. EncodeAssign writes the kind as
 * kKindBase plus the type, and EncodeKind writes that kind's body, recursing through EncodeField
 * and EncodeList, with each pointer or list wrapped in Deeper. Reading starts at DecodeAssign,
 * which builds an AssignReader over a shared TextCursor. Assignment dispatches on the leading
 * number and allocates each nested node before its reader fills it, passing depth + 1 down so
 * nesting stops at limits::kMaxCodingDepth.
 */
#include "codecs/assign_text.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "checks/assignment_checks.h"
#include "codecs/currency_text.h"
#include "codecs/qualifier_text.h"
#include "codecs/value_text.h"
#include "kq/codecs.h"
#include "kq/release.h"
#include "platform/charset.h"
#include "platform/decode_limits.h"
#include "platform/rpc_runtime.h"
#include "platform/tree_depth.h"

namespace kq::codecs {
namespace {

// A leading number of 100 or more carries a kind (number minus 100). Anything smaller is the data
// type of a plain value: "104" is an arithmetic node, "2" is a plain value of type 2.
constexpr uint32_t kKindBase = 100;
enum Kind : uint32_t {
  kValue = 1,
  kField = 2,
  kProcess = 3,
  kArithmetic = 4,
  kFunction = 5,
  kDde = 6,
  kSql = 7,
  kFilterApi = 8,
};
// These are the only three field parts FieldData accepts. Any other tag is refused with
// KQ_ERROR_BAD_ASSIGNED_FIELD_PART.
enum FieldTag : uint32_t { kFieldId = 1, kStatusHistory = 4, kCurrencyPart = 6 };
// Operation 6 is unary: only the right operand is written and read. Operations 1 to 5 carry both
// operands.
constexpr uint32_t kNegate = 6;
constexpr uint32_t kLastFunction = 58;
constexpr uint32_t kLastDdeAction = 3;
constexpr uint32_t kLastNoMatchOption = 4;
constexpr uint32_t kLastFieldMultiMatchOption = 7;
constexpr uint32_t kCurrencyCodePart = 4;
constexpr std::size_t kCurrencyCodeLength = 3;
// These limits leave room for the terminator in the fixed members FixedText fills.
constexpr std::size_t kServerNameLimit = sizeof(KQServerNameType) - 1;
constexpr std::size_t kFormNameLimit = sizeof(KQNameType) - 1;
constexpr std::size_t kProcessLimit = 255;
constexpr std::size_t kLargestAttachmentName = 255;
// The shortest assignment: "0\\" (a null value in the plain form).
constexpr std::size_t kShortestAssignment = 2;

// Copies a fixed member that may fill all N bytes without a terminator, and adds one in `copy`. A
// 64-byte server name that is full becomes 64 bytes plus '\0', so Counted never reads past the
// member.
template <std::size_t N>
const char *Terminated(const char (&text)[N], char (&copy)[N + 1]) {
  std::memcpy(copy, text, strnlen(text, N));
  copy[strnlen(text, N)] = '\0';
  return copy;
}

// ---- Writing ----------------------------------------------------------

// Each pointer and list the writer follows goes one level down the tree
// (Deeper): a tree deeper than a request carries is refused with 120150, as
// the call's checks refuse it before it comes here.

int EncodeField(const CodecContext &context, const KQAssignFieldStruct &field, TextWriter &writer) {
  // These buffers are one byte larger than the members, which Terminated needs for a member with
  // no '\0'.
  char server[sizeof field.server + 1] = {};
  char form[sizeof field.schema + 1] = {};
  // The server, the form, then the part tag, in the order Field and FieldData read them back. The
  // first nonzero status stops the write.
  for (const int result : {writer.Counted(context, Terminated(field.server, server)),
                           writer.Counted(context, Terminated(field.schema, form)),
                           writer.Unsigned(field.dataField.tag)})
    if (result != 0) return result;
  const KQAssignFieldDataStruct &data = field.dataField;
  // The field id is written signed, but FieldData reads it back with ReadUnsigned.
  if (data.tag == kFieldId) {
    if (const int result = writer.Signed(static_cast<int32_t>(data.u.fieldId)); result != 0)
      return result;
  } else if (data.tag == kCurrencyPart) {
    const KQCurrencyPartStruct *part = data.u.currencyField;
    if (part == nullptr) return KQ_ERROR_BAD_CURRENCY_PART;
    for (const int result :
         {writer.Signed(static_cast<int32_t>(part->fieldId)), writer.Unsigned(part->partTag)})
      if (result != 0) return result;
    // Only the currency-code part carries the three-letter code, written raw and closed by its own
    // backslash. FieldData expects exactly 3 bytes, then a backslash.
    if (part->partTag == kCurrencyCodePart) {
      if (const int result =
              writer.Raw(part->currencyCode, strnlen(part->currencyCode, kCurrencyCodeLength));
          result != 0)
        return result;
      if (const int result = writer.Raw("\\", 1); result != 0) return result;
    }
  } else {
    // A status history: the value and the selector, one blank between them.
    char numbers[32];
    const int length = std::snprintf(numbers, sizeof numbers, "%u %u\\", data.u.statHistory.enumVal,
                                     data.u.statHistory.userOrTime);
    if (const int result = writer.Raw(numbers, static_cast<std::size_t>(length)); result != 0)
      return result;
  }
  // The qualifier, then both match options, matching the order Field reads them in.
  if (const int result = EncodeQualifier(context, field.qualifier, writer); result != 0)
    return result;
  if (const int result = writer.Unsigned(field.firstOption); result != 0) return result;
  return writer.Unsigned(field.secondOption);
}

int EncodeList(const CodecContext &context, const KQAssignList &list, TextWriter &writer) {
  // A null item array is written as an empty list, so nothing is followed through it.
  const uint32_t count = list.items != nullptr ? list.numItems : 0;
  if (const int result = writer.Unsigned(count); result != 0) return result;
  // An empty list goes no level deeper. Only a list with items is charged to Deeper.
  if (count == 0) return 0;
  return Deeper([&] {
    for (const KQAssignStruct &item : std::span(list.items, count))
      if (const int result = EncodeAssign(context, item, writer); result != 0) return result;
    return 0;
  });
}

int EncodeKind(const CodecContext &context, const KQAssignStruct &assignment, TextWriter &writer) {
  switch (assignment.assignType) {
    case kValue:
      // A value kind writes its body in the assignment form. Value reads that form back after a
      // "101" kind.
      return EncodeValue(context, assignment.u.value, writer, BodyForm::kAssignment);
    case kField:
      // Null nested pointers are refused here rather than dereferenced. Each kind with a pointer
      // has its own error code.
      if (assignment.u.field == nullptr) return KQ_ERROR_BAD_ASSIGNMENT;
      return Deeper([&] { return EncodeField(context, *assignment.u.field, writer); });
    case kProcess:
      // The process command is one counted text. Process checks that it is 1 to 255 bytes long
      // when it is read back.
      return writer.Counted(context, assignment.u.process);
    case kArithmetic: {
      const KQArithOpAssignStruct *node = assignment.u.arithOp;
      if (node == nullptr) return KQ_ERROR_ARITHMETIC_OPERATION_MISSING;
      if (const int result = writer.Code(node->operation); result != 0) return result;
      return Deeper([&] {
        // A negation writes only its right operand, so the text has one operand fewer than a
        // binary operation.
        if (node->operation != kNegate)
          if (const int result = EncodeAssign(context, node->operandLeft, writer); result != 0)
            return result;
        return EncodeAssign(context, node->operandRight, writer);
      });
    }
    case kFunction: {
      const KQFunctionAssignStruct *function = assignment.u.function;
      if (function == nullptr) return KQ_ERROR_FUNCTION_MISSING;
      // Before the function code is written, writer.Below(15) must hold. Otherwise kBufferFull
      // comes back and nothing of this function is written.
      if (!writer.Below(15)) return kBufferFull;
      if (const int result = writer.Unsigned(function->functionCode); result != 0) return result;
      return Deeper([&] { return EncodeList(context, function->parameterList, writer); });
    }
    case kDde: {
      const KQDDEStruct *dde = assignment.u.dde;
      if (dde == nullptr) return KQ_ERROR_DDE_MISSING;
      // Six DDE fields, in the order Dde reads them: service, topic, action, program path,
      // command, item.
      for (const int result :
           {writer.Counted(context, dde->serviceName), writer.Counted(context, dde->topic),
            writer.Unsigned(dde->action), writer.Counted(context, dde->pathToProgram),
            writer.Counted(context, dde->command), writer.Counted(context, dde->item)})
        if (result != 0) return result;
      return 0;
    }
    case kSql: {
      const KQAssignSQLStruct *sql = assignment.u.sql;
      if (sql == nullptr) return KQ_ERROR_BAD_ASSIGNMENT;
      char server[sizeof sql->server + 1] = {};
      // The order here is what Sql reads: server, command, value index, no-match option,
      // multi-match option.
      for (const int result :
           {writer.Counted(context, Terminated(sql->server, server)),
            writer.Counted(context, sql->sqlCommand), writer.Unsigned(sql->valueIndex),
            writer.Unsigned(sql->noMatchOption), writer.Unsigned(sql->multiMatchOption)})
        if (result != 0) return result;
      return 0;
    }
    case kFilterApi: {
      const KQAssignFilterApiStruct *api = assignment.u.filterApi;
      if (api == nullptr) return KQ_ERROR_BAD_ASSIGNMENT;
      char service[sizeof api->serviceName + 1] = {};
      if (const int result = writer.Counted(context, Terminated(api->serviceName, service));
          result != 0)
        return result;
      // The input list goes one level deeper. The value index follows the whole list, so FilterApi
      // reads it after List has consumed every item.
      if (const int result = Deeper([&] { return EncodeList(context, api->inputValues, writer); });
          result != 0)
        return result;
      return writer.Unsigned(api->valueIndex);
    }
    default:
      return 0;  // the checks refuse other kinds: only the kind is written
  }
}

// EncodeWholeText calls this with an untyped pointer. It must point at a KQAssignStruct, as
// EncodeAssignText passes.
int EncodeTop(const void *assignment, const CodecContext &context, TextWriter &writer) {
  return EncodeAssign(context, *static_cast<const KQAssignStruct *>(assignment), writer);
}

// ---- Reading ----------------------------------------------------------

class AssignReader {
 public:
  // The reader keeps references to the caller's context and cursor. Both must outlive it, and
  // every read advances the shared cursor.
  AssignReader(const CodecContext &context, TextCursor &cursor)
      : context_(context), cursor_(cursor) {}

  int Assignment(KQAssignStruct *assignment, uint32_t depth);

 private:
  int Value(KQValueStruct *value);
  int PlainValue(uint32_t dataType, KQValueStruct *value);
  int Field(KQAssignFieldStruct *field, uint32_t depth);
  int FieldData(KQAssignFieldDataStruct *data);
  int Process(char **process);
  int Arithmetic(KQArithOpAssignStruct *node, uint32_t depth);
  int Function(KQFunctionAssignStruct *function, uint32_t depth);
  int Dde(KQDDEStruct *dde);
  int Sql(KQAssignSQLStruct *sql);
  int FilterApi(KQAssignFilterApiStruct *api, uint32_t depth);
  int List(KQAssignList *list, uint32_t count, uint32_t depth);

  // 402 with a description; `format` quotes the text from the cursor on,
  // or the word given.
  int Malformed(const char *format, const char *quoted = nullptr) {
    // The quote is the given word, or kQuotedCharacters of text from the current position. Callers
    // that want the bad text quoted must leave the cursor at it.
    Describe(context_, format, quoted != nullptr ? quoted : cursor_.position(),
             quoted != nullptr ? std::strlen(quoted) : kQuotedCharacters);
    return KQ_ERROR_MALFORMED_TEXT;
  }
  int Malformed() {
    Describe(context_, "(bad assign value)");
    return KQ_ERROR_MALFORMED_TEXT;
  }

  // A counted text at most `limit` client bytes long (`least` at least):
  // kNoLengthField when its length field has no backslash, kMalformed for
  // anything else wrong with it.
  CountedRead Counted(const char **bytes, std::size_t *length, std::size_t limit,
                      std::size_t least = 0) {
    // A length over `limit` or under `least` is reported as kMalformed, like any other fault of
    // the text. Sql passes least 1 to refuse an empty command.
    const CountedRead read = ReadCountedText(context_, cursor_, bytes, length);
    if (read == CountedRead::kRead && (*length > limit || *length < least))
      return CountedRead::kMalformed;
    return read;
  }
  // A counted text of at most `limit` bytes at the cursor: 0 with its bytes, or the status of
  // a missing length field (`missing`), of memory, or of a malformed text (`bad`, the cursor
  // back at its start).
  int CountedOrFault(const char **bytes, std::size_t *length, std::size_t limit,
                     const char *missing, const char *bad) {
    // The start is kept so a malformed text can be quoted from its beginning, not from wherever
    // ReadCountedText stopped.
    const char *start = cursor_.position();
    switch (Counted(bytes, length, limit)) {
      case CountedRead::kRead:
        return 0;
      case CountedRead::kNoLengthField:
        return Malformed(missing);
      case CountedRead::kNoMemory:
        return KQ_ERROR_NO_MEMORY;
      case CountedRead::kMalformed:
        break;
    }
    // The cursor is rewound before Malformed quotes from it.
    cursor_.MoveTo(start);
    return Malformed(bad);
  }
  // A counted text into a new text (`missing` describes a length field
  // without its backslash).
  int NewText(char **text, const char *missing, std::size_t limit = SIZE_MAX) {
    // The bytes point into the text. CopyCountedText makes the caller-owned copy, and a null copy
    // is reported as out of memory.
    const char *bytes = nullptr;
    std::size_t length = 0;
    if (const int result =
            CountedOrFault(&bytes, &length, limit, missing, "(bad assign value -- %s)");
        result != 0)
      return result;
    *text = CopyCountedText(bytes, length);
    return *text != nullptr ? 0 : KQ_ERROR_NO_MEMORY;
  }
  // A counted text into a fixed member of `size` bytes, at most `limit`.
  int FixedText(char *text, std::size_t limit, const char *missing, const char *bad) {
    // `limit` must be below the member's size: the terminator goes at text[length], and length is
    // at most `limit`.
    const char *bytes = nullptr;
    std::size_t length = 0;
    if (const int result = CountedOrFault(&bytes, &length, limit, missing, bad); result != 0)
      return result;
    std::memcpy(text, bytes, length);
    text[length] = '\0';
    return 0;
  }

  const CodecContext &context_;
  TextCursor &cursor_;
};

// Every kind that nests allocates its node before reading it and stores it in the union at once. A
// failed read then still leaves the node reachable for release.
int AssignReader::Assignment(KQAssignStruct *assignment, uint32_t depth) {
  // Cleared byte by byte: a value read into it may keep a pointer type
  // without its contents, and is then released through its union.
  std::memset(assignment, 0, sizeof *assignment);
  // Blanks before the kind are skipped. Any non-digit, including the end of the text, counts as a
  // missing assignment and returns KQ_ERROR_NULL_ARGUMENT; List relies on this for a short text.
  cursor_.SkipBlanks();
  if (cursor_.Peek() < '0' || cursor_.Peek() > '9') {
    Describe(context_, "(missing assign info)");
    return KQ_ERROR_NULL_ARGUMENT;
  }
  uint32_t number = 0;
  if (!cursor_.ReadUnsigned(&number)) {
    Describe(context_, "(missing assign info)");
    return KQ_ERROR_MALFORMED_TEXT;
  }
  // The depth is checked only after the leading number is read. Too deep a tree is refused at the
  // first node past the limit.
  if (depth >= limits::kMaxCodingDepth) return Malformed("(assignment nested too deep -- %s)");
  // Numbers below 100 give kind 0, and 109 or more give a kind out of range. Both take the plain
  // form: 150 becomes a plain value of data type 150, which PlainValue then refuses.
  const uint32_t kind = number >= kKindBase ? number - kKindBase : 0;
  if (kind < kValue || kind > kFilterApi) {
    // The plain form: the rest of the text is a value of data type K.
    assignment->assignType = kValue;
    return PlainValue(number, &assignment->u.value);
  }
  assignment->assignType = kind;
  switch (kind) {
    case kValue:
      return Value(&assignment->u.value);
    case kField:
      if ((assignment->u.field = rpc::AllocateZeroedArray<KQAssignFieldStruct>(1)) == nullptr)
        return KQ_ERROR_NO_MEMORY;
      // Field, arithmetic, function and filter-api nodes can contain assignments, so they are read
      // one level deeper. Process, DDE and SQL nodes hold only texts and numbers.
      return Field(assignment->u.field, depth + 1);
    case kProcess:
      return Process(&assignment->u.process);
    case kArithmetic:
      if ((assignment->u.arithOp = rpc::AllocateZeroedArray<KQArithOpAssignStruct>(1)) == nullptr)
        return KQ_ERROR_NO_MEMORY;
      return Arithmetic(assignment->u.arithOp, depth + 1);
    case kFunction:
      if ((assignment->u.function = rpc::AllocateZeroedArray<KQFunctionAssignStruct>(1)) == nullptr)
        return KQ_ERROR_NO_MEMORY;
      return Function(assignment->u.function, depth + 1);
    case kDde:
      if ((assignment->u.dde = rpc::AllocateZeroedArray<KQDDEStruct>(1)) == nullptr)
        return KQ_ERROR_NO_MEMORY;
      return Dde(assignment->u.dde);
    case kSql:
      if ((assignment->u.sql = rpc::AllocateZeroedArray<KQAssignSQLStruct>(1)) == nullptr)
        return KQ_ERROR_NO_MEMORY;
      return Sql(assignment->u.sql);
    // Only kFilterApi reaches here: the range check above leaves kinds 1 to 8.
    default:
      if ((assignment->u.filterApi = rpc::AllocateZeroedArray<KQAssignFilterApiStruct>(1)) ==
          nullptr)
        return KQ_ERROR_NO_MEMORY;
      return FilterApi(assignment->u.filterApi, depth + 1);
  }
}

int AssignReader::Value(KQValueStruct *value) {
  uint32_t dataType = 0;
  // The data type leads the value. A missing one is quoted as the word "value" rather than the
  // text.
  if (!cursor_.ReadUnsigned(&dataType)) return Malformed("(bad assign value -- %s)", "value");
  value->dataType = dataType;
  // Each numeric type needs a field end ahead before it is read. The read's own result is not
  // checked.
  auto number = [&](auto read) {
    if (cursor_.FieldEnd() == nullptr) return Malformed();
    read();
    return 0;
  };
  switch (dataType) {
    case KQ_DATA_TYPE_NULL:
      return 0;
    // Numbers written unsigned (a negative one as its two's complement) read
    // back as they were; an integer is written signed.
    case KQ_DATA_TYPE_KEYWORD:
    case KQ_DATA_TYPE_ENUM:
    case KQ_DATA_TYPE_BITMASK:
    case KQ_DATA_TYPE_ULONG:
      return number([&] { cursor_.ReadUnsigned(&value->u.ulongVal); });
    case KQ_DATA_TYPE_TIME:
    case KQ_DATA_TYPE_DATE:
    case KQ_DATA_TYPE_TIME_OF_DAY:
      return number([&] { value->u.timeVal = ReadTwosComplement(cursor_); });
    case KQ_DATA_TYPE_INTEGER:
      return number([&] { cursor_.ReadSigned(&value->u.intVal); });
    case KQ_DATA_TYPE_REAL:
      return number([&] { cursor_.ReadReal(&value->u.realVal); });
    case KQ_DATA_TYPE_CHAR:
    case KQ_DATA_TYPE_DIARY:
    case KQ_DATA_TYPE_DECIMAL:
    case KQ_DATA_TYPE_VIEW:
    case KQ_DATA_TYPE_DISPLAY:
      return NewText(&value->u.charVal, "(bad assign value -- char/diary)");
    // The original and compressed sizes come first, each read signed, and must be followed by a
    // field end.
    case KQ_DATA_TYPE_ATTACH: {
      int32_t sizes[2] = {};
      if (!cursor_.ReadSigned(&sizes[0]) || !cursor_.ReadSigned(&sizes[1]) ||
          cursor_.FieldEnd() == nullptr)
        return Malformed("(bad assign value -- %s)", "value");
      // The attachment is stored in the value before its name is read, so a failed copy still
      // leaves it reachable for release.
      KQAttachStruct *attachment = rpc::AllocateZeroedArray<KQAttachStruct>(1);
      if (attachment == nullptr) return KQ_ERROR_NO_MEMORY;
      value->u.attachVal = attachment;
      attachment->origSize = sizes[0];
      attachment->compSize = sizes[1];
      attachment->loc.locType = KQ_LOC_BUFFER;
      // The name is the rest of the text, less one closing backslash.
      const char *name = cursor_.position();
      std::size_t length = std::strlen(name);
      if (length > 0 && name[length - 1] == kSeparator) --length;
      // The name is cut to at most 255 bytes, ending on a whole character of the client's set.
      length =
          platform::WholeCharacterPrefix(name, length, kLargestAttachmentName, context_.clientSet);
      if ((attachment->name = CopyCountedText(name, length)) == nullptr) return KQ_ERROR_NO_MEMORY;
      // The cursor skips the whole rest, including the closing backslash and any bytes cut from
      // the name.
      cursor_.Skip(std::strlen(name));
      return 0;
    }
    case KQ_DATA_TYPE_CURRENCY:
      // A field end must exist ahead before the currency body is read.
      if (cursor_.FieldEnd() == nullptr) return Malformed("(bad assign value -- %s)", "currency");
      return DecodeCurrencyBody(context_, cursor_, value);
    // Written with their bodies, so read with them: the next field is not
    // taken from what is left of them.
    case KQ_DATA_TYPE_BYTES: {
      const int result = DecodeByteListBody(cursor_, value);
      if (result != 0) return result;
      // The byte list must be closed by its own backslash, which is consumed here.
      if (cursor_.Peek() != kSeparator) return Malformed();
      cursor_.Skip(1);
      return 0;
    }
    case KQ_DATA_TYPE_COORDS:
      return DecodeCoordinatesBody(cursor_, value);
    default:
      // No body of its own: the empty field written for it.
      if (cursor_.Peek() == kSeparator) cursor_.Skip(1);
      return 0;
  }
}

int AssignReader::PlainValue(uint32_t dataType, KQValueStruct *value) {
  // In the plain form the value is the rest of the text, with no counting or closing backslash.
  // The cursor then skips all of it.
  const char *rest = cursor_.position();
  const std::size_t length = std::strlen(rest);
  value->dataType = dataType;
  switch (dataType) {
    case KQ_DATA_TYPE_NULL:
      break;
    case KQ_DATA_TYPE_KEYWORD:
    case KQ_DATA_TYPE_INTEGER:
    case KQ_DATA_TYPE_TIME:
    case KQ_DATA_TYPE_DATE:
    case KQ_DATA_TYPE_TIME_OF_DAY:
      // Keywords, integers and time values are converted signed from the rest. Enums and bitmasks
      // are converted unsigned.
      value->u.intVal = ConvertSigned(rest);
      break;
    case KQ_DATA_TYPE_REAL:
      value->u.realVal = ConvertReal(rest);
      break;
    case KQ_DATA_TYPE_ENUM:
    case KQ_DATA_TYPE_BITMASK:
      value->u.enumVal = ConvertUnsigned(rest);
      break;
    case KQ_DATA_TYPE_CHAR:
    case KQ_DATA_TYPE_DIARY:
    case KQ_DATA_TYPE_DECIMAL:
    case KQ_DATA_TYPE_VIEW:
    case KQ_DATA_TYPE_DISPLAY:
      if ((value->u.charVal = CopyCountedText(rest, length)) == nullptr) return KQ_ERROR_NO_MEMORY;
      break;
    case KQ_DATA_TYPE_CURRENCY:
      // The currency struct is stored in the value before its text is copied, so a failed copy
      // still leaves it to be released.
      if ((value->u.currencyVal = rpc::AllocateZeroedArray<KQCurrencyStruct>(1)) == nullptr ||
          (value->u.currencyVal->value = CopyCountedText(rest, length)) == nullptr)
        return KQ_ERROR_NO_MEMORY;
      break;
    default:
      *value = KQValueStruct{};
      return Malformed("(bad assign value -- %s)");
  }
  cursor_.Skip(length);
  return 0;
}

int AssignReader::Field(KQAssignFieldStruct *field, uint32_t depth) {
  // The server and form names fill fixed members. Names over their limits are malformed rather
  // than cut.
  if (const int result = FixedText(field->server, kServerNameLimit, "(bad assign value -- field)",
                                   "(bad assign value -- %s)");
      result != 0)
    return result;
  if (const int result = FixedText(field->schema, kFormNameLimit, "(bad assign value -- field)",
                                   "(bad assign value -- %s)");
      result != 0)
    return result;
  if (const int result = FieldData(&field->dataField); result != 0) return result;
  if (const int result = DecodeQualifier(context_, cursor_, &field->qualifier); result != 0)
    return result;
  if (!cursor_.ReadUnsigned(&field->firstOption))
    return Malformed("(bad assign value -- missing no match -- field)");
  // The no-match option must be 1 to kLastNoMatchOption (4), and the multi-match option 1 to 7.
  // Other values return their own status codes, not a malformed text.
  if (field->firstOption == 0 || field->firstOption > kLastNoMatchOption)
    return KQ_ERROR_BAD_NO_MATCH_OPTION;
  if (!cursor_.ReadUnsigned(&field->secondOption))
    return Malformed("(bad assign value -- missing multi match - field)");
  if (field->secondOption == 0 || field->secondOption > kLastFieldMultiMatchOption)
    return KQ_ERROR_BAD_MULTI_MATCH_OPTION;
  return 0;
}

int AssignReader::FieldData(KQAssignFieldDataStruct *data) {
  constexpr const char *kMissing = "(bad assign value -- field)";
  uint32_t tag = 0;
  if (!cursor_.ReadUnsigned(&tag)) return Malformed(kMissing);
  if (tag != kFieldId && tag != kStatusHistory && tag != kCurrencyPart)
    return KQ_ERROR_BAD_ASSIGNED_FIELD_PART;
  // The tag is stored only once it is known to be valid, so a refused tag leaves the part zeroed.
  if (tag == kFieldId) {
    data->tag = tag;
    return cursor_.ReadUnsigned(&data->u.fieldId) ? 0 : Malformed(kMissing);
  }
  if (tag == kStatusHistory) {
    // The value and the selector share one field, a blank between them.
    data->tag = tag;
    // The field is searched for a blank without being consumed. "2 1\\" gives enumVal 2 and
    // userOrTime 1, and the cursor moves past that backslash.
    const char *start = cursor_.position();
    const char *end = cursor_.FieldEnd();
    const char *blank = end != nullptr ? static_cast<const char *>(std::memchr(
                                             start, ' ', static_cast<std::size_t>(end - start)))
                                       : nullptr;
    if (blank == nullptr) return Malformed(kMissing);
    data->u.statHistory.enumVal = ConvertUnsigned(start);
    data->u.statHistory.userOrTime = ConvertUnsigned(blank + 1);
    cursor_.MoveTo(end + 1);
    return 0;
  }
  // The currency part is allocated and stored before its numbers are read, so it is released with
  // the node whatever fails after.
  KQCurrencyPartStruct *part = rpc::AllocateZeroedArray<KQCurrencyPartStruct>(1);
  if (part == nullptr) return KQ_ERROR_NO_MEMORY;
  data->tag = tag;
  data->u.currencyField = part;
  if (!cursor_.ReadUnsigned(&part->fieldId) || !cursor_.ReadUnsigned(&part->partTag))
    return Malformed(kMissing);
  if (part->partTag != kCurrencyCodePart) return 0;
  const char *code = cursor_.position();
  // Exactly three code bytes and a backslash must remain. "USD\\" is taken whole, while "US\\" is
  // malformed.
  if (!cursor_.HasBytes(kCurrencyCodeLength + 1) || code[kCurrencyCodeLength] != kSeparator)
    return Malformed(kMissing);
  std::memcpy(part->currencyCode, code, kCurrencyCodeLength);
  cursor_.Skip(kCurrencyCodeLength + 1);
  return 0;
}

int AssignReader::Process(char **process) {
  // The length is only looked at here: FieldEnd does not move the cursor, and NewText reads the
  // same counted text again from this position.
  const char *lengthEnd = cursor_.FieldEnd();
  if (lengthEnd == nullptr) return Malformed("(bad assign value -- %s)", "process");
  const int32_t length = ConvertSigned(cursor_.position());
  // At least length + 1 bytes must follow the length's backslash, the command plus its closing
  // backslash. For "5\\hello\\", strnlen looks at up to 6 bytes, finds 6, and the check passes.
  if (length < 0 || strnlen(lengthEnd + 1, static_cast<std::size_t>(length) + 1) <=
                        static_cast<std::size_t>(length))
    return Malformed("(bad assign value -- %s)");
  // A command is 1 to 255 bytes long.
  if (length == 0 || static_cast<std::size_t>(length) > kProcessLimit)
    return KQ_ERROR_BAD_COMMAND_TEXT;
  return NewText(process, "(bad assign value -- process)");
}

int AssignReader::Arithmetic(KQArithOpAssignStruct *node, uint32_t depth) {
  // The operation is read before either operand and must be 1 to 6. Only 6 skips the left operand,
  // matching the writer.
  if (!cursor_.ReadUnsigned(&node->operation)) return Malformed("(bad assign value -- %s)");
  if (node->operation == 0 || node->operation > kNegate) return KQ_ERROR_BAD_ARITHMETIC_OPERATION;
  if (node->operation != kNegate)
    if (const int result = Assignment(&node->operandLeft, depth); result != 0) return result;
  return Assignment(&node->operandRight, depth);
}

// The count comes from the text, so the array is sized from the bytes left rather than from the
// count alone.
int AssignReader::List(KQAssignList *list, uint32_t count, uint32_t depth) {
  if (count == 0) return 0;
  // A text may hold fewer assignments than its count announces. Room is made
  // only for those it can hold and one more, whose read finds the text at
  // its end and says what is missing ("(missing assign info)").
  const std::size_t held =
      strnlen(cursor_.position(), static_cast<std::size_t>(count) * kShortestAssignment) /
      kShortestAssignment;
  // With count 1000 and 10 bytes left, held is 5 and room is 6. The sixth read finds the end and
  // fails, so an inflated count cannot force a large allocation.
  const uint32_t room = static_cast<uint32_t>(std::min<std::size_t>(count, held + 1));
  list->items = rpc::AllocateZeroedArray<KQAssignStruct>(room);
  if (list->items == nullptr) return KQ_ERROR_NO_MEMORY;
  // The count is set before the reads, so on failure the caller's release walks every allocated
  // item. Items not reached stay zeroed.
  list->numItems = room;
  for (KQAssignStruct &item : std::span(list->items, room))
    if (const int result = Assignment(&item, depth); result != 0) return result;
  // Each assignment takes at least kShortestAssignment bytes, so a short
  // text has failed above; this guards the count all the same.
  if (room < count) return Malformed("(bad assign value -- %s)");
  return 0;
}

int AssignReader::Function(KQFunctionAssignStruct *function, uint32_t depth) {
  uint32_t count = 0;
  // The function code comes first, then the parameter count. The code must be 1 to 58 before any
  // parameter is read.
  if (!cursor_.ReadUnsigned(&function->functionCode) || !cursor_.ReadUnsigned(&count))
    return Malformed("(bad assign value -- %s)");
  if (function->functionCode == 0 || function->functionCode > kLastFunction)
    return KQ_ERROR_BAD_FUNCTION_CODE;
  // Parameters are read at the depth this function node was given, which is already one below its
  // assignment.
  return List(&function->parameterList, count, depth);
}

int AssignReader::Dde(KQDDEStruct *dde) {
  constexpr const char *kMissing = "(bad assign value -- dde)";
  // The service and topic come before the action, which must be 1 to 3. The program path, command
  // and item follow it.
  for (char **text : {&dde->serviceName, &dde->topic})
    if (const int result = NewText(text, kMissing); result != 0) return result;
  if (!cursor_.ReadUnsigned(&dde->action)) return Malformed(kMissing);
  if (dde->action == 0 || dde->action > kLastDdeAction) return KQ_ERROR_BAD_DDE_ACTION;
  for (char **text : {&dde->pathToProgram, &dde->command, &dde->item})
    if (const int result = NewText(text, kMissing); result != 0) return result;
  return 0;
}

int AssignReader::Sql(KQAssignSQLStruct *sql) {
  constexpr const char *kMissing = "(bad assign value -- sql)";
  if (const int result =
          FixedText(sql->server, kServerNameLimit, kMissing, "(bad assign value -- %s)");
      result != 0)
    return result;
  const char *bytes = nullptr;
  std::size_t length = 0;
  const char *start = cursor_.position();
  // The command must be at least one byte. An empty one is malformed and quoted from its start.
  switch (Counted(&bytes, &length, SIZE_MAX, 1)) {
    case CountedRead::kRead:
      break;
    case CountedRead::kNoLengthField:
      return Malformed(kMissing);
    case CountedRead::kNoMemory:
      return KQ_ERROR_NO_MEMORY;
    case CountedRead::kMalformed:
      cursor_.MoveTo(start);
      return Malformed("(bad assign value -- %s)");
  }
  if ((sql->sqlCommand = CopyCountedText(bytes, length)) == nullptr) return KQ_ERROR_NO_MEMORY;
  if (!cursor_.ReadUnsigned(&sql->valueIndex)) return Malformed(kMissing);
  if (!cursor_.ReadUnsigned(&sql->noMatchOption))
    return Malformed("(bad assign value -- missing no match - sql)");
  if (sql->noMatchOption == 0 || sql->noMatchOption > kLastNoMatchOption)
    return KQ_ERROR_BAD_NO_MATCH_OPTION;
  if (!cursor_.ReadUnsigned(&sql->multiMatchOption))
    return Malformed("(bad assign value -- missing multi match - sql)");
  // Here only 0, 5 and 6 are refused. Other values, including ones above 7, are accepted as read.
  if (sql->multiMatchOption == 0 || sql->multiMatchOption == 5 || sql->multiMatchOption == 6)
    return KQ_ERROR_BAD_MULTI_MATCH_OPTION;
  return 0;
}

int AssignReader::FilterApi(KQAssignFilterApiStruct *api, uint32_t depth) {
  constexpr const char *kWord = "filter api";
  // The service name is held to the server-name limit. Its failures are described as a bad service
  // name.
  if (const int result = FixedText(api->serviceName, kServerNameLimit,
                                   "(bad service name -- filter api)", "(bad service name -- %s)");
      result != 0)
    return result;
  uint32_t count = 0;
  // The item count precedes the list, and the value index follows it. A missing count or index is
  // described by the word "filter api".
  if (!cursor_.ReadUnsigned(&count)) return Malformed("(bad num items -- %s)", kWord);
  if (const int result = List(&api->inputValues, count, depth); result != 0) return result;
  if (!cursor_.ReadUnsigned(&api->valueIndex)) return Malformed("(bad value index -- %s)", kWord);
  return 0;
}

}  // namespace

int EncodeAssign(const CodecContext &context, const KQAssignStruct &assignment,
                 TextWriter &writer) {
  // The kind is written as kKindBase plus the type, e.g. 107 for SQL. Assignment subtracts the
  // same base when reading.
  if (const int result = writer.Code(kKindBase + assignment.assignType); result != 0) return result;
  return EncodeKind(context, assignment, writer);
}

int EncodeAssignText(const CodecContext &context, const KQAssignStruct *assignment, char **text) {
  *text = nullptr;
  // A null assignment or one of type 0 leaves the text null and returns success, so no text is
  // made for it.
  if (assignment == nullptr || assignment->assignType == 0) return 0;
  return EncodeWholeText(assignment, context, EncodeTop, text);
}

// Reading starts at depth 0. The first node past limits::kMaxCodingDepth levels is refused.
int DecodeAssign(const CodecContext &context, TextCursor &cursor, KQAssignStruct *assignment) {
  return AssignReader(context, cursor).Assignment(assignment, 0);
}

}  // namespace kq::codecs
