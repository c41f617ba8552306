/*
 * Implements RecordStream on the caller's read and write functions, with the XDR routines entering
 * through the kOperations table, whose entries find the stream through x_private. Words take a
 * fast path when they are already buffered or fit the send block; other data goes through GetBytes
 * and PutBytes, which cross fragment and buffer boundaries. Reading takes headers with
 * NextFragment and refills with Fill, while writing sends a non-last fragment through Flush
 * whenever the send block fills, and the last fragment at EndRecord. After Open, reads fail until
 * SkipRecord has cleared lastFragment_.
 */
#include "platform/record_stream.h"

#include <arpa/inet.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace kq::rpc {
namespace {

// The top bit of a fragment header marks the fragment that ends its record; the other 31 bits give
// its length.
constexpr uint32_t kLastFragment = 0x80000000u;
constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kUnitBytes = 4;
// The receive buffer of a connection: a small block, and a larger one
// once a fragment announces more than the small one holds. The larger one
// stays modest, so that a reply whose decoding runs over its budget is
// given up while most of it is still to come; blocks of bytes larger than
// the buffer bypass it.
constexpr std::size_t kSmallBlock = 4096;
constexpr std::size_t kLargeBlock = 16 * 1024;
// The fragment being sent, header included.
constexpr std::size_t kSendBlock = 4096;

// Inline hands out an int32_t pointer into a buffer, so the place must sit on a four-byte
// boundary.
bool Aligned(const char *place) {
  return reinterpret_cast<uintptr_t>(place) % kUnitBytes == 0;
}

}  // namespace

// The stream's entries for the XDR routines.
struct RecordStreamOperations {
  static RecordStream &Of(XDR *xdrs) { return *static_cast<RecordStream *>(xdrs->x_private); }

  static bool_t GetLong(XDR *xdrs, long *value) {
    RecordStream &stream = Of(xdrs);
    uint32_t word = 0;
    // Fast path: the whole word lies both in the fragment and in the buffer, so no header is read
    // and no refill is done.
    if (stream.fragmentLeft_ >= kUnitBytes &&
        static_cast<std::size_t>(stream.inEnd_ - stream.inFinger_) >= kUnitBytes) {
      std::memcpy(&word, stream.inFinger_, kUnitBytes);
      stream.inFinger_ += kUnitBytes;
      stream.fragmentLeft_ -= kUnitBytes;
    } else if (!stream.GetBytes(reinterpret_cast<char *>(&word), kUnitBytes)) {
      return FALSE;
    }
    *value = static_cast<long>(ntohl(word));
    return TRUE;
  }
  static bool_t PutLong(XDR *xdrs, const long *value) {
    RecordStream &stream = Of(xdrs);
    const uint32_t word = htonl(static_cast<uint32_t>(*value));
    // Most words fit the fragment under way: no loop, no flush.
    if (static_cast<std::size_t>(stream.out_ + kSendBlock - stream.outFinger_) >= kUnitBytes) {
      std::memcpy(stream.outFinger_, &word, kUnitBytes);
      stream.outFinger_ += kUnitBytes;
      return TRUE;
    }
    // A word that does not fit goes through PutBytes, which sends the full fragment first, or
    // fails when the record is held.
    return stream.PutBytes(reinterpret_cast<const char *>(&word), kUnitBytes) ? TRUE : FALSE;
  }
  static bool_t GetBytes(XDR *xdrs, char *bytes, u_int length) {
    return Of(xdrs).GetBytes(bytes, length) ? TRUE : FALSE;
  }
  static bool_t PutBytes(XDR *xdrs, const char *bytes, u_int length) {
    return Of(xdrs).PutBytes(bytes, length) ? TRUE : FALSE;
  }
  // A record stream has no position to tell or set.
  static u_int GetPosition(XDR *) { return 0; }
  static bool_t SetPosition(XDR *, u_int) { return FALSE; }
  static int32_t *Inline(XDR *xdrs, u_int length) { return Of(xdrs).Inline(length); }
  // The stream's owner releases it.
  static void Destroy(XDR *) {}
  static bool_t Control(XDR *, int, void *) { return FALSE; }

  // The table type the XDR routines call through (declared inside XDR).
  using Table = std::remove_const_t<std::remove_pointer_t<decltype(XDR::x_ops)>>;
  static const Table kOperations;
};

