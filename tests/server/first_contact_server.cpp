/*
 * Serves the first-contact procedures of a loopback test server: security info, RSA key exchange,
 * server info and end of session, in the record layout chosen by each call's version. The
 * constructor makes an RSA key and registers handlers with the LoopbackServer; each handler holds
 * only a weak pointer to the shared State and answers SYSTEM_ERR once that is gone. A client
 * starts an exchange, which stores both randoms under a new number, then finishes it with an
 * RSA-encrypted secret from which both data keys are derived. Only after that are calls with the
 * encrypted bit opened by Encrypted, run through the plain handler and sealed with the server key.
 * State also records every decoded call, ended sessions and the last secret for tests to read.
 */
#include "server/first_contact_server.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <cstring>

#include "crypto/data_cipher.h"
#include "crypto/prepared_key.h"
#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"
#include "wire/wire_session_view.h"

namespace kq::test {
namespace {

// Procedure numbers; the encrypted form of a procedure uses the same number with kEncryptedBit
// set.
constexpr uint32_t kGetServerInfo = 36;
constexpr uint32_t kEndSession = 47;
constexpr uint32_t kStartKeyExchange = 95;
constexpr uint32_t kFinishKeyExchange = 96;
constexpr uint32_t kGetSecurityInfo = 97;
constexpr uint32_t kEncryptedBit = 0x8000;
// Message numbers of the statuses ServerInfo adds for items the play marks.
constexpr int32_t kItemUnknown = 123;
constexpr int32_t kItemStatus = 8914;
// Parameters of the generated server key, whose modulus security info item 129 returns.
constexpr int kRsaBits = 672;
constexpr unsigned kRsaExponent = 3;

// The record types and filters of one range of protocol versions.
struct Current {
  using Control = RPCControlStruct;
  using InfoArgs = InfoRequestArgs;
  using InfoResult = ServerInfoResult;
  using StartArgs = StartKeyExchangeArgs;
  using StartResult = StartKeyExchangeResult;
  using FinishArgs = FinishKeyExchangeArgs;
  using Buffer = BufferResult;
  using EndArgs = EndSessionArgs;
  using Status = StatusResult;
  // Each layout pairs its record types with the matching XDR filters; ByVersion picks Current for
  // version 12 and above.
  static constexpr auto infoArgs = xdr_InfoRequestArgs;
  static constexpr auto infoResult = xdr_ServerInfoResult;
  static constexpr auto startArgs = xdr_StartKeyExchangeArgs;
  static constexpr auto startResult = xdr_StartKeyExchangeResult;
  static constexpr auto finishArgs = xdr_FinishKeyExchangeArgs;
  static constexpr auto buffer = xdr_BufferResult;
  static constexpr auto endArgs = xdr_EndSessionArgs;
  static constexpr auto status = xdr_StatusResult;
};
// The records of version 11.
struct Layout11 {
  using Control = RPCControlStructV11;
  using InfoArgs = InfoRequestArgsV11;
  using InfoResult = ServerInfoResultV11;
  using StartArgs = StartKeyExchangeArgsV11;
  using StartResult = StartKeyExchangeResultV11;
  using FinishArgs = FinishKeyExchangeArgsV11;
  using Buffer = BufferResultV11;
  using EndArgs = EndSessionArgsV11;
  using Status = StatusResultV11;
  static constexpr auto infoArgs = xdr_InfoRequestArgsV11;
  static constexpr auto infoResult = xdr_ServerInfoResultV11;
  static constexpr auto startArgs = xdr_StartKeyExchangeArgsV11;
  static constexpr auto startResult = xdr_StartKeyExchangeResultV11;
  static constexpr auto finishArgs = xdr_FinishKeyExchangeArgsV11;
  static constexpr auto buffer = xdr_BufferResultV11;
  static constexpr auto endArgs = xdr_EndSessionArgsV11;
  static constexpr auto status = xdr_StatusResultV11;
};
// The records of versions below 11, with the V8 key-exchange records.
struct Layout7 {
  using Control = RPCControlStructV7;
  using InfoArgs = InfoRequestArgsV7;
  using InfoResult = ServerInfoResultV7;
  using StartArgs = StartKeyExchangeArgsV8;
  using StartResult = StartKeyExchangeResultV8;
  using FinishArgs = FinishKeyExchangeArgsV8;
  using Buffer = BufferResultV7;
  using EndArgs = EndSessionArgsV7;
  using Status = StatusResultV7;
  static constexpr auto infoArgs = xdr_InfoRequestArgsV7;
  static constexpr auto infoResult = xdr_ServerInfoResultV7;
  static constexpr auto startArgs = xdr_StartKeyExchangeArgsV8;
  static constexpr auto startResult = xdr_StartKeyExchangeResultV8;
  static constexpr auto finishArgs = xdr_FinishKeyExchangeArgsV8;
  static constexpr auto buffer = xdr_BufferResultV7;
  static constexpr auto endArgs = xdr_EndSessionArgsV7;
  static constexpr auto status = xdr_StatusResultV7;
};

// The XDR filters take typed record pointers, while the runtime calls them through the generic
// xdrproc_t.
template <class F>
xdrproc_t Filter(F filter) {
  return reinterpret_cast<xdrproc_t>(filter);
}

// A null C string reads as empty.
std::string Text(char *const &text) {
  return text != nullptr ? std::string(text) : std::string();
}
// A fixed 31-byte field may lack a terminator, so the length stops at the array's end.
std::string Text(const char (&text)[31]) {
  return std::string(text, strnlen(text, sizeof text));
}

// Decodes with the filter; the decoded record is released when this ends.
template <class Record>
struct Decoded {
  // Starts zeroed, so a failed or partial decode leaves no stray pointers for FreeDecoded.
  Record record{};
  xdrproc_t filter;
  bool ok;
  Decoded(const std::vector<uint8_t> &bytes, xdrproc_t f)
      : filter(f), ok(DecodeRecord(bytes, f, &record)) {}
  ~Decoded() { xdr::FreeDecoded(filter, &record); }
};

// One key exchange: the 20-byte randoms of both sides, the two derived data keys, and whether the
// finish step succeeded; Encrypted accepts only finished exchanges.
struct Exchange {
  uint8_t clientRandom[20];
  uint8_t serverRandom[20];
  crypto::CryptoKeyRecord serverKey{};
  crypto::CryptoKeyRecord clientKey{};
  bool finished = false;
};

}  // namespace

// Owned through a shared_ptr that handlers reach only by weak pointers; mutex guards the
// exchanges, the counters and the recorded lists, while key and modulus are written only in the
// constructor.
struct FirstContactServer::State {
  ServerPlay play;
  EVP_PKEY *key = nullptr;
  std::vector<uint8_t> modulus;
  mutable std::mutex mutex;
  std::map<int32_t, Exchange> exchanges;
  // Exchange numbers count up from this start.
  int32_t nextExchange = 4711;
  // Set from the play's first session id; each ServerInfo reply takes the next one.
  uint32_t nextSessionId;
  std::vector<SeenCall> seen;
  std::vector<std::pair<std::string, int32_t>> ended;
  std::vector<uint8_t> lastSecret, lastCoding;
  int finishedExchanges = 0;

