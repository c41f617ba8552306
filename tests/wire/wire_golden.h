// Helpers of the wire tests: reference encodings printed by the Python
// scripts of tests/wire/xdr (made with xdrlib from the protocol's member
// tables), encoding and decoding through a filter in hexadecimal, layouts
// taken by name from the layout registry, and the tag tables of unions.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fake_wire_session.h"
#include "platform/xdr_runtime.h"
#include "support/python_runner.h"
#include "wire/layout_registry.h"

namespace kq::test::wire_golden {

// Text as a Python string literal.
inline std::string PythonString(const std::string &text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') {
      quoted.push_back('\\');
    }
    quoted.push_back(c);
  }
  return quoted + "'";
}

// Runs a script of tests/wire/xdr; what it printed, one "name hex" a line,
// goes into encodings. The runner runs a copy of the script from elsewhere:
// the line put in front tells the script where it lives, so that it imports
// golden_prelude.py from beside it as it does when run by hand. Returns the
// exit status of the script.
inline int RunScript(const std::string &script, std::map<std::string, std::string> &encodings,
                     std::string &output) {
  const std::string path = std::string(KQ_TEST_SOURCE_DIR) + "/wire/xdr/" + script;
  std::ifstream file(path);
  EXPECT_TRUE(file.is_open()) << path;
  std::stringstream text;
  text << "__file__ = " << PythonString(path) << "\n" << file.rdbuf();
  const int status = RunPython(KQ_PYTHON, text.str(), output);
  encodings.clear();
  std::istringstream lines(output);
  std::string name, hex;
  while (lines >> name >> hex) {
    encodings[name] = hex;
  }
  return status;
}

// The reference encodings of one script, name -> hexadecimal bytes. The
// script runs at the first use and its output is kept for the rest of the
// test program (the tests run on one thread); a script that failed is
// reported at every use.
class References {
 public:
  explicit References(std::string script) : script_(std::move(script)) {}

  const std::map<std::string, std::string> &all() const {
    if (!ran_) {
      status_ = RunScript(script_, encodings_, output_);
      ran_ = true;
    }
    EXPECT_EQ(status_, 0) << script_ << ": " << output_;
    return encodings_;
  }

  // One reference, or a text no encoding matches when the script printed
  // none of that name.
  const std::string &get(const std::string &name) const {
    static const std::string missing = "missing reference";
    const auto found = all().find(name);
    return found == all().end() ? missing : found->second;
  }

  // Decodes a reference into a zero-filled T; false when there is no such
  // reference, or the filter fails or leaves bytes unread. The caller
  // frees what was decoded.
  template <typename T>
  bool decode(bool_t (*filter)(XDR *, T *), T *object, const std::string &name) const;

 private:
  std::string script_;
  mutable bool ran_ = false;
  mutable int status_ = 0;
  mutable std::string output_;
  mutable std::map<std::string, std::string> encodings_;
};

// Zero-filled, suitably aligned storage for one object of a layout.
struct Object {
  explicit Object(size_t size)
      : words((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t) + 1) {
    std::memset(words.data(), 0, words.size() * sizeof(std::max_align_t));
  }
  void *get() { return words.data(); }
  std::vector<std::max_align_t> words;
};

// The encoding of object in hexadecimal, or "encode failed".
inline std::string EncodeHex(xdrproc_t filter, void *object) {
  std::vector<uint8_t> bytes;
  if (!Encode(filter, object, bytes)) {
    return "encode failed";
  }
  return ToHex(bytes.data(), bytes.size());
}

template <typename T>
std::string EncodeHex(bool_t (*filter)(XDR *, T *), T *object) {
  return EncodeHex(reinterpret_cast<xdrproc_t>(filter), object);
}

// Decodes bytes into object; the number of bytes the filter read, or -1.
inline int64_t DecodeCounting(xdrproc_t filter, void *object, const std::string &bytes) {
  std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  copy.push_back(0);
  xdr::MemoryStream stream(copy.data(), static_cast<uint32_t>(bytes.size()), XDR_DECODE);
  if (!filter(stream.get(), object, 0)) {
    return -1;
  }
  return stream.position();
}

// Decodes hex into a zero-filled T; false when the filter fails or leaves
// bytes unread. The caller frees what was decoded.
template <typename T>
bool DecodeHex(bool_t (*filter)(XDR *, T *), T *object, const std::string &hex) {
  const std::string raw = FromHex(hex);
  std::vector<uint8_t> copy(raw.begin(), raw.end());
  copy.push_back(0);
  xdr::MemoryStream stream(copy.data(), static_cast<uint32_t>(raw.size()), XDR_DECODE);
  return filter(stream.get(), object) && stream.position() == raw.size();
}

