// The control record that leads nearly every request and reply, between its
// three layouts: the current one (protocols 12 to 20, texts), that of
// protocol 11 (user, password and spare name in 31-byte arrays, the password
// in the 30-character scrambled form) and that of protocols 7 to 10 (the
// arrays of 11, a 16-byte language in place of the locale texts, no spare
// name and no property list).
//
// Ownership: a converted control record is the target's own and is released
// with the XDR release of its layout's filter. Going down (requests) the
// target holds copies and the source is left as it was. Going up (replies)
// the target takes over the client string, locale texts and property list
// of the source, which no longer holds them; the arrays become texts.
#ifndef KQ_COMPAT_CONTROL_RECORD_CONVERSION_H
#define KQ_COMPAT_CONTROL_RECORD_CONVERSION_H

#include "wire/wire_records.h"

namespace kq::compat {

// Request side, protocol 12 to 11. User and spare name are cut to 30 bytes
// at a character. A password of more than 30 characters is the protected
// form: it is decrypted and scrambled again, keyed by the record's operation
// time. Returns 0, 233 (a record missing), 300 (memory), the decryption's
// status when the protected form does not decrypt, or 9014 when its clear
// text is longer than the 30 characters the older form holds; on failure
// the target is left empty and nothing of the password stays in it.
int ConvertRPCControlStruct12To11(const RPCControlStruct *source, RPCControlStructV11 *target);

// Reply side, protocol 11 to 12: the fixed arrays (which a server need not
// terminate) become texts; the rest is taken over. Returns 0, 233 or 300
// (the source is then as it was).
int ConvertRPCControlStruct11To12(RPCControlStructV11 *source, RPCControlStruct *target);

// Request side, protocol 11 to 10: user and password as they are, the
// language text of the locale block as the 16-byte language (cut to 15
// bytes at a character); the spare name, the other locale texts and the
// property list are not carried. Returns 0, 233 or 300.
int ConvertRPCControlStruct11To10(const RPCControlStructV11 *source, RPCControlStructV7 *target);

// Request side, protocol 12 to 10 at once: what the two steps above make,
// without the record of protocol 11 in between. Returns as
// ConvertRPCControlStruct12To11 does.
int ConvertRPCControlStruct12To10(const RPCControlStruct *source, RPCControlStructV7 *target);

// Reply side, protocol 10 to 11: the language becomes the locale block's
// language text; the client string is taken over. Returns 0, 233 or 300
// (the source is then as it was).
int ConvertRPCControlStruct10To11(RPCControlStructV7 *source, RPCControlStructV11 *target);

// Request side, protocol 10 to 9: version 9 takes the authentication text
// alone where version 10 sends the client string "<n>:<text>:<address>".
// The n bytes behind the first colon move to the start of the byte list and
// the rest of it is zeroed; its length stays. A byte list that does not hold
// that form (no colon, a count beyond its bytes) is left as it is.
void UnwrapClientString(RPCControlStructV7 &control);

}  // namespace kq::compat

#endif
