/*
 * One per-thread level count shared by every TreeDepth; each removes only the levels it entered.
 */
#include "platform/tree_depth.h"

namespace kq {
namespace {

thread_local uint32_t open_levels = 0;

}  // namespace

TreeDepth::~TreeDepth() {
  open_levels -= entered_;
}

bool TreeDepth::Enter() {
  if (open_levels >= limit_) return false;
  ++open_levels;
  ++entered_;
  return true;
}

}  // namespace kq
