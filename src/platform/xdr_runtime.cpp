#include "platform/xdr_runtime.h"

#include "platform/decode_limits.h"
#include "platform/reply_budget.h"
#include "platform/rpc_runtime.h"

#include <algorithm>
#include <cstring>

namespace kq::xdr {

using rpc::DecodeCharging;
using rpc::ReplyBudget;

namespace {

static_assert(sizeof(int) == 4 && sizeof(u_int) == 4, "XDR int must be 32 bits");

thread_local uint32_t coding_depth = 0;
// What the first filter that refused the encoding under way said of it.
thread_local EncodeFault encode_fault = EncodeFault::kNone;

// libtirpc picks one of two operation tables for a memory stream, by the
// alignment of its buffer; probing both tells a memory stream from others.
struct MemoryStreamOps {
  const void *aligned;
  const void *unaligned;
};

MemoryStreamOps ProbeMemoryStreamOps() {
  alignas(8) static char probe_buffer[16];
  XDR aligned_stream;
  XDR unaligned_stream;
  xdrmem_create(&aligned_stream, probe_buffer, 8, XDR_DECODE);
  xdrmem_create(&unaligned_stream, probe_buffer + 1, 8, XDR_DECODE);
  return {aligned_stream.x_ops, unaligned_stream.x_ops};
}

// Probed once when the library is loaded. (Decoding from another module's
// static initialiser would see no memory stream and take the path of the
// other streams: slower, never wrong.)
const MemoryStreamOps kMemoryOps = ProbeMemoryStreamOps();

uint64_t PaddedLength(uint64_t length) {
  return (length + 3) & ~uint64_t{3};
}

// The bytes of a memory stream that the elements still to come of the
// arrays open on it need at least (four each): an array opened inside an
// element may announce no more elements than the bytes nobody has claimed
// can hold, so counts can be trusted and arrays allocated once, however
// deeply they nest. Each array keeps one frame; what it claims follows from
// its count of elements decoded so far, so no element pays for it.
struct ClaimFrame {
  const XDR *stream = nullptr;
  uint64_t enclosing = 0;             // what the arrays around it claim
  uint32_t elements = 0;              // the array's count
  const uint32_t *decoded = nullptr;  // elements begun so far
  uint64_t claimed() const {
    return enclosing + uint64_t{elements - *decoded} * limits::kMinEncodedElementBytes;
  }
};
thread_local ClaimFrame open_claims;

uint64_t AvailableBytes(const XDR *stream, int64_t remaining) {
  const uint64_t claimed = open_claims.stream == stream ? open_claims.claimed() : 0;
  const auto left = static_cast<uint64_t>(remaining);
  return left > claimed ? left - claimed : 0;
}

// The frame of one array while its elements are decoded; the frame that was
// open before comes back when it ends.
class ElementClaims {
 public:
  ElementClaims(const XDR *stream, uint32_t elements, const uint32_t *decoded)
      : saved_(open_claims) {
    const uint64_t enclosing = saved_.stream == stream ? saved_.claimed() : 0;
    open_claims = ClaimFrame{stream, enclosing, elements, decoded};
  }
  ~ElementClaims() { open_claims = saved_; }
  ElementClaims(const ElementClaims &) = delete;
  ElementClaims &operator=(const ElementClaims &) = delete;

