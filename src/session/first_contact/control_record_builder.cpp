#include "session/first_contact/control_record_builder.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "crypto/password_scrambler.h"
#include "platform/charset.h"
#include "platform/clock.h"
#include "platform/host_lookup.h"
#include "platform/locks.h"
#include "platform/message_numbers.h"
#include "platform/profile.h"
#include "platform/xdr_runtime.h"
#include "session/connections/connection_choice.h"
#include "session/connections/host_address.h"
#include "session/connections/server_records.h"
#include "session/core/record_text.h"
#include "session/core/session_context.h"
#include "session/first_contact/key_exchange.h"
#include "session/first_contact/server_info.h"
#include "session/status/status_list.h"
#include "wire/record_copy.h"
#include "wire/wire_filters.h"

namespace kq {
namespace {

constexpr std::size_t kLocaleLength = 64;
constexpr std::size_t kHostNameSize = 66;
constexpr uint32_t kClientStringByteListType = 7;
constexpr std::size_t kClientStringSize =
    sizeof(KQControlStruct{}.authString) + kClientAddressSize + 16;
constexpr char kTranscodeFailureText[] = "KQLoadRPCControlStruct1: TranscodePassword";

// The texts a built record refers to, per thread: a record is built and
// sent on one thread, so no other thread's build can change them between
// the two.
thread_local char protectedPassword[kProtectedPasswordSize];
thread_local char clientString[kClientStringSize];

// The session's locks as the builder holds them: the call lock (unless the
// caller holds it) and then the connection lock.
class BuilderLocks {
 public:
  BuilderLocks(SessionContext &session, CallLockState lock)
      : session_(session), takeCallLock_(!lock.held()) {
    Take();
  }
  ~BuilderLocks() {
    if (held_) Release();
  }
  BuilderLocks(const BuilderLocks &) = delete;
  BuilderLocks &operator=(const BuilderLocks &) = delete;

  void Take() {
    if (takeCallLock_) platform::AcquireLock(&session_.callLock);
    platform::AcquireLock(&session_.connectionLock);
    held_ = true;
  }
  void Release() {
    platform::ReleaseLock(&session_.connectionLock);
    if (takeCallLock_) platform::ReleaseLock(&session_.callLock);
    held_ = false;
  }
  bool takesCallLock() const { return takeCallLock_; }

  // Releases both locks for a connection set-up of the login, marked on the
  // login so that another thread of the session waits for it (WaitForSetUp).
  // The set-up is part of the call, which the end of the session waits for.
  template <class Work>
  int SetUp(LoginRecord &login, Work work) {
    login.setUpBy = std::this_thread::get_id();
    Release();
    const int result = work();
    Take();
    login.setUpBy = std::thread::id();
    {
      std::lock_guard<std::mutex> hold(session_.setUpMutex);
      ++session_.setUpsEnded;
    }
    session_.setUpEnded.notify_all();
    return result;
  }

  // Waits, without the locks, until a set-up of another thread ends.
  void WaitForSetUp() {
    std::unique_lock<std::mutex> wait(session_.setUpMutex);
    const uint64_t ended = session_.setUpsEnded;
    Release();
    session_.setUpEnded.wait(wait, [&] { return session_.setUpsEnded != ended; });
    wait.unlock();
    Take();
  }

