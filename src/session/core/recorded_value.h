// How a call hands its inputs and outputs to call recording without the
// frame knowing their types: each value is a pointer with a tag of its C
// type. The recorder of a call (named by its call-table row) reads them in
// the call's order; TypeTag<T>() tells it which printer a value needs.
#ifndef KQ_SESSION_RECORDED_VALUE_H
#define KQ_SESSION_RECORDED_VALUE_H

#include <cstddef>
#include <type_traits>

namespace kq {

namespace detail {
template <class T>
inline constexpr char kTypeTag = 0;
}  // namespace detail

// The same address for every use of one type, whatever its qualifiers.
template <class T>
constexpr const void *TypeTag() {
  return &detail::kTypeTag<std::remove_cvref_t<T>>;
}

struct RecordedValue {
  // An output's label in the results file; null for an input.
  const char *label;
  const void *type;  // TypeTag of the value's type
  // An input: points at the argument as the call got it (a `const char *`
  // argument gives a `const char *const *`). An output: the caller's output
  // itself, null when the caller passed none.
  const void *value;
  // The size of what `value` points at, so that a reader never reads past it.
  std::size_t size;
};

// A command text handed back behind a pointer (an SQL or process command a
// server returns): printed with its password part masked.
struct CommandText;
constexpr RecordedValue CommandOutput(const char *label, char *const *output) {
  return RecordedValue{label, TypeTag<CommandText>(), output, sizeof(char *)};
}

// The outputs of a call that reads several objects at once, for a results
// section written object by object: the requested list (the call's input
// that names the objects) first, then every output in the order of the
// call's signature, absent ones with a null value. The array and what it
// points at must live until the call returns.
struct SeveralOutputs {
  const RecordedValue *outputs;
  std::size_t count;
};
constexpr RecordedValue SeveralObjectsOutput(const SeveralOutputs *several) {
  return RecordedValue{nullptr, TypeTag<SeveralOutputs>(), several, sizeof *several};
}

// Lists whose C type is another list's but which print otherwise travel
// under tags of their own: a property list (laid out as a field/value list)
// and a sort list (laid out as a permission list).
struct PropertyListTag;
struct SortListTag;
template <class Tag, class T>
constexpr RecordedValue TaggedOutput(const char *label, const T *output) {
  return RecordedValue{label, TypeTag<Tag>(), output, sizeof(T)};
}

template <class T>
constexpr RecordedValue Input(const T &argument) {
  return RecordedValue{nullptr, TypeTag<T>(), &argument, sizeof(T)};
}

template <class T>
constexpr RecordedValue Output(const char *label, const T *output) {
  return RecordedValue{label, TypeTag<T>(), output, sizeof(T)};
}

// A diary text handed back behind a pointer: printed as a diary, entry by
// entry, rather than as one text.
struct DiaryText;
constexpr RecordedValue DiaryOutput(const char *label, char *const *output) {
  return RecordedValue{label, TypeTag<DiaryText>(), output, sizeof(char *)};
}

}  // namespace kq

#endif
