// What a session's creation and end ask of the encryption provider: the
// binding (once per process) and the provider's working area of the session.
// They are the session's default seams.
#ifndef KQ_SESSION_PROVIDER_CONTEXT_H
#define KQ_SESSION_PROVIDER_CONTEXT_H

namespace kq {

struct SessionContext;

// Binds the external provider when its library can be loaded, else the
// built-in one. Returns 0 or the message number of the failure.
int BindProvider();
// Sets up session.providerContext (zeroed words on the C heap). Returns 0 or
// a message number.
int InitSessionProviderContext(SessionContext &session);
void ReleaseSessionProviderContext(SessionContext &session);

}  // namespace kq

#endif
