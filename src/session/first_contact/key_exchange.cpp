#include "session/first_contact/key_exchange.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

#include "crypto/data_cipher.h"
#include "crypto/encrypted_payload.h"
#include "crypto/provider_binding.h"
#include "crypto/security_policy.h"
#include "platform/xdr_runtime.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"
#include "session/core/session_wire_view.h"
#include "session/engine/call_engine.h"
#include "session/engine/engine_seams.h"
#include "session/engine/session_key_view.h"
#include "session/first_contact/control_record_builder.h"
#include "session/status/message_numbers.h"
#include "session/status/status_list.h"
#include "stubs/client_stubs.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"
#include "wire/xdr_text.h"

namespace kq {
namespace {

constexpr int kFastQueue = 1;
constexpr int kMainProgram = 1;
constexpr char kTemporaryUser[] = "x";

// Bytes wiped when they go out of scope.
template <std::size_t N>
struct WipedBytes {
  uint8_t bytes[N] = {};
  ~WipedBytes() { OPENSSL_cleanse(bytes, N); }
};

crypto::CryptoContext *ProviderContext(KQControlStruct *control) {
  auto *session = static_cast<SessionContext *>(control->session);
  return static_cast<crypto::CryptoContext *>(session->providerContext);
}

const char *ServerName(const KQControlStruct &control) {
  return control.server;
}

int AddError(KQStatusList *status, int number, const char *text = nullptr) {
  return KQAddStatus(status, KQ_MESSAGE_ERROR, number, text);
}

// Runs one remote call of the exchange on the fast queue. The reply is the
// session's record of the stub: `hold` keeps the call lock taken for the
// call until the caller is done with it, so that the same call of another
// thread cannot clear or refill it meanwhile.
bool Call(KQControlStruct *control, ClientStub stub, int32_t timeout, void *requestControl,
          void *request, void **reply, bool takeCallLock, CallLockHold &hold,
          KQStatusList *status) {
  ServerCall call;
  call.control = control;
  call.stub = stub;
  call.timeout = timeout;
  call.timeoutMessage = KQ_ERROR_QUERY_TIMEOUT;
  call.queue = kFastQueue;
  call.kind = kMainProgram;
  call.requestControl = requestControl;
  call.request = request;
  call.reply = reply;
  call.status = status;
  if (!takeCallLock) return CallServerUnlocked(call);
  return CallServer(call, hold);
}

// True when the failed security-information call says the server has none:
// the engine stepped the call down below its first version (no text), or
// the server reports the procedure unavailable. Any other failure, also one
// that failed twice, is an error.
bool HasNoSecurityInformation(const KQStatusList &callStatus) {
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
}

// The finishing half of the exchange, from the start reply on.
int FinishExchange(KQControlStruct &temporary, LoginRecord &login, const ServerSecurity &security,
                   const uint8_t *clientRandom, StartKeyExchangeResult &start, bool takeCallLock,
                   KQStatusList *status) {
  auto *session = static_cast<SessionContext *>(temporary.session);
  crypto::CryptoContext *context = ProviderContext(&temporary);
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
  if (const crypto::CryptoStatus e =
          crypto::ProviderGenRandomBytes(context, crypto::kSecretBytes, secret.bytes);
      e != crypto::kCryptoOk)
    return AddError(status, static_cast<int>(e));
  WipedBytes<crypto::kSecretBytes> coded;
  {
    xdr::MemoryStream stream(coded.bytes, sizeof coded.bytes, XDR_ENCODE);
    if (!xdr_Opaque40(stream.get(), reinterpret_cast<char *>(secret.bytes)))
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

  void *reply = nullptr;
  CallLockHold hold;
  bool done;
  {
    SuspendByteConversion suspended(session->wire);
    done = Call(&temporary, kqfinishkeyexchange_20, session->longTimeout, &finish.control, &finish,
                &reply, takeCallLock, hold, status);
  }
  if (!done || reply == nullptr) return KQ_MESSAGE_ERROR;
  auto *result = static_cast<BufferResult *>(reply);
  struct ReleaseResult {
    BufferResult &result;
    ~ReleaseResult() { xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_BufferResult), &result); }
  } releaseResult{*result};
  // The finishing reply is judged by its own statuses: any entry ends it.
  const bool refused = result->status.numItems != 0;
  KQMergeStatusLists(status, &result->status, status);
  if (refused) return KQ_MESSAGE_ERROR;

