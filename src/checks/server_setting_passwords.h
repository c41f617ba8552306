// The passwords inside the server settings that KQSetServerInfo sends: each
// replaced, before the list leaves the client, by the form the server's
// protocol version reads. No clear password travels.
//
// Ownership: the list and its texts are the caller's; a replaced text is
// freed and its replacement (C heap) belongs to the list from then on.
#ifndef KQ_CHECKS_SERVER_SETTING_PASSWORDS_H
#define KQ_CHECKS_SERVER_SETTING_PASSWORDS_H

#include <cstdint>

#include "kq/wire_types.h"

namespace kq::checks {

// Protects every password setting of the list for a server of the protocol
// version: from version 10 the 120-character encrypted form, below it the
// 30-character scrambled form. Returns 0, 216 for an empty list, 165 for a
// count without an array, or the result of the first failure (the item's
// status added), after which nothing more is changed. A password that the
// older form cannot hold (more than 30 bytes) is refused with 9014, as the
// encrypted form refuses it.
int EncodeServerInfoPasswords(KQServerInfoList *list, int32_t protocolVersion,
                              KQStatusList *status);

// Replaces a text value by the 120-character form of its text (at most 120
// characters of it taken). On failure the value becomes a null value, its
// text freed, and the error is added: returns 0 or the status type.
int EncryptServerInfoPassword(KQValueStruct *value, KQStatusList *status);
// The same for each password of a list text "name:password;name:password"
// (with `secondSeparator`, each password follows the second ':' of its
// item). A part already 120 characters long is kept. Blanks before the
// first and before the last item are dropped. A value that is not a text,
// or holds only blanks, is left as it is.
int EncryptServerInfoPasswordList(KQValueStruct *value, bool secondSeparator, KQStatusList *status);

}  // namespace kq::checks

#endif