  // Releases the derived keys of every exchange, finished or not, then the RSA key.
  ~State() {
    for (auto &[number, exchange] : exchanges) {
      crypto::ReleaseDataKey(&exchange.serverKey);
      crypto::ReleaseDataKey(&exchange.clientKey);
    }
    EVP_PKEY_free(key);
  }

  template <class Control>
  void Note(const ReceivedCall &call, const Control &control, bool encrypted) {
    SeenCall seenCall;
    // The encrypted bit is cleared so a call is recorded the same whichever way it came.
    seenCall.procedure = call.procedure & ~kEncryptedBit;
    seenCall.version = call.version;
    seenCall.encrypted = encrypted;
    seenCall.user = Text(control.user);
    seenCall.password = Text(control.password);
    seenCall.sessionId = control.sessionId;
    // Only layouts whose control record has properties report them: CHAR properties as text, any
    // other type as the decimal of intVal.
    if constexpr (requires { control.properties; }) {
      for (uint32_t i = 0; i < control.properties.numItems; ++i) {
        const KQFieldValueStruct &item = control.properties.items[i];
        seenCall.properties.emplace_back(item.fieldId, item.value.dataType == KQ_DATA_TYPE_CHAR
                                                           ? Text(item.value.u.charVal)
                                                           : std::to_string(item.value.u.intVal));
      }
    }
    // Decoding ran unlocked; only the append needs the lock.
    std::lock_guard<std::mutex> hold(mutex);
    seen.push_back(seenCall);
  }