  ReleaseSessionKeys(login);
  crypto::CryptoKeyRecord serverKey{}, clientKey{};
  if (const crypto::CryptoStatus e = crypto::ProviderGenDataEncryptKeys(
          context, security.dataAlgorithm, secret.bytes, serverRandom.bytes, clientRandom,
          &serverKey, &clientKey);
      e != crypto::kCryptoOk) {
    std::free(serverKey.keyMaterial);
    std::free(clientKey.keyMaterial);
    return AddError(status, static_cast<int>(e), ServerName(temporary));
  }
  StoreKey(serverKey, login.serverKey);
  StoreKey(clientKey, login.clientKey);

  const ScopedKeyView view(login.serverKey);
  const crypto::CryptoKeyRecord &key = view.record;
  uint8_t *plain = nullptr;
  uint32_t plainLength = 0;
  if (const crypto::CryptoStatus e = crypto::ProviderDecryptData(
          context, &key, reinterpret_cast<const uint8_t *>(result->data), result->dataLength,
          &plain, &plainLength);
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
  if (echoed != start.exchangeNumber) {
    ReleaseSessionKeys(login);
    return AddError(status, KQ_ERROR_SESSION_KEY_FAILED);
  }
  return 0;
}

}  // namespace

void ReleaseServerSecurity(ServerSecurity &security) {
  if (security.publicKey.keyBytes != nullptr) std::free(security.publicKey.keyBytes);
  security.publicKey = crypto::PPKeyRecord{0, nullptr, 0};
}

int GetServerSecurityInfo(KQControlStruct *control, ServerSecurity &security, bool takeCallLock,
                          KQStatusList *status) {
  if (status == nullptr) return KQ_RETURN_NO_STATUS_LIST;
  SessionContext *session = GetSessionContext(control, status);
  if (session == nullptr) return KQ_MESSAGE_FATAL;

  uint32_t items[] = {kSecurityPolicyItem, kPublicKeyItem, kDataAlgorithmItem, kPublicKeyTypeItem};
  InfoRequestArgs args{};
  args.items.numItems = 4;
  args.items.items = items;
  void *reply = nullptr;
  OwnedStatusList callStatus;
  CallLockHold hold;
  if (!Call(control, kqgetsecurityinfo_20, session->normalTimeout, nullptr, &args, &reply,
            takeCallLock, hold, &callStatus.list) ||
      reply == nullptr) {
    if (HasNoSecurityInformation(callStatus.list)) {
      security.policy = crypto::kPolicyDisabled;
      return 0;
    }
    KQMergeStatusLists(status, &callStatus.list, status);
    return FirstStatusType(status) > 1 ? FirstStatusType(status) : KQ_MESSAGE_ERROR;
  }
  auto *result = static_cast<ServerInfoResult *>(reply);
  struct ReleaseResult {
    ServerInfoResult &result;
    ~ReleaseResult() {
      xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_ServerInfoResult), &result);
    }
  } releaseResult{*result};
  KQMergeStatusLists(status, &result->status, status);
  KQMergeStatusLists(status, &callStatus.list, status);
  if (FirstStatusType(status) > 1) return FirstStatusType(status);

  bool noMemory = false;
  ReadSecurityItems(result->info, security, noMemory);
  if (noMemory) return AddError(status, KQ_ERROR_OUT_OF_MEMORY);
  crypto::ProviderInitializeSecurity(0, static_cast<int32_t>(security.dataAlgorithm), -1,
                                     security.publicKey.keyType, -1, security.policy);
  return 0;
}

