// The hand-written parts of the version steps, which the step table names
// (tools/compat/step_table.py): what no copying of members can express.
//
// Arm hooks take the whole source and target union objects; member hooks the
// source and target members (or, where the step table says so, the whole
// source record and the target member); fixups the whole target record
// after its members are in place. All run on the call's thread with the session
// current and return 0 or a status. Arm hooks and fixups leave no memory
// that the target owns: an arm hook writes a tag whose data both layouts
// hold alike. What a member hook builds is released with the target's
// filter.
#ifndef KQ_COMPAT_CONVERSION_HOOKS_H
#define KQ_COMPAT_CONVERSION_HOOKS_H

#include <rpc/rpc.h>

// Hand-written parts with modules of their own: the password part of SQL
// and process texts (rewrites), the form list with aliases (an emulation).
#include "compat/list_schema_emulation.h"
#include "compat/password_part.h"

namespace kq::compat {

// Version 12 has no service action (active-link action 18): it becomes a
// warning message action, number 96, whose text is the catalogue's (set 1,
// number 96) or a built-in one, kept by the session for the call.
int ServiceActionToMessage(const void *source, void *target);

// A union arm version 7 holds without data: TagAlone keeps the tag, so the
// flag of active-link action 12 comes up 0.
int TagAlone(const void *source, void *target);

// The control records between their layouts (control_record_conversion.h):
// down for requests, up for replies, which take over what the older record
// held.
int ControlRecord12To11(const void *source, void *target);
int ControlRecord11To12(const void *source, void *target);
int ControlRecord11To10(const void *source, void *target);
int ControlRecord10To11(const void *source, void *target);
// Both steps at once, for a call converted across both in one pass.
int ControlRecord12To10(const void *source, void *target);
int ControlRecord10To12(const void *source, void *target);

// Version 20 gave each group of a group list a word that older servers do
// not send: all bits set for a server of version 18 or 19, all but the
// lowest for an older one.
int MarkGroupsByServerVersion(void *target);

// A status of version 14's three-member form becomes a status as callers
// get it: its message text, which that form bounds only at 256 characters
// before conversion, is cut at a character of the client's set.
int CutStatusTexts(void *target);

// Checks of requests going to version 9: 0 when the server can take the
// record, else the status that refuses the call. Version 9 knows no export
// control (8830 unless its option is 0).
int ExportControlIsEmpty(const void *record);

// The group list's password as version 9 reads it, from the whole
// version-10 request into the target's password member: no password stays
// none; a text of more than 30 characters (of which 120 are read) is the
// encrypted form and is decrypted first (a form that does not decrypt is
// taken as it then stands); the text is scrambled under the control
// record's operation time and its first 30 characters go into a new
// 32-byte buffer, released with ReleaseWipedText. Every working copy is
// wiped. 0, or 154 without memory.
int ScrambleGroupListPassword(const void *sourceRecord, void *targetPassword);
// An XDR release filter for a heap text that holds a password form: wiped,
// then freed. Other directions fail.
bool_t ReleaseWipedText(XDR *stream, char **text);

// Checks of requests going to version 8, which knows no value of data types
// 12 to 14: 283 for an entry value or a new field of such a type.
int SetEntryValuesKnownToV8(const void *record);
int CreateEntryValuesKnownToV8(const void *record);
int MergeEntryValuesKnownToV8(const void *record);
int FieldDataTypeKnownToV8(const void *record);

// Signals to version 8, which takes their codes alone: 0 when every
// signal's argument is empty (no text, or a text of no characters, which
// travel alike), else 288; and the codes of a signal list as the list of
// codes version 8 reads (a new array the target owns).
int SignalsWithoutArguments(const void *record);
int SignalCodes9To8(const void *source, void *target);

// Checks of requests going to version 7, which knows no value of data types
// 12 to 14, 37, 42 and 43: 283 for an entry value or a new field of such a
// type.
int SetEntryValuesKnownToV7(const void *record);
int CreateEntryValuesKnownToV7(const void *record);
int MergeEntryValuesKnownToV7(const void *record);
int FieldDataTypeKnownToV7(const void *record);

// Name lists between version 8's counted texts and version 7's 31-byte
// names. Down, a name longer than 30 bytes is left out (the list names
// objects a version-7 server cannot hold) and reported as a warning of the
// call; up, every name becomes a counted copy, and the version-7 list is
// released (the reply's record is left without it).
int CountedToAccessNames8To7(const void *source, void *target);
int AccessNamesToCounted7To8(const void *source, void *target);

// Version 9 reads only the low four bits of an import option.
int ImportOptionLowBits(void *target);
// Version 10 gave each group a word that is 1 for the administrator group
// (id 7) and 0 for every other; an older server does not send it.
int MarkAdminGroup(void *target);

}  // namespace kq::compat

#endif
