/*
 * Writes qualifier trees to a separator-delimited text form and reads them back. A node is written
 * as its operation code followed by its children in prefix order, and an operand as its tag
 * followed by fields that depend on the tag. Encoding dispatches through wire::VisitQualifier and
 * wire::VisitOperand to NodeEncoder and OperandEncoder, and each pointer it follows runs inside
 * Deeper. QualifierReader reverses this by recursive descent, counting depth against
 * limits::kMaxCodingDepth. When a node fails to read, the reader frees the part of the tree it
 * already built and empties the node.
 */
#include "codecs/qualifier_text.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <span>

#include "checks/qualifier_checks.h"
#include "codecs/value_text.h"
#include "kq/codecs.h"
#include "kq/release.h"
#include "platform/decode_limits.h"
#include "platform/rpc_runtime.h"
#include "platform/tree_depth.h"
#include "wire/qualifier_visit.h"

namespace kq::codecs {
namespace {

// Upper bounds the reader checks: relation codes run from 1 to NOT_IN, and arithmetic codes from 1
// to NEGATE.
constexpr uint32_t kLastRelation = KQ_RELATION_NOT_IN;
constexpr uint32_t kNegate = KQ_ARITHMETIC_NEGATE;
// Only this part tag carries a currency code, which is three bytes followed by the separator.
constexpr uint32_t kCurrencyCodePart = 4;
constexpr std::size_t kCurrencyCodeLength = 3;
// Name limits leave one byte of each fixed array for the terminator.
constexpr std::size_t kFormNameLimit = sizeof(KQNameType) - 1;
constexpr std::size_t kServerNameLimit = sizeof(KQServerNameType) - 1;
// The operand format message quotes a little less than the others.
constexpr std::size_t kOperandQuote = 220;
// The shortest value of a value set: "0\\".
constexpr std::size_t kShortestValue = 2;

// Allocations are zeroed, so a node the reader leaves half read holds null pointers that the free
// functions can handle.
template <class T>
T *New() {
  return static_cast<T *>(rpc::AllocateZeroed(sizeof(T)));
}

// ---- Writing ----------------------------------------------------------

// Each pointer the writer follows goes one level down the tree (Deeper): a
// tree deeper than a request carries is refused with 120150, as the calls'
// checks refuse it before it comes here.

int EncodeNode(const CodecContext &context, const KQQualifierStruct &node, TextWriter &writer,
               bool top);
int EncodeOperand(const CodecContext &context, const KQFieldValueOrArithStruct &operand,
                  TextWriter &writer);

int EncodeArithmetic(const CodecContext &context, const KQArithOpStruct &node, TextWriter &writer) {
  // Negation has no left operand on the wire, so only its right one is written; the reader skips
  // the left one the same way.
  if (const int result = writer.Code(node.operation); result != 0) return result;
  if (node.operation != kNegate)
    if (const int result = EncodeOperand(context, node.left, writer); result != 0) return result;
  return EncodeOperand(context, node.right, writer);
}

int EncodeQuery(const CodecContext &context, const KQQueryValueStruct &query, TextWriter &writer) {
  // Buffers one byte longer than the fixed name fields keep a name terminated even when it fills
  // its whole field.
  char form[sizeof query.formName + 1] = {};
  char server[sizeof query.server + 1] = {};
  std::memcpy(form, query.formName, strnlen(query.formName, sizeof query.formName));
  std::memcpy(server, query.server, strnlen(query.server, sizeof query.server));
  // The braced list runs the four writes in order, left to right, before the results are checked.
  for (const int result : {writer.Counted(context, form), writer.Counted(context, server),
                           writer.Unsigned(query.valueField), writer.Unsigned(query.multiMatch)})
    if (result != 0) return result;
  // A query with no qualifier is written as the empty operation code.
  if (query.qualifier == nullptr) return writer.Unsigned(KQ_QUALIFIER_NONE);
  // The embedded qualifier is a text of its own: its operation 0 is written.
  return Deeper([&] { return EncodeNode(context, *query.qualifier, writer, true); });
}

// An operand after its tag.
struct OperandEncoder {
  const CodecContext &context;
  TextWriter &writer;

