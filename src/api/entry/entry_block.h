// Entry blocks: the compressed XDR coding of an entry list (entry ids with
// their field/value lists) as a server packs the entries of a list into
// blocks. A block is restored whole or not at all: it must inflate, decode
// as one entry list and leave no bytes after it.
//
// Every block comes from a server and is hostile input: inflation grows with
// what the stream actually yields, and the decoding allocates no more than
// the inflated bytes can hold (the XDR runtime's caps).
#ifndef KQ_API_ENTRY_ENTRY_BLOCK_H
#define KQ_API_ENTRY_ENTRY_BLOCK_H

#include <cstdint>

#include "kq/wire_types.h"

namespace kq::entry {

// Restores the entries of one block into `entries`, which the caller then
// owns (FreeKQEntryListFieldValueList). Returns 0, or the message number of
// the failure with `entries` left empty: 160 when the bytes do not inflate,
// 402 when what they inflate to is not exactly one entry list, 154 when
// memory runs out while inflating.
int DecodeEntryBlock(const char *bytes, uint32_t length, KQEntryListFieldValueList *entries);

}  // namespace kq::entry

#endif
