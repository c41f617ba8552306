// The property list of a request's control record: what a server of major
// version 7 or later is told about the client beyond the control record, in
// this order, each only when it applies:
//
//   2      the session's source identifier (else the client's address)
//   0      the text of the session's native-authentication source
//   1      the impersonated user, when an impersonation is under way
//   60037  the client-managed transaction handle kept for the server
//   60058  the session's second overlay group, when not empty
//   60059  the session's overlay group, when not empty
//   60068  the session's property value (an integer), always
//
// Ownership: the list and its texts belong to the request's control record
// until FreeControlProps releases them after the call.
#ifndef KQ_SESSION_REQUEST_PROPERTIES_H
#define KQ_SESSION_REQUEST_PROPERTIES_H

#include "kq/session.h"
#include "wire/wire_records.h"

namespace kq {

struct SessionContext;

inline constexpr uint32_t kSourceIdProperty = 2;
inline constexpr uint32_t kNativeAuthenticationProperty = 0;
inline constexpr uint32_t kImpersonatedUserProperty = 1;
inline constexpr uint32_t kTransactionProperty = 60037;
inline constexpr uint32_t kOverlayGroup2Property = 60058;
inline constexpr uint32_t kOverlayGroupProperty = 60059;
inline constexpr uint32_t kSessionValueProperty = 60068;

// Adds the properties of a request of the control record to `out`'s list
// (after those it holds); an impersonated session's id replaces `out`'s
// session id.
// False, with the status added (8762 when the native-authentication source
// fails or gives no text, 154 when memory runs out), when the request must
// not be sent; the list is then released.
bool BuildRequestProperties(KQControlStruct *control, RPCControlStruct *out, KQStatusList *status);
// Releases the property list of `out` and leaves it empty.
void FreeControlProps(RPCControlStruct *out);

// The two as the call engine asks for them (its request-property seam), in
// the control record's session, found by the engine: `requestControl` is the
// request's control record of the newest layout. Returns 0, or the type of
// the status added.
int AttachRequestProperties(SessionContext &session, KQControlStruct *control, void *requestControl,
                            KQStatusList *status);
void ReleaseRequestProperties(void *requestControl);

}  // namespace kq

#endif
