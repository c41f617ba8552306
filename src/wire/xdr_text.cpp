/*
 * Codes the text members of records, converting between the session's client and server character
 * sets. ModeFor decides for each primitive call whether it may run and whether it converts, from
 * the thread's current session view and its suspension counts. Each filter then either codes
 * plainly through the runtime or converts through a zero-filled heap buffer; a received text that
 * does not convert is kept as it came. A thread-local DroppedRange, set by DroppedTextScope, makes
 * decoding discard the strings of one record. xdr_SuspendConversion and xdr_ResumeConversion
 * change the counts while a record is walked.
 */
#include "wire/xdr_text.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/charset.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "wire/charset_conversion.h"
#include "wire/wire_session_view.h"

namespace {

using kq::platform::ConversionBufferSize;
using kq::wire::WireSessionView;

// Conversion buffers come from the runtime's allocator, like every decoded
// member, since a converted text replaces the received one in the record.
struct FreeDeleter {
  void operator()(char *p) const { kq::rpc::Release(p); }
};
using HeapText = std::unique_ptr<char, FreeDeleter>;

// Size in bytes of the fixed access-name array that xdr_RawAccessName codes.
constexpr uint32_t kAccessNameSize = 31;

// Selects the suspension count that governs a primitive: kText for fixed arrays and strings,
// kBytes for counted bytes and char vectors.
enum class Governor { kText, kBytes };

// How one primitive call codes: refused (no session while encoding or
// decoding), plain, or converted.
struct Mode {
  bool allowed;
  bool convert;
  const WireSessionView *view;
};

// Example: a session whose client set is 65 and whose server set differs, with both counts at
// zero, converts on encode; with the text count at 1, the same string call codes plainly.
Mode ModeFor(const XDR *xdrs, Governor governor) {
  const WireSessionView *view = kq::wire::CurrentWireSession();
  if (view == nullptr) {
    // Releasing never converts, so it needs no session.
    return {xdrs->x_op == XDR_FREE, false, nullptr};
  }
  // Releasing never converts.
  if (xdrs->x_op == XDR_FREE) return {true, false, view};
  const kq::wire::ConversionSuspension &suspension = kq::wire::ThreadConversionSuspension();
  const uint8_t count = governor == Governor::kText ? suspension.text : suspension.bytes;
  return {true, count == 0 && view->clientCharSet != view->serverCharSet, view};
}

// The record whose decoded strings are dropped (DroppedTextScope).
struct DroppedRange {
  const char *begin = nullptr;
  const char *end = nullptr;
  // Half-open: the default null range covers nothing, and a member at end lies outside it.
  bool Covers(const void *member) const {
    const auto *place = static_cast<const char *>(member);
    return place >= begin && place < end;
  }
};
thread_local DroppedRange dropped_range;

// Reads past `left` bytes of a stream that lends no block of them.
bool_t SkipBytes(XDR *xdrs, uint64_t left) {
  // Skipping uses a 256-byte stack scratch, so it never allocates, whatever the count.
  char scratch[256];
  while (left > 0) {
    const auto piece = static_cast<u_int>(std::min<uint64_t>(left, sizeof scratch));
    if (!XDR_GETBYTES(xdrs, scratch, piece)) return FALSE;
    left -= piece;
  }
  return TRUE;
}

// Reads a string's count and bytes without keeping them.
bool_t SkipString(XDR *xdrs, uint32_t bound) {
  long word = 0;
  if (!XDR_GETLONG(xdrs, &word)) return FALSE;
  const auto length = static_cast<uint32_t>(word);
  // The bound is checked before any byte is read, just as for a kept string.
  if (length > bound) return FALSE;
  // XDR pads to four bytes: a length of 5 takes 8 bytes, 8 stays 8, and 0 reads nothing more.
  const uint64_t padded = (uint64_t{length} + 3) & ~uint64_t{3};
  if (padded == 0) return TRUE;
  // A stream that lends an inline block skips in one step; otherwise the bytes are read and thrown
  // away.
  if (padded <= UINT32_MAX && XDR_INLINE(xdrs, static_cast<u_int>(padded)) != nullptr) return TRUE;
  return SkipBytes(xdrs, padded);
}

// Zero-filled, so any byte past what a conversion writes reads as NUL; a null result means no
// memory.
HeapText ZeroedText(std::size_t size) {
  return HeapText(static_cast<char *>(kq::rpc::AllocateZeroed(size)));
}

bool ToServer(const Mode &mode, const char *text, std::size_t length, char *out,
              std::size_t outSize, std::size_t *converted) {
  return kq::wire::ConvertForServer(text, length, out, outSize, converted, mode.view->clientCharSet,
                                    mode.view->serverCharSet);
}

bool ToClient(const Mode &mode, const char *text, std::size_t length, char *out,
              std::size_t outSize, std::size_t *converted) {
  return kq::wire::ConvertForClient(text, length, out, outSize, converted, mode.view->serverCharSet,
                                    mode.view->clientCharSet);
}

// Refuses to encode a text, saying why: no buffer for its conversion, or it
// does not convert (into the room it has).
bool_t RefuseText(XDR *xdrs, bool buffered) {
  // The recorded fault tells the caller why encoding stopped: when buffered is true, the
  // conversion itself failed.
  kq::xdr::NoteEncodeFault(
      xdrs, buffered ? kq::xdr::EncodeFault::kNotConvertible : kq::xdr::EncodeFault::kNoMemory);
  return FALSE;
}

bool_t CharVector(XDR *xdrs, char *array, uint32_t n) {
  // Each element travels as xdr_char codes it, four bytes per char.
  return xdr_vector(xdrs, array, n, 1, reinterpret_cast<xdrproc_t>(xdr_char));
}

// A fixed text array that a server filled to its size carries no NUL; cut
// it at its last byte so callers can read it as a C string, as the
// converting path does.
void TerminateDecoded(XDR *xdrs, char *array, uint32_t n) {
  if (xdrs->x_op == XDR_DECODE && n > 0) {
    array[n - 1] = '\0';
  }
}

bool_t ChangeCounts(XDR *xdrs, int *flag, int step) {
  // Releasing converts nothing, so it pauses nothing.
  if (xdrs->x_op == XDR_FREE) return TRUE;
  // Encoding or decoding without a session fails, as the text filters do.
  if (kq::wire::CurrentWireSession() == nullptr) return FALSE;
  kq::wire::ConversionSuspension &suspension = kq::wire::ThreadConversionSuspension();
  // The uint8_t counts wrap: a Resume without a Suspend turns zero into 255, and an unmatched
  // Suspend keeps conversion off for the thread's later coding.
  suspension.text = static_cast<uint8_t>(suspension.text + step);
  suspension.bytes = static_cast<uint8_t>(suspension.bytes + step);
  // No bytes travel; the flag member only reads as zero afterwards.
  if (flag != nullptr) {
    *flag = 0;
  }
  return TRUE;
}

}  // namespace

