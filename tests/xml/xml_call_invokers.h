// Every exported XML call, callable by name with its arguments given as
// words ([1] to [N] in words[1] to words[N]; words[0] is not used). The
// table is generated from the bridge's table of calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>

#include "kqapi.h"

namespace kq::test {

struct XmlCallInvoker {
  const char *name;
  int arguments;
  int (*invoke)(const std::uintptr_t *words);
};

extern const XmlCallInvoker kXmlCallInvokers[];
extern const std::size_t kXmlCallInvokerCount;

template <typename T>
T FromWord(std::uintptr_t word) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(word);
  else
    return static_cast<T>(word);
}

template <typename... Params>
int CallWithWords(int (*function)(Params...), const std::uintptr_t *words) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return function(FromWord<Params>(words[I + 1])...);
  }
  (std::index_sequence_for<Params...>{});
}

template <auto Function>
int InvokeWithWords(const std::uintptr_t *words) {
  return CallWithWords(Function, words);
}

}  // namespace kq::test
