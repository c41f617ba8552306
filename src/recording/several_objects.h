// The results section of the calls that read several objects at once
// (forms, fields, views, character menus, filters, escalations, active
// links, containers, images, entry points, external field candidates): per
// object, its name or id, whether it exists and, when it does, each of its
// parts the caller asked for, from the outputs the call hands over (see
// SeveralOutputs).
#ifndef KQ_RECORDING_SEVERAL_OBJECTS_H
#define KQ_RECORDING_SEVERAL_OBJECTS_H

#include "recording/print_scalars.h"
#include "session/core/recorded_value.h"

namespace kq::recording {

// Writes the per-object sections of the call; false when the call has no
// row (nothing is written then).
bool PrintSeveralObjects(Out &out, const char *callName, const SeveralOutputs &several);

}  // namespace kq::recording

#endif