 private:
  ClaimFrame saved_;
};

// Moves the first used bytes of *buffer into a new zero-filled block of
// new_size bytes. On failure *buffer is left as it was.
bool Grow(char **buffer, size_t used, size_t new_size) {
  auto *grown = static_cast<char *>(rpc::AllocateZeroed(new_size));
  if (grown == nullptr) return false;
  if (used > 0) std::memcpy(grown, *buffer, used);
  rpc::Release(*buffer);
  *buffer = grown;
  return true;
}

// Reads length bytes and their padding into a new block with a NUL after the
// bytes (so that they read as a C string). The block grows as the bytes
// arrive unless the stream is known to hold them all.
bool ReadCountedBytes(XDR *stream, uint32_t length, char **out) {
  const int64_t remaining = RemainingBytes(stream);
  const uint64_t padded = PaddedLength(length);
  if (remaining >= 0) {
    // Every byte is there: one block. The bytes are taken in place with
    // their padding where the stream lends them (an aligned buffer), else
    // read as the stream gives them.
    if (padded > static_cast<uint64_t>(remaining)) return false;
    auto *buffer = static_cast<char *>(rpc::Allocate(size_t{length} + 1));
    if (buffer == nullptr) return false;
    if (const auto *source =
            reinterpret_cast<const char *>(XDR_INLINE(stream, static_cast<u_int>(padded)))) {
      std::memcpy(buffer, source, length);
    } else if (padded != 0 && !xdr_opaque(stream, buffer, length)) {
      rpc::Release(buffer);
      return false;
    }
    buffer[length] = '\0';
    *out = buffer;
    return true;
  }
  size_t capacity = std::min<size_t>(length, limits::kMaxAllocationAhead);
  auto *buffer = static_cast<char *>(rpc::Allocate(capacity + 1));
  if (buffer == nullptr) return false;
  size_t received = 0;
  while (received < length) {
    if (received == capacity) {
      const size_t larger = std::min<size_t>(length, capacity * 2);
      auto *grown = static_cast<char *>(rpc::Allocate(larger + 1));
      if (grown == nullptr) {
        rpc::Release(buffer);
        return false;
      }
      std::memcpy(grown, buffer, received);
      rpc::Release(buffer);
      buffer = grown;
      capacity = larger;
    }
    const auto chunk = static_cast<u_int>(capacity - received);
    if (!XDR_GETBYTES(stream, buffer + received, chunk)) {
      rpc::Release(buffer);
      return false;
    }
    received += chunk;
  }
  buffer[length] = '\0';
  char padding[4];
  const auto padding_length = static_cast<u_int>(padded - length);
  if (padding_length > 0 && !XDR_GETBYTES(stream, padding, padding_length)) {
    rpc::Release(buffer);
    return false;
  }
  *out = buffer;
  return true;
}

bool WriteCountedBytes(XDR *stream, const char *bytes, uint32_t length) {
  u_int count = length;
  if (!xdr_u_int(stream, &count)) return false;
  return length == 0 || xdr_opaque(stream, const_cast<char *>(bytes), length);
}

// The elements of a memory stream's array: its count fits the bytes no open
// array has claimed, so its block is allocated at once. Each element is
// counted before it is decoded, so that free releases whatever a failing
// element has already attached.
bool_t DecodeAtOnce(XDR *stream, void **array, uint32_t *count, u_int n, int64_t remaining,
                    uint32_t element_size, xdrproc_t element) {
  if (n > AvailableBytes(stream, remaining) / limits::kMinEncodedElementBytes) return FALSE;
  auto *elements = static_cast<char *>(rpc::AllocateZeroed(size_t{n} * element_size));
  if (elements == nullptr) return FALSE;
  *array = elements;
  ElementClaims claims(stream, n, count);
  char *item = elements;
  for (u_int i = 1; i <= n; ++i, item += element_size) {
    *count = i;
    if (!element(stream, item)) return FALSE;
  }
  return TRUE;
}

// The elements of an array on a stream whose length is not known: the block
// grows as they arrive.
bool_t DecodeGrowing(XDR *stream, void **array, uint32_t *count, u_int n, uint32_t element_size,
                     xdrproc_t element) {
  size_t capacity = std::clamp<size_t>(limits::kArrayFirstBlockBytes / element_size, 1, n);
  auto *elements = static_cast<char *>(rpc::AllocateZeroed(capacity * element_size));
  if (elements == nullptr) return FALSE;
  *array = elements;
  for (u_int i = 0; i < n; ++i) {
    if (i == capacity) {
      const size_t larger = std::min<size_t>(n, capacity * 2);
      if (!Grow(&elements, capacity * element_size, larger * element_size)) return FALSE;
      *array = elements;
      capacity = larger;
    }
    *count = i + 1;
    if (!element(stream, elements + size_t{i} * element_size)) return FALSE;
  }
  return TRUE;
}

// Arrays of bytes code every byte as a word of its own. A block the stream
// lends takes them all in one pass instead of one call per byte; a stream
// that lends none gets them one by one.
bool_t EncodeByteWords(XDR *stream, const unsigned char *bytes, u_int n) {
  if (n <= UINT32_MAX / BYTES_PER_XDR_UNIT) {
    if (int32_t *words = XDR_INLINE(stream, n * BYTES_PER_XDR_UNIT)) {
      for (u_int i = 0; i < n; ++i) IXDR_PUT_U_INT32(words, bytes[i]);
      return TRUE;
    }
  }
  for (u_int i = 0; i < n; ++i) {
    u_char byte = bytes[i];
    if (!xdr_u_char(stream, &byte)) return FALSE;
  }
  return TRUE;
}

bool IsByteArray(uint32_t element_size, xdrproc_t element) {
  return element_size == 1 && element == reinterpret_cast<xdrproc_t>(xdr_u_char);
}

}  // namespace

bool_t Long32(XDR *stream, int32_t *value) {
  return xdr_int(stream, value);
}

bool_t ULong32(XDR *stream, uint32_t *value) {
  return xdr_u_int(stream, value);
}

bool_t DecodeString(XDR *stream, char **text, uint32_t bound) {
  u_int length = 0;
  if (!xdr_u_int(stream, &length) || length > bound) return FALSE;
  char *decoded = nullptr;
  if (!ReadCountedBytes(stream, length, &decoded)) return FALSE;
  *text = decoded;
  return TRUE;
}

bool_t String(XDR *stream, char **text, uint32_t bound) {
  switch (stream->x_op) {
    case XDR_ENCODE: {
      const char *source = *text == nullptr ? "" : *text;
      const size_t length = std::strlen(source);
      if (length > bound) {
        NoteEncodeFault(stream, EncodeFault::kTooLong);
        return FALSE;
      }
      return WriteCountedBytes(stream, source, static_cast<uint32_t>(length));
    }
    case XDR_DECODE:
      return DecodeString(stream, text, bound);
    case XDR_FREE:
      rpc::Release(*text);
      *text = nullptr;
      return TRUE;
  }
  return FALSE;
}

bool_t Bytes(XDR *stream, char **bytes, uint32_t *length, uint32_t bound) {
  switch (stream->x_op) {
    case XDR_ENCODE: {
      const uint32_t count = *bytes == nullptr ? 0 : *length;
      if (count > bound) {
        NoteEncodeFault(stream, EncodeFault::kTooLong);
        return FALSE;
      }
      return WriteCountedBytes(stream, *bytes, count);
    }
    case XDR_DECODE: {
      u_int count = 0;
      if (!xdr_u_int(stream, &count) || count > bound) return FALSE;
      char *decoded = nullptr;
      if (count > 0 && !ReadCountedBytes(stream, count, &decoded)) return FALSE;
      *bytes = decoded;
      *length = count;
      return TRUE;
    }
    case XDR_FREE:
      rpc::Release(*bytes);
      *bytes = nullptr;
      *length = 0;
      return TRUE;
  }
  return FALSE;
}

namespace {
thread_local ByteGatherer *current_gatherer = nullptr;
}  // namespace

ScopedByteGatherer::ScopedByteGatherer(ByteGatherer *gatherer) : previous_(current_gatherer) {
  current_gatherer = gatherer;
}

ScopedByteGatherer::~ScopedByteGatherer() {
  current_gatherer = previous_;
}

bool_t GatheredBytes(XDR *stream, char **bytes, uint32_t *length, uint32_t bound) {
  ByteGatherer *gatherer = current_gatherer;
  if (gatherer == nullptr || stream->x_op != XDR_DECODE) return Bytes(stream, bytes, length, bound);
  u_int count = 0;
  if (!xdr_u_int(stream, &count) || count > bound) return FALSE;
  const int64_t remaining = RemainingBytes(stream);
  if (remaining >= 0 && PaddedLength(count) > static_cast<uint64_t>(remaining)) return FALSE;
  gatherer->Begin(count, remaining >= 0);
  // The gatherer gives room as the bytes arrive, never far ahead of them.
  for (size_t read = 0; read < count;) {
    size_t room = 0;
    char *place = gatherer->Room(count - read, &room);
    room = std::min<size_t>(room, count - read);
    if (place == nullptr || room == 0 || !XDR_GETBYTES(stream, place, static_cast<u_int>(room)))
      return FALSE;
    gatherer->Filled(room);
    read += room;
  }
  char padding[4];
  const auto padding_length = static_cast<u_int>(PaddedLength(count) - count);
  if (padding_length > 0 && !XDR_GETBYTES(stream, padding, padding_length)) return FALSE;
  *bytes = nullptr;
  *length = count;
  return TRUE;
}

bool_t Array(XDR *stream, void **array, uint32_t *count, uint32_t bound, uint32_t element_size,
             xdrproc_t element) {
  if (element_size == 0 || element == nullptr) return FALSE;
  auto *elements = static_cast<char *>(*array);
  switch (stream->x_op) {
    case XDR_ENCODE: {
      u_int n = *count;
      if (n > bound) NoteEncodeFault(stream, EncodeFault::kTooLong);
      if (n > bound || (elements == nullptr && n > 0) || !xdr_u_int(stream, &n)) return FALSE;
      if (n == 0) return TRUE;
      if (IsByteArray(element_size, element))
        return EncodeByteWords(stream, reinterpret_cast<const unsigned char *>(elements), n);
      DepthGuard depth(stream);
      if (!depth.entered()) return FALSE;
      for (u_int i = 0; i < n; ++i) {
        if (!element(stream, elements + size_t{i} * element_size)) return FALSE;
      }
      return TRUE;
    }
    case XDR_DECODE: {
      u_int n = 0;
      if (!xdr_u_int(stream, &n) || n > bound) return FALSE;
      *array = nullptr;
      *count = 0;
      if (n == 0) return TRUE;
      DepthGuard depth(stream);
      if (!depth.entered()) return FALSE;
      const int64_t remaining = RemainingBytes(stream);
      return remaining >= 0
                 ? DecodeAtOnce(stream, array, count, n, remaining, element_size, element)
                 : DecodeGrowing(stream, array, count, n, element_size, element);
    }
    case XDR_FREE: {
      // Releasing is never refused, so it needs no depth count.
      if (elements != nullptr) {
        // A byte holds nothing to release.
        char *const end =
            elements + (IsByteArray(element_size, element) ? 0 : size_t{*count} * element_size);
        for (char *item = elements; item != end; item += element_size) element(stream, item);
        rpc::Release(elements);
      }
      *array = nullptr;
      *count = 0;
      return TRUE;
    }
  }
  return FALSE;
}

bool_t Pointer(XDR *stream, void **object, uint32_t object_size, xdrproc_t filter) {
  if (object_size == 0 || filter == nullptr) return FALSE;
  switch (stream->x_op) {
    case XDR_ENCODE: {
      u_int present = *object != nullptr ? 1 : 0;
      if (!xdr_u_int(stream, &present)) return FALSE;
      if (present == 0) return TRUE;
      DepthGuard depth(stream);
      return depth.entered() && filter(stream, *object);
    }
    case XDR_DECODE: {
      u_int present = 0;
      if (!xdr_u_int(stream, &present) || present > 1) return FALSE;
      *object = nullptr;
      if (present == 0) return TRUE;
      DepthGuard depth(stream);
      if (!depth.entered()) return FALSE;
      *object = rpc::AllocateZeroed(object_size);
      return *object != nullptr && filter(stream, *object);
    }
    case XDR_FREE:
      if (*object != nullptr) {
        filter(stream, *object);
        rpc::Release(*object);
        *object = nullptr;
      }
      return TRUE;
  }
  return FALSE;
}

DepthGuard::DepthGuard(const XDR *stream)
    : entered_(stream->x_op == XDR_FREE || coding_depth < limits::kMaxCodingDepth) {
  if (entered_)
    ++coding_depth;
  else
    NoteEncodeFault(stream, EncodeFault::kTooDeep);
}

DepthGuard::~DepthGuard() {
  if (entered_) --coding_depth;
}

MemoryStream::MemoryStream(void *buffer, uint32_t size, xdr_op operation) {
  xdrmem_create(&stream_, static_cast<char *>(buffer), size, operation);
}

MemoryStream::~MemoryStream() {
  xdr_destroy(&stream_);
}

uint32_t MemoryStream::position() const {
  return xdr_getpos(const_cast<XDR *>(&stream_));
}

bool DecodeBuffer(xdrproc_t filter, void *object, const void *bytes, uint32_t size,
                  uint32_t *used) {
  if (filter == nullptr) return false;
  ReplyBudget own(size);
  ReplyBudget *budget = rpc::CurrentReplyBudget();
  if (budget == nullptr) {
    own.Receive(size);
    budget = &own;
  }
  DecodeCharging charging(*budget);
  MemoryStream stream(const_cast<void *>(bytes), size, XDR_DECODE);
  const bool decoded = filter(stream.get(), object) != 0;
  if (used != nullptr) *used = stream.position();
  return decoded;
}

int64_t RemainingBytes(const XDR *stream) {
  const void *ops = stream->x_ops;
  if (ops == kMemoryOps.aligned || ops == kMemoryOps.unaligned) return stream->x_handy;
  return -1;
}

uint32_t EncodedSize(xdrproc_t filter, void *object) {
  if (filter == nullptr) return 0;
  const unsigned long size = xdr_sizeof(filter, object);
  return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

void NoteEncodeFault(const XDR *stream, EncodeFault fault) {
  if (stream->x_op == XDR_ENCODE && encode_fault == EncodeFault::kNone) encode_fault = fault;
}

bool_t UnknownTag(XDR *stream) {
  NoteEncodeFault(stream, EncodeFault::kUnknownKind);
  return FALSE;
}

EncodeFault TakeEncodeFault() {
  const EncodeFault fault = encode_fault;
  encode_fault = EncodeFault::kNone;
  return fault;
}

uint32_t EncodedSize(xdrproc_t filter, void *object, EncodeFault *fault) {
  encode_fault = EncodeFault::kNone;
  const uint32_t size = EncodedSize(filter, object);
  *fault = size == 0 ? encode_fault : EncodeFault::kNone;
  encode_fault = EncodeFault::kNone;
  return size;
}

void FreeDecoded(xdrproc_t filter, void *object) {
  if (filter != nullptr && object != nullptr) xdr_free(filter, object);
}

}  // namespace kq::xdr