  // Answers the asked items that have a case, in the order asked; the reply carries no statuses.
  template <class L>
  accept_stat SecurityInfo(const ReceivedCall &call, std::vector<uint8_t> &results) {
    Decoded<typename L::InfoArgs> args(call.arguments, Filter(L::infoArgs));
    if (!args.ok) return GARBAGE_ARGS;
    Note(call, args.record.control, false);
    std::vector<KQServerInfoStruct> items;
    // Shared by every item that asks for the key; it must live until the encode below.
    KQByteList keyBytes{0, static_cast<uint32_t>(modulus.size()), modulus.data()};
    for (uint32_t i = 0; i < args.record.items.numItems; ++i) {
      KQServerInfoStruct item{};
      item.operation = args.record.items.items[i];
      switch (item.operation) {
        case 133:
          item.value.dataType = KQ_DATA_TYPE_INTEGER;
          item.value.u.intVal = play.policy;
          break;
        case 129:
          item.value.dataType = KQ_DATA_TYPE_BYTES;
          item.value.u.byteListVal = &keyBytes;
          break;
        case 132:
          item.value.dataType = KQ_DATA_TYPE_INTEGER;
          item.value.u.intVal = static_cast<int32_t>(play.dataAlgorithm);
          break;
        case 168:
          item.value.dataType = KQ_DATA_TYPE_INTEGER;
          item.value.u.intVal = static_cast<int32_t>(play.publicKeyType);
          break;
        // Items without a case are left out of the reply rather than answered with a null value.
        default:
          continue;
      }
      items.push_back(item);
    }
    typename L::InfoResult result{};
    result.info.numItems = static_cast<uint32_t>(items.size());
    result.info.items = items.data();
    return EncodeRecord(Filter(L::infoResult), &result, results) ? SUCCESS : SYSTEM_ERR;
  }

  // Stores the client random with a fresh server random under a new exchange number and returns
  // that number with the server random.
  template <class L>
  accept_stat StartExchange(const ReceivedCall &call, std::vector<uint8_t> &results) {
    Decoded<typename L::StartArgs> args(call.arguments, Filter(L::startArgs));
    if (!args.ok) return GARBAGE_ARGS;
    Note(call, args.record.control, false);
    typename L::StartResult result{};
    result.control = args.record.control;  // encoded before the arguments are released
    int32_t number;
    {
      // The number is taken and the exchange created under one lock, so concurrent starts get
      // distinct numbers.
      std::lock_guard<std::mutex> hold(mutex);
      number = nextExchange++;
      Exchange &exchange = exchanges[number];
      std::memcpy(exchange.clientRandom, args.record.clientRandom, 20);
      RAND_bytes(exchange.serverRandom, 20);
      std::memcpy(result.serverRandom, exchange.serverRandom, 20);
    }
    result.exchangeNumber = number;
    return EncodeRecord(Filter(L::startResult), &result, results) ? SUCCESS : SYSTEM_ERR;
  }

  // RSA-OAEP (SHA-1) as `openssl pkeyutl -decrypt -pkeyopt rsa_padding_mode:oaep` does it.
  bool DecryptSecret(const uint8_t *data, size_t length, std::vector<uint8_t> &plain) {
    // Asks for the output size first, then decrypts into a buffer of that size; plain is cut to
    // the actual length, or emptied on failure.
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new(key, nullptr);
    size_t size = 0;
    bool ok = context != nullptr && EVP_PKEY_decrypt_init(context) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) == 1 &&
              EVP_PKEY_decrypt(context, nullptr, &size, data, length) == 1;
    if (ok) {
      plain.resize(size);
      ok = EVP_PKEY_decrypt(context, plain.data(), &size, data, length) == 1;
      plain.resize(ok ? size : 0);
    }
    EVP_PKEY_CTX_free(context);
    return ok;
  }

