// The loopback server playing a platform server at first contact: it holds
// a 672-bit RSA key with exponent 3, answers the security information (97),
// the key exchange (95, 96), the server information (36) and the end of a
// session (47) at every protocol version, derives the same data keys as the
// client, and serves every procedure it knows both in the clear and in the
// encrypted envelope (procedure + 32768). What it plays (policy, version
// text, character set, size limit ...) is configurable, so that tests can
// meet servers of every policy and version.
#pragma once

#include <rpc/rpc.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/loopback_server.h"

namespace kq::test {

struct ServerPlay {
  int32_t policy = 1;           // 0 optional, 1 required, 2 disabled
  bool hasSecurityInfo = true;  // false: procedure 97 is unavailable
  uint32_t dataAlgorithm = 1;
  uint32_t publicKeyType = 4;
  std::string versionText = "20.1.00 Patch 001";
  std::string language = "en_US.UTF-8";     // item 55
  int32_t requestSizeLimit = 0;             // item 246
  int32_t maxAttachmentSize = 1000000;      // item 333
  std::string debugQueues;                  // item 305 (not answered when empty)
  int32_t localizedServer = 0;              // item 140
  std::vector<uint32_t> unknownItems;       // asking any of these gives error 123
  std::map<uint32_t, int32_t> numberItems;  // further items answered with numbers
  // Asking the item (first) adds a status of that message type (second),
  // number 8914, to the reply: any type a server may send.
  std::vector<std::pair<uint32_t, uint32_t>> itemStatuses;
  uint32_t firstSessionId = 7000;
  bool noteInFinishingReply = false;  // a note (type 0) in the reply of 96
  // Hostile plays: a proof of the wrong number, and a public key of the
  // server's choosing in place of its own.
  int32_t proofOffset = 0;
  std::vector<uint8_t> publicKeyOverride;
};

// One call as the server understood it.
struct SeenCall {
  uint32_t procedure = 0;  // without the encryption bit
  uint32_t version = 0;
  bool encrypted = false;
  std::string user;
  std::string password;  // the protected form as sent
  int32_t sessionId = 0;
  // The request properties of the control record, in their order: the tag
  // and the value as text (integers in decimal).
  std::vector<std::pair<uint32_t, std::string>> properties;
};

class FirstContactServer {
 public:
  using Inner = std::function<accept_stat(const ReceivedCall &call, std::vector<uint8_t> &results)>;

  FirstContactServer(LoopbackServer &server, const ServerPlay &play);
  ~FirstContactServer();
  FirstContactServer(const FirstContactServer &) = delete;
  FirstContactServer &operator=(const FirstContactServer &) = delete;

  // Serves a procedure of the test's own in the clear and encrypted.
  void Serve(uint32_t procedure, Inner inner);

  std::vector<SeenCall> Seen() const;
  // The end-session calls received: user and session id.
  std::vector<std::pair<std::string, int32_t>> EndedSessions() const;
  // The last encrypted secret of a finishing request and what the server
  // made of it; the private key as PEM text for outside tools.
  std::vector<uint8_t> LastEncryptedSecret() const;
  std::vector<uint8_t> LastSecretCoding() const;
  std::string PrivateKeyPem() const;
  // Exchanges finished successfully.
  int Exchanges() const;

  struct State;  // the server's side of the protocol (first_contact_server.cpp)

 private:
  LoopbackServer *server_;
  std::shared_ptr<State> state_;
};

}  // namespace kq::test