bool_t xdr_ConvertedOpaque(XDR *xdrs, char *array, uint32_t n) {
  const Mode mode = ModeFor(xdrs, Governor::kText);
  if (!mode.allowed || array == nullptr) {
    return FALSE;
  }
  // A dropped array is still read off the stream, to stay in step, and then zeroed.
  if (xdrs->x_op == XDR_DECODE && dropped_range.Covers(array)) {
    if (!xdr_opaque(xdrs, array, n)) {
      return FALSE;
    }
    std::memset(array, 0, n);
    return TRUE;
  }
  if (!mode.convert) {
    if (!xdr_opaque(xdrs, array, n)) {
      return FALSE;
    }
    TerminateDecoded(xdrs, array, n);
    return TRUE;
  }
  if (xdrs->x_op == XDR_ENCODE) {
    // An empty text needs no conversion and goes out as its n raw bytes.
    if (array[0] == '\0') {
      return xdr_opaque(xdrs, array, n);
    }
    // An array filled to its size has no NUL: never read past it.
    const std::size_t length = strnlen(array, n);
    // The buffer holds at least n+1 bytes, so xdr_opaque can send all n from it: for n = 31 and a
    // 10-byte text, size is the larger of ConversionBufferSize(10) and 32.
    const std::size_t size = std::max<std::size_t>(ConversionBufferSize(length), n + 1);
    HeapText buffer = ZeroedText(size);
    std::size_t converted = 0;
    if (!buffer || !ToServer(mode, array, length, buffer.get(), size, &converted)) {
      return RefuseText(xdrs, buffer != nullptr);
    }
    return xdr_opaque(xdrs, buffer.get(), n);
  }
  if (!xdr_opaque(xdrs, array, n)) {
    return FALSE;
  }
  const std::size_t length = strnlen(array, n);
  // At least n bytes, so copying n bytes back into the array stays inside the buffer.
  const std::size_t size = std::max<std::size_t>(ConversionBufferSize(length), n);
  HeapText buffer = ZeroedText(size);
  if (!buffer) {
    return FALSE;
  }
  std::size_t converted = 0;
  // Only a successful conversion replaces the array's bytes; otherwise they stay as received.
  if (ToClient(mode, array, length, buffer.get(), size, &converted)) {
    std::memcpy(array, buffer.get(), n);
  }
  // Also a text kept as received (it does not convert) may fill the array.
  array[n - 1] = '\0';
  return TRUE;
}