  // Decrypts the client's secret, derives the exchange's keys and returns the encrypted proof; a
  // bad secret or an unknown exchange number gives SYSTEM_ERR.
  template <class L>
  accept_stat FinishExchange(const ReceivedCall &call, std::vector<uint8_t> &results) {
    Decoded<typename L::FinishArgs> args(call.arguments, Filter(L::finishArgs));
    if (!args.ok) return GARBAGE_ARGS;
    Note(call, args.record.control, false);
    std::vector<uint8_t> coding;
    const auto *secret = reinterpret_cast<const uint8_t *>(args.record.secret);
    // The secret must decrypt and be exactly crypto::kSecretBytes long, otherwise the call fails
    // before the exchange is looked up.
    if (!DecryptSecret(secret, args.record.secretLength, coding) ||
        coding.size() != crypto::kSecretBytes)
      return SYSTEM_ERR;
    std::lock_guard<std::mutex> hold(mutex);
    // Recorded even when the exchange number turns out unknown below, so tests can read what was
    // sent.
    lastSecret.assign(secret, secret + args.record.secretLength);
    lastCoding = coding;
    auto found = exchanges.find(args.record.exchangeNumber);
    if (found == exchanges.end()) return SYSTEM_ERR;
    Exchange &exchange = found->second;
    // Derives both data keys from the secret and both randoms with the play's dataAlgorithm, the
    // value that security info item 132 reports.
    if (crypto::GenDataEncryptKeys(nullptr, play.dataAlgorithm, coding.data(),
                                   exchange.serverRandom, exchange.clientRandom,
                                   &exchange.serverKey, &exchange.clientKey) != 0)
      return SYSTEM_ERR;
    // Several of the server's threads may serve one exchange at once, so
    // every message prepares its own cipher state.
    for (crypto::CryptoKeyRecord *key : {&exchange.serverKey, &exchange.clientKey}) {
      crypto::FreePreparedDataKey(key->prepared);
      key->prepared = nullptr;
    }
    // The proof: the exchange number, coded and encrypted under the server key.
    uint8_t number[4];
    {
      xdr::MemoryStream stream(number, sizeof number, XDR_ENCODE);
      // A non-zero proofOffset makes the proof differ from the exchange number; xdr_int writes 4
      // big-endian bytes, e.g. 4711 with offset 0 gives 00 00 12 67.
      int32_t value = args.record.exchangeNumber + play.proofOffset;
      xdr_int(stream.get(), &value);
    }
    uint8_t *proof = nullptr;
    uint32_t proofLength = 0;
    if (crypto::EncryptData(nullptr, &exchange.serverKey, number, sizeof number, &proof,
                            &proofLength) != 0)
      return SYSTEM_ERR;
    // Marked finished only once the proof exists; until then Encrypted refuses this exchange.
    exchange.finished = true;
    ++finishedExchanges;
    typename L::Buffer result{};
    result.data = reinterpret_cast<char *>(proof);
    result.dataLength = proofLength;
    // With noteInFinishingReply one status entry goes along with the proof; noteText must outlive
    // the encode.
    char noteText[] = "note";
    KQStatusStruct note{0, 1, noteText, nullptr};
    if (play.noteInFinishingReply) {
      result.status.numItems = 1;
      result.status.items = &note;
    }
    const bool encoded = EncodeRecord(Filter(L::buffer), &result, results);
    // The proof buffer comes from EncryptData and is released with std::free after encoding.
    std::free(proof);
    return encoded ? SUCCESS : SYSTEM_ERR;
  }

