// The report files of an active link's actions. A macro text (action 1) or
// an open-window report text (action 10) may hold report lines: after a
// newline, "Report: " and items, each a 0x01 byte, its number, '=' and a
// value up to the next 0x01 or the line's end. Item 22 names a report file:
// either a support file of the active link, written "!N!" before the file
// name, or a file on this client to be uploaded as one.
//
// Around a create or change of an active link the texts the server gets
// are rewritten (the caller's own texts are never changed): a client file
// is uploaded as a new support file N and its name gets the marker "!N!"; a
// reference that item 30 gives up loses its marker and its support file is
// deleted after the server accepted the change. Client files are opened
// only from under the report folder (a setting, by default the current
// working directory); a name outside it gives warning 450 and is not
// opened, so a definition read from one server and written to another
// never uploads an arbitrary local file.
//
// Ownership: the action lists are the caller's; for the length of the call
// their text pointers point at this object's rewritten copies, and the
// caller's pointers are put back when it ends, on every path.
#ifndef KQ_API_DEFINITION_REPORT_FILES_H
#define KQ_API_DEFINITION_REPORT_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "kq/core_types.h"
#include "kq/session.h"
#include "kq/wire_types.h"

namespace kq::api::definition {

// A report line's reference that needs work.
struct ReportReference {
  enum Kind { kGiveUp = 1, kUpload = 2 };
  Kind kind;
  uint32_t number;     // the support file's number (an upload's, once rewritten)
  std::string file;    // an upload's file name, at most 255 bytes
  std::size_t offset;  // of item 22's value in its text
  std::size_t slot;    // the text it is in (an index into the slots)
};

class ReportFiles {
 public:
  ReportFiles() = default;
  ~ReportFiles() { Restore(); }
  ReportFiles(const ReportFiles &) = delete;
  ReportFiles &operator=(const ReportFiles &) = delete;

  // Finds the references of both lists (either may be null) and rewrites
  // the texts that hold them. 0, or 154 when memory runs out (the caller's
  // texts are then back in place).
  int Rewrite(KQActiveLinkActionList *ifActions, KQActiveLinkActionList *elseActions);

  // After the server accepted the change: deletes the support files given
  // up and uploads the client files, each only while the first status is no
  // error; a file that cannot be opened under `folder` adds warning 450, a
  // support-file call that fails adds its statuses as warnings and 451.
  // Then the caller's texts are put back.
  void Sync(KQControlStruct *control, const char *activeLink, const std::string &folder,
            KQStatusList *status);

  // Puts the caller's text pointers back and releases the rewritten copies.
  void Restore();

  // The references found, the one found last first.
  const std::vector<ReportReference> &references() const { return references_; }

 private:
  struct Slot {
    char **text;      // the action's text member
    char *callers;    // the pointer the caller had there
    char *rewritten;  // this object's copy now in the action, or null
  };
  // 0 or 154.
  int Find(char **text, bool macro);
  int RewriteOne(ReportReference &reference, uint32_t &counter);

  std::vector<Slot> slots_;
  std::vector<ReportReference> references_;
  uint32_t highest_ = 0;
};

}  // namespace kq::api::definition

#endif
