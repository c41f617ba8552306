// Password values inside entry changes: field 102 holds a password the
// server keeps hashed, field 123 one it keeps in the encrypted 120-character
// form. Neither travels as the caller gave it: before a change is sent, a
// password list is made in which the character values of these two fields
// are re-encoded for the server.
//
// Ownership: the password list shares every other value with the working
// list it was made from (shallow copies); only the re-encoded texts are its
// own. Release it with FreeTranscodedFieldValueList before the working list.
// The texts are wiped before they are freed.
#ifndef KQ_API_ENTRY_PASSWORD_VALUES_H
#define KQ_API_ENTRY_PASSWORD_VALUES_H

#include <cstdint>

#include "kq/core_types.h"
#include "kq/wire_types.h"

namespace kq {
struct SessionContext;
}

namespace kq::entry {

inline constexpr KQInternalId kHashedPasswordField = 102;
inline constexpr KQInternalId kEncryptedPasswordField = 123;

// Makes the password list of a working list for a server of `version` (the
// protocol version negotiated on the call's connection); the session gives
// the character sets. A list without password values leaves `passwords`
// empty: the working list is sent as it is. Returns 0 or the type of the
// error added (154; the character-set conversion's error with appended text
// "102"; the hashing, decryption and encryption errors). Decryption of a
// stored 120-character form tries key C, then A, then B; any failure other
// than "not made with this key" ends the preparation, so a half-decrypted
// text is never encrypted again and sent. On an error `passwords` is empty.
int PreparePasswordFieldValues(const SessionContext &session, int32_t version,
                               const KQFieldValueList &working, KQFieldValueList *passwords,
                               KQStatusList *status);

// Releases the texts a password list owns, then its array; with freeStruct
// the list itself, else it is left empty.
void FreeTranscodedFieldValueList(KQFieldValueList *passwords, KQBoolean freeStruct);

}  // namespace kq::entry

#endif