// Releases what a decode left in object.
template <typename T>
void Free(bool_t (*filter)(XDR *, T *), T *object) {
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(filter), object);
}

template <typename T>
bool References::decode(bool_t (*filter)(XDR *, T *), T *object, const std::string &name) const {
  const std::string &hex = get(name);
  return !FromHex(hex).empty() && DecodeHex(filter, object, hex);
}

inline const wire::LayoutInfo &Layout(const std::string &name) {
  const wire::LayoutInfo *layout = wire::FindLayout(name);
  if (layout == nullptr) {
    ADD_FAILURE() << "no layout " << name;
    static const wire::LayoutInfo none{"none", nullptr, 0, nullptr};
    return none;
  }
  return *layout;
}

// Decodes the hexadecimal bytes with the named layout and encodes the result
// again: the same hexadecimal text when the layout reads every byte and
// writes them back, else what went wrong.
inline std::string Reencode(const std::string &layoutName, const std::string &hex) {
  const wire::LayoutInfo &layout = Layout(layoutName);
  if (layout.filter == nullptr) {
    return "no layout";
  }
  const std::string bytes = FromHex(hex);
  Object object(layout.size);
  const int64_t read = DecodeCounting(layout.filter, object.get(), bytes);
  std::string result;
  if (read < 0) {
    result = "decode failed";
  } else if (static_cast<size_t>(read) != bytes.size()) {
    result =
        "decode read " + std::to_string(read) + " of " + std::to_string(bytes.size()) + " bytes";
  } else {
    result = EncodeHex(layout.filter, object.get());
  }
  xdr::FreeDecoded(layout.filter, object.get());
  return result;
}

// Every reference, labelled "<layout><separator><case>" (or just the
// layout's name), decodes with its layout and encodes back to its own bytes.
inline void ExpectEachReencodes(const std::map<std::string, std::string> &golden,
                                char separator = ':') {
  for (const auto &[label, hex] : golden) {
    SCOPED_TRACE(label);
    EXPECT_EQ(Reencode(label.substr(0, label.find(separator)), hex), hex);
  }
}

// Each encoding made in C, name -> how to make it, equals the reference of
// that name; a case with no reference ends the check.
inline void ExpectBuiltMatchReferences(
    const std::map<std::string, std::function<std::string()>> &cases,
    const std::map<std::string, std::string> &golden) {
  for (const auto &[name, encode] : cases) {
    SCOPED_TRACE(name);
    ASSERT_EQ(golden.count(name), 1u);
    EXPECT_EQ(encode(), golden.at(name));
  }
}

// The tags a union layout accepts. A tag outside `accepted` must fail on
// encode (a zero-filled object with that tag) and on decode (the tag followed
// by zero bytes). A tag in it must encode (after `prepare`, which may make
// the arm's zero value encodable) and decode back from what was encoded.
// The discriminant is the union's first member.
struct TagTable {
  std::string layout;
  std::set<uint32_t> accepted;
  std::function<void(void *object, uint32_t tag)> prepare;
};

inline void ExpectTagTable(const TagTable &table, uint32_t highestTried) {
  SCOPED_TRACE(table.layout);
  const wire::LayoutInfo &layout = Layout(table.layout);
  if (layout.filter == nullptr) {
    return;
  }
  std::vector<uint32_t> tags;
  for (uint32_t tag = 0; tag <= highestTried; ++tag) {
    tags.push_back(tag);
  }
  tags.push_back(99);
  tags.push_back(0xFFFFFFFFu);
  for (uint32_t tag : tags) {
    SCOPED_TRACE("tag " + std::to_string(tag));
    const bool accepted = table.accepted.count(tag) != 0;
    Object object(layout.size);
    std::memcpy(object.get(), &tag, sizeof tag);
    if (accepted && table.prepare) {
      table.prepare(object.get(), tag);
    }
    std::vector<uint8_t> bytes;
    const bool encoded = Encode(layout.filter, object.get(), bytes);
    EXPECT_EQ(encoded, accepted);
    if (!encoded) {
      bytes.assign(256, 0);
      const uint32_t wireTag = htonl(tag);
      std::memcpy(bytes.data(), &wireTag, sizeof wireTag);
    }
    Object decoded(layout.size);
    EXPECT_EQ(
        DecodeCounting(layout.filter, decoded.get(), std::string(bytes.begin(), bytes.end())) >= 0,
        accepted);
    xdr::FreeDecoded(layout.filter, decoded.get());
    // What the test put into the object is the test's; nothing was allocated.
  }
}

}  // namespace kq::test::wire_golden
