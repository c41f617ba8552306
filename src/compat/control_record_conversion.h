// The control record between its current layout (protocols 12 to 20) and
// the layout of protocol 11, which holds user, password and spare name in
// 31-byte arrays and reads only the 30-character scrambled password form;
// and the small name copies of the step between those versions.
//
// Ownership: a converted control record is the target's own (its texts,
// client-string bytes and property list are released with the XDR release
// of its layout's filter); the source is left as it was, except where a
// function says it takes a member over.
#ifndef KQ_COMPAT_CONTROL_RECORD_CONVERSION_H
#define KQ_COMPAT_CONTROL_RECORD_CONVERSION_H

#include <cstddef>

#include "wire/wire_records.h"

namespace kq::compat {

// Request side: fills the cleared-by-this-call target from the source.
// User and spare name are cut to 30 bytes at a character (CutToAccessName).
// A password of more than 30 characters is the protected form: it is
// decrypted and scrambled again, keyed by the record's operation time (a
// password that does not decrypt goes out as the scrambled empty one).
// Returns 0, 233 (a record missing) or 300 (memory; the target is then
// released and cleared).
int ConvertRPCControlStruct12To11(const RPCControlStruct *source, RPCControlStructV11 *target);

// Reply side: fills the cleared target from a decoded reply's control
// record. The fixed arrays (which a server need not terminate) become texts;
// the client string, locale texts and property list are taken over, so the
// source no longer holds them. Returns 0, 233 or 300.
int ConvertRPCControlStruct11To12(RPCControlStructV11 *source, RPCControlStruct *target);

// Copies a name into a 31-byte array, cut to at most 30 bytes without
// splitting a character of the client's character set; a missing name
// gives an empty one.
void CutToAccessName(const char *name, KQAccessNameType target);

// The length of the longest start of `text` of at most `limit` bytes that
// ends on a whole character of character set `charSet` (a set the table
// does not know, or a text not valid in it, is cut at the byte).
std::size_t CharacterBoundary(const char *text, std::size_t limit, int charSet);

}  // namespace kq::compat

#endif
