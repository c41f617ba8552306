// Deep copies of decoded records through their own filters.
#pragma once

#include <rpc/xdr.h>

namespace kq::wire {

// Copies `*source` into `*target` by encoding it with `filter` into a scratch
// buffer and decoding that into `target`, which must be cleared. Texts keep
// the bytes they have: the thread's session view, if any, converts nothing
// during the copy. The copy's memory comes from the current runtime context
// (release it with the filter, as a decoded record). On failure (nothing to
// code, no memory, a record the filter refuses) returns false and `target`
// holds nothing.
bool CopyThroughFilter(xdrproc_t filter, void *source, void *target);

}  // namespace kq::wire