  // Answers every asked item, with a null value where no case or play number applies; statuses
  // come from the play's lists of unknown items and item statuses.
  template <class L>
  accept_stat ServerInfo(const ReceivedCall &call, std::vector<uint8_t> &results, bool encrypted) {
    Decoded<typename L::InfoArgs> args(call.arguments, Filter(L::infoArgs));
    if (!args.ok) return GARBAGE_ARGS;
    Note(call, args.record.control, encrypted);
    std::vector<KQServerInfoStruct> items;
    std::vector<KQStatusStruct> statuses;
    char itemText[] = "";
    for (uint32_t i = 0; i < args.record.items.numItems; ++i) {
      KQServerInfoStruct item{};
      item.operation = args.record.items.items[i];
      // One asked item can add several statuses, one per match in either play list.
      for (uint32_t unknown : play.unknownItems)
        if (unknown == item.operation)
          statuses.push_back(KQStatusStruct{2, kItemUnknown, itemText, nullptr});
      for (const auto &[asked, type] : play.itemStatuses)
        if (asked == item.operation)
          statuses.push_back(KQStatusStruct{type, kItemStatus, itemText, nullptr});
      // The lambdas point the value at strings held by play and State, which outlive the encode.
      auto text = [&item](const std::string &value) {
        item.value.dataType = KQ_DATA_TYPE_CHAR;
        item.value.u.charVal = const_cast<char *>(value.c_str());
      };
      auto number = [&item](int32_t value) {
        item.value.dataType = KQ_DATA_TYPE_INTEGER;
        item.value.u.intVal = value;
      };
      switch (item.operation) {
        case 55:
          text(play.language);
          break;
        case 140:
          number(play.localizedServer);
          break;
        case 139:
          text(alertSchema);
          break;
        case 4:
          text(play.versionText);
          break;
        case 246:
          number(play.requestSizeLimit);
          break;
        case 305:
          // This item is left out entirely when the play's debugQueues is empty.
          if (play.debugQueues.empty()) continue;
          text(play.debugQueues);
          break;
        case 333:
          number(play.maxAttachmentSize);
          break;
        default:
          // Answered with a null value, unless the play gives a number.
          if (auto found = play.numberItems.find(item.operation); found != play.numberItems.end())
            number(found->second);
          break;
      }
      items.push_back(item);
    }
    typename L::InfoResult result{};
    // When any status is present the info list goes out empty and only the statuses return.
    if (statuses.empty()) {
      result.info.numItems = static_cast<uint32_t>(items.size());
      result.info.items = items.data();
    }
    result.status.numItems = static_cast<uint32_t>(statuses.size());
    result.status.items = statuses.data();
    {
      std::lock_guard<std::mutex> hold(mutex);
      // Every ServerInfo call, encrypted or not, takes a new session id: starting at
      // firstSessionId N, calls get N, N+1, N+2.
      result.control.sessionId = static_cast<int32_t>(nextSessionId++);
    }
    return EncodeRecord(Filter(L::infoResult), &result, results) ? SUCCESS : SYSTEM_ERR;
  }

  // Records the user and session id of an ending session and answers with an empty status.
  template <class L>
  accept_stat EndSession(const ReceivedCall &call, std::vector<uint8_t> &results, bool encrypted) {
    Decoded<typename L::EndArgs> args(call.arguments, Filter(L::endArgs));
    if (!args.ok) return GARBAGE_ARGS;
    Note(call, args.record.control, encrypted);
    {
      std::lock_guard<std::mutex> hold(mutex);
      // The user name and session id come from the arguments, not the control record, and are kept
      // in the order the calls arrive.
      ended.emplace_back(
          std::string(args.record.user, strnlen(args.record.user, sizeof args.record.user)),
          args.record.sessionId);
    }
    typename L::Status result{};
    return EncodeRecord(Filter(L::status), &result, results) ? SUCCESS : SYSTEM_ERR;
  }

  // Runs a handler in the layout of the call's version.
  template <template <class> class Step>
  static accept_stat ByVersion(State &state, const ReceivedCall &call,
                               std::vector<uint8_t> &results, bool encrypted) {
    // Versions 12 and above use Current, 11 uses Layout11, and every lower version uses Layout7.
    if (call.version >= 12) return Step<Current>::Run(state, call, results, encrypted);
    if (call.version == 11) return Step<Layout11>::Run(state, call, results, encrypted);
    return Step<Layout7>::Run(state, call, results, encrypted);
  }

  // Decrypts an enveloped call, runs the plain handler on its plaintext and
  // encrypts the answer.
  accept_stat Encrypted(
      const ReceivedCall &call, std::vector<uint8_t> &results,
      const std::function<accept_stat(const ReceivedCall &, std::vector<uint8_t> &)> &inner) {
    // The envelope names its exchange; only a finished one is accepted.
    Decoded<EncryptedCallArgs> envelope(call.arguments, Filter(xdr_EncryptedCallArgs));
    if (!envelope.ok) return GARBAGE_ARGS;
    crypto::CryptoKeyRecord clientKey{}, serverKey{};
    {
      std::lock_guard<std::mutex> hold(mutex);
      auto found = exchanges.find(envelope.record.exchangeNumber);
      if (found == exchanges.end() || !found->second.finished) return SYSTEM_ERR;
      // The key records are copied out under the lock so that decryption runs without it.
      clientKey = found->second.clientKey;
      serverKey = found->second.serverKey;
    }
    uint8_t *plain = nullptr;
    uint32_t plainLength = 0;
    if (crypto::DecryptData(nullptr, &clientKey, reinterpret_cast<uint8_t *>(envelope.record.data),
                            envelope.record.dataLength, &plain, &plainLength) != 0)
      return GARBAGE_ARGS;
    // The opened call keeps its procedure with the encrypted bit, which Note clears when it
    // records the call.
    ReceivedCall opened = call;
    opened.arguments.assign(plain, plain + plainLength);
    std::free(plain);
    std::vector<uint8_t> clear;
    const accept_stat status = inner(opened, clear);
    // A failing inner status is returned as is, with no encrypted body.
    if (status != SUCCESS) return status;
    uint8_t *cipher = nullptr;
    uint32_t cipherLength = 0;
    if (crypto::EncryptData(nullptr, &serverKey, clear.data(), static_cast<uint32_t>(clear.size()),
                            &cipher, &cipherLength) != 0)
      return SYSTEM_ERR;
    EncryptedCallResult answer{};
    answer.data = reinterpret_cast<char *>(cipher);
    answer.dataLength = cipherLength;
    const bool encoded = EncodeRecord(Filter(xdr_EncryptedCallResult), &answer, results);
    std::free(cipher);
    return encoded ? SUCCESS : SYSTEM_ERR;
  }

