/*
 * Writes the command file's lines. WriteHeader is shared by the three header writers. It starts
 * the call's timing before any header line, so a pause record lands ahead of the header, and then
 * writes the comment lines and the command word. Every text ends up in AppendOneLine, which cuts
 * the text to a byte limit and replaces each line-break character with a blank; the other writers
 * add the line's end or a T/F presence flag.
 */
#include "recording/command_lines.h"

#include <cstring>
#include <string_view>

#include "recording/call_timing.h"
#include "recording/recording_flags.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"

namespace kq::recording {
namespace {

void WriteHeader(SessionContext &session, RecordingOutput &out, const char *callName,
                 const char *command) {
  StartCallTiming(session, out, callName, true);
  out.Append("#\n# ");
  AppendOneLine(out, callName, SIZE_MAX);
  out.Append("\n");
  // The extended lines appear only when the flags word equals kExtendedHeaderFlags exactly, not
  // when it merely includes those bits; a missing control record leaves the server and user quotes
  // empty, and a missing server prints port 0.
  if (session.recordingFlags == kExtendedHeaderFlags) {
    const KQControlStruct *control = session.recordedControl;
    out.Append("# Server: \"");
    if (control != nullptr) AppendOneLine(out, control->server, sizeof control->server);
    out.Append("\"\n# Username: \"");
    if (control != nullptr) AppendOneLine(out, control->user, sizeof control->user);
    const ServerRecord *server = session.currentServer;
    out.Format("\"\n# Port: \"%u\"\n",
               server != nullptr ? static_cast<unsigned>(server->port.load()) : 0u);
  }
  // The call's control record is read here only; it may be a copy that
  // ends with the call, so it is not kept past the header.
  session.recordedControl = nullptr;
  out.Append("#\n");
  WriteTextLine(out, command);
}

}  // namespace

void AppendOneLine(RecordingOutput &out, const char *text, std::size_t limit) {
  if (text == nullptr) return;
  // strnlen stops at the limit, so a fixed-size member without a NUL, or a free text over 1023
  // bytes, is cut before any line break is replaced.
  std::string_view rest(text, strnlen(text, limit));
  while (!rest.empty()) {
    // Each break character becomes its own blank: "a\r\nb" appends "a", " ", an empty piece, " "
    // and "b", giving "a  b"; a trailing "\n" leaves a trailing blank.
    std::size_t brk = rest.find_first_of("\r\n");
    out.Append(rest.substr(0, brk));
    if (brk == std::string_view::npos) break;
    out.Append(" ");
    rest.remove_prefix(brk + 1);
  }
}

void WriteCommandHeader(SessionContext &session, RecordingOutput &out, const char *callName,
                        const char *command) {
  WriteHeader(session, out, callName, command);
}

void WriteCommandHeaderWithText(SessionContext &session, RecordingOutput &out, const char *callName,
                                const char *command, const char *text) {
  WriteHeader(session, out, callName, command);
  WriteTextLine(out, text);
}

void WriteCommandHeaderWithNumber(SessionContext &session, RecordingOutput &out,
                                  const char *callName, const char *command, uint32_t number) {
  WriteHeader(session, out, callName, command);
  WriteUnsignedLine(out, number);
}

void WriteEmptyLine(RecordingOutput &out) {
  out.Append("\n");
}

void WriteTextLine(RecordingOutput &out, const char *text) {
  AppendOneLine(out, text, SIZE_MAX);
  out.Append("\n");
}

void WriteFixedTextLine(RecordingOutput &out, const char *text, std::size_t size) {
  AppendOneLine(out, text, size);
  out.Append("\n");
}

void WriteUnsignedLine(RecordingOutput &out, uint32_t number) {
  out.Format("%u\n", number);
}

void WriteSignedLine(RecordingOutput &out, int32_t number) {
  out.Format("%d\n", number);
}

void WriteBooleanLine(RecordingOutput &out, bool value) {
  out.Append(value ? "T\n" : "F\n");
}

void WriteTrueLine(RecordingOutput &out) {
  out.Append("T\n");
}

void WriteFalseLine(RecordingOutput &out) {
  out.Append("F\n");
}

// The T/F line comes first and the value line only after "T", so NULL writes the single line "F".
void WriteOptionalText(RecordingOutput &out, const char *text) {
  WriteBooleanLine(out, text != nullptr);
  if (text != nullptr) WriteTextLine(out, text);
}

void WriteOptionalUnsigned(RecordingOutput &out, const uint32_t *number) {
  WriteBooleanLine(out, number != nullptr);
  if (number != nullptr) WriteUnsignedLine(out, *number);
}

void WriteFreeTextLine(RecordingOutput &out, const char *text) {
  AppendOneLine(out, text, kFreeTextLimit);
  out.Append("\n");
}

void WriteOptionalFreeText(RecordingOutput &out, const char *text) {
  WriteBooleanLine(out, text != nullptr);
  if (text != nullptr) WriteFreeTextLine(out, text);
}

}  // namespace kq::recording
