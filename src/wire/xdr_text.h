// Text primitives of the record filters: text travels in the server's
// character set and arrives in the client's. Each converts only when the
// thread has a current session whose governing suspension count is zero and
// whose two character sets differ; otherwise it codes exactly as the plain
// primitive would. Without a current session they fail (FALSE) and code
// nothing, except that the free operation, which never converts, always
// releases. Conversion buffers come from the C heap, like every decoded
// member.
//
// Encoding fails a member whose text cannot be converted (nothing of it is
// sent); decoding keeps a received text that cannot be converted as it came.
#pragma once

#include <rpc/rpc.h>

#include <cstddef>
#include <cstdint>

// Fixed character array of n bytes sent as opaque (text count). An empty
// array (first byte NUL) is sent unchanged. Converted text of n bytes or
// more is cut to n bytes on encode, and to n-1 bytes and a NUL on decode.
bool_t xdr_ConvertedOpaque(XDR *xdrs, char *array, uint32_t n);

// String with a bound on its converted length (text count).
bool_t xdr_ConvertedString(XDR *xdrs, char **text, uint32_t bound);

// Counted text (byte count): sent with the converted length plus one, so its
// NUL travels; decoded with the length of the text without the NUL.
bool_t xdr_ConvertedBytes(XDR *xdrs, char **text, uint32_t *length, uint32_t bound);

// Character array of n bytes sent as n xdr_char items (byte count); the
// converted text must be shorter than n.
bool_t xdr_ConvertedCharVector(XDR *xdrs, char *array, uint32_t n);

// Buffer of `size` bytes sent as a string of at most size-1 characters (text
// count), converted through `scratch` (at least three bytes per buffer byte).
// The buffer is the caller's: free does nothing.
bool_t xdr_ConvertedBoundedString(XDR *xdrs, char *buffer, uint32_t size, char *scratch,
                                  std::size_t scratchSize);

// The 31-byte access name coded with the text count held at 1 (never
// converted); the count is restored afterwards, also on failure.
bool_t xdr_RawAccessName(XDR *xdrs, char *name);

// Fixed opaque of 20 and 40 bytes, never converted.
bool_t xdr_Opaque20(XDR *xdrs, char *bytes);
bool_t xdr_Opaque40(XDR *xdrs, char *bytes);

namespace kq::wire {

// While one lives on the calling thread, the texts decoded into the `size`
// bytes at `record` are read and checked against their bound, then dropped
// instead of kept: a string (xdr_ConvertedString) is left null, a fixed
// array (xdr_ConvertedOpaque, xdr_RawAccessName) empty. For the texts of a
// reply's control record, which nobody reads. Scopes nest; the one that
// ends gives the thread back the one before it.
class DroppedTextScope {
 public:
  DroppedTextScope(const void *record, std::size_t size);
  ~DroppedTextScope();
  DroppedTextScope(const DroppedTextScope &) = delete;
  DroppedTextScope &operator=(const DroppedTextScope &) = delete;

 private:
  const char *previousBegin_;
  const char *previousEnd_;
};

}  // namespace kq::wire

// Members of a record that code nothing: raise (lower) both suspension
// counts by one and write 0 to *flag when flag is given. FALSE without a
// current session. They run in all three operations so they stay paired.
bool_t xdr_SuspendConversion(XDR *xdrs, int *flag);
bool_t xdr_ResumeConversion(XDR *xdrs, int *flag);
