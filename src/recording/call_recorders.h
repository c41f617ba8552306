// The recorder of every recorded call: its record in the command file (the
// header with the call's name and command word, then its arguments one
// value per line). Each call's row in the call table points at its
// recorder row, generated with the call table from
// tools/procedures/recorders.py; most recorders are a row of line forms,
// the few irregular ones a function of their own (irregular_recorders.h).
#ifndef KQ_RECORDING_CALL_RECORDERS_H
#define KQ_RECORDING_CALL_RECORDERS_H

#include <cstddef>
#include <cstdint>

#include "recording/call_arguments.h"
#include "recording/command_arguments.h"

namespace kq {
struct SessionContext;
}

namespace kq::recording {

// How an argument is written (line_forms.def).
enum class Form : uint8_t {
#define KQ_LINE_FORM(form, presence, ...) k##form,
#include "recording/line_forms.def"
#undef KQ_LINE_FORM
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
  const char *name;     // the recorder's name, "LogGetEntry"
  const char *command;  // the command word, "ge"
  Header header;
  uint8_t headerArgument;
  const char *title;  // the call's name in the header; null: the call's own
  Line lines[kMostLines];
  // Writes the lines instead of `lines`; returns false when the call is not
  // to be recorded at all (then nothing is written).
  CustomRecorder custom = nullptr;
};

// Every recorder row (for tests); generated with the call table.
const RecorderRow *const *RecorderRows(std::size_t *count);

// Writes the record of a call: its header (titled with `callName` unless the
// row names another) and its lines. Returns false when the row's recorder
// declines (nothing is written then, not even a header).
bool WriteRecord(SessionContext &session, Cmd &out, const RecorderRow &row, const char *callName,
                 const CallArguments &arguments);

// The lines of one form.
void WriteLine(Cmd &out, const Line &line, const CallArguments &arguments);

}  // namespace kq::recording

#endif
