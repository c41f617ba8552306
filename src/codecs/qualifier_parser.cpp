// The grammar of the qualifier language, by recursive descent: conditions
// (NOT, AND, OR and parentheses), relations, and arithmetic operands.
//
// AND and OR attach at an anchor: the node at which a later AND or OR joins
// the tree (null at the top and inside a fresh parenthesis). Arithmetic
// nodes attach at an anchor slot: the operand that holds the top node of
// the current level. Every node is linked into the tree as soon as it is
// made, so whatever a fault leaves behind is released with the tree.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codecs/qualifier_language.h"
#include "codecs/qualifier_operands.h"
#include "codecs/qualifier_tokens.h"
#include "codecs/qualifier_tree.h"
#include "kq/release.h"
#include "platform/decode_limits.h"
#include "platform/message_numbers.h"

namespace kq::codecs {
namespace {

// Conditions nested in one another and arithmetic nodes of one relation
// together stay within the depth a request can carry.
constexpr int kMaxTreeDepth = static_cast<int>(limits::kMaxTreeDepth);

constexpr uint8_t kArithmeticParenthesis = 0;
constexpr uint8_t kConditionParenthesis = 1;

enum class Side { kLeft, kRight };

template <class T>
T *NewNode() {
  return static_cast<T *>(std::calloc(1, sizeof(T)));
}

class Parser {
 public:
  Parser(KQControlStruct *control, const QualifierFormContext &form, const char *text,
         int *keywordCell)
      : text_(text), cursor_(text), operands_{control, &form, keywordCell} {}

  int Text(KQQualifierStruct *tree);
  int position() const { return static_cast<int>(cursor_ - text_); }

 private:
  int Condition(KQQualifierStruct *node, KQQualifierStruct *anchor, bool required = false);
  int Join(const Token &token, KQQualifierStruct *node, KQQualifierStruct *anchor, int entryDepth);
  int Relation(KQRelOpStruct *relation);
  int Expression(KQFieldValueOrArithStruct *operand, Side side, RelationMarks *marks);
  int Operator(const Token &token, KQFieldValueOrArithStruct **operand,
               KQFieldValueOrArithStruct **anchor, bool closed);

  int Next(Token *token) { return NextQualifierToken(&cursor_, token); }
  int Push(uint8_t kind) {
    if (depth_ >= kMaxQualifierParentheses) return KQ_ERROR_QUALIFIER_TOO_DEEP;
    stack_[depth_++] = kind;
    return 0;
  }
  bool ArithmeticInnermost() const {
    return depth_ > 0 && stack_[depth_ - 1] == kArithmeticParenthesis;
  }
  int Deeper() {
    return ++nesting_ + arithNodes_ > kMaxTreeDepth ? KQ_ERROR_QUALIFIER_TOO_DEEP : 0;
  }

  const char *const text_;
  const char *cursor_;
  OperandContext operands_;
  uint8_t stack_[kMaxQualifierParentheses] = {};
  int depth_ = 0;
  int nesting_ = 0;     // conditions open on the way down
  int arithNodes_ = 0;  // arithmetic nodes of the current relation
};

// Leaves the nesting count as it was on every way out.
class NestingScope {
 public:
  explicit NestingScope(int &nesting) : nesting_(nesting), entry_(nesting) {}
  ~NestingScope() { nesting_ = entry_; }