bool_t xdr_ConvertedString(XDR *xdrs, char **text, uint32_t bound) {
  // Releasing never converts: no session needed, none looked up.
  if (xdrs->x_op == XDR_FREE) {
    kq::rpc::Release(*text);
    *text = nullptr;
    return TRUE;
  }
  const Mode mode = ModeFor(xdrs, Governor::kText);
  if (!mode.allowed) {
    return FALSE;
  }
  // Decoding a text nobody reads converts nothing: a text that cannot be
  // converted is kept as it came anyway.
  if (xdrs->x_op == XDR_DECODE && dropped_range.Covers(text)) {
    *text = nullptr;
    // The string is consumed within the same bound, and the member stays null.
    return SkipString(xdrs, bound);
  }
  if (!mode.convert) {
    // Plain decoding and plain encoding go through different runtime calls.
    return xdrs->x_op == XDR_DECODE ? kq::xdr::DecodeString(xdrs, text, bound)
                                    : kq::xdr::String(xdrs, text, bound);
  }
  if (xdrs->x_op == XDR_ENCODE) {
    if (*text == nullptr) {
      // A null text goes to the runtime unchanged, with no buffer.
      return kq::xdr::String(xdrs, text, bound);
    }
    const std::size_t length = std::strlen(*text);
    const std::size_t size = ConversionBufferSize(length);
    HeapText buffer = ZeroedText(size);
    std::size_t converted = 0;
    if (!buffer || !ToServer(mode, *text, length, buffer.get(), size, &converted)) {
      return RefuseText(xdrs, buffer != nullptr);
    }
    // The converted copy is sent in place of *text, which the caller keeps unchanged; the buffer
    // is released on return.
    char *sent = buffer.get();
    return kq::xdr::String(xdrs, &sent, bound);
  }
  // The string is decoded plainly first and then converted as a whole.
  if (!kq::xdr::String(xdrs, text, bound)) {
    return FALSE;
  }
  if (*text == nullptr) {
    return TRUE;
  }
  const std::size_t length = std::strlen(*text);
  const std::size_t size = ConversionBufferSize(length);
  HeapText buffer = ZeroedText(size);
  if (!buffer) {
    return FALSE;
  }
  std::size_t converted = 0;
  // On success the converted buffer becomes the member and the received text is released; on
  // failure the received text stays and the member still succeeds.
  if (ToClient(mode, *text, length, buffer.get(), size, &converted)) {
    kq::rpc::Release(*text);
    *text = buffer.release();
  }
  return TRUE;
}