// The table is initialized by position, so its order must follow the fields of the XDR operation
// table.
const RecordStreamOperations::Table RecordStreamOperations::kOperations = {
    RecordStreamOperations::GetLong,     RecordStreamOperations::PutLong,
    RecordStreamOperations::GetBytes,    RecordStreamOperations::PutBytes,
    RecordStreamOperations::GetPosition, RecordStreamOperations::SetPosition,
    RecordStreamOperations::Inline,      RecordStreamOperations::Destroy,
    RecordStreamOperations::Control,
};

RecordStream::~RecordStream() {
  std::free(in_);
  std::free(out_);
}

bool RecordStream::Open(void *handle, Transfer read, Transfer write) {
  in_ = static_cast<char *>(std::malloc(kSmallBlock));
  out_ = static_cast<char *>(std::malloc(kSendBlock));
  // On failure, any buffer that was allocated is freed by the destructor.
  if (in_ == nullptr || out_ == nullptr) return false;
  handle_ = handle;
  read_ = read;
  write_ = write;
  inSize_ = kSmallBlock;
  inFinger_ = inEnd_ = in_;
  // The first four bytes of the send block are kept for the header that Flush writes.
  outFinger_ = out_ + kHeaderBytes;
  fragmentLeft_ = 0;
  // With nothing left of the fragment and the last fragment ended, GetBytes fails until SkipRecord
  // clears this flag.
  lastFragment_ = true;
  xdrs_.x_op = XDR_ENCODE;
  xdrs_.x_ops = &RecordStreamOperations::kOperations;
  xdrs_.x_private = this;
  return true;
}

void RecordStream::Grow(std::size_t wanted) {
  // The buffer grows once, only while the fragment left exceeds the current size: 10000 bytes left
  // with 4096 held grows it to 16384, and 20000 bytes left also stops at 16384.
  if (wanted <= inSize_ || inSize_ >= kLargeBlock) return;
  // Only an empty buffer grows: nothing is moved.
  char *larger = static_cast<char *>(std::malloc(kLargeBlock));
  if (larger == nullptr) return;  // the small block still serves
  std::free(in_);
  in_ = inFinger_ = inEnd_ = larger;
  inSize_ = kLargeBlock;
}

bool RecordStream::Fill() {
  // Fill runs only when the buffered bytes are used up, so Grow may replace the block.
  Grow(fragmentLeft_);
  // A read may run past the fragment into the next header; those bytes stay buffered for
  // NextFragment.
  const int got = read_(handle_, in_, static_cast<int>(inSize_));
  if (got <= 0) return false;
  inFinger_ = in_;
  inEnd_ = in_ + got;
  return true;
}

bool RecordStream::NextFragment() {
  unsigned char header[kHeaderBytes];
  // A header may be split across two reads, so it is gathered piece by piece.
  for (std::size_t taken = 0; taken < kHeaderBytes;) {
    if (inFinger_ == inEnd_ && !Fill()) return false;
    const std::size_t piece =
        std::min(kHeaderBytes - taken, static_cast<std::size_t>(inEnd_ - inFinger_));
    std::memcpy(header + taken, inFinger_, piece);
    inFinger_ += piece;
    taken += piece;
  }
  const uint32_t word = (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) |
                        (uint32_t{header[2]} << 8) | header[3];
  lastFragment_ = (word & kLastFragment) != 0;
  // For example, 0x80000010 ends the record and carries 16 bytes, while 0x00001000 carries 4096
  // bytes with more fragments to follow.
  fragmentLeft_ = word & ~kLastFragment;
  return true;
}