  // Reported for server info item 139.
  std::string alertSchema = "AlertEvents";
};

namespace {

// Adapters giving each handler the Run signature ByVersion expects; the three key-exchange steps
// ignore the encrypted flag.
template <class L>
struct SecurityStep {
  static accept_stat Run(FirstContactServer::State &s, const ReceivedCall &c,
                         std::vector<uint8_t> &r, bool) {
    return s.SecurityInfo<L>(c, r);
  }
};
template <class L>
struct StartStep {
  static accept_stat Run(FirstContactServer::State &s, const ReceivedCall &c,
                         std::vector<uint8_t> &r, bool) {
    return s.StartExchange<L>(c, r);
  }
};
template <class L>
struct FinishStep {
  static accept_stat Run(FirstContactServer::State &s, const ReceivedCall &c,
                         std::vector<uint8_t> &r, bool) {
    return s.FinishExchange<L>(c, r);
  }
};
template <class L>
struct InfoStep {
  static accept_stat Run(FirstContactServer::State &s, const ReceivedCall &c,
                         std::vector<uint8_t> &r, bool e) {
    return s.ServerInfo<L>(c, r, e);
  }
};
template <class L>
struct EndStep {
  static accept_stat Run(FirstContactServer::State &s, const ReceivedCall &c,
                         std::vector<uint8_t> &r, bool e) {
    return s.EndSession<L>(c, r, e);
  }
};

// The server's threads have no session; the filters they run see a view of
// their own (both sides UTF-8), while client threads keep their session's.
wire::WireSessionLookup previousLookup = nullptr;
// Counts live servers so the first installs the lookup and the last restores the one it replaced.
int serversAlive = 0;
std::mutex lookupMutex;

// A lookup installed earlier wins whenever it returns a view; otherwise each thread gets its own
// view.
wire::WireSessionView *ServerThreadView() {
  if (previousLookup != nullptr)
    if (wire::WireSessionView *view = previousLookup()) return view;
  thread_local wire::WireSessionView view{65, 65, nullptr};
  return &view;
}

void HoldServerThreadViews() {
  std::lock_guard<std::mutex> hold(lookupMutex);
  // Only the first live server installs the hook, saving the one it replaces.
  if (serversAlive++ == 0) previousLookup = wire::SetWireSessionLookup(ServerThreadView);
}

void ReleaseServerThreadViews() {
  std::lock_guard<std::mutex> hold(lookupMutex);
  if (--serversAlive == 0) wire::SetWireSessionLookup(previousLookup);
}

// Returns null if any step fails; the constructor then leaves the modulus empty unless the play
// overrides it.
EVP_PKEY *MakeServerKey() {
  EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  BIGNUM *exponent = BN_new();
  EVP_PKEY *key = nullptr;
  if (context != nullptr && exponent != nullptr && BN_set_word(exponent, kRsaExponent) == 1 &&
      EVP_PKEY_keygen_init(context) == 1 &&
      EVP_PKEY_CTX_set_rsa_keygen_bits(context, kRsaBits) == 1 &&
      EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context, exponent) == 1)
    EVP_PKEY_generate(context, &key);
  BN_free(exponent);
  EVP_PKEY_CTX_free(context);
  return key;
}

}  // namespace

