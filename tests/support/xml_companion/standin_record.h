// What the generated functions of the stand-in XML companion call: each
// records its name and arguments and gives the answer set for it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "kqapi.h"

#define KQ_STANDIN_EXPORT __attribute__((visibility("default")))

namespace kq::test {

template <typename T>
std::uintptr_t Word(T value) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<std::uintptr_t>(value);
  else
    return static_cast<std::uintptr_t>(value);
}

// Records the call and returns the answer set for `function` (0 unless set).
int RecordWords(const char *function, KQStatusList *status,
                std::initializer_list<std::uintptr_t> words);

template <typename... Args>
int RecordCall(const char *function, KQStatusList *status, Args... args) {
  return RecordWords(function, status, {Word(args)...});
}

}  // namespace kq::test
