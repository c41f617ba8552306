/*
 * Reads a call's recorded inputs by argument number and returns them typed or as absent. At maps
 * an argument number to its slot and treats out-of-range numbers and null values alike as absent.
 * Text, Number, NumberPointer and Given build on At, and each accepts only the type tags it knows.
 */
#include "recording/call_arguments.h"

namespace kq::recording {
namespace {

template <class T>
bool ReadNumber(const RecordedValue &input, uint32_t *number) {
  // Only an exact tag match counts. A long, for instance, is not read as a number here.
  if (input.type != TypeTag<T>()) return false;
  *number = static_cast<uint32_t>(*static_cast<const T *>(input.value));
  return true;
}

}  // namespace

const RecordedValue *CallArguments::At(int n) const {
  // Inputs start at argument 2, so argument 2 is inputs_[0]. The n < 2 test below runs before
  // index is used, so a wrapped index from a small n is never read.
  const std::size_t index = static_cast<std::size_t>(n - 2);
  if (n < 2 || index >= count_ || inputs_[index].value == nullptr) return nullptr;
  return &inputs_[index];
}

const char *CallArguments::Text(int n) const {
  const RecordedValue *input = At(n);
  if (input == nullptr) return nullptr;
  if (input->type == TypeTag<const char *>() || input->type == TypeTag<char *>())
    return *static_cast<const char *const *>(input->value);
  return nullptr;
}

uint32_t CallArguments::Number(int n) const {
  const RecordedValue *input = At(n);
  uint32_t number = 0;
  if (input != nullptr &&
      (ReadNumber<unsigned int>(*input, &number) || ReadNumber<int>(*input, &number) ||
       ReadNumber<unsigned char>(*input, &number) || ReadNumber<unsigned short>(*input, &number) ||
       ReadNumber<short>(*input, &number) || ReadNumber<signed char>(*input, &number) ||
       ReadNumber<bool>(*input, &number)))
    return number;
  // When no by-value integer type matches, a number passed by pointer is dereferenced instead.
  if (const uint32_t *pointed = NumberPointer(n)) return *pointed;
  return 0;
}

const uint32_t *CallArguments::NumberPointer(int n) const {
  if (const uint32_t *number = Pointer<uint32_t>(n)) return number;
  // An int32_t pointer is read through as unsigned, with the same bits.
  return reinterpret_cast<const uint32_t *>(Pointer<int32_t>(n));
}

bool CallArguments::Given(int n) const {
  const RecordedValue *input = At(n);
  if (input == nullptr) return false;
  // An argument that may be absent is a pointer: its value is the pointer.
  if (input->size != sizeof(const void *)) return true;
  return *static_cast<const void *const *>(input->value) != nullptr;
}

}  // namespace kq::recording
