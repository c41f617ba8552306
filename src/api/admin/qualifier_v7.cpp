#include "api/admin/qualifier_v7.h"

#include <cstring>

#include "session/core/record_text.h"
#include "session/status/message_numbers.h"

namespace kq::api {
namespace {

constexpr uint32_t kAnd = 1, kOr = 2, kNot = 3, kRelation = 4;
constexpr uint32_t kValue = 2, kArithmetic = 3, kStatusHistory = 4, kValueSet = 5, kVariable = 52,
                   kQuery = 53;

bool IsCurrencyOperand(uint32_t tag) {
  return tag == 6 || (tag >= 24 && tag <= 26) || (tag >= 54 && tag <= 56);
}

}  // namespace

int QualifierV7::Build(const KQQualifierStruct *qualifier) {
  root_ = KQQualifierStructV7{};
  return qualifier != nullptr ? Qualifier(*qualifier, root_) : 0;
}

int QualifierV7::Qualifier(const KQQualifierStruct &from, KQQualifierStructV7 &to) {
  to.operation = from.operation;
  auto child = [this](const KQQualifierStruct *source, KQQualifierStructV7 *&target) {
    if (source == nullptr) return 0;
    target = New(qualifiers_);
    return Qualifier(*source, *target);
  };
  switch (from.operation) {
    case 0:
      return 0;
    case kAnd:
    case kOr:
      if (const int left = child(from.u.andor.left, to.u.andor.left)) return left;
      return child(from.u.andor.right, to.u.andor.right);
    case kNot:
      return child(from.u.notQual, to.u.notQual);
    case kRelation:
      if (from.u.relOp == nullptr) return 0;
      to.u.relOp = New(relations_);
      return Relation(*from.u.relOp, *to.u.relOp);
    default:
      return KQ_ERROR_NOT_SUPPORTED_BY_SERVER;
  }
}

int QualifierV7::Relation(const KQRelOpStruct &from, KQRelOpStructV7 &to) {
  to.operation = from.operation;
  if (const int left = Operand(from.left, to.left)) return left;
  return Operand(from.right, to.right);
}

int QualifierV7::Operand(const KQFieldValueOrArithStruct &from, KQFieldValueOrArithStructV7 &to) {
  to.tag = from.tag;
  if (IsCurrencyOperand(from.tag)) return KQ_ERROR_NOT_SUPPORTED_BY_SERVER;
  switch (from.tag) {
    case kValue:
      to.u.value = from.u.value;
      return 0;
    case kArithmetic:
      if (from.u.arithOp == nullptr) return 0;
      to.u.arithOp = New(relations_);
      return Relation(*from.u.arithOp, *to.u.arithOp);
    case kStatusHistory:
      to.u.statHistory = from.u.statHistory;
      return 0;
    case kValueSet:
      to.u.valueSet = from.u.valueSet;
      return 0;
    case kVariable:
      to.u.variable = from.u.variable;
      return 0;
    case kQuery: {
      const KQQueryValueStruct *query = from.u.queryValue;
      if (query == nullptr) return 0;
      const std::size_t length = strnlen(query->formName, sizeof query->formName);
      KQQueryValueStructV7 *target = New(queries_);
      if (length >= sizeof target->formName) return KQ_ERROR_NOT_SUPPORTED_BY_SERVER;
      std::memcpy(target->formName, query->formName, length);
      std::memcpy(target->server, query->server, sizeof target->server);
      target->valueField = query->valueField;
      target->multiMatch = query->multiMatch;
      to.u.queryValue = target;
      if (query->qualifier == nullptr) return 0;
      target->qualifier = New(qualifiers_);
      return Qualifier(*query->qualifier, *target->qualifier);
    }
    default:
      to.u.fieldId = from.u.fieldId;
      return 0;
  }
}

}  // namespace kq::api
