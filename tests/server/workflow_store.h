// The loopback server as a store of workflow definitions (filters and
// escalations), for tests: created, changed, read (only the parts a
// request's mask asks for), listed, read several at once and deleted
// through the procedures of protocol versions 12 to 20. A change takes only
// the parts its given-parts mask names. Replies carry the request's session
// id.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/first_contact_server.h"

namespace kq::test {

inline constexpr int32_t kNoSuchWorkflowObject = 8007;

class WorkflowStore {
 public:
  explicit WorkflowStore(FirstContactServer &server);
  ~WorkflowStore();
  WorkflowStore(const WorkflowStore &) = delete;
  WorkflowStore &operator=(const WorkflowStore &) = delete;

  // The mask word of the last request of a procedure as this store decoded
  // it (wanted outputs or given parts).
  std::optional<uint32_t> LastMask(uint32_t procedure) const;
  // The enable word the last change request of a procedure carried.
  std::optional<uint32_t> SentEnable(uint32_t procedure) const;
  // The enable flag and escalation interval a stored object has.
  std::optional<uint32_t> Enable(const std::string &name) const;
  std::optional<int32_t> Interval(const std::string &name) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kq::test
