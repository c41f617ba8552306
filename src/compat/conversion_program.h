// Runs a conversion program (step_tables.h): fills a record of one layout
// from a record of the adjacent version's layout.
//
// Ownership. Convert makes the target share what it copies with the source:
// texts, lists and nested records the two layouts hold alike are copied as
// pointers, not duplicated. It allocates only what the layouts hold
// differently: an array of converted items, a converted nested object, and
// what a duplicate operation copies. Those are the target's own:
// ReleaseConverted releases them and nothing else.
//  - A request goes down borrowing: the caller's record is never changed and
//    nothing of it is released; the converted record's own parts are
//    released with ReleaseConverted.
//  - A reply goes up taking over: after Convert succeeds, ReleaseTakenOver
//    releases what the older reply held that the converted reply no longer
//    points to (the arrays and objects whose items were converted), so that
//    everything the older reply held now belongs to the converted reply
//    alone, which is released with its layout's filter.
//
// Memory comes from the RPC runtime context (rpc_runtime.h), the same heap
// as decoded records. Every function here is safe on a target that a failed
// Convert left half filled.
#ifndef KQ_COMPAT_CONVERSION_PROGRAM_H
#define KQ_COMPAT_CONVERSION_PROGRAM_H

#include <cstdint>

#include "compat/step_tables.h"

namespace kq::compat {

// Deepest nesting of programs a conversion follows; a record nested deeper
// is refused before the conversion goes further down. A condition or
// assignment tree takes about three programs per level, so the oldest
// layouts carry trees of about 130 levels, fewer than the coder would.
inline constexpr int kMaxConversionDepth = 400;

// Fills the zero-filled `target` from `source`. Returns 0, or the status of
// the first operation that fails: 300 when memory runs out, 288 for a tag the
// target layout cannot carry or a value the caller set in a member it lacks,
// 120150 for a record nested too deeply, 310 for a tag the source layout
// does not know, or a hand-written part's status.
int Convert(uint16_t program, const void *source, void *target);

// Convert for a request record, which is coded, converted again and
// released, but never handed to a caller: the items of a converted list
// whose layout is a union are cleared only as far as the arm their tag
// chooses, the bytes behind it are left as the heap gave them.
int ConvertRequest(uint16_t program, const void *source, void *target);

// Releases what Convert allocated into `target` (not what it shares with the
// source) and leaves those members empty; releasing twice does nothing.
void ReleaseConverted(uint16_t program, void *target);

// After a successful Convert of a reply: releases the arrays and objects of
// `source` whose contents the target took over in converted form.
void ReleaseTakenOver(uint16_t program, void *source);

}  // namespace kq::compat

#endif
