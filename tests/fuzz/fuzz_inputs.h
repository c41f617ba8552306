// How a fuzz input is read, shared by the fuzz targets, the seed writer and
// the regression tests that replay what the fuzzers found, so that a saved
// input means the same thing everywhere.
//
// A layout input is two bytes choosing a layout of the registry (big-endian,
// modulo its count), one byte choosing the session (character sets and server
// protocol version), then the bytes a server sent.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <malloc.h>

#include "compat/control_record_conversion.h"
#include "compat/conversion_frame.h"
#include "compat/step_tables.h"
#include "crypto/crypto_settings.h"
#include "crypto/data_cipher.h"
#include "crypto/encrypted_payload.h"
#include "crypto/prepared_key.h"
#include "crypto/provider_binding.h"
#include "crypto/public_key.h"
#include "crypto/text_encryption.h"
#include "kq/crypto.h"
#include "kq/heap.h"
#include "kq/wire_types.h"
#include "memory/memory_registry.h"
#include "platform/charset.h"
#include "platform/decode_limits.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "session/connections/server_records.h"
#include "session/connections/server_version_view.h"
#include "session/core/session_context.h"
#include "session/core/session_wire_view.h"
#include "session/first_contact/server_info.h"
#include "session/identity/source_identifier.h"
#include "stubs/client_stub.h"
#include "wire/fake_wire_session.h"
#include "wire/layout_registry.h"
#include "wire/wire_filters.h"

namespace kq::fuzz {

inline constexpr size_t kLayoutHeaderBytes = 3;
inline constexpr int kLatin1 = 1;  // ISO-8859-1 in the character-set table

struct SessionChoice {
  int clientCharSet;
  int serverCharSet;
  int serverVersion;
  bool recordStream;
};

// The low two bits pick the character sets: both UTF-8, both ISO-8859-1
// (no conversion either way), or each against the other. The next five pick
// a protocol version from 7 to 20. The top bit picks the stream: a memory
// stream (where every count is checked against the bytes left) or a
// record-marked stream as a TCP reply arrives in (where allocations grow as
// the bytes come).
inline SessionChoice ChooseSession(uint8_t byte) {
  static const int kSets[4][2] = {
      {platform::kCharSetUtf8, platform::kCharSetUtf8},
      {kLatin1, kLatin1},
      {platform::kCharSetUtf8, kLatin1},
      {kLatin1, platform::kCharSetUtf8},
  };
  return {kSets[byte & 3][0], kSets[byte & 3][1], 7 + ((byte >> 2) & 31) % 14, (byte & 0x80) != 0};
}

// A record-marked stream reading one record (one last fragment) of the
// given bytes, the way a reply arrives over TCP.
class RecordStream {
 public:
  RecordStream(const uint8_t *bytes, size_t length) {
    const uint32_t mark = 0x80000000u | static_cast<uint32_t>(length);
    const uint8_t header[4] = {static_cast<uint8_t>(mark >> 24), static_cast<uint8_t>(mark >> 16),
                               static_cast<uint8_t>(mark >> 8), static_cast<uint8_t>(mark)};
    input_.assign(header, header + 4);
    input_.insert(input_.end(), bytes, bytes + length);
    xdrrec_create(&stream_, 0, 0, this, &RecordStream::Read, &RecordStream::Write);
    stream_.x_op = XDR_DECODE;
    xdrrec_skiprecord(&stream_);
  }
  ~RecordStream() { xdr_destroy(&stream_); }
  RecordStream(const RecordStream &) = delete;
  RecordStream &operator=(const RecordStream &) = delete;
  XDR *get() { return &stream_; }

 private:
  static int Read(void *handle, void *buffer, int length) {
    auto *self = static_cast<RecordStream *>(handle);
    const size_t left = self->input_.size() - self->position_;
    if (left == 0) return -1;  // the peer closed the connection
    const size_t count = std::min(left, static_cast<size_t>(length));
    std::memcpy(buffer, self->input_.data() + self->position_, count);
    self->position_ += count;
    return static_cast<int>(count);
  }
  static int Write(void *, void *, int) { return -1; }

