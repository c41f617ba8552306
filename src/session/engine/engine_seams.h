// What the call engine needs from subsystems that are built elsewhere: the
// version adapters, the session-key exchange, the encrypted payloads, the
// request properties and the builder of the control record that leads a
// request. Each entry is one narrow operation. The table the
// library starts with is assembled where the subsystems meet
// (src/api/seams/library_seams.cpp), so the engine names none of them; a subsystem
// not built yet answers there as a library in which it has nothing to do (no
// request properties). Tests swap the table to watch the engine. Calls read
// the table in force without a lock and without copying it: a table once in
// force stays valid for the process.
#ifndef KQ_SESSION_ENGINE_SEAMS_H
#define KQ_SESSION_ENGINE_SEAMS_H

#include <rpc/rpc.h>

#include <cstdint>

#include "kq/session.h"
#include "session/connections/queue.h"
#include "session/engine/call_engine.h"
#include "stubs/client_stub.h"
#include "wire/wire_records.h"

namespace kq {

struct ServerInfoView;

struct SessionContext;
struct LoginRecord;

// The record the version adapters work on: its first member is the call's
// current stub, which each step replaces with the stub of the next older
// version (or with ConversionErrorStub, setting the conversion error number
// of the call). A reply step that leaves the reply in the older layout, for
// the call to read as it stands (the structured entry lists of protocols 7
// to 9), names the stub whose reply layout the record keeps in keptLayout:
// the step up to 11 would misread it, and the record is released with that
// stub's filter.
struct CallContext {
  ClientStub currentStub;
  SessionContext *session;
  int32_t conversionError = 0;  // the status to report for a refused call
  const StubInfo *keptLayout = nullptr;
  // The version the engine's steps end at (the server's for a request, the
  // newest for a reply), so that consecutive steps may run as one; 0 when
  // steps are taken one at a time.
  int32_t lastStep = 0;
  // The table entry of the stub in lookedUpStub, kept by the steps while
  // currentStub stays that stub (see compat::CurrentStubInfo).
  ClientStub lookedUpStub = nullptr;
  const StubInfo *lookedUpInfo = nullptr;
};

// What decodeEncryptedReply returns for a reply that decrypted but does not
// decode.
inline constexpr int kReplyUndecodable = -1;

// An encrypted request: bytes owned by the C heap, released by the caller.
struct EncryptedBytes {
  char *bytes;
  uint32_t length;
};

struct EngineSeams {
  // One request step: from version + 1 down to version (7 to 19). Returns the
  // request in the older layout (the same record when it did not change).
  void *(*convertArguments)(int32_t version, CallContext &context, void *request);
  // One reply step: from version - 1 up to version (8 to 20). Returns the
  // reply in the newer layout, or null when memory runs out.
  void *(*convertResult)(int32_t version, CallContext &context, void *reply);
  // Releases the copies a request step made, after every call.
  void (*releaseArgumentCopies)(ClientStub stub, void *request);
  // Told that a reply the caller was handed is released (what it owned is
  // freed), so that the steps do not walk its record again when they next
  // convert into it. Null: nobody to tell.
  void (*replyReleased)(SessionContext &session, void *reply, std::size_t size);

  // Exchanges a new session key for the login of the running call, whose
  // call lock the engine holds. Returns the type of the first status it
  // added (0 when the key is in place; nothing to do without a login).
  int (*establishSessionKey)(KQControlStruct *control, LoginRecord *login, const CallLockHeld &held,
                             KQStatusList *status);
  // True while the external encryption provider library is bound.
  bool (*providerLibraryLoaded)();
  // Encodes the arguments with their filter and encrypts them with the
  // login's client key. Returns 0 or a message number (nothing is sent).
  int (*encodeEncryptedRequest)(SessionContext &session, LoginRecord &login, xdrproc_t filter,
                                void *arguments, EncryptedBytes &out);
  // Sends the encrypted request in the envelope of the encrypted call under
  // `procedure` (bit 15 already set) with the login's exchange number and
  // puts the reply envelope's bytes into `reply` (owned by the caller).
  // Returns the RPC status of the call.
  clnt_stat (*callEnvelope)(CLIENT *client, uint32_t procedure, const EncryptedBytes &request,
                            int32_t exchangeNumber, EncryptedBytes &reply, timeval timeout);
  // Decrypts the reply bytes with the login's server key and decodes them
  // into the result with its filter. The bytes stay the caller's, but may be
  // deciphered in place (and are then wiped). Returns 0, kReplyUndecodable
  // when the bytes decrypted to no record of the result's kind, or another
  // number (the encryption library's) when they did not decrypt: the reply
  // failed its integrity check.
  int (*decodeEncryptedReply)(SessionContext &session, LoginRecord &login, xdrproc_t filter,
                              void *result, EncryptedBytes &reply);

  // Fills the property list of a request's control record (servers of major
  // version 7 or later). Returns 0, or the type of the status it added.
  int (*buildRequestProperties)(SessionContext &session, KQControlStruct *control,
                                void *requestControl, KQStatusList *status);
  // Releases what buildRequestProperties attached.
  void (*freeRequestProperties)(void *requestControl);

  // Builds the control record that leads a request on the queue to the
  // program kind, connecting and logging in on the first call of the control
  // record's user and server (first contact, above the engine). Returns the
  // type of the first status, 2 on an error, 4 without a status list.
  // `serverView` is the call's view of its server's information, which the
  // build reads again (into it) unless the record was loaded already.
  int (*buildControl)(SessionContext &session, KQControlStruct *control, Queue queue,
                      ProgramKind kind, RPCControlStruct *out, CallLockState lock,
                      KQStatusList *status, ServerInfoView *serverView);
};

// The table in force.
const EngineSeams &CurrentEngineSeams();
// Puts a table in force and returns the one it replaces.
EngineSeams ReplaceEngineSeams(const EngineSeams &seams);
// The table a library starts with.
EngineSeams DefaultEngineSeams();

}  // namespace kq

#endif