FirstContactServer::FirstContactServer(LoopbackServer &server, const ServerPlay &play)
    : server_(&server), state_(std::make_shared<State>()) {
  HoldServerThreadViews();
  state_->play = play;
  state_->nextSessionId = play.firstSessionId;
  state_->key = MakeServerKey();
  // The modulus is sent as unsigned big-endian bytes without leading zeros.
  BIGNUM *n = nullptr;
  if (state_->key != nullptr &&
      EVP_PKEY_get_bn_param(state_->key, OSSL_PKEY_PARAM_RSA_N, &n) == 1) {
    state_->modulus.resize(static_cast<size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, state_->modulus.data());
  }
  BN_free(n);
  // An override changes only the modulus that is sent; the secret is still decrypted with the
  // generated key.
  if (!play.publicKeyOverride.empty()) state_->modulus = play.publicKeyOverride;

  // Handlers hold only weak pointers, so once the server object is gone they answer SYSTEM_ERR
  // instead of reaching freed state.
  std::weak_ptr<State> weak = state_;
  auto plain = [weak](auto step) {
    return [weak, step](const ReceivedCall &call, std::vector<uint8_t> &results) {
      auto state = weak.lock();
      return state ? step(*state, call, results, false) : SYSTEM_ERR;
    };
  };
  // Without security info the procedure answers PROC_UNAVAIL.
  if (play.hasSecurityInfo)
    server.SetHandler(kGetSecurityInfo, plain(&State::ByVersion<SecurityStep>));
  else
    server.SetHandler(kGetSecurityInfo,
                      [](const ReceivedCall &, std::vector<uint8_t> &) { return PROC_UNAVAIL; });
  // Key exchange has no encrypted form; only procedures set up through Serve get one.
  server.SetHandler(kStartKeyExchange, plain(&State::ByVersion<StartStep>));
  server.SetHandler(kFinishKeyExchange, plain(&State::ByVersion<FinishStep>));
  Serve(kGetServerInfo, nullptr);
  Serve(kEndSession, nullptr);
}

FirstContactServer::~FirstContactServer() {
  ReleaseServerThreadViews();
}

// Registers a procedure twice, plain and with the encrypted bit through Encrypted. A null inner
// selects this server's own server-info or end-session handler; any other handler is used
// unchanged for both forms.
void FirstContactServer::Serve(uint32_t procedure, Inner inner) {
  // The two procedures of the server itself note whether they came encrypted.
  auto own = [this, procedure](bool encrypted) -> Inner {
    std::weak_ptr<State> weak = state_;
    return [weak, procedure, encrypted](const ReceivedCall &call, std::vector<uint8_t> &results) {
      auto state = weak.lock();
      if (!state) return SYSTEM_ERR;
      // Any procedure other than server info is handled as end of session here.
      return procedure == kGetServerInfo
                 ? State::ByVersion<InfoStep>(*state, call, results, encrypted)
                 : State::ByVersion<EndStep>(*state, call, results, encrypted);
    };
  };
  Inner clear = inner ? inner : own(false);
  Inner opened = inner ? inner : own(true);
  std::weak_ptr<State> weak = state_;
  server_->SetHandler(procedure, clear);
  server_->SetHandler(procedure | kEncryptedBit,
                      [weak, opened](const ReceivedCall &call, std::vector<uint8_t> &results) {
                        auto state = weak.lock();
                        return state ? state->Encrypted(call, results, opened) : SYSTEM_ERR;
                      });
}

// Returns copies taken under the lock, so callers can read them while calls keep arriving.
std::vector<SeenCall> FirstContactServer::Seen() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->seen;
}

std::vector<std::pair<std::string, int32_t>> FirstContactServer::EndedSessions() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->ended;
}

std::vector<uint8_t> FirstContactServer::LastEncryptedSecret() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->lastSecret;
}

std::vector<uint8_t> FirstContactServer::LastSecretCoding() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->lastCoding;
}

// Gives an empty string when writing the key fails; the PEM is written without encryption.
std::string FirstContactServer::PrivateKeyPem() const {
  BIO *bio = BIO_new(BIO_s_mem());
  std::string pem;
  if (bio != nullptr &&
      PEM_write_bio_PrivateKey(bio, state_->key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    pem.assign(data, static_cast<size_t>(length));
  }
  BIO_free(bio);
  return pem;
}

// Counts finish steps that succeeded, not exchanges merely started.
int FirstContactServer::Exchanges() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->finishedExchanges;
}

}  // namespace kq::test
