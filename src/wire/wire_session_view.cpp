#include "wire/wire_session_view.h"

#include <atomic>

namespace kq::wire {
namespace {

std::atomic<WireSessionLookup> g_lookup{nullptr};

}  // namespace

WireSessionLookup SetWireSessionLookup(WireSessionLookup lookup) {
  return g_lookup.exchange(lookup, std::memory_order_acq_rel);
}

ConversionSuspension &ThreadConversionSuspension() {
  static thread_local ConversionSuspension suspension;
  return suspension;
}

WireSessionView *CurrentWireSession() {
  WireSessionLookup lookup = g_lookup.load(std::memory_order_acquire);
  return lookup ? lookup() : nullptr;
}

}  // namespace kq::wire
