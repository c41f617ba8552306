// The lines of the command file: the record header and one writer per line
// form. A record is one value per line, so no text may carry a line break
// into the file: every text goes through a writer here, which turns line
// feeds and carriage returns into blanks (and free texts are cut to 1023
// bytes as well). A text with a line break therefore stays one line, and a
// replay reads it as one value.
#ifndef KQ_RECORDING_COMMAND_LINES_H
#define KQ_RECORDING_COMMAND_LINES_H

#include <cstdint>

#include "recording/recording_output.h"

namespace kq {
struct SessionContext;
}

namespace kq::recording {

// The longest free text kept whole; a longer one keeps this many bytes.
inline constexpr std::size_t kFreeTextLimit = 1023;

// The record header: keeps the call's name for its results section, starts
// the call's timing (a pause record may come first), then writes the comment
// lines and the command word. The plain form is "#", "# <call>", "#" and the
// command; under the flags word 0x18 the server, user and port lines stand
// before the closing "#". `callName` is a static text.
void WriteCommandHeader(SessionContext &session, RecordingOutput &out, const char *callName,
                        const char *command);
// The header and then the text as one line (an empty line for NULL).
void WriteCommandHeaderWithText(SessionContext &session, RecordingOutput &out, const char *callName,
                                const char *command, const char *text);
// The header and then the number.
void WriteCommandHeaderWithNumber(SessionContext &session, RecordingOutput &out,
                                  const char *callName, const char *command, uint32_t number);

void WriteEmptyLine(RecordingOutput &out);
// The text with line breaks turned into blanks; NULL writes an empty line.
void WriteTextLine(RecordingOutput &out, const char *text);
// The same for a text of a fixed-size member: up to its first NUL.
void WriteFixedTextLine(RecordingOutput &out, const char *text, std::size_t size);
void WriteUnsignedLine(RecordingOutput &out, uint32_t number);
void WriteSignedLine(RecordingOutput &out, int32_t number);
// "T" or "F".
void WriteBooleanLine(RecordingOutput &out, bool value);
void WriteTrueLine(RecordingOutput &out);
void WriteFalseLine(RecordingOutput &out);
// "F" for NULL, else "T" and the text.
void WriteOptionalText(RecordingOutput &out, const char *text);
// "F" for NULL, else "T" and the number.
void WriteOptionalUnsigned(RecordingOutput &out, const uint32_t *number);
// At most the first 1023 bytes, line breaks turned into blanks; NULL writes
// an empty line.
void WriteFreeTextLine(RecordingOutput &out, const char *text);
void WriteOptionalFreeText(RecordingOutput &out, const char *text);

// Appends `text` (at most `limit` bytes) with every line feed and carriage
// return made a blank, without the line's end.
void AppendOneLine(RecordingOutput &out, const char *text, std::size_t limit);

}  // namespace kq::recording

#endif