 private:
  SessionContext &session_;
  bool takeCallLock_;
  bool held_ = false;
};

// A login whose first contact (key exchange, server information) another
// thread is running: calling on it without keys would start a second
// exchange on the same login.
bool SetUpByAnotherThread(const LoginRecord &login) {
  return login.setUpBy != std::thread::id() && login.setUpBy != std::this_thread::get_id();
}

bool IsEmpty(const char *text) {
  return text == nullptr || text[0] == '\0';
}

// A profile language that names English in one of the usual ways counts as
// no locale: the server's own default then applies.
bool IsNeutralLanguage(const char *language) {
  return std::strcmp(language, "enu") == 0 || std::strcmp(language, "ENU") == 0 ||
         std::strcmp(language, "C") == 0 || std::strcmp(language, "c") == 0 ||
         std::strstr(language, "English") != nullptr || std::strstr(language, "en_US") != nullptr;
}

template <std::size_t N>
void Terminate(char (&text)[N]) {
  text[N - 1] = '\0';
}

void TerminateTexts(KQControlStruct &control) {
  Terminate(control.locale);
  Terminate(control.charSet);
  Terminate(control.localeText3);
  Terminate(control.localeText4);
  Terminate(control.localeText5);
  Terminate(control.localeText6);
  Terminate(control.server);
}

void SettleLocale(const SessionContext &session, KQControlStruct &control) {
  if (!IsEmpty(control.locale)) {
    control.locale[kLocaleLength] = '\0';
    return;
  }
  char language[kLocaleLength + 1] = {};
  CopyText(language, kLocaleLength, session.profileLanguage);
  if (IsNeutralLanguage(language)) language[0] = '\0';
  CopyText(control.locale, kLocaleLength, language);
}

// The versions a new login starts from: those of another login of the same
// server on the connection, or what the session knows of the server.
void InheritVersions(SessionContext &session, KQControlStruct *control, int index, ProgramKind kind,
                     LoginRecord &login) {
  for (const LoginRecord *other = session.logins[index]; other != nullptr; other = other->next) {
    if (other != &login && std::strncmp(other->server, control->server, kServerNameLength) == 0) {
      login.mainVersion = other->mainVersion;
      login.secondVersion = other->secondVersion;
      return;
    }
  }
  if (index == 2) {
    const int32_t version = GetServerVersion(control, kind, nullptr);
    if (kind == ProgramKind::kSecond)
      login.secondVersion = version;
    else
      login.mainVersion = version;
  }
}

// A new login of the connection: key exchange and, for a new server, its
// information. Returns the result of the set-up (above 1: nothing is left).
int CreateLogin(SessionContext &session, BuilderLocks &locks, KQControlStruct *control, int index,
                ProgramKind kind, CallLockState lock, KQStatusList *status) {
  LoginRecord *login = AddLoginRecord(&session, *control, index);
  if (login == nullptr) return AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
  login->mainVersion = kNewestProtocolVersion;
  login->secondVersion = kDefaultSecondProgramVersion;
  login->encrypt = 1;
  login->sessionId = 0;
  InheritVersions(session, control, index, kind, *login);
  // The login becomes the connection's current one once it is set up: until
  // then no other thread's call may take it for its own.

  // A list-queue login of a server whose fast queue has no login yet starts
  // in the clear: its version (and so its connection) is not known yet.
  int result = locks.SetUp(*login, [&] {
    if (index == 2 && session.currentLogin[1] == nullptr) {
      login->encrypt = 0;
      return 0;
    }
    return EstablishSessionKey(session, control, login, lock, status);
  });
  if (result > 1) {
    RemoveLoginRecord(&session, index, login);
    return result;
  }

  if (FindServerInfo(&session, control->server) == nullptr) {
    // Put in place before the load, so that the load's own builds find it.
    ServerInfoRecord *info = AddServerInfo(&session, control->server);
    if (info == nullptr)
      return AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
    session.wire.serverCharSet = platform::CharSetCode("");
    const int loaded =
        locks.SetUp(*login, [&] { return LoadServerInfo(session, control, info, lock, status); });
    if (loaded > 1) {
      RemoveLoginRecord(&session, index, login);
      RemoveServerInfo(&session, info);
      return loaded;
    }
    if (loaded > result) result = loaded;
  }
  session.currentLogin[index] = login;
  return result;
}

// The password in the form the server's protocol version reads. False, with
// an error status, when the encrypted form cannot be made: the call must not
// go out with an empty password in its place.
bool ProtectPassword(const char *password, int32_t version, uint32_t operationTime,
                     KQStatusList *status) {
  return ProtectPasswordInto(password, version, operationTime, protectedPassword, status);
}

}  // namespace

bool ProtectPasswordInto(const char *password, int32_t version, uint32_t operationTime, char *out,
                         KQStatusList *status) {
  char *protectedPassword = out;
  OPENSSL_cleanse(protectedPassword, kProtectedPasswordSize);
  if (version > kLastScrambledPasswordVersion) {
    crypto::SecretBytes<crypto::kPasswordKeyBytes> key =
        crypto::BuiltInPasswordKey(crypto::PasswordKeyRole::A);
    KQBufStruct keyBuffer{};
    keyBuffer.length = crypto::kPasswordKeyBytes;
    keyBuffer.buffer = reinterpret_cast<char *>(key.bytes);
    const crypto::CryptoStatus result =
        crypto::EncryptCharPasswordEx(password, &keyBuffer, protectedPassword);
    if (result != crypto::kCryptoOk) {
      OPENSSL_cleanse(protectedPassword, kProtectedPasswordSize);
      AddStatus(status, KQ_MESSAGE_ERROR, static_cast<int>(result), nullptr);
      return false;
    }
    return true;
  }
  CopyText(protectedPassword, crypto::kMaximumPasswordBytes, password);
  crypto::ScramblePassword(operationTime, protectedPassword);
  return true;
}

namespace {

void FillLocaleInfo(KQControlStruct &control, RPCControlLocaleInfo &info) {
  auto refer = [](char *text) { return IsEmpty(text) ? nullptr : text; };
  info.locale = refer(control.locale);
  info.charSet = refer(control.charSet);
  info.localeText3 = refer(control.localeText3);
  info.localeText4 = refer(control.localeText4);
  info.localeText5 = refer(control.localeText5);
  info.localeText6 = refer(control.localeText6);
}

char *Duplicate(const char *text, bool &failed) {
  if (text == nullptr) return nullptr;
  char *copy = strdup(text);
  if (copy == nullptr) failed = true;
  return copy;
}

void FreeText(char *&text) {
  std::free(text);
  text = nullptr;
}

}  // namespace

PreservedControlTexts::PreservedControlTexts() : clientString_(strdup(clientString)) {
  std::memcpy(password_, protectedPassword, sizeof password_);
}

PreservedControlTexts::~PreservedControlTexts() {
  std::memcpy(protectedPassword, password_, sizeof password_);
  OPENSSL_cleanse(password_, sizeof password_);
  if (clientString_ != nullptr) {
    std::memcpy(clientString, clientString_, std::strlen(clientString_) + 1);
    std::free(clientString_);
  }
}

int MapServerCharSet(int code) {
  return platform::WiderCharSet(code);
}

int TranscodePassword(const SessionContext &session, const char *password, char **out) {
  *out = nullptr;
  const int client = session.wire.clientCharSet;
  const int server = session.wire.serverCharSet;
  if (client == server || (client != platform::kCharSetUtf8 && server != platform::kCharSetUtf8))
    return 0;
  const std::size_t length = std::strlen(password);
  const std::size_t size = platform::ConversionBufferSize(length);
  auto *converted = static_cast<char *>(std::calloc(size, 1));
  if (converted == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  std::size_t convertedLength = 0;
  if (!platform::ConvertText(password, client, server, converted, size, &convertedLength)) {
    // No form in the server's set: the password goes as the caller gave it.
    OPENSSL_cleanse(converted, size);
    std::free(converted);
    return 0;
  }
  *out = converted;
  return convertedLength > crypto::kMaximumPasswordBytes ? KQ_ERROR_PASSWORD_TOO_LONG : 0;
}

void GetClientAddress(SessionContext &session, KQControlStruct *control) {
  if (session.clientAddress[0] != '\0') return;
  ServerInfoRecord info;
  if (session.clientKind == 9 && ReadServerInfo(&session, control->server, &info) &&
      info.version7OrLater == 0) {
    if (session.sourceIdentifier != nullptr)
      CopyText(session.clientAddress, kClientAddressSize - 1, session.sourceIdentifier);
    return;
  }
  char host[kHostNameSize] = {};
  if (platform::LocalHostName(host, sizeof host) != 0 ||
      GetHostAddressText(session.clientAddress, kClientAddressSize, host) != 0)
    session.clientAddress[0] = '\0';  // worked out again by the next build
}

namespace {

// Writes "<length>:<authentication string>:<client address>" into the
// calling thread's client-string buffer.
const char *FormatClientText(KQControlStruct *control, const char *address) {
  const std::size_t authLength = strnlen(control->authString, sizeof control->authString - 1);
  char digits[24];
  std::size_t digitCount = 0;
  for (std::size_t rest = authLength; digitCount == 0 || rest != 0; rest /= 10)
    digits[digitCount++] = static_cast<char>('0' + rest % 10);
  const std::size_t addressLength = strnlen(address, kClientAddressSize - 1);
  char *out = clientString;
  while (digitCount > 0) *out++ = digits[--digitCount];
  *out++ = ':';
  std::memcpy(out, control->authString, authLength);
  out += authLength;
  *out++ = ':';
  std::memcpy(out, address, addressLength);
  out[addressLength] = '\0';
  return clientString;
}

}  // namespace

const char *FormatClientString(KQControlStruct *control, KQStatusList *status) {
  SessionContext *session = GetSessionContext(control, status);
  if (session != nullptr) return FormatClientString(*session, control);
  return FormatClientText(control, "");
}

const char *FormatClientString(SessionContext &session, KQControlStruct *control) {
  GetClientAddress(session, control);
  return FormatClientText(control, session.clientAddress);
}

namespace {

// Fills the user name and the authentication string from the session's
// callbacks when the caller left them empty. False, with error 149, when
// there is still no user name.
bool SettleIdentity(SessionContext &session, KQControlStruct &control, KQStatusList *status) {
  if (IsEmpty(control.user) && session.userNameSource != nullptr)
    session.userNameSource(control.user);
  control.user[sizeof control.user - 1] = '\0';
  if (IsEmpty(control.user)) {
    AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NO_USER_NAME, nullptr);
    return false;
  }
  if (IsEmpty(control.authString) && session.authStringSource != nullptr)
    session.authStringSource(control.authString);
  control.authString[sizeof control.authString - 1] = '\0';
  return true;
}

// The login of the connection for the control record: found (after any
// set-up of another thread has ended) or created with its first contact.
// Returns the result of a creation (above 1: no login); the login is then
// the connection's current one.
int SettleLogin(SessionContext &session, BuilderLocks &locks, KQControlStruct *control, int index,
                ProgramKind kind, CallLockState lock, KQStatusList *status) {
  // A login another thread is still setting up is waited for (not while
  // this thread holds the call lock, which that set-up needs). While waiting
  // the connection's current login is left alone: the set-up's own calls go
  // out under it.
  LoginRecord *found = FindLogin(session, *control, index);
  while (found != nullptr && locks.takesCallLock() && SetUpByAnotherThread(*found)) {
    locks.WaitForSetUp();
    found = FindLogin(session, *control, index);
  }
  if (found != nullptr) {
    session.currentLogin[index] = found;
    return 0;
  }
  // Warnings of a new login (encryption not used) stay in the list; the
  // build goes on.
  return CreateLogin(session, locks, control, index, kind, lock, status);
}

// The locale, the two character sets and the client character set's code.
void SettleCharSets(SessionContext &session, KQControlStruct &control) {
  // Texts the record refers to end inside their members, whatever the
  // caller left in them.
  TerminateTexts(control);
  SettleLocale(session, control);
  if (IsEmpty(control.charSet))
    platform::CharSetNameFromLocale(control.locale, control.charSet, sizeof control.charSet);
  session.wire.clientCharSet = platform::CharSetCode(control.charSet);
}

// The members of the record that come from the control record and the
// session (the password apart).
void FillRecord(SessionContext &session, KQControlStruct *control, const LoginRecord *login,
                const ServerInfoView &server, RPCControlStruct *out) {
  *out = RPCControlStruct{};
  out->sessionId = static_cast<int32_t>(
      session.callerManagedSessionIds || login == nullptr ? control->sessionId : login->sessionId);
  out->operationTime = static_cast<KQTimestamp>(control->operationTime);
  out->user = control->user;
  out->password = protectedPassword;
  FillLocaleInfo(*control, out->localeInfo);
  out->apiLogMask = session.logTypeMask;
  out->clientValue = static_cast<uint32_t>(session.clientValue);
  out->clientKind = static_cast<uint32_t>(session.clientKind);
  out->optionWord = session.controlOption ? 1u : 0u;
  out->lastChunk = 1;

  const char *client = FormatClientString(session, control);
  out->clientString.type = kClientStringByteListType;
  out->clientString.numItems = static_cast<uint32_t>(std::strlen(client) + 1);
  out->clientString.bytes = reinterpret_cast<unsigned char *>(clientString);

  int serverCode = server.charSet;
  if (session.wire.clientCharSet == platform::kCharSetUtf8 && serverCode != platform::kCharSetUtf8)
    serverCode = MapServerCharSet(serverCode);
  session.wire.serverCharSet = serverCode;
}

// The caller's password, converted to the server's character set when it
// must be, in the protected form the login's protocol version reads. The
// encrypted form of the versions above 11 does not depend on the call, so
// the login keeps the one it made; the scrambled form of older versions is
// keyed by the operation time and made for every call. Returns the type of
// the first status (above 1 when the password cannot travel).
int FillPassword(const SessionContext &session, const KQControlStruct &control, LoginRecord *login,
                 KQStatusList *status) {
  const int32_t version = login != nullptr ? login->mainVersion : kNewestProtocolVersion;
  const bool keepable = login != nullptr && version > kLastScrambledPasswordVersion;
  if (keepable && login->protectedPassword[0] != '\0' && login->protectedVersion == version &&
      login->protectedClientSet == session.wire.clientCharSet &&
      login->protectedServerSet == session.wire.serverCharSet) {
    std::memcpy(protectedPassword, login->protectedPassword, kProtectedPasswordSize);
    return 0;
  }
  // The caller's password, at most 30 bytes, in a buffer wiped at the end.
  struct ClearPassword {
    char text[sizeof(KQControlStruct{}.password)] = {};
    ~ClearPassword() { OPENSSL_cleanse(text, sizeof text); }
  } clear;
  CopyText(clear.text, sizeof clear.text - 1, control.password);
  char *transcoded = nullptr;
  const int transcodeResult = TranscodePassword(session, clear.text, &transcoded);
  struct ReleaseTranscoded {
    char *&text;
    ~ReleaseTranscoded() {
      if (text != nullptr) OPENSSL_cleanse(text, std::strlen(text));
      std::free(text);
    }
  } releaseTranscoded{transcoded};
  if (transcodeResult != 0) {
    // Nothing of an earlier call's password stays behind (ProtectPassword
    // wipes the buffer first on every other way).
    OPENSSL_cleanse(protectedPassword, sizeof protectedPassword);
    return AddStatus(status, KQ_MESSAGE_ERROR, transcodeResult, kTranscodeFailureText);
  }
  if (!ProtectPassword(transcoded != nullptr ? transcoded : clear.text, version,
                       control.operationTime, status))
    return FirstStatusType(status);
  if (keepable) {
    std::memcpy(login->protectedPassword, protectedPassword, kProtectedPasswordSize);
    login->protectedVersion = version;
    login->protectedClientSet = session.wire.clientCharSet;
    login->protectedServerSet = session.wire.serverCharSet;
  }
  return 0;
}

}  // namespace

int LoadRPCControlStruct(SessionContext &sessionRecord, KQControlStruct *control, Queue queue,
                         ProgramKind kind, RPCControlStruct *out, CallLockState lock,
                         KQStatusList *status, ServerInfoView *serverView) {
  if (status == nullptr) return KQ_RETURN_NO_STATUS_LIST;
  SessionContext *session = &sessionRecord;
  if (out == nullptr) return KQ_MESSAGE_ERROR;
  BuilderLocks locks(*session, lock);
  if (!SettleIdentity(*session, *control, status)) return FirstStatusType(status);

  ServerRecord *server = GetServerRecord(session, control->server);
  uint8_t unknownVersion = 0;
  const int index =
      ChooseConnection(control, session->fixedProgram, server, queue, kind, &unknownVersion);
  control->operationTime = static_cast<uint32_t>(platform::GetTimeOfDay().seconds);
  const int settled = SettleLogin(*session, locks, control, index, kind, lock, status);
  if (settled > 1) return settled;
  LoginRecord *login = session->currentLogin[index];

  SettleCharSets(*session, *control);
  // A view of a record still to be loaded (or of none) may be behind a first
  // contact that ran meanwhile, here or on another thread.
  ServerInfoView ownView;
  ServerInfoView &info = serverView != nullptr ? *serverView : ownView;
  if (!info.loaded) info = ReadServerInfoView(*session, control->server);
  FillRecord(*session, control, login, info, out);
  if (FillPassword(*session, *control, login, status) > 1) return FirstStatusType(status);

  if (unknownVersion != 0) {
    uint8_t known = 0;
    if (GetServerVersion(control, kind, &known) >= kOldestProtocolVersion && known != 0 &&
        session->currentLogin[2] != nullptr) {
      // The list queue of this server shares connection 1 from now on.
      RemoveLoginRecord(session, 2, session->currentLogin[2]);
    }
  }
  return FirstStatusType(status);
}

int CopyRPCControlStruct(RPCControlStruct *destination, const RPCControlStruct *source) {
  *destination = *source;
  destination->properties = KQFieldValueList{};
  bool failed = false;
  destination->user = Duplicate(source->user, failed);
  destination->password = Duplicate(source->password, failed);
  destination->name = Duplicate(source->name, failed);
  RPCControlLocaleInfo &info = destination->localeInfo;
  info.locale = Duplicate(source->localeInfo.locale, failed);
  info.charSet = Duplicate(source->localeInfo.charSet, failed);
  info.localeText3 = Duplicate(source->localeInfo.localeText3, failed);
  info.localeText4 = Duplicate(source->localeInfo.localeText4, failed);
  info.localeText5 = Duplicate(source->localeInfo.localeText5, failed);
  info.localeText6 = Duplicate(source->localeInfo.localeText6, failed);
  destination->clientString.bytes = nullptr;
  if (source->clientString.numItems > 0 && source->clientString.bytes != nullptr) {
    destination->clientString.bytes =
        static_cast<unsigned char *>(std::malloc(source->clientString.numItems));
    if (destination->clientString.bytes == nullptr)
      failed = true;
    else
      std::memcpy(destination->clientString.bytes, source->clientString.bytes,
                  source->clientString.numItems);
  }
  if (!failed && source->properties.numItems > 0 &&
      !wire::CopyThroughFilter(reinterpret_cast<xdrproc_t>(xdr_KQFieldValueList),
                               const_cast<KQFieldValueList *>(&source->properties),
                               &destination->properties))
    failed = true;
  if (failed) {
    FreeRPCControlStruct(destination);
    return KQ_ERROR_OUT_OF_MEMORY;
  }
  return 0;
}

void FreeRPCControlStruct(RPCControlStruct *record) {
  if (record == nullptr) return;
  if (record->password != nullptr) OPENSSL_cleanse(record->password, std::strlen(record->password));
  FreeText(record->user);
  FreeText(record->password);
  FreeText(record->name);
  RPCControlLocaleInfo &info = record->localeInfo;
  for (char **text : {&info.locale, &info.charSet, &info.localeText3, &info.localeText4,
                      &info.localeText5, &info.localeText6})
    FreeText(*text);
  std::free(record->clientString.bytes);
  record->clientString.bytes = nullptr;
  record->clientString.numItems = 0;
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQFieldValueList), &record->properties);
}

}  // namespace kq