int NegotiateSessionKey(KQControlStruct *control, LoginRecord *login, bool takeCallLock,
                        KQStatusList *status) {
  if (login == nullptr || login->encrypt == 0) return 0;
  SessionContext *session = GetSessionContext(control, status);
  if (session == nullptr) return KQ_MESSAGE_FATAL;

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
  const int info = GetServerSecurityInfo(&temporary, security, takeCallLock, status);
  if (info > 1) return info;

  if (const crypto::CryptoStatus e = crypto::ProviderCheckPolicy(security.policy);
      e != crypto::kCryptoOk)
    return AddError(status, static_cast<int>(e), ServerName(*control));

  if (security.policy == crypto::kPolicyOptional) {
    const bool typeSupported =
        crypto::ProviderIsPublicKeyAlgSupported(static_cast<uint32_t>(security.publicKey.keyType));
    const bool algorithmSupported =
        crypto::ProviderIsDataEncryptAlgSupported(security.dataAlgorithm);
    if (!typeSupported || !algorithmSupported) {
      login->encrypt = 0;
      if (!crypto::ProviderLibraryLoaded()) return 0;
      if (!typeSupported)
        KQAddStatus(status, KQ_MESSAGE_WARNING, KQ_ERROR_PUBLIC_KEY_TYPE_NOT_SUPPORTED, nullptr);
      if (!algorithmSupported) {
        const int64_t last = crypto::GetProviderLastError();
        KQAddStatus(status, KQ_MESSAGE_WARNING,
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
          ProviderContext(control), kExchangeRandomBytes, clientRandom.bytes);
      e != crypto::kCryptoOk)
    return AddError(status, static_cast<int>(e));

  std::strcpy(temporary.user, kTemporaryUser);
  StartKeyExchangeArgs start{};
  const int built = KQLoadRPCControlStruct1(&temporary, kFastQueue, kMainProgram, &start.control,
                                            takeCallLock, status);
  if (built > 1) return built;
  std::memcpy(start.clientRandom, clientRandom.bytes, kExchangeRandomBytes);

  // The start reply is read until the exchange ends.
  void *reply = nullptr;
  CallLockHold hold;
  if (!Call(&temporary, kqstartkeyexchange_20, session->longTimeout, &start.control, &start, &reply,
            takeCallLock, hold, status) ||
      reply == nullptr)
    return KQ_MESSAGE_ERROR;
  auto *result = static_cast<StartKeyExchangeResult *>(reply);
  struct ReleaseResult {
    StartKeyExchangeResult &result;
    ~ReleaseResult() {
      xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_StartKeyExchangeResult), &result);
    }
  } releaseResult{*result};
  KQMergeStatusLists(status, &result->status, status);
  if (FirstStatusType(status) > 1) return FirstStatusType(status);

  return FinishExchange(temporary, *login, security, clientRandom.bytes, *result, takeCallLock,
                        status);
}

int EstablishSessionKey(KQControlStruct *control, LoginRecord *login, bool takeCallLock,
                        KQStatusList *status) {
  if (status == nullptr) return KQ_RETURN_NO_STATUS_LIST;
  FreeKQStatusList(status, 0);
  if (GetSessionContext(control, status) == nullptr) return KQ_MESSAGE_FATAL;
  if (login == nullptr || login->encrypt == 0) return 0;
  int result = NegotiateSessionKey(control, login, takeCallLock, status);
  if (result != 0 && status->numItems != 0 &&
      (status->items[0].messageNum == KQ_ERROR_SESSION_KEY_FAILED ||
       status->items[0].messageNum == KQ_ERROR_SESSION_KEY_REJECTED)) {
    FreeKQStatusList(status, 0);
    result = NegotiateSessionKey(control, login, takeCallLock, status);
  }
  return result;
}

// The caller's request is sent again after the renewal, so the texts of its
// control record, which the exchange's own builds overwrite, are put back.
int RenewSessionKey(KQControlStruct *control, LoginRecord *login, bool takeCallLock,
                    KQStatusList *status) {
  SessionContext *session = GetSessionContext(control, nullptr);
  if (session == nullptr) return KQ_MESSAGE_FATAL;
  if (login == nullptr) {
    const int index = session->currentConnection;
    if (index < 0 || index >= kConnectionCount) return 0;
    login = session->currentLogin[index];
    if (login == nullptr) return 0;
  }
  PreservedControlTexts preserved;
  OwnedStatusList own;
  const int result = EstablishSessionKey(control, login, takeCallLock, &own.list);
  KQMergeStatusLists(status, &own.list, status);
  return result;
}

}  // namespace kq