  std::vector<uint8_t> input_;
  size_t position_ = 0;
  XDR stream_{};
};

inline const wire::LayoutInfo &ChooseLayout(uint8_t high, uint8_t low) {
  return wire::kLayouts[((size_t{high} << 8) | low) % wire::kLayoutCount];
}

// While alive, the decoders' allocations on the calling thread go through a
// runtime context that records the most memory held at once. One meter at a
// time per process.
class AllocationMeter {
 public:
  AllocationMeter()
      : previous_(rpc::CurrentRuntimeContext()),
        context_(rpc::CreateRuntimeContext(nullptr, &AllocationMeter::Allocate,
                                           &AllocationMeter::Release)) {
    live_ = 0;
    peak_ = 0;
    if (context_ != nullptr) rpc::MakeRuntimeContextCurrent(context_);
  }
  ~AllocationMeter() {
    rpc::MakeRuntimeContextCurrent(previous_);
    rpc::DestroyRuntimeContext(context_);
  }
  AllocationMeter(const AllocationMeter &) = delete;
  AllocationMeter &operator=(const AllocationMeter &) = delete;
  bool ok() const { return context_ != nullptr; }
  size_t peak() const { return peak_; }

 private:
  static void *Allocate(uint32_t size) {
    void *block = std::calloc(size, 1);
    if (block != nullptr) {
      const size_t now = live_ += malloc_usable_size(block);
      size_t before = peak_;
      while (now > before && !peak_.compare_exchange_weak(before, now)) {
      }
    }
    return block;
  }
  static void Release(void *block) {
    if (block != nullptr) live_ -= malloc_usable_size(block);
    std::free(block);
  }

  rpc::RuntimeContext *previous_;
  rpc::RuntimeContext *context_;
  static inline std::atomic<size_t> live_{0};
  static inline std::atomic<size_t> peak_{0};
};

// The most a decoder may hold at once for an input of n bytes: a string or
// byte block being received (with its conversion), plus a fixed multiple of
// the bytes. The multiple covers records whose fixed-size members (name
// arrays, the widest union arm) occupy far more memory than the few bytes
// that code them empty. The widest such element is a compound schema: four
// bytes code a regular form, whose record still holds the 2048-byte table
// names of the view and vendor arms. A list of them holds three times the
// elements received at most, while its block doubles (the old block is
// copied into one twice its size).
inline constexpr size_t kAllocationPerInputByte =
    std::max<size_t>(256, 3 * sizeof(KQCompoundSchema) / 4);
inline size_t AllocationBudget(size_t inputBytes) {
  return 4 * size_t{limits::kMaxAllocationAhead} + kAllocationPerInputByte * inputBytes;
}

// Zero-filled, suitably aligned storage for one record of a layout.
class Record {
 public:
  // Cleared with memset: copying a value-initialised max_align_t need not
  // copy the padding of its long double.
  explicit Record(size_t size) : words_(size / sizeof(std::max_align_t) + 1) {
    std::memset(words_.data(), 0, words_.size() * sizeof(std::max_align_t));
  }
  void *get() { return words_.data(); }

