// The depth of a walk through a tree a caller built. A walk that recurses
// once per level of a qualifier, an operand, an assignment or a multi-form
// query would run out of stack on a tree a caller built in a loop (a chain of
// a million ORs); each level such a walk goes down is entered through a
// TreeDepth first, so that the walk refuses a tree deeper than its limit
// before it recurses.
//
// The levels are counted per thread, so a walk inside another (the qualifier
// of an assignment, the query of an operand) goes on from where the outer one
// stands, as the levels add up when the tree is coded. A TreeDepth leaves the
// levels it entered when it ends.
#ifndef KQ_PLATFORM_TREE_DEPTH_H
#define KQ_PLATFORM_TREE_DEPTH_H

#include <cstdint>
#include <utility>

#include "platform/decode_limits.h"
#include "platform/message_numbers.h"

namespace kq {

class TreeDepth {
 public:
  // `limit`: the most levels open at once. The checks hold a caller's tree
  // to what a request can carry; walks that also serve decoded trees allow
  // what a reply can hold (limits::kMaxCodingDepth).
  explicit TreeDepth(uint32_t limit = limits::kMaxTreeDepth) : limit_(limit) {}
  ~TreeDepth();
  TreeDepth(const TreeDepth &) = delete;
  TreeDepth &operator=(const TreeDepth &) = delete;

  // Goes one level deeper: false, with nothing entered, when `limit` levels
  // are open on the calling thread already.
  [[nodiscard]] bool Enter();

 private:
  uint32_t limit_;
  uint32_t entered_ = 0;
};

// `walk()`, which returns 0 or a message number, one level further down a
// tree; 120150 (nested too deeply) instead, without calling it, when `limit`
// levels are open already.
template <class Walk>
int Deeper(Walk &&walk, uint32_t limit = limits::kMaxTreeDepth) {
  TreeDepth depth(limit);
  return depth.Enter() ? std::forward<Walk>(walk)() : KQ_ERROR_NESTED_TOO_DEEPLY;
}

}  // namespace kq

#endif
