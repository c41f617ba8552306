/*
 * Binds the encryption provider and gives each session its own provider context, a zero-filled
 * block on the C heap that lives until the session releases it.
 */
#include "session/core/provider_context.h"

#include <cstdlib>

#include "crypto/provider_binding.h"
#include "platform/message_numbers.h"
#include "session/core/session_context.h"

namespace kq {

// Returns 0, or the provider's load status. Built-in encryption is bound only after a successful
// load.
int BindProvider() {
  const crypto::CryptoStatus status = crypto::LoadEncryptionProvider();
  if (status != crypto::kCryptoOk) return static_cast<int>(status);
  crypto::BindBuiltInEncryption();
  return 0;
}

int InitSessionProviderContext(SessionContext &session) {
  auto *context =
      static_cast<crypto::CryptoContext *>(std::calloc(1, sizeof(crypto::CryptoContext)));
  if (context == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  const crypto::CryptoStatus status = crypto::InitProviderContext(context);
  // A failed initialisation frees the block, leaving the session's pointer untouched.
  if (status != crypto::kCryptoOk) {
    std::free(context);
    return static_cast<int>(status);
  }
  session.providerContext = context;
  return 0;
}

void ReleaseSessionProviderContext(SessionContext &session) {
  auto *context = static_cast<crypto::CryptoContext *>(session.providerContext);
  if (context == nullptr) return;
  crypto::ReleaseProviderContext(context);
  std::free(context);
  // Cleared so a second release returns at the null check.
  session.providerContext = nullptr;
}

}  // namespace kq