 private:
  std::vector<std::max_align_t> words_;
};

// A decoded record, whatever the server put in it, can be deep-copied (the
// library keeps copies of what it received), and the copy encodes and is
// released on its own.
inline void CopyDecodedRecord(const wire::LayoutInfo &layout, void *record) {
  const memory::OwningType *type = memory::FindOwningType(layout.name);
  if (type == nullptr || type->copy == nullptr) return;
  Record copy(layout.size);
  if (type->copy(copy.get(), record, memory::kExportedCopy) != 0) std::abort();
  (void)xdr::EncodedSize(layout.filter, copy.get());
  type->release(copy.get(), false);
}

// Decodes the server bytes of a layout input in the chosen stream under the
// chosen session; a record that decodes is measured for encoding again (the
// library re-sends records it received) and copied, then everything is
// released.
// Returns whether the bytes decoded; an input shorter than the header does
// nothing and returns false.
inline bool DecodeLayoutInput(const uint8_t *data, size_t size) {
  if (size < kLayoutHeaderBytes) return false;
  const wire::LayoutInfo &layout = ChooseLayout(data[0], data[1]);
  const SessionChoice choice = ChooseSession(data[2]);
  test::FakeWireSession session(choice.clientCharSet, choice.serverCharSet, choice.serverVersion);
  Record record(layout.size);
  bool decoded;
  if (choice.recordStream) {
    RecordStream stream(data + kLayoutHeaderBytes, size - kLayoutHeaderBytes);
    decoded = layout.filter(stream.get(), record.get(), 0) != 0;
  } else {
    decoded = test::Decode(layout.filter, record.get(), data + kLayoutHeaderBytes,
                           size - kLayoutHeaderBytes);
  }
  if (decoded) {
    (void)xdr::EncodedSize(layout.filter, record.get());
    CopyDecodedRecord(layout, record.get());
  }
  xdr::FreeDecoded(layout.filter, record.get());
  return decoded;
}

// A layout input from its parts.
inline std::vector<uint8_t> LayoutInput(size_t layoutIndex, uint8_t sessionByte,
                                        const std::vector<uint8_t> &bytes) {
  std::vector<uint8_t> input{static_cast<uint8_t>(layoutIndex >> 8),
                             static_cast<uint8_t>(layoutIndex), sessionByte};
  input.insert(input.end(), bytes.begin(), bytes.end());
  return input;
}

// A known hostile layout input: a menu (layout KQCharMenuStruct) whose every
// level is a list announcing many items, the first of which holds the next
// level as its sub-menu. With `countsFromBytesLeft` each count is as large
// as the bytes after it could justify (four bytes an item), otherwise it is
// 2^31 - 1. It never decodes.
inline std::vector<uint8_t> NestedMenuLists(int levels, bool countsFromBytesLeft) {
  constexpr uint32_t kLevelBytes = 20;
  const uint32_t total = static_cast<uint32_t>(levels) * kLevelBytes + 4;
  std::vector<uint8_t> bytes;
  const auto put = [&bytes](uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes.push_back(static_cast<uint8_t>(word >> shift));
  };
  for (int level = 0; level < levels; ++level) {
    put(1);  // a list menu
    const uint32_t left = total - static_cast<uint32_t>(bytes.size()) - 4;
    put(countsFromBytesLeft ? left / 4 : 0x7FFFFFFFu);
    put(0);  // empty label
    put(2);  // the item holds a sub-menu
    put(1);  // present
  }
  put(0);  // no menu
  return bytes;
}

// The server key of a fixed key exchange, with the built-in provider bound.
class FixedServerKey {
 public:
  FixedServerKey() {
    crypto::BindBuiltInEncryption();
    uint8_t secret[crypto::kSecretBytes];
    uint8_t serverValue[crypto::kExchangeValueBytes];
    uint8_t clientValue[crypto::kExchangeValueBytes];
    for (uint32_t i = 0; i < sizeof secret; ++i) secret[i] = static_cast<uint8_t>(i * 7 + 1);
    for (uint32_t i = 0; i < sizeof serverValue; ++i)
      serverValue[i] = static_cast<uint8_t>(i * 5 + 2);
    for (uint32_t i = 0; i < sizeof clientValue; ++i)
      clientValue[i] = static_cast<uint8_t>(i * 3 + 3);
    ok_ = crypto::GenDataEncryptKeys(nullptr, crypto::kDataAlgorithmDes, secret, serverValue,
                                     clientValue, &server_, &client_) == 0;
  }
  ~FixedServerKey() {
    crypto::ReleaseDataKey(&server_);
    crypto::ReleaseDataKey(&client_);
  }
  FixedServerKey(const FixedServerKey &) = delete;
  FixedServerKey &operator=(const FixedServerKey &) = delete;
  bool ok() const { return ok_; }
  const crypto::CryptoKeyRecord *get() const { return &server_; }

