/*
 * Copies a caller's qualifier tree into the oldest qualifier layout, one node at a time. Build
 * resets the root and calls Qualifier, which copies the operation and lets wire::VisitQualifier
 * dispatch to NodeCopy. Relations and arithmetic go through Relation and Operand, which dispatch
 * to OperandCopy. Each new node is appended to one of three deques owned by the object, and
 * earlier nodes keep their addresses as more are appended. The first nonzero result stops the copy
 * and is passed back up to Build.
 */
#include "api/admin/qualifier_v7.h"

#include <cstring>

#include "platform/tree_depth.h"
#include "session/core/record_text.h"
#include "session/status/message_numbers.h"
#include "wire/qualifier_visit.h"

namespace kq::api {
namespace {

// The currency operands of the newer layouts beside the four of every
// generation of the condition types.
bool IsCurrencyOperand(uint32_t tag) {
  // Tags 24 to 26 are refused along with those wire::IsCurrencyTag reports.
  return wire::IsCurrencyTag(tag) || (tag >= 24 && tag <= 26);
}

}  // namespace

// Each pointer the copy follows goes one level down the tree (Deeper): a
// tree deeper than a request carries is refused with 120150, as the call's
// checks refuse it before it comes here.
struct QualifierV7::NodeCopy {
  QualifierV7 &builder;
  KQQualifierStructV7 &to;

  int Child(const KQQualifierStruct *source, KQQualifierStructV7 *&target) {
    // A null child stays null in the copy, since every target node starts value-initialised.
    if (source == nullptr) return 0;
    target = builder.New(builder.qualifiers_);
    return Deeper([&] { return builder.Qualifier(*source, *target); });
  }
  int Empty(const KQQualifierStruct &) { return 0; }
  int AndOr(const KQQualifierStruct &from) {
    // The right branch is copied only when the left one succeeded, so the first error is the one
    // returned.
    if (const int left = Child(from.u.andor.left, to.u.andor.left)) return left;
    return Child(from.u.andor.right, to.u.andor.right);
  }
  int Not(const KQQualifierStruct &from) { return Child(from.u.notQual, to.u.notQual); }
  int Relation(const KQQualifierStruct &from) {
    if (from.u.relOp == nullptr) return 0;
    to.u.relOp = builder.New(builder.relations_);
    return Deeper([&] { return builder.Relation(*from.u.relOp, *to.u.relOp); });
  }
  // Any node the visitor routes here is refused as not supported by the server.
  int Other(const KQQualifierStruct &) { return KQ_ERROR_NOT_SUPPORTED_BY_SERVER; }
};

struct QualifierV7::OperandCopy {
  QualifierV7 &builder;
  KQFieldValueOrArithStructV7 &to;

  // Field references go through Other, which also refuses the currency tags before copying the
  // number.
  int Field(const KQFieldValueOrArithStruct &from) { return Other(from); }
  int Currency(const KQFieldValueOrArithStruct &) { return KQ_ERROR_NOT_SUPPORTED_BY_SERVER; }
  int Value(const KQFieldValueOrArithStruct &from) {
    to.u.value = from.u.value;
    return 0;
  }
  int Arithmetic(const KQFieldValueOrArithStruct &from) {
    if (from.u.arithOp == nullptr) return 0;
    to.u.arithOp = builder.New(builder.relations_);
    return Deeper([&] { return builder.Relation(*from.u.arithOp, *to.u.arithOp); });
  }
  int StatusHistory(const KQFieldValueOrArithStruct &from) {
    to.u.statHistory = from.u.statHistory;
    return 0;
  }
  int ValueSet(const KQFieldValueOrArithStruct &from) {
    to.u.valueSet = from.u.valueSet;
    return 0;
  }
  int Variable(const KQFieldValueOrArithStruct &from) {
    to.u.variable = from.u.variable;
    return 0;
  }
  int Query(const KQFieldValueOrArithStruct &from) {
    const KQQueryValueStruct *query = from.u.queryValue;
    if (query == nullptr) return 0;
    // strnlen stops at the end of the source field, even when the name there has no terminator.
    const std::size_t length = strnlen(query->formName, sizeof query->formName);
    KQQueryValueStructV7 *target = builder.New(builder.queries_);
    // The name must leave room for a terminator in the smaller target field. The target is zeroed
    // by emplace_back, so a copied name always ends terminated.
    if (length >= sizeof target->formName) return KQ_ERROR_NOT_SUPPORTED_BY_SERVER;
    std::memcpy(target->formName, query->formName, length);
    std::memcpy(target->server, query->server, sizeof target->server);
    target->valueField = query->valueField;
    target->multiMatch = query->multiMatch;
    to.u.queryValue = target;
    if (query->qualifier == nullptr) return 0;
    target->qualifier = builder.New(builder.qualifiers_);
    // The query and its qualifier: two levels.
    return Deeper([&] {
      return Deeper([&] { return builder.Qualifier(*query->qualifier, *target->qualifier); });
    });
  }
  // Field references and the tags no layout names: the number.
  int Other(const KQFieldValueOrArithStruct &from) {
    if (IsCurrencyOperand(from.tag)) return KQ_ERROR_NOT_SUPPORTED_BY_SERVER;
    to.u.fieldId = from.u.fieldId;
    return 0;
  }
};

int QualifierV7::Build(const KQQualifierStruct *qualifier) {
  // Resetting the root lets the object build again; nodes from earlier builds stay in the deques.
  root_ = KQQualifierStructV7{};
  // A null qualifier leaves the zeroed root, so the operation is 0.
  return qualifier != nullptr ? Qualifier(*qualifier, root_) : 0;
}

int QualifierV7::Qualifier(const KQQualifierStruct &from, KQQualifierStructV7 &to) {
  to.operation = from.operation;
  return wire::VisitQualifier(from, NodeCopy{*this, to});
}

int QualifierV7::Relation(const KQRelOpStruct &from, KQRelOpStructV7 &to) {
  to.operation = from.operation;
  // The right operand is copied only when the left one succeeded.
  if (const int left = Operand(from.left, to.left)) return left;
  return Operand(from.right, to.right);
}

int QualifierV7::Operand(const KQFieldValueOrArithStruct &from, KQFieldValueOrArithStructV7 &to) {
  to.tag = from.tag;
  return wire::VisitOperand(from, OperandCopy{*this, to});
}

}  // namespace kq::api
