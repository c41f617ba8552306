// An XDR stream of records on a byte transport (ONC RPC record marking,
// RFC 5531 section 11): what is encoded goes out in fragments, each behind
// a four-byte header of its length and a last-fragment bit; what is decoded
// is read fragment by fragment, without the headers.
//
// Reading is shaped for large replies: a block of bytes that the buffer
// does not hold is read from the transport straight into its destination,
// and the buffer grows from a small block to a larger one only while the
// fragment under way announces more than it holds (the growth is bounded
// by a constant, whatever a fragment announces). Writing buffers a small
// block and sends a fragment whenever it fills.
//
// Ownership: the stream owns its buffers, not the transport. Thread rules:
// one thread at a time.
#pragma once

#include <rpc/rpc.h>

#include <cstddef>
#include <cstdint>

namespace kq::rpc {

class RecordStream {
 public:
  // Moves at most `length` (at least one) bytes between the transport and
  // `buffer`: the number moved (at least one), or -1 when the transport
  // failed; a write moves all `length` bytes or fails.
  using Transfer = int (*)(void *handle, char *buffer, int length);

  RecordStream() = default;
  ~RecordStream();
  RecordStream(const RecordStream &) = delete;
  RecordStream &operator=(const RecordStream &) = delete;

  // Sets the stream up on a transport; false when memory runs out. The
  // caller sets the operation (xdr()->x_op) before coding.
  bool Open(void *handle, Transfer read, Transfer write);
  XDR *xdr() { return &xdrs_; }

  // Sends what was encoded since the last record as the record's last
  // fragment. False when the transport failed.
  bool EndRecord();
  // Holds the record about to be encoded until it ends: once it fills the
  // send block, encoding it fails (Overflowed) instead of sending a fragment.
  void HoldRecord();
  bool Overflowed() const { return overflowed_; }
  // Forgets what was encoded since the last record, when none of it has been
  // sent (it was held, or fits the send block): true then. False when a
  // fragment of it has gone out, which the record's end must follow.
  bool DiscardRecord();
  // Passes over what is left of the record being read (all of it when none
  // was begun) and stands at the start of the next. False when the
  // transport failed.
  bool SkipRecord();

 private:
  friend struct RecordStreamOperations;

  bool GetBytes(char *destination, std::size_t length);
  bool PutBytes(const char *source, std::size_t length);
  int32_t *Inline(std::size_t length);
  bool Flush(bool last);
  bool NextFragment();
  bool Fill();
  void Grow(std::size_t wanted);

  XDR xdrs_{};
  void *handle_ = nullptr;
  Transfer read_ = nullptr;
  Transfer write_ = nullptr;

  // Received bytes not yet decoded lie in [inFinger_, inEnd_); they may run
  // on past the fragment, into the next.
  char *in_ = nullptr;
  std::size_t inSize_ = 0;
  char *inFinger_ = nullptr;
  char *inEnd_ = nullptr;
  uint32_t fragmentLeft_ = 0;  // bytes of the fragment under way not yet taken
  bool lastFragment_ = true;   // the fragment under way ends its record

  // The fragment being encoded: its header's place, then its bytes.
  char *out_ = nullptr;
  char *outFinger_ = nullptr;
  bool held_ = false;        // the record under way may not send a fragment
  bool overflowed_ = false;  // it filled the block while held
  bool sent_ = false;        // a fragment of it has gone out
};

}  // namespace kq::rpc