 private:
  crypto::CryptoKeyRecord server_{};
  crypto::CryptoKeyRecord client_{};
  bool ok_ = false;
};

// A reply input is one mode byte, then a layout input. In an even mode the
// server bytes are the plaintext: they are encrypted under the key first, so
// that the decoder behind the decryption is reached; in an odd mode they are
// the ciphertext itself. Returns the status of the reply path (-1 for an
// input too short to mean anything).
inline int DecryptReplyInput(const FixedServerKey &key, const uint8_t *data, size_t size) {
  if (size < 1 + kLayoutHeaderBytes || !key.ok()) return -1;
  const bool encryptFirst = (data[0] & 1) == 0;
  const uint8_t *header = data + 1;
  const uint8_t *payload = header + kLayoutHeaderBytes;
  const uint32_t length = static_cast<uint32_t>(size - 1 - kLayoutHeaderBytes);
  const wire::LayoutInfo &layout = ChooseLayout(header[0], header[1]);
  const SessionChoice choice = ChooseSession(header[2]);
  test::FakeWireSession session(choice.clientCharSet, choice.serverCharSet, choice.serverVersion);

  uint8_t *ciphertext = nullptr;
  uint32_t ciphertextLength = 0;
  if (encryptFirst) {
    if (crypto::EncryptData(nullptr, key.get(), payload, length, &ciphertext, &ciphertextLength) !=
        0)
      return -1;
  }
  Record record(layout.size);
  // The reply's bytes are deciphered in place: a copy the decoder may write.
  std::vector<uint8_t> reply = encryptFirst
                                   ? std::vector<uint8_t>(ciphertext, ciphertext + ciphertextLength)
                                   : std::vector<uint8_t>(payload, payload + length);
  const int status = static_cast<int>(
      crypto::DecodeEncryptedReply(nullptr, key.get(), layout.filter, reply.data(),
                                   static_cast<uint32_t>(reply.size()), record.get()));
  std::free(ciphertext);
  if (status == 0) xdr::FreeDecoded(layout.filter, record.get());
  return status;
}

// While alive, a session of its own is the calling thread's current one and
// the filters read its wire view, as in a call of the engine: the chosen
// character sets, and a current server of the given protocol version. Its
// scratch records are released when it ends.
class CurrentSessionScope {
 public:
  CurrentSessionScope(int clientCharSet, int serverCharSet, int serverVersion)
      : previous_(CurrentSessionUnchecked()) {
    InitSessionWireView(&session_);
    session_.wire.clientCharSet = clientCharSet;
    session_.wire.serverCharSet = serverCharSet;
    server_.mainVersion = serverVersion;
    session_.currentServer = &server_;
    InstallSessionWireLookup();
    SetCurrentSession(&session_);
  }
  ~CurrentSessionScope() {
    compat::ReleaseScratchRecords(session_);
    session_.currentServer = nullptr;
    SetCurrentSession(previous_);
  }
  CurrentSessionScope(const CurrentSessionScope &) = delete;
  CurrentSessionScope &operator=(const CurrentSessionScope &) = delete;
  SessionContext &get() { return session_; }

