#include "session/engine/engine_seams.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kq {

// The table the library starts with (src/api/seams/library_seams.cpp).
extern const EngineSeams kLibraryEngineSeams;

namespace {

// Every table ever put in force stays allocated (a call of another thread
// may still read a table that has just been replaced); the list keeps them
// reachable.
std::mutex replacing;
std::vector<std::unique_ptr<const EngineSeams>> *replaced = nullptr;
constinit std::atomic<const EngineSeams *> inForce{&kLibraryEngineSeams};

}  // namespace

EngineSeams DefaultEngineSeams() {
  return kLibraryEngineSeams;
}

const EngineSeams &CurrentEngineSeams() {
  return *inForce.load(std::memory_order_acquire);
}

EngineSeams ReplaceEngineSeams(const EngineSeams &seams) {
  std::lock_guard<std::mutex> hold(replacing);
  if (replaced == nullptr) replaced = new std::vector<std::unique_ptr<const EngineSeams>>;
  replaced->push_back(std::make_unique<const EngineSeams>(seams));
  return *inForce.exchange(replaced->back().get(), std::memory_order_acq_rel);
}

}  // namespace kq
