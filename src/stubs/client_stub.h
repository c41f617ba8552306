// The client stubs: one function per remote procedure and protocol version,
// each pairing the procedure number with the XDR filters of its records and
// a reply record kept in the session. The stubs themselves are generated
// (tools/stubs/gen_stubs.py) from the procedure table; this header gives
// their type, the constants they share and the lookup from a stub to what it
// stands for, which the call engine and the version adapters use instead of
// lists of their own.
#ifndef KQ_STUBS_CLIENT_STUB_H
#define KQ_STUBS_CLIENT_STUB_H

#include <rpc/rpc.h>

#include <cstddef>
#include <cstdint>

#include "kq/core_types.h"

namespace kq {

// A stub: argument record (in the layout of the stub's version) and client
// handle in; the reply record (owned by the session, valid until the next
// call of the same stub in the session) or NULL when the call failed.
using ClientStub = void *(*)(void *arguments, CLIENT *client);

// The time-out every stub passes with its call. The handle's own time-out,
// set by the call engine, takes precedence over it.
inline constexpr timeval RPC_CALL_TIMEOUT = {25, 0};
// The slot count every stub asks its reply record with (see stub_seams.h).
inline constexpr uint32_t STUB_SLOT_COUNT = 2538;

// Bit set in the procedure number of a call sent in the encrypted envelope.
inline constexpr uint32_t kEncryptedProcedureBit = 0x8000;

// Where a stub's records hold the control record and the status list.
enum StubShapeFlags : uint32_t {
  kArgumentsHaveControl = 0x01,  // the argument record begins with one
  kResultHasControl = 0x02,      // the result record begins with one
  kStatusListWhole = 0x04,       // the result record is the status list
  kStatusListNone = 0x08,        // no status list (the encrypted envelope)
  kStatusListAfterControl = 0x10,
  kStatusListBeforeExtra = 0x20,
  kFilterStatusList = 0x40,  // a filter status list in its place
  kTwoStatusLists = 0x80,
  // The reply has a status list, but FindStatusList gives none for it (the
  // engine copies no server note from it to the API log).
  kStatusListUnlocated = 0x100,
};

// The layout of a control record, by protocol version.
enum class ControlLayout : uint8_t { kNone, kV7, kV11, kCurrent };

// What the generated table knows of one stub.
struct StubInfo {
  ClientStub stub;
  const char *name;  // "kqgetentry_20"
  uint32_t procedure;
  int32_t version;
  int32_t slot;  // reply slot, consecutive in series order
  const char *argumentRecord;
  const char *resultRecord;
  uint32_t shape;  // StubShapeFlags
  bool direct;     // calls the handle itself: never refused or encrypted
  xdrproc_t argumentFilter;
  xdrproc_t resultFilter;
  uint32_t resultSize;
  // Byte offset of the call time-out member inside the argument record, or
  // -1 when the argument record has no control record.
  int32_t timeoutOffset;
  // Byte offset of the password text pointer of the argument record's
  // control record (layouts that hold it as a pointer), or -1.
  int32_t passwordOffset;
  // Byte offset of the (first) status list inside the result record, or -1.
  int32_t statusListOffset;
  // Releases the texts that decoding put into the control record(s) of a
  // reply; null when the reply has none to release.
  void (*releaseReplyControl)(void *reply);
  // The layout of the control record that leads the reply (kNone without).
  ControlLayout resultControl;
};

// The stub that stands for a call that cannot be expressed at the server's
// version (set by the version adapters): returns NULL and sends nothing.
void *ConversionErrorStub(void *arguments, CLIENT *client);

// The table entry of a stub, or null for a stub the table does not hold
// (a stub written by hand in a test, the conversion-error stub).
const StubInfo *FindStubInfo(ClientStub stub);
// The stub of a procedure in a version, or null.
const StubInfo *FindStubByProcedure(uint32_t procedure, int32_t version);
// Every generated stub, in slot order.
const StubInfo *StubTable(std::size_t *count);

// The status list inside a stub's reply record that the engine hands to the
// API log after a call, or null when the stub is unknown, its reply holds
// none, or the stub is one whose status list is not looked into
// (kStatusListUnlocated).
KQStatusList *FindStatusList(ClientStub stub, void *reply);
KQStatusList *LocateStatusList(const StubInfo &info, void *reply);

// The server's (first) status list of a reply record, whether or not the
// engine looks into it; null when the record holds none.
KQStatusList *ReplyStatusList(const StubInfo &info, void *reply);

// Releases the texts that decoding put into the control record(s) of a
// reply that no caller takes over (replies of the version-11 and the current
// layout; nothing for others).
void ReleaseReplyControlTexts(const StubInfo &info, void *reply);

// Release the texts that decoding put into the control record(s) of a
// stub's reply that no caller takes over: for replies in the version-11
// layout, and in the current layout (versions 12 to 20). Other stubs and
// layouts: nothing.
void FreeConvertedArgs(ClientStub stub, void *reply);
void FreeConvertedArgsV12(ClientStub stub, void *reply);

// The body of every generated stub: takes the reply record of the slot from
// the session of the calling thread's call, clears it and makes the call of
// the running attempt (or, for a direct stub, calls the handle itself), both
// through the engine's stub seams. On failure it releases what
// the call partly decoded and returns NULL; without a session or reply
// record it returns NULL and sends nothing.
void *RunStub(const StubInfo &info, void *arguments, CLIENT *client);

}  // namespace kq

#endif
