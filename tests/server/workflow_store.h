// The loopback server as a store of workflow definitions (filters,
// escalations and active links), character menus and containers, for
// tests: created, changed, read (only the parts a request's mask asks for),
// listed, read several at once and deleted, with the support files of
// active links (uploaded, downloaded and deleted). A change takes only the
// parts its given-parts mask names. Replies carry the request's session id.
//
// Filters, escalations, active links and menus are served in the records of
// every protocol version 7 to 20 (server/version_records.h); a definition's
// forms, condition, actions or menu go back only in the layout of the
// version they came in. Containers, support files and the one-exchange
// definitions are served at the versions whose records are the newest ones.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  // What was done to support files ("set <name> <id>", "delete <name>
  // <id>"), and a file's bytes as uploaded.
  std::vector<std::string> SupportFileLog() const;
  std::optional<std::string> SupportFile(const std::string &name, uint32_t fileId) const;
  // The report texts (macro and open-window actions) of an active link as
  // the server took them, if actions first.
  std::vector<std::string> ActiveLinkTexts(const std::string &name) const;
  // The enable word the last change request of a procedure carried.
  std::optional<uint32_t> SentEnable(uint32_t procedure) const;
  // The enable flag and escalation interval a stored object has.
  std::optional<uint32_t> Enable(const std::string &name) const;
  std::optional<int32_t> Interval(const std::string &name) const;
  // The form names of a stored object as its last create or change carried
  // them: each length word (as sent) and text; none without a form list.
  std::optional<std::vector<std::pair<uint32_t, std::string>>> FormNames(
      const std::string &name) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kq::test