 private:
  int &nesting_;
  int entry_;
};

int Parser::Text(KQQualifierStruct *tree) {
  if (const int result = Condition(tree, nullptr); result != 0) return result;
  if (depth_ > 0) return KQ_ERROR_QUALIFIER_OPEN_PARENTHESIS;
  const char *before = cursor_;
  Token token;
  if (const int result = Next(&token); result != 0) return result;
  const bool left = token.kind != TokenKind::kEnd;
  DropToken(&token);
  cursor_ = before;
  return left ? KQ_ERROR_QUALIFIER_TEXT_LEFT : 0;
}

// `required`: the condition follows AND, OR or NOT, so the text may not end
// before it (an empty branch would pass for a condition).
int Parser::Condition(KQQualifierStruct *node, KQQualifierStruct *anchor, bool required) {
  NestingScope scope(nesting_);
  if (const int result = Deeper(); result != 0) return result;
  const int entryDepth = depth_;
  const char *start = cursor_;
  Token token;
  if (const int result = Next(&token); result != 0) return result;

  switch (token.kind) {
    case TokenKind::kEnd:
      return required ? KQ_ERROR_QUALIFIER_NO_OPERAND : 0;
    case TokenKind::kOpen:
      if (const int result = Push(kConditionParenthesis); result != 0) return result;
      if (const int result = Condition(node, nullptr); result != 0) return result;
      break;
    case TokenKind::kNot: {
      node->operation = kConditionNot;
      node->u.notQual = NewNode<KQQualifierStruct>();
      if (node->u.notQual == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
      if (const int result = Condition(node->u.notQual, node, true); result != 0) return result;
      break;
    }
    default: {
      // The relation reads its first token again.
      DropToken(&token);
      cursor_ = start;
      node->operation = kConditionRelation;
      node->u.relOp = NewNode<KQRelOpStruct>();
      if (node->u.relOp == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
      if (const int result = Relation(node->u.relOp); result != 0) return result;
      break;
    }
  }

  const char *before = cursor_;
  if (const int result = Next(&token); result != 0) return result;
  switch (token.kind) {
    case TokenKind::kEnd:
      return 0;
    case TokenKind::kClose:
      if (depth_ == 0) break;
      --depth_;
      return 0;
    case TokenKind::kAnd:
    case TokenKind::kOr:
      return Join(token, node, anchor, entryDepth);
    default:
      break;
  }
  DropToken(&token);
  cursor_ = before;
  return KQ_ERROR_QUALIFIER_UNEXPECTED_TOKEN;
}

// AND or OR after a complete condition in `node`. The new node is made on
// `node` itself when there is no anchor yet, or for an AND whose anchor is
// an OR (unless a parenthesis opened below this step has closed since) or
// another relation's node; every other AND and every OR is made at the
// anchor. Then the right side is read.
int Parser::Join(const Token &token, KQQualifierStruct *node, KQQualifierStruct *anchor,
                 int entryDepth) {
  const bool isAnd = token.kind == TokenKind::kAnd;
  const bool here =
      anchor == nullptr ||
      (isAnd && anchor->operation != kConditionAnd && anchor->operation != kConditionNot &&
       (anchor->operation != kConditionOr || entryDepth <= depth_));
  KQQualifierStruct *target = here ? node : anchor;
  KQQualifierStruct *left = NewNode<KQQualifierStruct>();
  KQQualifierStruct *right = NewNode<KQQualifierStruct>();
  if (left == nullptr || right == nullptr) {
    std::free(left);
    std::free(right);
    return KQ_ERROR_OUT_OF_MEMORY;
  }
  *left = *target;
  target->operation = isAnd ? kConditionAnd : kConditionOr;
  target->u.andor.left = left;
  target->u.andor.right = right;
  return Condition(right, anchor != nullptr ? anchor : node, true);
}

int Parser::Relation(KQRelOpStruct *relation) {
  static constexpr struct {
    TokenKind token;
    uint32_t operation;
  } kRelations[] = {
      {TokenKind::kEqual, kRelationEqual},     {TokenKind::kNotEqual, kRelationNotEqual},
      {TokenKind::kLess, kRelationLess},       {TokenKind::kLessEqual, kRelationLessEqual},
      {TokenKind::kGreater, kRelationGreater}, {TokenKind::kGreaterEqual, kRelationGreaterEqual},
      {TokenKind::kLike, kRelationLike},
  };
  relation->left.tag = kOperandField;
  relation->right.tag = kOperandField;
  arithNodes_ = 0;
  RelationMarks marks;
  if (const int result = Expression(&relation->left, Side::kLeft, &marks); result != 0)
    return result;
  if (ArithmeticInnermost()) return KQ_ERROR_QUALIFIER_OPEN_PARENTHESIS;

  const char *before = cursor_;
  Token token;
  if (const int result = Next(&token); result != 0) return result;
  for (const auto &row : kRelations)
    if (row.token == token.kind) relation->operation = row.operation;
  DropToken(&token);
  if (relation->operation == 0) {
    cursor_ = before;
    return KQ_ERROR_QUALIFIER_NO_OPERATOR;
  }

  if (const int result = Expression(&relation->right, Side::kRight, &marks); result != 0)
    return result;
  if (ArithmeticInnermost()) return KQ_ERROR_QUALIFIER_OPEN_PARENTHESIS;
  arithNodes_ = 0;
  const bool convert =
      marks.enumField != nullptr || marks.dateTime || marks.date || marks.timeOfDay;
  return convert ? ConvertRelationOperands(relation, marks) : 0;
}

// One arithmetic expression into *operand: an operand, the closing
// parentheses after it, then at most one operator, whose right operand is
// read next at the same level (so a run of operators is a loop, not a
// recursion; only a parenthesis recurses).
int Parser::Expression(KQFieldValueOrArithStruct *operand, Side side, RelationMarks *marks) {
  KQFieldValueOrArithStruct *anchor = nullptr;
  bool begins = true;  // where a minus may negate
  for (;;) {
    const char *start = cursor_;
    Token token;
    if (const int result = Next(&token); result != 0) return result;
    switch (token.kind) {
      case TokenKind::kOpen:
        if (const int result = Push(kArithmeticParenthesis); result != 0) return result;
        if (const int result = Expression(operand, side, marks); result != 0) return result;
        break;
      case TokenKind::kMinus:
        // Read again below as the negation, with nothing on its left. After
        // another operator it would make a tree the server cannot use.
        if (!begins) return KQ_ERROR_QUALIFIER_NO_OPERAND;
        cursor_ = start;
        operand->tag = kOperandNone;
        break;
      case TokenKind::kNull:
      case TokenKind::kNumber:
      case TokenKind::kValue:
      case TokenKind::kField:
        if (const int result = ParseQualifierOperand(operands_, &token, operand, marks);
            result != 0) {
          DropToken(&token);
          return result;
        }
        break;
      default:
        DropToken(&token);
        return KQ_ERROR_QUALIFIER_NO_OPERAND;
    }
    begins = false;

    // Closing parentheses. One opened by the condition level is left to it
    // on the right side; on the left side it is taken here and closes the
    // expression for binding purposes.
    bool closed = false;
    const char *before = cursor_;
    if (const int result = Next(&token); result != 0) return result;
    while (token.kind == TokenKind::kClose && depth_ > 0) {
      if (stack_[depth_ - 1] == kConditionParenthesis && side == Side::kRight) break;
      const bool arithmetic = stack_[--depth_] == kArithmeticParenthesis;
      if (arithmetic) return 0;
      closed = true;
      before = cursor_;
      if (const int result = Next(&token); result != 0) return result;
    }
    switch (token.kind) {
      case TokenKind::kPlus:
      case TokenKind::kMinus:
      case TokenKind::kTimes:
      case TokenKind::kDivide:
      case TokenKind::kModulo:
        break;
      default:
        DropToken(&token);
        cursor_ = before;
        return 0;
    }
    if (++arithNodes_ + nesting_ > kMaxTreeDepth) return KQ_ERROR_QUALIFIER_TOO_DEEP;
    if (const int result = Operator(token, &operand, &anchor, closed); result != 0) return result;
  }
}

// Makes the node of an operator and points *operand at its right operand.
// The node goes on the current operand when the level has no node yet, or
// when it binds tighter than the level's top node (*, / or % over + or -,
// unless a parenthesis closed the expression); else it takes the level's
// top node as its left operand.
int Parser::Operator(const Token &token, KQFieldValueOrArithStruct **operand,
                     KQFieldValueOrArithStruct **anchor, bool closed) {
  uint32_t operation = kArithAdd;
  switch (token.kind) {
    case TokenKind::kMinus:
      operation = (*operand)->tag == kOperandNone ? kArithNegate : kArithSubtract;
      break;
    case TokenKind::kTimes:
      operation = kArithMultiply;
      break;
    case TokenKind::kDivide:
      operation = kArithDivide;
      break;
    case TokenKind::kModulo:
      operation = kArithModulo;
      break;
    default:
      break;
  }
  auto *node = NewNode<KQArithOpStruct>();
  if (node == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  node->operation = operation;
  const bool binds =
      operation == kArithMultiply || operation == kArithDivide || operation == kArithModulo;
  const bool here = *anchor == nullptr || (!closed && binds &&
                                           ((*anchor)->u.arithOp->operation == kArithAdd ||
                                            (*anchor)->u.arithOp->operation == kArithSubtract));
  if (here) {
    node->left = **operand;
    (*operand)->tag = kOperandArith;
    (*operand)->u.arithOp = node;
    if (*anchor == nullptr) *anchor = *operand;
  } else {
    node->left.tag = kOperandArith;
    node->left.u.arithOp = (*anchor)->u.arithOp;
    (*anchor)->u.arithOp = node;
  }
  *operand = &node->right;
  return 0;
}

}  // namespace

int ParseQualifierText(KQControlStruct *control, const QualifierFormContext &form, const char *text,
                       KQQualifierStruct *tree, int *position, int *keywordCell) {
  *tree = KQQualifierStruct{};
  *position = 0;
  if (text == nullptr) return 0;
  Parser parser(control, form, text, keywordCell);
  const int result = parser.Text(tree);
  *position = parser.position();
  return result;
}

}  // namespace kq::codecs
