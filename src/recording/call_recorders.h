// The recorder of every recorded call: its record in the command file (the
// header with the call's name and command word, then its arguments one
// value per line), found by the recorder name that the call table gives the
// call. Most recorders are a row of lines; the few irregular ones are a
// function of their own.
#ifndef KQ_RECORDING_CALL_RECORDERS_H
#define KQ_RECORDING_CALL_RECORDERS_H

#include <cstdint>

#include "recording/call_arguments.h"
#include "recording/command_arguments.h"

namespace kq {
struct SessionContext;
}

namespace kq::recording {

// How an argument is written.
enum class Form : uint8_t {
  kEnd,            // no more lines
  kEmpty,          // an empty line, no argument
  kFileName,       // "****** FILE NAME ******" in place of a file argument
  kNumber,         // "%u"
  kSigned,         // "%d"
  kText,           // the text, on one line
  kFreeText,       // at most 1023 bytes, on one line
  kFlag,           // "T" or "F"
  kGiven,          // "T" when the argument is passed, else "F"
  kPointedNumber,  // the number the argument points to, 0 when absent
  kEntryIds,
  kEntryIdLists,
  kIds,
  kNames,
  kBooleans,
  kSortList,
  kEntryListFields,
  kPermissions,
  kIndexes,
  kOwners,
  kFieldValues,
  kProperties,
  kTypedValue,
  kQualifier,
  kOperand,  // a qualifier operand, an empty line when absent
  kFilterActions,
  kActiveLinkActions,
  kCharMenu,
  kServerSideMenu,
  kCompoundSchema,
  kArchive,
  kAudit,
  kDisplayInstances,
  kFieldMapping,
  kFieldMappings,
  kWorkflowConnect,
  kEscalationTime,
  kReferences,
  kServerInfo,
  kFullTextInfo,
  kStructItems,
  kExportControl,
  kLocalizedRequest,
  kLocalizedRequests,
  kLocator,
  kSignals,
  kMultiSchemaQualifier,
  kMultiSchemaFields,
  kMultiSchemaSort,
  kAssign,  // an assignment tree
  kImageData,
  kStatusHistory,
  kDiary,
  // Lists of optional items: the count, then per item "F", or "T" and the
  // item.
  kOptionalTexts,      // KQNamePtrList
  kOptionalFreeTexts,  // KQTextStringList
  kOptionalNumbers,    // KQUnsignedIntPtrList
  kOptionalValues,     // KQValuePtrList, each a typed value
  kOptionalMappings,   // KQFieldMappingPtrList
  kOptionalPermissions,
  kOptionalLimits,  // with each limit's data type
  kOptionalDisplays,
};

// One line form and the argument it writes (the control record is 1); an
// optional line writes "F" for a missing argument, else "T" and the lines.
struct Line {
  Form form = Form::kEnd;
  uint8_t argument = 0;
  bool optional = false;
};

enum class Header : uint8_t {
  kPlain,       // the header alone
  kText,        // the header and a text argument (an empty line for none)
  kNullText,    // the header and an empty line
  kSecretText,  // kText with a command's password part masked
  kNumber,      // the header and a number argument
  kNone,        // no record: the call's name titles its results section
};

using CustomRecorder = bool (*)(Cmd &out, const CallArguments &arguments);

inline constexpr std::size_t kMostLines = 24;

struct RecorderRow {
  const char *recorder;  // the call table's recorder name, "LogGetEntry"
  const char *command;   // the command word, "ge"
  Header header;
  uint8_t headerArgument;
  const char *title;  // the call's name in the header; null: the call's own
  Line lines[kMostLines];
  // Writes the lines instead of `lines`; returns false when the call is not
  // to be recorded at all (then nothing is written).
  CustomRecorder custom = nullptr;
};

// The row of a recorder name; null when none.
const RecorderRow *FindRecorder(const char *recorder);
// Every row (for tests).
const RecorderRow *RecorderRows(std::size_t *count);

// Writes the record of a call: its header (titled with `callName` unless the
// row names another) and its lines. Returns false when the row's recorder
// declines (nothing is written then, not even a header).
bool WriteRecord(SessionContext &session, Cmd &out, const RecorderRow &row, const char *callName,
                 const CallArguments &arguments);

// The lines of one form.
void WriteLine(Cmd &out, const Line &line, const CallArguments &arguments);

}  // namespace kq::recording

#endif