 private:
  SessionContext *previous_;
  ServerRecord server_;
  SessionContext session_;
};

// Decodes server bytes into a zero-filled record in the chosen stream.
// Whatever was decoded stays in the record for the caller to free.
inline bool DecodeInStream(xdrproc_t filter, void *record, bool recordStream, const uint8_t *bytes,
                           size_t length) {
  if (!recordStream) return test::Decode(filter, record, bytes, length);
  RecordStream stream(bytes, length);
  return filter(stream.get(), record, 0) != 0;
}

// A control-record input is one byte choosing the older layout (even: that
// of protocol 11, converted to the current one; odd: that of protocols 7 to
// 10, converted to that of 11), one session byte read as a layout input's
// (character sets and stream), then the bytes a server sent. The decoded
// record is converted up as a reply's control record is, the result
// measured for encoding in its layout (which reads every member), and both
// released. Returns the conversion's status, or -1 when the bytes do not
// decode. Whole replies of every version go through StepReplyInput.
inline constexpr size_t kCompatHeaderBytes = 2;

template <class Older, class Newer, int (*Up)(Older *, Newer *)>
int ConvertControlRecordOnce(xdrproc_t older, xdrproc_t newer, bool recordStream,
                             const uint8_t *bytes, size_t length) {
  Older source{};
  Newer target{};
  int status = -1;
  if (DecodeInStream(older, &source, recordStream, bytes, length)) {
    status = Up(&source, &target);
    if (status == 0) (void)xdr::EncodedSize(newer, &target);
  }
  xdr::FreeDecoded(older, &source);
  xdr::FreeDecoded(newer, &target);
  return status;
}

inline int CompatReplyInput(const uint8_t *data, size_t size) {
  if (size < kCompatHeaderBytes) return -1;
  const SessionChoice session = ChooseSession(data[1]);
  const uint8_t *bytes = data + kCompatHeaderBytes;
  const size_t length = size - kCompatHeaderBytes;
  const bool protocol7 = (data[0] & 1) != 0;
  CurrentSessionScope scope(session.clientCharSet, session.serverCharSet, protocol7 ? 10 : 11);
  if (protocol7)
    return ConvertControlRecordOnce<RPCControlStructV7, RPCControlStructV11,
                                    compat::ConvertRPCControlStruct10To11>(
        reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV7),
        reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV11), session.recordStream, bytes, length);
  return ConvertControlRecordOnce<RPCControlStructV11, RPCControlStruct,
                                  compat::ConvertRPCControlStruct11To12>(
      reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV11),
      reinterpret_cast<xdrproc_t>(xdr_RPCControlStruct), session.recordStream, bytes, length);
}

// A reply-conversion input from its parts.
inline std::vector<uint8_t> CompatReplyInputOf(uint8_t what, uint8_t sessionByte,
                                               const std::vector<uint8_t> &bytes) {
  std::vector<uint8_t> input{what, sessionByte};
  input.insert(input.end(), bytes.begin(), bytes.end());
  return input;
}

// The replies the step tables convert (step_tables.h): the converting rows
// of the result direction, in table order.
inline const std::vector<const compat::StepRow *> &ConvertedReplyRows() {
  static const std::vector<const compat::StepRow *> rows = [] {
    std::vector<const compat::StepRow *> found;
    size_t count = 0;
    const compat::StepRow *all = compat::StepRows(&count);
    for (size_t i = 0; i < count; ++i)
      if (all[i].direction == compat::Direction::kResults &&
          (all[i].action == compat::RowAction::kConvert ||
           all[i].action == compat::RowAction::kRecode))
        found.push_back(&all[i]);
    return found;
  }();
  return rows;
}

// A step-reply input is two bytes choosing a converting row of the result
// direction (big-endian, modulo their count), one session byte read as a
// layout input's (character sets and stream; the server speaks the row's
// older version), then the bytes such a server sent. The reply is decoded
// in the older layout and passed up the result chain to the newest layout
// with the session's scratch records, as the call engine does; a converted
// reply is measured for encoding and released as the exported calls
// release it. Returns the status the chain left (0 when converted), or -1
// when the bytes do not decode.
inline constexpr size_t kStepReplyHeaderBytes = 3;