  int Value(const KQFieldValueOrArithStruct &operand) {
    return EncodeValue(context, operand.u.value, writer);
  }
  int Arithmetic(const KQFieldValueOrArithStruct &operand) {
    // An arithmetic tag with no node is refused rather than followed.
    if (operand.u.arithOp == nullptr) return KQ_ERROR_ARITHMETIC_OPERATION_MISSING;
    return Deeper([&] { return EncodeArithmetic(context, *operand.u.arithOp, writer); });
  }
  int StatusHistory(const KQFieldValueOrArithStruct &operand) {
    if (const int result = writer.Unsigned(operand.u.statHistory.enumVal); result != 0)
      return result;
    return writer.Unsigned(operand.u.statHistory.userOrTime);
  }
  int ValueSet(const KQFieldValueOrArithStruct &operand) {
    const KQValueList &set = operand.u.valueSet;
    // A set with a null item array is written as an empty set.
    const uint32_t count = set.items != nullptr ? set.numItems : 0;
    if (const int result = writer.Unsigned(count); result != 0) return result;
    for (uint32_t index = 0; index < count; ++index)
      if (const int result = EncodeValue(context, set.items[index], writer); result != 0)
        return result;
    return 0;
  }
  int Query(const KQFieldValueOrArithStruct &operand) {
    if (operand.u.queryValue == nullptr) return KQ_ERROR_OPERAND_MISSING;
    return Deeper([&] { return EncodeQuery(context, *operand.u.queryValue, writer); });
  }
  int Currency(const KQFieldValueOrArithStruct &operand) {
    const KQCurrencyPartStruct *part = operand.u.currencyField;
    if (part == nullptr) return KQ_ERROR_BAD_CURRENCY_PART;
    for (const int result : {writer.Unsigned(part->fieldId), writer.Unsigned(part->partTag)})
      if (result != 0) return result;
    // The code is written only for the code part: up to three bytes, then the separator the reader
    // expects right after them.
    if (part->partTag != kCurrencyCodePart) return 0;
    if (const int result =
            writer.Raw(part->currencyCode, strnlen(part->currencyCode, kCurrencyCodeLength));
        result != 0)
      return result;
    return writer.Raw("\\", 1);
  }
  int Variable(const KQFieldValueOrArithStruct &operand) {
    return writer.Unsigned(operand.u.variable);
  }
  // A field reference is written as its id number, the same as the other tags.
  int Field(const KQFieldValueOrArithStruct &operand) { return Other(operand); }
  // Field references and tags the reader refuses: the number.
  int Other(const KQFieldValueOrArithStruct &operand) { return writer.Unsigned(operand.u.fieldId); }
};

int EncodeOperand(const CodecContext &context, const KQFieldValueOrArithStruct &operand,
                  TextWriter &writer) {
  if (const int result = writer.Code(operand.tag); result != 0) return result;
  return wire::VisitOperand(operand, OperandEncoder{context, writer});
}

// A qualifier node after its operation; only the top one may be empty.
struct NodeEncoder {
  const CodecContext &context;
  TextWriter &writer;
  bool top;

  // An empty node is allowed only at the top; as a child it is an error.
  int Empty(const KQQualifierStruct &) { return top ? 0 : KQ_ERROR_BAD_QUALIFIER_OPERATION; }
  int AndOr(const KQQualifierStruct &node) {
    // Both branches must be present before either is written.
    if (node.u.andor.left == nullptr || node.u.andor.right == nullptr)
      return KQ_ERROR_QUALIFIER_INCOMPLETE;
    return Deeper([&] {
      if (const int result = EncodeNode(context, *node.u.andor.left, writer, false); result != 0)
        return result;
      return EncodeNode(context, *node.u.andor.right, writer, false);
    });
  }
  int Not(const KQQualifierStruct &node) {
    if (node.u.notQual == nullptr) return KQ_ERROR_QUALIFIER_INCOMPLETE;
    return Deeper([&] { return EncodeNode(context, *node.u.notQual, writer, false); });
  }
  // The relation code is written first, then both operands one level deeper.
  int Relation(const KQQualifierStruct &node) {
    const KQRelOpStruct *relation = node.u.relOp;
    if (relation == nullptr) return KQ_ERROR_RELATIONAL_OPERATION_MISSING;
    if (const int result = writer.Code(relation->operation); result != 0) return result;
    return Deeper([&] {
      if (const int result = EncodeOperand(context, relation->left, writer); result != 0)
        return result;
      return EncodeOperand(context, relation->right, writer);
    });
  }
  int Other(const KQQualifierStruct &node) {
    // A field-id node writes its id; any code the visitor does not know is refused.
    if (node.operation == KQ_QUALIFIER_FIELD) return writer.Unsigned(node.u.id);
    return KQ_ERROR_BAD_QUALIFIER_OPERATION;
  }
};

int EncodeNode(const CodecContext &context, const KQQualifierStruct &node, TextWriter &writer,
               bool top) {
  if (const int result = writer.Code(node.operation); result != 0) return result;
  return wire::VisitQualifier(node, NodeEncoder{context, writer, top});
}

// Adapts the typed encoder to the untyped callback that EncodeWholeText takes, always as a top
// node.
int EncodeTop(const void *qualifier, const CodecContext &context, TextWriter &writer) {
  return EncodeNode(context, *static_cast<const KQQualifierStruct *>(qualifier), writer, true);
}

// ---- Reading ----------------------------------------------------------

class QualifierReader {
 public:
  QualifierReader(const CodecContext &context, TextCursor &cursor)
      : context_(context), cursor_(cursor) {}

