// The qualifier of the alert count travels in the oldest qualifier layout in
// every protocol version. That layout has no operation 5, none of the
// currency operands (tags 6, 24 to 26 and 54 to 56), and query values whose
// form names hold at most 30 characters; it is otherwise the caller's tree.
//
// Ownership: the built tree's nodes belong to the object; its values and
// texts are the caller's tree's, shared, so the caller's tree must live as
// long as the built one is used.
#ifndef KQ_API_ADMIN_QUALIFIER_V7_H
#define KQ_API_ADMIN_QUALIFIER_V7_H

#include <deque>

#include "kq/wire_types.h"

namespace kq::api {

class QualifierV7 {
 public:
  // Builds the oldest layout of the tree (null: operation 0). Returns 0, or
  // the message number of what the layout cannot hold (288) or of a tree
  // deeper than a request carries (120150). Throws std::bad_alloc when
  // memory runs out.
  int Build(const KQQualifierStruct *qualifier);
  KQQualifierStructV7 &root() { return root_; }

 private:
  // The visitors (wire/qualifier_visit.h) that copy one node or operand.
  struct NodeCopy;
  struct OperandCopy;

  int Qualifier(const KQQualifierStruct &from, KQQualifierStructV7 &to);
  int Relation(const KQRelOpStruct &from, KQRelOpStructV7 &to);
  int Operand(const KQFieldValueOrArithStruct &from, KQFieldValueOrArithStructV7 &to);
  template <class Node>
  Node *New(std::deque<Node> &nodes) {
    return &nodes.emplace_back();
  }

  KQQualifierStructV7 root_{};
  std::deque<KQQualifierStructV7> qualifiers_;
  std::deque<KQRelOpStructV7> relations_;
  std::deque<KQQueryValueStructV7> queries_;
};

}  // namespace kq::api

#endif