bool_t xdr_ConvertedBytes(XDR *xdrs, char **text, uint32_t *length, uint32_t bound) {
  const Mode mode = ModeFor(xdrs, Governor::kBytes);
  if (!mode.allowed) {
    return FALSE;
  }
  if (!mode.convert) {
    return kq::xdr::Bytes(xdrs, text, length, bound);
  }
  if (xdrs->x_op == XDR_ENCODE) {
    if (*text == nullptr) {
      return kq::xdr::Bytes(xdrs, text, length, bound);
    }
    const std::size_t textLength = std::strlen(*text);
    const std::size_t size = ConversionBufferSize(textLength);
    HeapText buffer = ZeroedText(size);
    std::size_t converted = 0;
    if (!buffer || !ToServer(mode, *text, textLength, buffer.get(), size, &converted)) {
      return RefuseText(xdrs, buffer != nullptr);
    }
    // The terminating NUL travels with the text.
    char *sent = buffer.get();
    // converted counts bytes without the NUL: a 4-byte converted text goes out as 5 bytes.
    uint32_t sentLength = static_cast<uint32_t>(converted + 1);
    return kq::xdr::Bytes(xdrs, &sent, &sentLength, bound);
  }
  if (!kq::xdr::Bytes(xdrs, text, length, bound)) {
    return FALSE;
  }
  if (*text == nullptr) {
    return TRUE;
  }
  const std::size_t received = *length;
  const std::size_t size = ConversionBufferSize(received);
  HeapText buffer = ZeroedText(size);
  if (!buffer) {
    return FALSE;
  }
  std::size_t converted = 0;
  // Only the bytes before the first NUL, within the received count, are converted; the member's
  // length becomes the converted count.
  if (ToClient(mode, *text, strnlen(*text, received), buffer.get(), size, &converted)) {
    kq::rpc::Release(*text);
    *text = buffer.release();
    *length = static_cast<uint32_t>(converted);
  }
  return TRUE;
}

bool_t xdr_ConvertedCharVector(XDR *xdrs, char *array, uint32_t n) {
  const Mode mode = ModeFor(xdrs, Governor::kBytes);
  if (!mode.allowed) {
    return FALSE;
  }
  if (!mode.convert) {
    if (!CharVector(xdrs, array, n)) {
      return FALSE;
    }
    TerminateDecoded(xdrs, array, n);
    return TRUE;
  }
  if (xdrs->x_op == XDR_ENCODE) {
    const std::size_t length = strnlen(array, n);
    const std::size_t size = std::max<std::size_t>(ConversionBufferSize(length), n);
    HeapText buffer = ZeroedText(size);
    std::size_t converted = 0;
    // The converted text and its NUL must fit the n-byte vector, so a converted count equal to n
    // is refused.
    if (!buffer || !ToServer(mode, array, length, buffer.get(), size, &converted) ||
        converted >= n) {
      return RefuseText(xdrs, buffer != nullptr);
    }
    // Sends n elements from the buffer, which holds at least n bytes.
    return CharVector(xdrs, buffer.get(), n);
  }
  if (!CharVector(xdrs, array, n)) {
    return FALSE;
  }
  // The array is cut first, so strnlen and the conversion see a terminated text.
  TerminateDecoded(xdrs, array, n);
  const std::size_t length = strnlen(array, n);
  const std::size_t size = ConversionBufferSize(length);
  HeapText buffer = ZeroedText(size);
  if (!buffer) {
    return FALSE;
  }
  std::size_t converted = 0;
  if (!ToClient(mode, array, length, buffer.get(), size, &converted)) {
    return TRUE;
  }
  // A converted text too long for the array with its NUL fails the member instead of being cut.
  if (converted >= n) {
    return FALSE;
  }
  // Copies the converted text together with its NUL.
  std::memcpy(array, buffer.get(), converted + 1);
  return TRUE;
}

