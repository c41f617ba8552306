#include "session/first_contact/key_exchange.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

#include "crypto/data_cipher.h"
#include "crypto/encrypted_payload.h"
#include "crypto/prepared_key.h"
#include "crypto/provider_binding.h"
#include "crypto/security_policy.h"
#include "platform/message_numbers.h"
#include "platform/xdr_runtime.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"
#include "session/core/session_seams.h"
#include "session/core/session_wire_view.h"
#include "session/engine/engine_seams.h"
#include "session/engine/server_exchange.h"
#include "session/engine/session_key_view.h"
#include "session/first_contact/control_record_builder.h"
#include "session/status/status_list.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"
#include "wire/xdr_text.h"

namespace kq {
namespace {

constexpr char kTemporaryUser[] = "x";

// Bytes wiped when they go out of scope.
template <std::size_t N>
struct WipedBytes {
  uint8_t bytes[N] = {};
  ~WipedBytes() { OPENSSL_cleanse(bytes, N); }
};

crypto::CryptoContext *ProviderContext(const KQControlStruct &control) {
  auto *session = static_cast<SessionContext *>(control.session);
  return static_cast<crypto::CryptoContext *>(session->providerContext);
}

const char *ServerName(const KQControlStruct &control) {
  return control.server;
}

int AddError(KQStatusList *status, int number, const char *text = nullptr) {
  return AddStatus(status, KQ_MESSAGE_ERROR, number, text);
}

// True when the failed security-information call says the server has none:
// the server's version lacks the procedure (the version steps refuse the
// call before sending it), the engine stepped the call down below its first
// version (no text), or the server reports the procedure unavailable. Any
// other failure, also one that failed twice, is an error.
bool HasNoSecurityInformation(const KQStatusList &callStatus) {
  if (callStatus.numItems == 1 &&
      callStatus.items[0].messageNum == KQ_ERROR_NOT_SUPPORTED_BY_SERVER)
    return true;
  if (callStatus.numItems == 0 || callStatus.items[0].messageNum != KQ_ERROR_RPC_CALL_FAILED)
    return false;
  const char *text = callStatus.items[0].appendedText;
  if (text == nullptr || text[0] == '\0') return true;
  // The runtime's own words for an unavailable procedure, without its prefix.
  const char *unavailable = clnt_sperrno(RPC_PROCUNAVAIL);
  const char *colon = std::strstr(unavailable, ": ");
  return std::strstr(text, colon != nullptr ? colon + 2 : unavailable) != nullptr;
}

void ReadSecurityItems(const KQServerInfoList &items, ServerSecurity &security, bool &noMemory) {
  auto item = [&items](uint32_t position, uint32_t tag) -> const KQValueStruct * {
    if (position >= items.numItems || items.items[position].operation != tag) return nullptr;
    return &items.items[position].value;
  };
  if (const KQValueStruct *value = item(0, kSecurityPolicyItem);
      value != nullptr && value->dataType == KQ_DATA_TYPE_INTEGER)
    security.policy = value->u.intVal;
  if (const KQValueStruct *value = item(1, kPublicKeyItem); value != nullptr &&
                                                            value->dataType == KQ_DATA_TYPE_BYTES &&
                                                            value->u.byteListVal != nullptr) {
    const KQByteList &bytes = *value->u.byteListVal;
    std::free(security.publicKey.keyBytes);
    security.publicKey = crypto::PPKeyRecord{0, nullptr, 0};
    if (bytes.numItems > 0) {
      security.publicKey.keyBytes = static_cast<uint8_t *>(std::malloc(bytes.numItems));
      if (security.publicKey.keyBytes == nullptr) {
        noMemory = true;
        return;
      }
      std::memcpy(security.publicKey.keyBytes, bytes.bytes, bytes.numItems);
      security.publicKey.keyLength = bytes.numItems;
    }
  }
  if (const KQValueStruct *value = item(2, kDataAlgorithmItem);
      value != nullptr && value->dataType == KQ_DATA_TYPE_INTEGER)
    security.dataAlgorithm = static_cast<uint32_t>(value->u.intVal);
  if (const KQValueStruct *value = item(3, kPublicKeyTypeItem);
      value != nullptr && value->dataType == KQ_DATA_TYPE_INTEGER)
    security.publicKey.keyType = value->u.intVal;
}

// Moves a key the provider derived into the login.
void StoreKey(const crypto::CryptoKeyRecord &from, SessionKey &to) {
  to.keyMaterial = from.keyMaterial;
  to.keyLength = from.keyLength;
  std::memcpy(to.macKey, from.macKey, sizeof to.macKey);
  to.algorithm = from.algorithm;
  to.prepared = from.prepared;
}

// The secret of the exchange, coded and encrypted under the server's public
// key into the finishing request (which owns the bytes). Returns 0 or the
// type of the error it added.
int EncryptSecret(crypto::CryptoContext *context, const ServerSecurity &security,
                  const uint8_t (&secret)[crypto::kSecretBytes], FinishKeyExchangeArgs &finish,
                  KQStatusList *status) {
  WipedBytes<crypto::kSecretBytes> coded;
  {
    xdr::MemoryStream stream(coded.bytes, sizeof coded.bytes, XDR_ENCODE);
    if (!xdr_Opaque40(stream.get(), reinterpret_cast<char *>(const_cast<uint8_t *>(secret))))
      return AddError(status, KQ_ERROR_OUT_OF_MEMORY);
  }
  uint8_t *encrypted = nullptr;
  uint32_t encryptedLength = 0;
  if (const crypto::CryptoStatus e =
          crypto::ProviderPublicKeyEncrypt(context, &security.publicKey, coded.bytes,
                                           sizeof coded.bytes, &encrypted, &encryptedLength);
      e != crypto::kCryptoOk) {
    std::free(encrypted);
    return AddError(status, static_cast<int>(e));
  }
  finish.secret = reinterpret_cast<char *>(encrypted);
  finish.secretLength = encryptedLength;
  return 0;
}

// The login's two data keys from the secret and both random values, checked
// against the exchange number the server echoes encrypted under its key.
// Returns 0 with the keys in place, else 2 without them.
int DeriveKeys(const KQControlStruct &temporary, LoginRecord &login, const ServerSecurity &security,
               const uint8_t *secret, const uint8_t *serverRandom, const uint8_t *clientRandom,
               int32_t exchangeNumber, const BufferResult &echo, KQStatusList *status) {
  crypto::CryptoContext *context = ProviderContext(temporary);
  ReleaseSessionKeys(login);
  crypto::CryptoKeyRecord serverKey{}, clientKey{};
  if (const crypto::CryptoStatus e =
          crypto::ProviderGenDataEncryptKeys(context, security.dataAlgorithm, secret, serverRandom,
                                             clientRandom, &serverKey, &clientKey);
      e != crypto::kCryptoOk) {
    crypto::ReleaseDataKey(&serverKey);
    crypto::ReleaseDataKey(&clientKey);
    return AddError(status, static_cast<int>(e), ServerName(temporary));
  }
  StoreKey(serverKey, login.serverKey);
  StoreKey(clientKey, login.clientKey);

  const ScopedKeyView view(login.serverKey);
  const crypto::CryptoKeyRecord &key = view.record;
  uint8_t *plain = nullptr;
  uint32_t plainLength = 0;
  if (const crypto::CryptoStatus e =
          crypto::ProviderDecryptData(context, &key, reinterpret_cast<const uint8_t *>(echo.data),
                                      echo.dataLength, &plain, &plainLength);
      e != crypto::kCryptoOk) {
    std::free(plain);
    ReleaseSessionKeys(login);
    return AddError(status, static_cast<int>(e));
  }
  int32_t echoed = 0;
  bool decoded;
  {
    xdr::MemoryStream stream(plain, plainLength, XDR_DECODE);
    decoded = xdr_int(stream.get(), &echoed);
  }
  std::free(plain);
  if (!decoded) {
    ReleaseSessionKeys(login);
    return KQ_MESSAGE_ERROR;
  }
  if (echoed != exchangeNumber) {
    ReleaseSessionKeys(login);
    return AddError(status, KQ_ERROR_SESSION_KEY_FAILED);
  }
  return 0;
}

// The finishing half of the exchange, from the start reply on: the secret
// goes to the server, and the keys are derived once it accepted it.
int FinishExchange(KQControlStruct &temporary, LoginRecord &login, const ServerSecurity &security,
                   const uint8_t *clientRandom, const StartKeyExchangeResult &start,
                   CallLockState lock, KQStatusList *status) {
  auto *session = static_cast<SessionContext *>(temporary.session);
  WipedBytes<kExchangeRandomBytes> serverRandom;
  std::memcpy(serverRandom.bytes, start.serverRandom, kExchangeRandomBytes);
  login.exchangeNumber = static_cast<uint32_t>(start.exchangeNumber);

  FinishKeyExchangeArgs finish{};
  // The server's own control record goes back to it as it came.
  if (CopyRPCControlStruct(&finish.control, &start.control) != 0)
    return AddError(status, KQ_ERROR_OUT_OF_MEMORY);
  struct ReleaseFinish {
    FinishKeyExchangeArgs &args;
    ~ReleaseFinish() {
      FreeRPCControlStruct(&args.control);
      std::free(args.secret);
    }
  } releaseFinish{finish};
  finish.exchangeNumber = start.exchangeNumber;

  WipedBytes<crypto::kSecretBytes> secret;
  if (const crypto::CryptoStatus e = crypto::ProviderGenRandomBytes(
          ProviderContext(temporary), crypto::kSecretBytes, secret.bytes);
      e != crypto::kCryptoOk)
    return AddError(status, static_cast<int>(e));
  if (const int encrypted =
          EncryptSecret(ProviderContext(temporary), security, secret.bytes, finish, status))
    return encrypted;

  ServerExchange exchange(*CurrentSessionSeams().rows.finishKeyExchange, *session, &temporary,
                          status, lock);
  exchange.set_login(&login);
  void *reply;
  {
    SuspendByteConversion suspended;
    // A key exchange may run inside a download's exchange: its reply's
    // bytes are its own, not the download's.
    xdr::ScopedByteGatherer ownBytes(nullptr);
    reply = exchange.Send(&finish, &finish.control);
  }
  if (reply == nullptr) return KQ_MESSAGE_ERROR;
  // The finishing reply is judged by its own statuses: any entry ends it.
  const KQStatusList *replyStatus = exchange.ReplyStatus();
  const bool refused = replyStatus != nullptr && replyStatus->numItems != 0;
  exchange.MergeStatus();
  if (refused) return KQ_MESSAGE_ERROR;
  return DeriveKeys(temporary, login, security, secret.bytes, serverRandom.bytes, clientRandom,
                    start.exchangeNumber, *static_cast<const BufferResult *>(reply), status);
}

}  // namespace

void ReleaseServerSecurity(ServerSecurity &security) {
  if (security.publicKey.keyBytes != nullptr) std::free(security.publicKey.keyBytes);
  security.publicKey = crypto::PPKeyRecord{0, nullptr, 0};
}

int GetServerSecurityInfo(SessionContext &session, KQControlStruct *control, LoginRecord *login,
                          ServerSecurity &security, CallLockState lock, KQStatusList *status) {
  uint32_t items[] = {kSecurityPolicyItem, kPublicKeyItem, kDataAlgorithmItem, kPublicKeyTypeItem};
  InfoRequestArgs args{};  // an all-zero control record: no identity travels
  args.items.numItems = 4;
  args.items.items = items;
  OwnedStatusList callStatus;
  ServerExchange exchange(*CurrentSessionSeams().rows.getServerSecurityInfo, session, control,
                          &callStatus.list, lock);
  exchange.set_login(login);
  auto *result = static_cast<ServerInfoResult *>(exchange.Send(&args, nullptr));
  if (result == nullptr) {
    if (HasNoSecurityInformation(callStatus.list)) {
      security.policy = crypto::kPolicyDisabled;
      return 0;
    }
    MergeStatusLists(status, &callStatus.list, status);
    return FirstStatusType(status) > 1 ? FirstStatusType(status) : KQ_MESSAGE_ERROR;
  }
  exchange.MergeStatus();
  MergeStatusLists(status, &callStatus.list, status);
  if (FirstStatusType(status) > 1) return FirstStatusType(status);

  bool noMemory = false;
  ReadSecurityItems(result->info, security, noMemory);
  if (noMemory) return AddError(status, KQ_ERROR_OUT_OF_MEMORY);
  crypto::ProviderInitializeSecurity(0, static_cast<int32_t>(security.dataAlgorithm), -1,
                                     security.publicKey.keyType, -1, security.policy);
  return 0;
}

int NegotiateSessionKey(SessionContext &session, KQControlStruct *control, LoginRecord *login,
                        CallLockState lock, KQStatusList *status) {
  if (login == nullptr || login->encrypt == 0) return 0;

  // The exchange does not send the caller's identity.
  KQControlStruct temporary{};
  temporary.session = control->session;
  std::memcpy(temporary.server, control->server, sizeof temporary.server);
  temporary.server[sizeof temporary.server - 1] = '\0';

  ServerSecurity security;
  struct ReleaseSecurity {
    ServerSecurity &security;
    ~ReleaseSecurity() { ReleaseServerSecurity(security); }
  } releaseSecurity{security};
  const int info = GetServerSecurityInfo(session, &temporary, login, security, lock, status);
  if (info > 1) return info;

  if (const crypto::CryptoStatus e = crypto::ProviderCheckPolicy(security.policy);
      e != crypto::kCryptoOk)
    return AddError(status, static_cast<int>(e), ServerName(*control));

  // A server that does not encrypt (it says so, or has no security
  // information, or a downgrade says so for it) gets nothing more.
  if (session.requireEncryption && security.policy == crypto::kPolicyDisabled)
    return AddError(status, KQ_ERROR_ENCRYPTION_REQUIRED, ServerName(*control));
  if (security.policy == crypto::kPolicyOptional) {
    const bool typeSupported =
        crypto::ProviderIsPublicKeyAlgSupported(static_cast<uint32_t>(security.publicKey.keyType));
    const bool algorithmSupported =
        crypto::ProviderIsDataEncryptAlgSupported(security.dataAlgorithm);
    if (!typeSupported || !algorithmSupported) {
      if (session.requireEncryption)
        return AddError(status, KQ_ERROR_ENCRYPTION_REQUIRED, ServerName(*control));
      login->encrypt = 0;
      if (!crypto::ProviderLibraryLoaded()) return 0;
      if (!typeSupported)
        AddStatus(status, KQ_MESSAGE_WARNING, KQ_ERROR_PUBLIC_KEY_TYPE_NOT_SUPPORTED, nullptr);
      if (!algorithmSupported) {
        const int64_t last = crypto::GetProviderLastError();
        AddStatus(status, KQ_MESSAGE_WARNING,
                  last == -1 ? KQ_ERROR_DATA_ALGORITHM_NOT_SUPPORTED : static_cast<int>(last),
                  ServerName(*control));
      }
      return KQ_MESSAGE_WARNING;
    }
  }
  if (security.policy == crypto::kPolicyDisabled) {
    login->encrypt = 0;
    return 0;
  }
  login->encrypt = 1;

  WipedBytes<kExchangeRandomBytes> clientRandom;
  if (const crypto::CryptoStatus e = crypto::ProviderGenRandomBytes(
          ProviderContext(temporary), kExchangeRandomBytes, clientRandom.bytes);
      e != crypto::kCryptoOk)
    return AddError(status, static_cast<int>(e));

  std::strcpy(temporary.user, kTemporaryUser);
  ServerExchange exchange(*CurrentSessionSeams().rows.startKeyExchange, session, &temporary, status,
                          lock);
  exchange.set_login(login);
  StartKeyExchangeArgs start{};
  const int built = exchange.BuildControl(&start.control);
  if (built > 1) return built;
  std::memcpy(start.clientRandom, clientRandom.bytes, kExchangeRandomBytes);

  // The start reply is read until the exchange ends.
  auto *result = static_cast<StartKeyExchangeResult *>(exchange.Send(&start, &start.control));
  if (result == nullptr) return KQ_MESSAGE_ERROR;
  if (exchange.MergeStatus() > 1) return FirstStatusType(status);
  return FinishExchange(temporary, *login, security, clientRandom.bytes, *result, lock, status);
}

int EstablishSessionKey(SessionContext &session, KQControlStruct *control, LoginRecord *login,
                        CallLockState lock, KQStatusList *status) {
  if (login == nullptr || login->encrypt == 0) return 0;
  // The first contact runs inside a call whose list may hold the caller's
  // own entries: the exchange judges and drops only its own.
  OwnedStatusList own;
  int result = NegotiateSessionKey(session, control, login, lock, &own.list);
  if (result != 0 && own.list.numItems != 0 &&
      (own.list.items[0].messageNum == KQ_ERROR_SESSION_KEY_FAILED ||
       own.list.items[0].messageNum == KQ_ERROR_SESSION_KEY_REJECTED)) {
    FreeKQStatusList(&own.list, 0);
    result = NegotiateSessionKey(session, control, login, lock, &own.list);
  }
  MergeStatusLists(status, &own.list, status);
  return result;
}

// The caller's request is sent again after the renewal, so the texts of its
// control record, which the exchange's own builds overwrite, are put back.
int RenewSessionKey(KQControlStruct *control, LoginRecord *login, const CallLockHeld &held,
                    KQStatusList *status) {
  if (login == nullptr) return 0;
  SessionContext *session = GetSessionContext(control, status);
  if (session == nullptr) return KQ_MESSAGE_FATAL;
  PreservedControlTexts preserved;
  return EstablishSessionKey(*session, control, login, held, status);
}

}  // namespace kq
