// The loopback server as a small entry store, for tests, benchmarks and the
// example: forms with fields; entries created, read, changed, merged,
// serviced, deleted and listed with simple qualifiers and sort lists; large
// replies cut into chunks; attachments kept as sent and downloaded in
// chunks; bulk entry transactions (each queued change answered as its own
// call), client-managed transaction handles, entry blocks, several entries
// by id (long texts cut at chunk ends), statistics, and the XML entry calls
// (documents read decrypted and echoed back). It serves the entry procedures of protocol versions
// 12 to 20 in the clear and encrypted, through the first-contact server.
//
// Replies carry the request's session id. Chunks are as large as the chunk
// size each request carries (or the size the options fix); a transfer keeps
// the rest of its reply until the client asks for it with the transfer id.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/entry_store_values.h"
#include "server/first_contact_server.h"

namespace kq::test {

// Message numbers the store answers with.
inline constexpr int32_t kNoSuchForm = 303;
inline constexpr int32_t kNoSuchEntry = 302;
inline constexpr int32_t kDuplicateEntry = 382;
inline constexpr int32_t kNoSuchTransfer = 9101;

struct EntryStoreOptions {
  // Chunk size of every chunked reply; 0 takes the size the request carries.
  uint32_t chunkSize = 0;
  // Downloads send an attachment's content compressed as it was stored
  // (flag 1), or inflated (flag 0).
  bool downloadCompressed = true;
  // Reads of entries return attachments with their content.
  bool attachmentContentInReads = true;
  // A download's header announces this many bytes more (or fewer) than it
  // sends: a hostile server.
  int32_t downloadLengthSkew = 0;
  // Multi-form lists return at most this many rows (0: every one); their
  // number of matches counts them all.
  uint32_t multiFormRowLimit = 0;
};

struct FormField {
  uint32_t id;
  uint32_t dataType;
};

class EntryStore {
 public:
  EntryStore(FirstContactServer &server, const EntryStoreOptions &options = {});
  ~EntryStore();
  EntryStore(const EntryStore &) = delete;
  EntryStore &operator=(const EntryStore &) = delete;

  // Creates a form or replaces its fields (its entries stay).
  void DefineForm(const std::string &name, const std::vector<FormField> &fields);
  // The forms themselves, for the definition calls that share them.
  bool HasForm(const std::string &name) const;
  std::vector<std::string> FormNames() const;
  std::vector<FormField> Fields(const std::string &form) const;
  // Drops a form and its entries; false when there is none.
  bool RemoveForm(const std::string &name);
  // Renames a form with its entries; false when there is none or the new
  // name is taken.
  bool RenameForm(const std::string &from, const std::string &to);
  // Adds an entry without a call (tests and benchmarks); returns its id.
  std::string AddEntry(const std::string &form,
                       const std::vector<std::pair<uint32_t, StoredValue>> &values);
  size_t EntryCount(const std::string &form) const;
  std::optional<StoredValue> Value(const std::string &form, const std::string &entryId,
                                   uint32_t field) const;
  // Chunked replies sent so far, and transfers still open.
  size_t ChunksSent() const;
  size_t OpenTransfers() const;
  void SetOptions(const EntryStoreOptions &options);
  // The decrypted arguments of the last call of a procedure (empty when
  // none came); the documents the XML calls read, decrypted, in order.
  std::vector<uint8_t> LastArguments(uint32_t procedure) const;
  std::vector<std::string> XmlDocuments() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kq::test
