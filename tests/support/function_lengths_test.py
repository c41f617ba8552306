#!/usr/bin/env python3
"""The function-length report finds each function and counts it from its
name's line to its closing brace, whatever braces hide in literals, comments,
directives, lambdas and initialiser lists."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import function_lengths  # noqa: E402

SAMPLE = r'''#include <vector>
#define OPEN {
namespace outer {
namespace {
struct Holder {
  Holder(int x) : x_(x), y_{2} {
    Touch();
  }
  int Get() const noexcept { return x_; }
  int x_, y_;
};
const auto kHeld = [](int) {
  return 1;
};
}  // namespace
extern "C" {
int Exported(int a,
             int b) {
  auto inner = [&] {
    if (a) { return "}"; }
    return R"x(})x";
  };
  char c = '}';
  /* } */ // }
  return 1'000;
}
}
template <typename T>
auto Trailing(T t) -> std::vector<int> {
  return {t};
}
bool operator==(const Holder &, const Holder &) {
  return true;
}
}  // namespace outer
'''


class FunctionLengthsTest(unittest.TestCase):
    def test_counts_each_function_from_its_name_to_its_closing_brace(self):
        with tempfile.NamedTemporaryFile('w', suffix='.cpp', delete=False) as handle:
            handle.write(SAMPLE)
        try:
            found = {(name, line): length
                     for length, _, line, name in function_lengths.lengths_in_file(handle.name)}
        finally:
            os.unlink(handle.name)
        self.assertEqual(found, {('Holder', 6): 3, ('Get', 9): 1, ('Exported', 17): 10,
                                 ('Trailing', 29): 3, ('operator==', 32): 3})


if __name__ == '__main__':
    unittest.main()
