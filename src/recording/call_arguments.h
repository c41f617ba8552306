// The inputs a call hands to its recorder, read by argument number.
//
// A call records its arguments from the second on (the first is the control
// record, the last the status list), in the order of its signature; a call
// may stop before its trailing outputs. Each input carries the tag of its C
// type, so a recorder reads an argument only as the type it expects: a
// mismatch reads as a missing argument, never as memory of another type.
#ifndef KQ_RECORDING_CALL_ARGUMENTS_H
#define KQ_RECORDING_CALL_ARGUMENTS_H

#include <cstddef>
#include <cstdint>

#include "session/core/recorded_value.h"

namespace kq::recording {

class CallArguments {
 public:
  CallArguments(const RecordedValue *inputs, std::size_t count) : inputs_(inputs), count_(count) {}

  // Argument n (the control record is 1) as a pointer to T, passed as a
  // pointer or as the value itself; null when absent or of another type.
  template <class T>
  const T *Pointer(int n) const {
    const RecordedValue *input = At(n);
    if (input == nullptr) return nullptr;
    if (input->type == TypeTag<T *>() || input->type == TypeTag<const T *>())
      return *static_cast<const T *const *>(input->value);
    if (input->type == TypeTag<T>()) return static_cast<const T *>(input->value);
    return nullptr;
  }
  // A text argument (const or not); null when absent.
  const char *Text(int n) const;
  // A number passed by value (any integer type of 32 bits or less); 0 when
  // absent.
  uint32_t Number(int n) const;
  // A number passed by pointer; null when absent.
  const uint32_t *NumberPointer(int n) const;
  // True when the argument was passed and is not a null pointer.
  bool Given(int n) const;

 private:
  const RecordedValue *At(int n) const;

  const RecordedValue *inputs_;
  std::size_t count_;
};

}  // namespace kq::recording

#endif
