// How a fuzz input of the qualifier language is read, shared by the fuzz
// target, its seeds and the regression test that replays what it found: the
// input is the text (made a C string), parsed against the fixed form of
// codecs/qualifier_fixture.h without a session. A tree that parses must be
// one the language makes; the fault position must lie within the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/qualifier_fixture.h"
#include "codecs/qualifier_language.h"
#include "kq/release.h"

namespace kq::fuzz {

inline void CheckOperand(const KQFieldValueOrArithStruct &operand);

inline void CheckCondition(const KQQualifierStruct *node) {
  if (node == nullptr) std::abort();
  switch (node->operation) {
    case codecs::kConditionAnd:
    case codecs::kConditionOr:
      CheckCondition(node->u.andor.left);
      CheckCondition(node->u.andor.right);
      return;
    case codecs::kConditionNot:
      CheckCondition(node->u.notQual);
      return;
    case codecs::kConditionRelation:
      if (node->u.relOp == nullptr || node->u.relOp->operation < codecs::kRelationEqual ||
          node->u.relOp->operation > codecs::kRelationLike)
        std::abort();
      CheckOperand(node->u.relOp->left);
      CheckOperand(node->u.relOp->right);
      return;
    default:
      std::abort();  // an empty branch
  }
}

inline void CheckOperand(const KQFieldValueOrArithStruct &operand) {
  if (operand.tag != codecs::kOperandArith) {
    if (operand.tag == codecs::kOperandNone) std::abort();
    return;
  }
  const KQArithOpStruct *node = operand.u.arithOp;
  if (node == nullptr) std::abort();
  // A negation has nothing on its left; every other operator has both sides.
  if ((node->operation == codecs::kArithNegate) != (node->left.tag == codecs::kOperandNone))
    std::abort();
  if (node->left.tag != codecs::kOperandNone) CheckOperand(node->left);
  CheckOperand(node->right);
}

// Returns the parse's result.
inline int QualifierLanguageInput(const uint8_t *data, size_t size) {
  static const test::QualifierForm form;
  const std::string text(reinterpret_cast<const char *>(data), size);
  KQQualifierStruct tree{};
  int position = -1;
  int keywordCell = 0;
  const int result = codecs::ParseQualifierText(nullptr, form.context(), text.c_str(), &tree,
                                                &position, &keywordCell);
  if (position < 0 || static_cast<size_t>(position) > std::strlen(text.c_str())) std::abort();
  if (result == 0 && tree.operation != codecs::kConditionNone) CheckCondition(&tree);
  char where[codecs::kParseErrorTextSize];
  codecs::FormatParseErrorPosition(where, position, text.c_str());
  FreeKQQualifierStruct(&tree, 0);
  return result;
}

// Texts that parse, one for each part of the language.
inline std::vector<std::string> QualifierLanguageSeeds() {
  return {
      "a=1 AND (b=2 OR NOT c=3) || d != 4",
      "(a + 1) * 2 = -b % 3",
      "'ORDER' LIKE \"%x%\" AND Status = \"In Progress\"",
      "'15.New.USER' = a OR 'Status History.Closed.TIME' > \"1/2/2020 10:00:00\"",
      "Cost.USD > 10.5 AND '12.VALUE' < 1e3 AND Cost.TYPE = NULL",
      "Due = \"1/2/2020\" AND Alarm >= \"10:00:00\" AND Created < $TIMESTAMP$- 3600",
      "a = \"x $USER$ y\" AND b = \"$DATE$\"",
  };
}

}  // namespace kq::fuzz
