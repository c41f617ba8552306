// XDR primitives (RFC 4506) that the record filters are built on, over
// libtirpc's streams. Where they differ from libtirpc's own primitives:
//  - the 32-bit wrappers code int32_t/uint32_t members in four bytes (the
//    protocol's "long" is 32 bits; on Linux long is 64);
//  - a null string or byte pointer is encoded as an empty one;
//  - decoding never allocates much more than the bytes that can still arrive:
//    on a memory stream a count is checked against the bytes that no array
//    open around it has claimed for its own elements still to come (four
//    bytes each), and the array or string is then allocated at once; on
//    other streams an array's elements and a string's bytes are allocated
//    as they arrive;
//  - pointers and counted arrays are nested at most kMaxCodingDepth deep;
//  - while a reply is decoded, every allocation is charged to its budget
//    (reply_budget.h), so that the memory a reply takes follows the bytes
//    that arrived, not the counts it announces.
// Decoding allocates through the current runtime context (rpc_runtime.h),
// whose pair is the C heap: decoded records are released with FreeDecoded or
// the library's release functions. A decoded pointer member is always newly
// allocated; a non-null value it held before is overwritten, not reused.
//
// Every filter returns TRUE on success and FALSE on failure, serves the three
// operations of the stream (encode, decode, free) and is safe on truncated or
// malformed input. Primitives libtirpc already codes safely (xdr_int,
// xdr_u_int, xdr_char, xdr_u_char, xdr_double, xdr_opaque, xdr_vector) are
// used from libtirpc directly.
#pragma once

#include <rpc/rpc.h>

#include <cstddef>
#include <cstdint>

namespace kq::xdr {

// No bound on a string, byte block or array.
inline constexpr uint32_t kUnbounded = 0xFFFFFFFFu;

// The protocol's 32-bit long and unsigned long: four bytes.
bool_t Long32(XDR *stream, int32_t *value);
bool_t ULong32(XDR *stream, uint32_t *value);

// NUL-terminated text of at most bound bytes. Encoding a null pointer sends an
// empty string. Decoding allocates the text (an empty string too); free
// releases it and sets the pointer to null.
bool_t String(XDR *stream, char **text, uint32_t bound);
// String's decoding alone, for a filter that knows it decodes.
bool_t DecodeString(XDR *stream, char **text, uint32_t bound);

// Counted bytes of at most bound. Encoding a null pointer sends an empty
// block. Decoding a zero length leaves the pointer null; decoding allocates
// at least one byte more than the length and puts a NUL after it, so a counted text is
// also a valid C string. Free releases the bytes, sets the pointer to null
// and the length to 0.
bool_t Bytes(XDR *stream, char **bytes, uint32_t *length, uint32_t bound);

// A place that takes the bytes of a counted block as they are decoded, in
// place of a block of their own, so that the bytes of a large transfer go
// straight to where they are gathered. GatheredBytes calls Begin with the
// block's count, and whether all its bytes are in memory already (a stream
// known to hold them) rather than still to come from a connection, then
// Room and Filled until every byte is read.
class ByteGatherer {
 public:
  virtual void Begin(size_t count, bool arrived) = 0;
  // Where the next of `wanted` (at least one) bytes go: *room receives how
  // many may be read there, from 1 to wanted. Never null: a gatherer that
  // takes no more bytes gives room that discards them (and says why later).
  virtual char *Room(size_t wanted, size_t *room) = 0;
  // The first `bytes` of the room given last were filled.
  virtual void Filled(size_t bytes) = 0;

 protected:
  ~ByteGatherer() = default;
};

// While alive, the blocks GatheredBytes decodes on the calling thread go to
// `gatherer` (null: to blocks of their own); the one in place before comes
// back after.
class ScopedByteGatherer {
 public:
  explicit ScopedByteGatherer(ByteGatherer *gatherer);
  ~ScopedByteGatherer();
  ScopedByteGatherer(const ScopedByteGatherer &) = delete;
  ScopedByteGatherer &operator=(const ScopedByteGatherer &) = delete;

