#include "wire/protocol_version.h"

#include "wire/wire_session_view.h"

namespace {

// What a caller without a session is taken to speak.
constexpr int kVersionWithoutSession = 8;
// Where every server record starts before any step-down.
constexpr int kNewestVersion = 20;
constexpr int kFirstVersionWithLongAddress = 19;
constexpr uint32_t kShortAddressLimit = 16;
constexpr uint32_t kLongAddressLimit = 47;

}  // namespace

int GetServerRPCVersion() {
  const kq::wire::WireSessionView *view = kq::wire::CurrentWireSession();
  if (view == nullptr) {
    return kVersionWithoutSession;
  }
  return view->serverRpcVersion ? view->serverRpcVersion(view) : kNewestVersion;
}

uint32_t GetClientAddressLimit() {
  return GetServerRPCVersion() >= kFirstVersionWithLongAddress ? kLongAddressLimit
                                                               : kShortAddressLimit;
}
