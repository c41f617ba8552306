// Small helpers the exported calls share on their inputs, over the call
// frame: the measure of a call's texts and the neutral form of an input the
// caller left out.
#ifndef KQ_API_CALL_INPUTS_H
#define KQ_API_CALL_INPUTS_H

#include "api/call_frame.h"
#include "checks/control_checks.h"

namespace kq::api {

// The measure of a call's texts, once its control record has passed.
inline checks::TextMeasure MeasureOf(FrameCore &call) {
  return call.texts().measure;
}

// A caller's list or structure, or the empty one.
template <class T>
T OrEmpty(const T *value) {
  return value != nullptr ? *value : T{};
}

}  // namespace kq::api

#endif
