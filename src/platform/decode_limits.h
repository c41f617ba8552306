// Limits on what a server may make the library do while decoding its replies,
// and on how deep the trees a caller builds may nest. Every reply is hostile
// input: these caps keep a malformed or malicious reply from exhausting the
// stack or the heap. Decoders name the limit they apply; all such limits live
// here so that they can be reviewed together.
#pragma once

#include <cstdint>

namespace kq::limits {

// Nesting of pointers and counted arrays while coding one record. Recursive
// types (condition trees, operand trees, nested menus) go one level deeper per
// node, so a reply cannot drive the decoder into a stack overflow.
inline constexpr uint32_t kMaxCodingDepth = 4000;

// How deep a tree a caller builds (a qualifier with its operands, an
// assignment, a multi-form query) may nest, in the levels the coder counts:
// each record reached through a pointer, each non-empty list. A request opens
// a few levels of its own around a tree (about 35 for a query menu 15 levels
// down), and the values at its leaves up to three more; the reserve keeps
// every tree the checks accept within kMaxCodingDepth, so that it can be
// sent. The walks of a caller's tree that recurse refuse one deeper than
// this before they recurse (platform/tree_depth.h).
inline constexpr uint32_t kTreeDepthReserve = 64;
inline constexpr uint32_t kMaxTreeDepth = kMaxCodingDepth - kTreeDepthReserve;

// Every XDR item occupies at least four bytes, so a counted array of n
// elements needs at least 4 * n bytes still to arrive.
inline constexpr uint32_t kMinEncodedElementBytes = 4;

// Largest block allocated ahead of the bytes that have actually arrived when a
// string or byte block is read from a stream whose remaining length is not
// known (a record-marked TCP stream). The allocation grows as the bytes
// arrive, so an announced length costs at most this much before the stream
// proves it. Only one such block is open at a time.
inline constexpr uint32_t kMaxAllocationAhead = 64 * 1024;

// First block of a counted array's elements on a stream whose length is not
// known (at least one element); the block doubles as the elements arrive.
// Arrays nest, one open inside an element of another, so what an announced
// count claims ahead is kept small. (On a memory stream a count is checked
// against the bytes left that open arrays have not claimed, and the block
// is allocated at once.)
inline constexpr uint32_t kArrayFirstBlockBytes = 1024;

// A universal address from a port mapper ("1.2.3.4.5.6", or an IPv6 address
// with the two port numbers appended) fits easily.
inline constexpr uint32_t kMaxUniversalAddressLength = 128;

// What decoding one reply may allocate: this many bytes of memory for every
// byte of the reply read so far, plus the fixed allowance below. Counts and
// lengths a reply announces do not raise it; only bytes that arrived do. A
// legitimate reply stays well inside (the largest ratio of a record's memory
// to its encoding is about 64, an empty name of 255 bytes sent in four).
inline constexpr uint64_t kReplyMemoryPerByte = 64;
inline constexpr uint64_t kReplyMemoryAllowance = uint64_t{16} << 20;

// Default of the ReplyLimit setting: the most bytes one reply may bring.
inline constexpr uint64_t kDefaultReplyLimit = uint64_t{512} << 20;

// Default of the InflateLimit setting: the most bytes inflating compressed
// data may produce where the protocol announces no size with it.
inline constexpr uint64_t kDefaultInflateLimit = uint64_t{256} << 20;

}  // namespace kq::limits
