// Helpers of the wire tests that check layouts by name (from the layout
// registry) against reference encodings made with Python's xdrlib, and the
// tag tables of unions.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fake_wire_session.h"
#include "platform/xdr_runtime.h"
#include "support/python_runner.h"
#include "wire/layout_registry.h"

namespace kq::test::layout_cases {

// Name -> hexadecimal bytes, as printed by a script of tests/wire/xdr.
inline std::map<std::string, std::string> Golden(const std::string &script) {
    std::ifstream file(std::string(KQ_TEST_SOURCE_DIR) + "/wire/xdr/" + script);
    std::stringstream text;
    text << file.rdbuf();
    std::string output;
    EXPECT_EQ(RunPython(KQ_PYTHON, text.str(), output), 0) << output;
    std::map<std::string, std::string> encodings;
    std::istringstream lines(output);
    std::string name, hex;
    while (lines >> name >> hex) {
        encodings[name] = hex;
    }
    return encodings;
}

// Zero-filled, aligned storage for one object of a layout.
struct Object {
    explicit Object(size_t size) : words(size / sizeof(std::max_align_t) + 1) {
        std::memset(words.data(), 0, words.size() * sizeof(std::max_align_t));
    }
    void *get() { return words.data(); }
    std::vector<std::max_align_t> words;
};

inline const wire::LayoutInfo &Layout(const std::string &name) {
    const wire::LayoutInfo *layout = wire::FindLayout(name);
    if (layout == nullptr) {
        ADD_FAILURE() << "no layout " << name;
        static const wire::LayoutInfo none{"none", nullptr, 0, nullptr};
        return none;
    }
    return *layout;
}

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
        result = "decode read " + std::to_string(read) + " of " + std::to_string(bytes.size()) + " bytes";
    } else {
        result = EncodeHex(layout.filter, object.get());
    }
    xdr::FreeDecoded(layout.filter, object.get());
    return result;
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
        EXPECT_EQ(DecodeCounting(layout.filter, decoded.get(), std::string(bytes.begin(), bytes.end())) >= 0,
                  accepted);
        xdr::FreeDecoded(layout.filter, decoded.get());
        // What the test put into the object is the test's; nothing was allocated.
    }
}

}  // namespace kq::test::layout_cases