bool RecordStream::GetBytes(char *destination, std::size_t length) {
  while (length > 0) {
    if (fragmentLeft_ == 0) {
      // At the end of a record's last fragment the read fails rather than read on into the next
      // record.
      if (lastFragment_ || !NextFragment()) return false;
      continue;
    }
    std::size_t piece = std::min<std::size_t>(length, fragmentLeft_);
    const auto buffered = static_cast<std::size_t>(inEnd_ - inFinger_);
    if (buffered > 0) {
      piece = std::min(piece, buffered);
      std::memcpy(destination, inFinger_, piece);
      inFinger_ += piece;
    } else if (piece >= inSize_) {
      // More than a buffer's worth: straight into its place.
      const int got =
          read_(handle_, destination, static_cast<int>(std::min<std::size_t>(piece, INT_MAX)));
      // A short read is fine, because the loop asks again for what is left; Transfer's int length
      // caps each request at INT_MAX.
      if (got <= 0) return false;
      piece = static_cast<std::size_t>(got);
    } else {
      // Requests smaller than the buffer go through it, after Fill has grown it if a large
      // fragment is under way.
      if (!Fill()) return false;
      continue;
    }
    destination += piece;
    length -= piece;
    fragmentLeft_ -= static_cast<uint32_t>(piece);
  }
  return true;
}

bool RecordStream::PutBytes(const char *source, std::size_t length) {
  while (length > 0) {
    const auto room = static_cast<std::size_t>(out_ + kSendBlock - outFinger_);
    // When the send block is full, a held record fails and is marked overflowed; otherwise the
    // block goes out as a non-last fragment.
    if (room == 0) {
      if (held_) {
        overflowed_ = true;
        return false;
      }
      if (!Flush(false)) return false;
      // Once a fragment has gone out it cannot be taken back, so DiscardRecord now refuses.
      sent_ = true;
      continue;
    }
    const std::size_t piece = std::min(room, length);
    std::memcpy(outFinger_, source, piece);
    outFinger_ += piece;
    source += piece;
    length -= piece;
  }
  return true;
}

int32_t *RecordStream::Inline(std::size_t length) {
  if (xdrs_.x_op == XDR_ENCODE) {
    // Encoding: the whole length must fit the send block as it stands, because Inline never
    // flushes; null makes the XDR routine code the items one by one.
    if (static_cast<std::size_t>(out_ + kSendBlock - outFinger_) < length || !Aligned(outFinger_))
      return nullptr;
    char *place = outFinger_;
    outFinger_ += length;
    return reinterpret_cast<int32_t *>(place);
  }
  // Decoding: the bytes must lie within both the fragment and the buffer, because Inline neither
  // refills nor reads a header.
  if (xdrs_.x_op != XDR_DECODE || fragmentLeft_ < length ||
      static_cast<std::size_t>(inEnd_ - inFinger_) < length || !Aligned(inFinger_))
    return nullptr;
  char *place = inFinger_;
  inFinger_ += length;
  fragmentLeft_ -= static_cast<uint32_t>(length);
  return reinterpret_cast<int32_t *>(place);
}

bool RecordStream::Flush(bool last) {
  // The body length excludes the header, so a full 4096-byte block gives 4092.
  const auto length = static_cast<uint32_t>(outFinger_ - out_ - kHeaderBytes);
  const uint32_t header = htonl(length | (last ? kLastFragment : 0));
  std::memcpy(out_, &header, kHeaderBytes);
  const auto total = static_cast<int>(outFinger_ - out_);
  // The block is reset before the write, so a failed write still drops the fragment.
  outFinger_ = out_ + kHeaderBytes;
  return write_(handle_, out_, total) == total;
}

bool RecordStream::EndRecord() {
  // An empty body still sends a four-byte header that has only the last bit set.
  held_ = overflowed_ = sent_ = false;
  return Flush(true);
}

void RecordStream::HoldRecord() {
  held_ = true;
  overflowed_ = false;
}

bool RecordStream::DiscardRecord() {
  if (sent_) return false;
  outFinger_ = out_ + kHeaderBytes;
  held_ = overflowed_ = false;
  return true;
}

bool RecordStream::SkipRecord() {
  // Drains the fragment under way, then reads and drains each further fragment until the last one
  // is empty; right after Open the loop does not run at all.
  while (fragmentLeft_ > 0 || !lastFragment_) {
    while (fragmentLeft_ > 0) {
      if (inFinger_ == inEnd_ && !Fill()) return false;
      const std::size_t piece =
          std::min<std::size_t>(fragmentLeft_, static_cast<std::size_t>(inEnd_ - inFinger_));
      inFinger_ += piece;
      fragmentLeft_ -= static_cast<uint32_t>(piece);
    }
    if (!lastFragment_ && !NextFragment()) return false;
  }
  // The next read begins with a fragment header.
  lastFragment_ = false;
  return true;
}

}  // namespace kq::rpc
