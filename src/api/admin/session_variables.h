// The session variables: numbered settings of a session that a caller sets
// and reads as values (KQSetSessionVariable, KQGetSessionVariable and their
// recorded forms). One table says, for each number, which data type a set
// takes, which data type a read gives and which member of the session holds
// it; the calls only look rows up.
//
// Thread rules: setting and reading take no session lock (the caller orders
// its own changes of a session other threads use), except the client
// identity, whose text the request builder reads under the
// source-identifier lock.
#ifndef KQ_API_ADMIN_SESSION_VARIABLES_H
#define KQ_API_ADMIN_SESSION_VARIABLES_H

#include <cstdint>

#include "kq/admin.h"

namespace kq {
struct SessionContext;
}

namespace kq::api {

// Sets the variable from the value. Returns 0; 2 without a status for a
// value of another data type (or none), a read-only or an unknown number; 2
// with 154 when a text cannot be copied.
int SetSessionVariable(SessionContext &session, uint32_t variable, const KQValueStruct *value,
                       KQStatusList *status);
// Reads the variable into the value (its data type written first). Returns
// 0; 2 without a status for an unknown or unreadable number; 2 with 154 when
// a text cannot be copied (the value then holds a null text).
int GetSessionVariable(SessionContext &session, uint32_t variable, KQValueStruct *value,
                       KQStatusList *status);

}  // namespace kq::api

#endif