inline int StepReplyInput(const uint8_t *data, size_t size) {
  const std::vector<const compat::StepRow *> &rows = ConvertedReplyRows();
  if (size < kStepReplyHeaderBytes || rows.empty()) return -1;
  const compat::StepRow &row = *rows[((size_t{data[0]} << 8) | data[1]) % rows.size()];
  const SessionChoice choice = ChooseSession(data[2]);
  CurrentSessionScope scope(choice.clientCharSet, choice.serverCharSet, row.stubVersion);
  const StubInfo *stub = FindStubByProcedure(row.procedure, row.stubVersion);
  const wire::LayoutInfo *older = stub != nullptr ? wire::FindLayout(stub->resultRecord) : nullptr;
  if (older == nullptr) return -1;
  Record record(older->size);
  if (!DecodeInStream(older->filter, record.get(), choice.recordStream,
                      data + kStepReplyHeaderBytes, size - kStepReplyHeaderBytes)) {
    xdr::FreeDecoded(older->filter, record.get());
    return -1;
  }
  // From here the chain owns the reply: a refusal releases it.
  CallContext context{stub->stub, &scope.get()};
  context.lastStep = 20;
  void *reply = record.get();
  for (int32_t version = row.version; version <= 20 && reply != nullptr; ++version)
    reply = compat::ConvertResultStep(version, context, reply);
  if (reply == nullptr || context.currentStub == ConversionErrorStub)
    return context.conversionError != 0 ? context.conversionError : -1;
  const xdrproc_t newest = FindStubInfo(context.currentStub)->resultFilter;
  (void)xdr::EncodedSize(newest, reply);
  xdr::FreeDecoded(newest, reply);
  return 0;
}

// A step-reply input from its parts.
inline std::vector<uint8_t> StepReplyInputOf(size_t row, uint8_t sessionByte,
                                             const std::vector<uint8_t> &bytes) {
  std::vector<uint8_t> input{static_cast<uint8_t>(row >> 8), static_cast<uint8_t>(row),
                             sessionByte};
  input.insert(input.end(), bytes.begin(), bytes.end());
  return input;
}

// A text input is one byte choosing the parser of server text, then the
// text (cut at its first NUL, as the text arrives as a C string): the
// server's version text, its debug-queue list, or base64 text.
inline void ServerTextInput(const uint8_t *data, size_t size) {
  if (size < 1) return;
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      ServerInfoRecord record;
      ParseServerVersion(text.c_str(), &record);
      break;
    }
    case 1: {
      ParseDebugQueues(text.c_str());
      uint32_t programs[kDebugQueueLimit];
      CopyDebugQueues(programs);
      break;
    }
    default: {
      unsigned char *bytes = nullptr;
      int32_t count = 0;
      if (KQDecodeBase64(text.c_str(), &bytes, &count) == 0) KQFree(bytes);
      break;
    }
  }
}

// A server's public key (the modulus bytes of the key-exchange reply) used
// to encrypt the client's secret, as the key exchange does. Returns the
// status of the encryption.
inline int ServerPublicKeyInput(const uint8_t *data, size_t size) {
  crypto::PPKeyRecord key{static_cast<int32_t>(crypto::kPublicKeyRsa512),
                          const_cast<uint8_t *>(data), static_cast<uint32_t>(size)};
  uint8_t secret[crypto::kSecretBytes];
  for (uint32_t i = 0; i < sizeof secret; ++i) secret[i] = static_cast<uint8_t>(i + 1);
  uint8_t *out = nullptr;
  uint32_t outLength = 0;
  const auto status =
      crypto::PublicKeyEncrypt(nullptr, &key, secret, sizeof secret, &out, &outLength);
  std::free(out);
  return static_cast<int>(status);
}

// The stored source identifier as the configuration store gives it back: a
// text (cut at its first NUL). The first byte chooses whether the rest is
// taken as the stored value itself (decrypted, then read) or as its clear
// text (encrypted first, to reach the reading of a value that decrypts).
inline void StoredSourceIdInput(const uint8_t *data, size_t size) {
  if (size < 1) return;
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  const crypto::SecretText key = crypto::BuiltInKeyText();
  char *stored = nullptr;
  if (data[0] % 2 == 0) {
    stored = strdup(text.c_str());
  } else if (crypto::EncryptCharData(1, text.c_str(), key.text, &stored) != 0) {
    return;
  }
  char *clear = nullptr;
  if (stored != nullptr && crypto::DecryptCharData(1, stored, key.text, &clear) == 0) {
    const auto parsed = ParseStoredSourceId(clear);
    if (parsed && parsed->host.size() + parsed->identifier.size() > std::strlen(clear))
      std::abort();
    std::free(clear);
  }
  std::free(stored);
}

}  // namespace kq::fuzz