  int Node(KQQualifierStruct *node, uint32_t depth);

 private:
  int Relation(KQRelOpStruct *relation, uint32_t depth);
  int Arithmetic(KQArithOpStruct *node, uint32_t depth);
  int Operand(KQFieldValueOrArithStruct *operand, uint32_t depth);
  int Query(KQQueryValueStruct *query, uint32_t depth);
  int CurrencyPart(KQCurrencyPartStruct *part);
  int ValueSet(KQValueList *set);

  // 402 with a description quoting the text from the cursor on.
  int Malformed(const char *format, std::size_t quoted = kQuotedCharacters) {
    Describe(context_, format, cursor_.position(), quoted);
    return KQ_ERROR_MALFORMED_TEXT;
  }
  // A number field that must be ended by a backslash.
  bool Unsigned(uint32_t *value) { return cursor_.ReadUnsigned(value); }
  // A counted name of 1 to `limit` client bytes into `name`.
  bool Name(char *name, std::size_t limit);

  const CodecContext &context_;
  TextCursor &cursor_;
};

int QualifierReader::Node(KQQualifierStruct *node, uint32_t depth) {
  *node = KQQualifierStruct{};
  cursor_.SkipBlanks();
  // A node must start with a digit that has a field end after it; otherwise the text is malformed
  // before any number is read.
  if (cursor_.Peek() < '0' || cursor_.Peek() > '9' || cursor_.FieldEnd() == nullptr)
    return Malformed("(missing cond op -- %s)");
  // The check is made before reading, so a node at the coding depth is refused whatever it holds.
  if (depth >= limits::kMaxCodingDepth) return Malformed("(qualifier nested too deep -- %s)");
  uint32_t operation = 0;
  Unsigned(&operation);
  // Codes above the field-id code are refused without changing the node.
  if (operation > KQ_QUALIFIER_FIELD) return KQ_ERROR_BAD_QUALIFIER_OPERATION;

  int result = 0;
  switch (operation) {
    case KQ_QUALIFIER_NONE:
      return 0;
    case KQ_QUALIFIER_AND:
    case KQ_QUALIFIER_OR: {
      node->operation = operation;
      KQAndOrStruct &branches = node->u.andor;
      // The left branch is allocated and read completely before the right one is allocated. A
      // failure leaves the pointers already set in the node, so the free below releases them.
      if ((branches.left = New<KQQualifierStruct>()) == nullptr) {
        result = KQ_ERROR_NO_MEMORY;
      } else if ((result = Node(branches.left, depth + 1)) == 0) {
        branches.right = New<KQQualifierStruct>();
        result = branches.right == nullptr ? KQ_ERROR_NO_MEMORY : Node(branches.right, depth + 1);
      }
      break;
    }
    case KQ_QUALIFIER_NOT:
      node->operation = operation;
      node->u.notQual = New<KQQualifierStruct>();
      result = node->u.notQual == nullptr ? KQ_ERROR_NO_MEMORY : Node(node->u.notQual, depth + 1);
      break;
    case KQ_QUALIFIER_RELATION:
      node->operation = operation;
      node->u.relOp = New<KQRelOpStruct>();
      result = node->u.relOp == nullptr ? KQ_ERROR_NO_MEMORY : Relation(node->u.relOp, depth + 1);
      break;
    // Any remaining code up to the field-id code is read with a number after it.
    default:  // an id
      node->operation = operation;
      if (!Unsigned(&node->u.id)) result = Malformed("(missing cond op -- %s)");
      break;
  }
  // On failure the partial subtree is freed and the node emptied, so the caller never holds half a
  // tree.
  if (result != 0) {
    FreeKQQualifierStruct(node, 0);
    *node = KQQualifierStruct{};
  }
  return result;
}

int QualifierReader::Relation(KQRelOpStruct *relation, uint32_t depth) {
  if (!Unsigned(&relation->operation)) return Malformed("(missing rel op -- %s)");
  // Code 0 and codes past NOT_IN are refused.
  if (relation->operation == 0 || relation->operation > kLastRelation)
    return KQ_ERROR_BAD_RELATIONAL_OPERATION;
  // Both operands are read at the relation's depth; only arithmetic and query operands go deeper.
  if (const int result = Operand(&relation->left, depth); result != 0) return result;
  return Operand(&relation->right, depth);
}

int QualifierReader::Arithmetic(KQArithOpStruct *node, uint32_t depth) {
  if (!Unsigned(&node->operation)) return Malformed("(missing arith op -- %s)");
  if (node->operation == 0 || node->operation > kNegate) return KQ_ERROR_BAD_ARITHMETIC_OPERATION;
  // Mirrors the writer: negation reads only its right operand.
  if (node->operation != kNegate)
    if (const int result = Operand(&node->left, depth); result != 0) return result;
  return Operand(&node->right, depth);
}

int QualifierReader::Operand(KQFieldValueOrArithStruct *operand, uint32_t depth) {
  // Checked here as well, since arithmetic and query operands recurse through Operand and not
  // through Node.
  if (depth >= limits::kMaxCodingDepth) return Malformed("(qualifier nested too deep -- %s)");
  uint32_t tag = 0;
  if (!Unsigned(&tag)) return Malformed("(field/value/arith format -- %s)", kOperandQuote);
  const bool currency = checks::IsCurrencyOperandTag(tag);
  // The tags taken are field and currency tags as the checks define them, the range from VALUE to
  // VALUE_SET, local variables and queries.
  if (!checks::IsFieldOperandTag(tag) && !currency &&
      (tag < KQ_OPERAND_VALUE || tag > KQ_OPERAND_VALUE_SET) && tag != KQ_OPERAND_LOCAL_VARIABLE &&
      tag != KQ_OPERAND_QUERY)
    return KQ_ERROR_BAD_OPERAND;

  // Field references and local variables both store their number in fieldId.
  if (checks::IsFieldOperandTag(tag) || tag == KQ_OPERAND_LOCAL_VARIABLE) {
    operand->tag = tag;
    if (!Unsigned(&operand->u.fieldId))
      return Malformed(tag == KQ_OPERAND_LOCAL_VARIABLE ? "(missing local id -- %s)"
                                                        : "(missing fva field id -- %s)");
    return 0;
  }
  switch (tag) {
    case KQ_OPERAND_VALUE:
      operand->tag = tag;
      return DecodeValue(context_, cursor_, &operand->u.value);
    case KQ_OPERAND_ARITHMETIC:
      if ((operand->u.arithOp = New<KQArithOpStruct>()) == nullptr) return KQ_ERROR_NO_MEMORY;
      operand->tag = tag;
      return Arithmetic(operand->u.arithOp, depth + 1);
    case KQ_OPERAND_STATUS_HISTORY: {
      operand->tag = tag;
      KQStatHistoryValue &history = operand->u.statHistory;
      if (!Unsigned(&history.enumVal) || !Unsigned(&history.userOrTime))
        return Malformed("(missing fva stat hist -- %s)");
      // The selector must be the user or the time code; any other number is refused.
      return history.userOrTime == KQ_STATUS_HISTORY_USER ||
                     history.userOrTime == KQ_STATUS_HISTORY_TIME
                 ? 0
                 : KQ_ERROR_BAD_STATUS_HISTORY;
    }
    case KQ_OPERAND_VALUE_SET:
      operand->tag = tag;
      return ValueSet(&operand->u.valueSet);
    case KQ_OPERAND_QUERY:
      if ((operand->u.queryValue = New<KQQueryValueStruct>()) == nullptr) return KQ_ERROR_NO_MEMORY;
      operand->tag = tag;
      return Query(operand->u.queryValue, depth + 1);
    default:  // a currency part
      if ((operand->u.currencyField = New<KQCurrencyPartStruct>()) == nullptr)
        return KQ_ERROR_NO_MEMORY;
      operand->tag = tag;
      return CurrencyPart(operand->u.currencyField);
  }
}

int QualifierReader::ValueSet(KQValueList *set) {
  uint32_t count = 0;
  if (!Unsigned(&count)) return Malformed("(missing value set -- %s)");
  // The count must be at least 1, and the cursor must hold two bytes for each value before
  // anything is allocated. A count of 1000000 in a short text is therefore refused without a huge
  // allocation.
  if (count == 0 || !cursor_.HasBytes(static_cast<std::size_t>(count) * kShortestValue))
    return Malformed("(bad value set -- %s)");
  set->items = static_cast<KQValueStruct *>(rpc::AllocateZeroed(count * sizeof(KQValueStruct)));
  if (set->items == nullptr) return KQ_ERROR_NO_MEMORY;
  // numItems is set before decoding, so freeing after a failed value still releases every item.
  set->numItems = count;
  for (KQValueStruct &value : std::span(set->items, count))
    if (const int result = DecodeValue(context_, cursor_, &value); result != 0) return result;
  return 0;
}

int QualifierReader::CurrencyPart(KQCurrencyPartStruct *part) {
  if (!Unsigned(&part->fieldId)) return Malformed("(missing fva field id -- %s)");
  if (!Unsigned(&part->partTag)) return Malformed("(missing fva currency part tag -- %s)");
  if (part->partTag != kCurrencyCodePart) return 0;
  const char *code = cursor_.position();
  // The code must be exactly three bytes, with the separator as the fourth byte.
  if (!cursor_.HasBytes(kCurrencyCodeLength + 1) || code[kCurrencyCodeLength] != kSeparator)
    return Malformed("(missing fva currency code -- %s)");
  std::memcpy(part->currencyCode, code, kCurrencyCodeLength);
  cursor_.Skip(kCurrencyCodeLength + 1);
  return 0;
}

bool QualifierReader::Name(char *name, std::size_t limit) {
  const char *bytes = nullptr;
  std::size_t length = 0;
  // A counted text of 1 to limit bytes. It is copied and terminated, so name must hold limit + 1
  // bytes.
  if (ReadCountedText(context_, cursor_, &bytes, &length) != CountedRead::kRead || length == 0 ||
      length > limit)
    return false;
  std::memcpy(name, bytes, length);
  name[length] = '\0';
  return true;
}

int QualifierReader::Query(KQQueryValueStruct *query, uint32_t depth) {
  // The qualifier is allocated first, so the query owns it even when the header fails to read.
  if ((query->qualifier = New<KQQualifierStruct>()) == nullptr) return KQ_ERROR_NO_MEMORY;
  const char *start = cursor_.position();
  auto malformed = [&] {
    // Moves back to the start of the query, so the message quotes the whole embedded query.
    cursor_.MoveTo(start);
    return Malformed("(bad embedded query -- %s)");
  };
  if (!Name(query->formName, kFormNameLimit) || !Name(query->server, kServerNameLimit) ||
      !Unsigned(&query->valueField) || !Unsigned(&query->multiMatch))
    return malformed();
  // The embedded qualifier is read at the query's depth, which Operand already raised by one.
  return Node(query->qualifier, depth);
}

}  // namespace

int EncodeQualifier(const CodecContext &context, const KQQualifierStruct &qualifier,
                    TextWriter &writer) {
  return EncodeNode(context, qualifier, writer, true);
}

int EncodeQualifierText(const CodecContext &context, const KQQualifierStruct *qualifier,
                        char **text) {
  *text = nullptr;
  // A null or empty qualifier yields no text and no error.
  if (qualifier == nullptr || qualifier->operation == KQ_QUALIFIER_NONE) return 0;
  return EncodeWholeText(qualifier, context, EncodeTop, text);
}

int DecodeQualifier(const CodecContext &context, TextCursor &cursor, KQQualifierStruct *node) {
  // Each call starts a fresh reader at depth 0.
  return QualifierReader(context, cursor).Node(node, 0);
}

}  // namespace kq::codecs
