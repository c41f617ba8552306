// What the tests see of the stand-in XML companion library: the record of
// the calls it received and the answers it gives. A test finds it with
// dlsym(library, "kqtest_xml_standin") on the stand-in it bound.
#pragma once

#include <cstdint>

namespace kq::test {

inline constexpr int kStandinMaxWords = 32;

struct XmlStandinCall {
  const char *function;  // the companion function's name
  int wordCount;
  // The arguments in order, each as a word: pointers as their address,
  // one-byte values as their value.
  std::uintptr_t words[kStandinMaxWords];
};

struct XmlStandinControl {
  // Forgets the record, every answer and the hook (handles stay as they
  // are).
  void (*reset)();
  int (*callCount)();
  // A call of the record, oldest first; valid until the next reset.
  const XmlStandinCall *(*call)(int index);
  // From now on `function` returns `result`; with a warning number above 0
  // it first appends that warning (type 1) to its status list.
  void (*answer)(const char *function, int result, int warningNumber);
  // Parser handles made and not yet released, and made in all.
  int (*handlesAlive)();
  int (*handlesMade)();
  // From now on every call, once recorded, runs `hook` with its record
  // (which holds the arguments it may write through); null for none.
  void (*setHook)(void (*hook)(const XmlStandinCall *call));
};

}  // namespace kq::test

extern "C" using KqtestXmlStandinEntry = const kq::test::XmlStandinControl * (*)();
