// The loopback server as a store of definitions, for tests and benchmarks:
// forms with their fields and views, served through the form, field and
// view procedures in the records of every protocol version 7 to 20
// (server/version_records.h), and exported and imported as a text in
// chunks. The forms are those of the entry store it is given,
// so a form created by a definition call takes entries, and a form the entry
// store defines is listed and read here.
//
// What the store keeps beyond the entry store (names, help texts, owners,
// views) lives here; a form the entry store knows and this store does not
// reads with empty details. Reads send only the parts the request's mask
// asks for. Replies carry the request's session id.
//
// Fields carry their limits: those a definition call gave an integer, real,
// character or enumerated field (others are not kept), and the named values
// (numbered from 0) of an enumerated field DefineForm made; and the
// permissions a definition call gave them; a field of a regular form reads
// with a regular mapping. Views carry their label (property 20, the view's
// name) and, for the form's default view, the default mark (property 161).
//
// The export text is this store's own: one line per item ("form <name>",
// "field <id> <data type> <option> <create mode> <name>", "view <id> <type>
// <name>", "help <text>", "end"), sent compressed behind the 8-byte header
// (flag, length) in chunks of the request's chunk size. An import takes the
// same text, compressed or plain, creating or replacing the forms it names.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/entry_store.h"
#include "server/first_contact_server.h"

namespace kq::test {

// Message numbers the store answers with.
inline constexpr int32_t kNoSuchField = 314;
inline constexpr int32_t kNoSuchView = 343;
inline constexpr int32_t kDefinitionExists = 8;
inline constexpr int32_t kBadImportText = 9102;

// A field as DefineForm takes it: enumerated fields list their values.
struct NamedField {
  uint32_t id;
  uint32_t dataType;
  std::string name;
  std::vector<std::string> values;
};

struct DefinitionStoreOptions {
  // Chunk size of exports; 0 takes the size the request carries.
  uint32_t exportChunkSize = 0;
  // Exports are sent compressed (flag 1) or plain (flag 0).
  bool exportCompressed = true;
  // The export header announces this many bytes more (or fewer) than it
  // sends: a hostile server.
  int32_t exportLengthSkew = 0;
};

class DefinitionStore {
 public:
  DefinitionStore(FirstContactServer &server, EntryStore &entries,
                  const DefinitionStoreOptions &options = {});
  ~DefinitionStore();
  DefinitionStore(const DefinitionStore &) = delete;
  DefinitionStore &operator=(const DefinitionStore &) = delete;

  // Creates a form (or replaces its fields) with named fields and views; the
  // first view is the form's default view.
  void DefineForm(const std::string &form, const std::vector<NamedField> &fields,
                  const std::vector<std::string> &views = {});
  // The mask word (wanted outputs or given parts) of the last request of a
  // procedure as this store decoded it.
  std::optional<uint32_t> LastMask(uint32_t procedure) const;
  // The help text and a field's name as the store keeps them.
  std::string FormHelp(const std::string &form) const;
  std::string FieldName(const std::string &form, uint32_t field) const;
  // Export chunks sent so far; import and unimport requests received.
  size_t ExportChunksSent() const;
  size_t ImportChunksReceived() const;
  void SetOptions(const DefinitionStoreOptions &options);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kq::test
