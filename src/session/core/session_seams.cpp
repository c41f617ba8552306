#include "session/core/session_seams.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kq {

// The table the library starts with (src/api/seams/library_seams.cpp).
extern const SessionSeams kLibrarySessionSeams;

namespace {

// Constant-initialised, so the table is in force before any code runs.
// Every table ever put in force stays allocated (a call of another thread
// may still read a table that has just been replaced); the list keeps them
// reachable.
std::mutex replacing;
std::vector<std::unique_ptr<const SessionSeams>> *replaced = nullptr;
constinit std::atomic<const SessionSeams *> inForce{&kLibrarySessionSeams};

}  // namespace

SessionSeams DefaultSessionSeams() {
  return kLibrarySessionSeams;
}

const SessionSeams &CurrentSessionSeams() {
  return *inForce.load(std::memory_order_acquire);
}

SessionSeams ReplaceSessionSeams(const SessionSeams &seams) {
  std::lock_guard<std::mutex> hold(replacing);
  if (replaced == nullptr) replaced = new std::vector<std::unique_ptr<const SessionSeams>>;
  replaced->push_back(std::make_unique<const SessionSeams>(seams));
  return *inForce.exchange(replaced->back().get(), std::memory_order_acq_rel);
}

}  // namespace kq