bool_t xdr_ConvertedBoundedString(XDR *xdrs, char *buffer, uint32_t size, char *scratch,
                                  std::size_t scratchSize) {
  if (xdrs->x_op == XDR_FREE) {
    return TRUE;
  }
  const Mode mode = ModeFor(xdrs, Governor::kText);
  // A size of 0 leaves no room even for the NUL.
  if (!mode.allowed || size == 0) {
    return FALSE;
  }
  if (xdrs->x_op == XDR_ENCODE) {
    const std::size_t length = strnlen(buffer, size);
    // No NUL within size bytes means the text is longer than size-1 characters and cannot be sent.
    if (length >= size) {
      kq::xdr::NoteEncodeFault(xdrs, kq::xdr::EncodeFault::kTooLong);
      return FALSE;
    }
    char *sent = buffer;
    if (mode.convert) {
      std::size_t converted = 0;
      // The caller's scratch must hold ConversionBufferSize(length) bytes; nothing is allocated
      // here.
      if (scratchSize < ConversionBufferSize(length) ||
          !ToServer(mode, buffer, length, scratch, scratchSize, &converted)) {
        return RefuseText(xdrs, true);
      }
      sent = scratch;
    }
    // The bound size-1 matches the decode side of this filter, which writes at most size-1
    // characters and the NUL.
    return xdr_string(xdrs, &sent, size - 1);
  }
  // Decoded in place: the runtime writes at most size-1 characters and the NUL.
  buffer[0] = '\0';
  char *received = buffer;
  if (!xdr_string(xdrs, &received, size - 1)) {
    return FALSE;
  }
  if (!mode.convert) {
    return TRUE;
  }
  const std::size_t length = std::strlen(buffer);
  std::size_t converted = 0;
  // A scratch that is too small, or a failed conversion, keeps the received text and succeeds.
  if (scratchSize < ConversionBufferSize(length) ||
      !ToClient(mode, buffer, length, scratch, scratchSize, &converted)) {
    return TRUE;
  }
  // A converted count equal to size would leave no room for the NUL.
  if (converted >= size) {
    return FALSE;
  }
  std::memcpy(buffer, scratch, converted + 1);
  return TRUE;
}

bool_t xdr_RawAccessName(XDR *xdrs, char *name) {
  WireSessionView *view = kq::wire::CurrentWireSession();
  if (view == nullptr) {
    // Without a session only releasing succeeds, as with the other text filters.
    return xdrs->x_op == XDR_FREE ? TRUE : FALSE;
  }
  // Holding the text count at 1 makes ModeFor choose plain coding: the name's bytes go as they
  // are, and a decoded name is cut at its last byte.
  kq::wire::ScopedTextCount raw(1);
  return xdr_ConvertedOpaque(xdrs, name, kAccessNameSize);
}

bool_t xdr_Opaque20(XDR *xdrs, char *bytes) {
  // Fixed-length opaque items that need no session and no conversion.
  return xdr_opaque(xdrs, bytes, 20);
}

bool_t xdr_Opaque40(XDR *xdrs, char *bytes) {
  return xdr_opaque(xdrs, bytes, 40);
}

// These filters sit among a record's members: they code no bytes, but raise or lower both counts
// for the members coded after them.
bool_t xdr_SuspendConversion(XDR *xdrs, int *flag) {
  return ChangeCounts(xdrs, flag, +1);
}

bool_t xdr_ResumeConversion(XDR *xdrs, int *flag) {
  return ChangeCounts(xdrs, flag, -1);
}

namespace kq::wire {

// Covers the size bytes from record; member addresses inside that range decode as dropped.
DroppedTextScope::DroppedTextScope(const void *record, std::size_t size)
    : previousBegin_(dropped_range.begin), previousEnd_(dropped_range.end) {
  dropped_range.begin = static_cast<const char *>(record);
  dropped_range.end = dropped_range.begin + size;
}

DroppedTextScope::~DroppedTextScope() {
  // Puts back the enclosing scope's range, so scopes nest.
  dropped_range.begin = previousBegin_;
  dropped_range.end = previousEnd_;
}

}  // namespace kq::wire