 private:
  ByteGatherer *previous_;
};

// Bytes, except that a block decoded while a ByteGatherer is in place on the
// calling thread goes to it: the pointer is then left null and the length
// receives the count.
bool_t GatheredBytes(XDR *stream, char **bytes, uint32_t *length, uint32_t bound);

// Counted array of at most bound elements of element_size bytes each, coded
// by element. Encoding a null array needs a count of 0. Decoding a count of 0
// leaves the array null; decoded elements start zero-filled. When an element
// fails, the elements decoded so far stay attached (count tells how many) so
// that free releases them. Free releases every element and the array, and
// clears the pointer and the count.
bool_t Array(XDR *stream, void **array, uint32_t *count, uint32_t bound, uint32_t element_size,
             xdrproc_t element);

// Optional object of object_size bytes: a presence flag (0 or 1; anything
// else fails), then the object. Decoding allocates a zero-filled object;
// free releases it and sets the pointer to null.
bool_t Pointer(XDR *stream, void **object, uint32_t object_size, xdrproc_t filter);

// Depth guard for filters that recurse without going through Pointer or
// Array. Entering fails (returns false) once kMaxCodingDepth levels are open
// on the calling thread; a guard that entered leaves on destruction. The
// free operation is never refused, so that whatever was decoded is released.
class DepthGuard {
 public:
  explicit DepthGuard(const XDR *stream);
  ~DepthGuard();
  DepthGuard(const DepthGuard &) = delete;
  DepthGuard &operator=(const DepthGuard &) = delete;
  bool entered() const { return entered_; }

 private:
  bool entered_;
};

// A stream over a caller's buffer; the buffer must outlive the stream.
// The destructor destroys the stream.
class MemoryStream {
 public:
  MemoryStream(void *buffer, uint32_t size, xdr_op operation);
  ~MemoryStream();
  MemoryStream(const MemoryStream &) = delete;
  MemoryStream &operator=(const MemoryStream &) = delete;
  XDR *get() { return &stream_; }
  // Bytes coded so far.
  uint32_t position() const;

 private:
  XDR stream_;
};

// Decodes the object from `size` bytes in memory that came from a server
// (a decrypted reply, an inflated block) with the filter. What decoding
// allocates is charged to the thread's current ReplyBudget (reply_budget.h)
// when there is one, whose bytes received include these; else to a budget
// of its own for which all `size` bytes have arrived. `*used`, when given,
// receives the number of bytes the filter read. False when the filter
// fails; the caller then releases what was decoded (FreeDecoded).
bool DecodeBuffer(xdrproc_t filter, void *object, const void *bytes, uint32_t size,
                  uint32_t *used = nullptr);

// The bytes remaining in a memory stream, or -1 for a stream of another kind
// (whose remaining length is not known).
int64_t RemainingBytes(const XDR *stream);

// The number of bytes the filter encodes for the object, or 0 when it cannot
// be encoded.
uint32_t EncodedSize(xdrproc_t filter, void *object);

// Why an encoding failed, as far as the filter that refused could tell.
enum class EncodeFault : uint8_t {
  kNone,            // no filter said why
  kTooDeep,         // nested deeper than kMaxCodingDepth
  kTooLong,         // a text, block or list longer than its wire form allows
  kUnknownKind,     // a tagged member whose tag its wire form has no case for
  kNotConvertible,  // a text that does not convert to the server's character set
  kNoMemory,        // no memory for a conversion
};
// Notes why the encoding that `stream` runs fails; the first note of an
// encoding stands. Other operations note nothing.
void NoteEncodeFault(const XDR *stream, EncodeFault fault);
// The end of a union filter whose tag has no case: notes it while encoding
// and fails.
bool_t UnknownTag(XDR *stream);
// EncodedSize, with what the refusing filter noted in *fault when it is 0.
uint32_t EncodedSize(xdrproc_t filter, void *object, EncodeFault *fault);
// What the encodings this thread ran since the last take noted; clears it.
EncodeFault TakeEncodeFault();

// Runs the filter's free operation on the object: releases what decoding
// allocated in it, leaving the object itself.
void FreeDecoded(xdrproc_t filter, void *object);

}  // namespace kq::xdr
