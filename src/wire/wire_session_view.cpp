#include "wire/wire_session_view.h"

#include <atomic>

#include "platform/charset.h"

namespace kq::wire {
namespace {

std::atomic<WireSessionLookup> g_lookup{nullptr};
// Raised after every installation: an answer a thread kept under an earlier
// value is stale.
std::atomic<uint64_t> g_installations{1};

// The calling thread's last answer, and the installation it came from (0:
// none kept).
struct KeptAnswer {
  uint64_t installation = 0;
  WireSessionView *view = nullptr;
};
thread_local KeptAnswer keptAnswer;

// The view of a SessionlessCoding on the thread, when one is in force.
thread_local WireSessionView *sessionlessView = nullptr;

}  // namespace

WireSessionLookup SetWireSessionLookup(WireSessionLookup lookup) {
  const WireSessionLookup previous = g_lookup.exchange(lookup, std::memory_order_acq_rel);
  g_installations.fetch_add(1, std::memory_order_acq_rel);
  return previous;
}

void ForgetThreadWireSession() {
  keptAnswer.installation = 0;
}

ConversionSuspension &ThreadConversionSuspension() {
  static thread_local ConversionSuspension suspension;
  return suspension;
}

SessionlessCoding::SessionlessCoding()
    : view_{platform::kCharSetUtf8, platform::kCharSetUtf8, nullptr} {
  if (CurrentWireSession() != nullptr) return;
  sessionlessView = &view_;
  installed_ = true;
}

SessionlessCoding::~SessionlessCoding() {
  if (installed_) sessionlessView = nullptr;
}

WireSessionView *CurrentWireSession() {
  if (sessionlessView != nullptr) return sessionlessView;
  const uint64_t installation = g_installations.load(std::memory_order_acquire);
  KeptAnswer &kept = keptAnswer;
  if (kept.installation == installation) return kept.view;
  const WireSessionLookup lookup = g_lookup.load(std::memory_order_acquire);
  WireSessionView *view = lookup ? lookup() : nullptr;
  kept = {installation, view};
  return view;
}

}  // namespace kq::wire
