// Compression of attachments and compressed replies, checked against
// Python's zlib in both directions.
#include "platform/compression.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/inflation_bomb.h"
#include "support/python_runner.h"
#include "support/scoped_environment.h"

namespace kq::platform {
namespace {

std::string Sample(size_t length) {
  std::string bytes;
  bytes.reserve(length);
  uint32_t state = 12345;
  for (size_t i = 0; i < length; ++i) {
    state = state * 1103515245u + 12345u;
    // Half text-like, half noise: something to compress, something not.
    bytes.push_back(i % 2 == 0 ? static_cast<char>('a' + (i / 7) % 26)
                               : static_cast<char>(state >> 24));
  }
  return bytes;
}

std::string Python(const std::string &script) {
  std::string output;
  EXPECT_EQ(test::RunPython(KQ_PYTHON, script, output), 0) << script;
  return output;
}

struct Owned {
  char *bytes = nullptr;
  size_t length = 0;
  ~Owned() { std::free(bytes); }
  std::string str() const { return std::string(bytes, length); }
};

TEST(Compression, PythonInflatesWhatWeCompress) {
  for (size_t length : {size_t{0}, size_t{1}, size_t{1000}, size_t{100000}}) {
    const std::string plain = Sample(length);
    Owned compressed;
    ASSERT_EQ(CompressBuffer(plain.data(), plain.size(), &compressed.bytes, &compressed.length),
              CompressionResult::Ok);
    const std::string check = Python(
        "import zlib, hashlib\n"
        "d = zlib.decompress(bytes.fromhex('" +
        test::ToHex(compressed.bytes, compressed.length) +
        "'))\nprint(len(d), hashlib.sha256(d).hexdigest())\n");
    const std::string expected =
        Python("import hashlib\nd = bytes.fromhex('" + test::ToHex(plain.data(), plain.size()) +
               "')\nprint(len(d), hashlib.sha256(d).hexdigest())\n");
    EXPECT_EQ(check, expected) << length;
  }
}

TEST(Compression, WeInflateWhatPythonCompresses) {
  for (int level : {0, 1, 9}) {
    const std::string plain = Sample(200000);
    const std::string hex = Python("import zlib\nprint(zlib.compress(bytes.fromhex('" +
                                   test::ToHex(plain.data(), plain.size()) + "'), " +
                                   std::to_string(level) + ").hex())\n");
    const std::string compressed = test::FromHex(hex.substr(0, hex.size() - 1));
    Owned inflated;
    // No announced size, the exact one, and one far larger.
    for (size_t announced : {size_t{0}, plain.size(), size_t{1} << 30}) {
      ASSERT_EQ(InflateBuffer(compressed.data(), compressed.size(), announced, &inflated.bytes,
                              &inflated.length),
                CompressionResult::Ok);
      EXPECT_EQ(inflated.str(), plain);
      EXPECT_EQ(inflated.bytes[inflated.length], '\0');
      std::free(inflated.bytes);
      inflated.bytes = nullptr;
    }
  }
}

TEST(Compression, DamagedStreamsAreRefused) {
  const std::string plain = Sample(5000);
  Owned compressed;
  ASSERT_EQ(CompressBuffer(plain.data(), plain.size(), &compressed.bytes, &compressed.length),
            CompressionResult::Ok);
  for (size_t cut : {size_t{0}, size_t{1}, compressed.length / 2, compressed.length - 1}) {
    Owned inflated;
    EXPECT_EQ(InflateBuffer(compressed.bytes, cut, plain.size(), &inflated.bytes, &inflated.length),
              CompressionResult::BadData)
        << cut;
    EXPECT_EQ(inflated.bytes, nullptr);
  }
  std::string flipped = compressed.str();
  flipped[flipped.size() / 2] ^= 0x55;
  Owned inflated;
  EXPECT_NE(InflateBuffer(flipped.data(), flipped.size(), 0, &inflated.bytes, &inflated.length),
            CompressionResult::Ok);
  const std::string garbage = "not zlib at all";
  EXPECT_EQ(InflateBuffer(garbage.data(), garbage.size(), 0, &inflated.bytes, &inflated.length),
            CompressionResult::BadData);
}

// A small stream that inflates to much more than its size grows its output
// as the bytes come; the result is exact.
TEST(Compression, HighlyCompressedStreamsInflateWhole) {
  const std::string zeros(8 << 20, '\0');
  Owned compressed;
  ASSERT_EQ(CompressBuffer(zeros.data(), zeros.size(), &compressed.bytes, &compressed.length),
            CompressionResult::Ok);
  EXPECT_LT(compressed.length, size_t{64} << 10);
  Owned inflated;
  ASSERT_EQ(
      InflateBuffer(compressed.bytes, compressed.length, 0, &inflated.bytes, &inflated.length),
      CompressionResult::Ok);
  EXPECT_EQ(inflated.length, zeros.size());
  EXPECT_EQ(std::memcmp(inflated.bytes, zeros.data(), zeros.size()), 0);
}

// Inflating stops at its bound: the announced size where there is one, and
// InflateLimit always; into a buffer and into a file alike (a file knows no
// announced size). The bound reached exactly is no fault: the stream may
// still have its check value to give when the output is full.
TEST(Compression, InflationStopsAtItsBound) {
  struct Case {
    const char *name;
    size_t content;     // bytes the stream inflates to
    size_t announced;   // 0: none
    const char *limit;  // KQINFLATE_LIMIT, null for unset
    CompressionResult expected;
  };
  const Case cases[] = {
      {"exactly the announced size", 100000, 100000, nullptr, CompressionResult::Ok},
      {"a byte more than announced", 100001, 100000, nullptr, CompressionResult::TooLarge},
      {"a byte less than announced", 99999, 100000, nullptr, CompressionResult::Ok},
      {"announced past the limit: the limit holds", 100000, 1u << 30, "50000",
       CompressionResult::TooLarge},
      {"nothing announced: exactly the limit", 100000, 0, "100000", CompressionResult::Ok},
      {"nothing announced: a byte past the limit", 100001, 0, "100000",
       CompressionResult::TooLarge},
      {"a limit that is no number: the default", 100000, 0, "lots", CompressionResult::Ok},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedEnvironment limit("KQINFLATE_LIMIT", c.limit);
    const std::string plain = Sample(c.content);
    Owned compressed;
    ASSERT_EQ(CompressBuffer(plain.data(), plain.size(), &compressed.bytes, &compressed.length),
              CompressionResult::Ok);
    Owned inflated;
    EXPECT_EQ(InflateBuffer(compressed.bytes, compressed.length, c.announced, &inflated.bytes,
                            &inflated.length),
              c.expected);
    if (c.expected == CompressionResult::Ok) {
      EXPECT_EQ(inflated.str(), plain);
    } else {
      EXPECT_EQ(inflated.bytes, nullptr);
    }
    if (c.announced != 0) continue;
    std::FILE *target = std::tmpfile();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(InflateToFile(compressed.bytes, compressed.length, target), c.expected);
    // Nothing past the bound reached the file.
    EXPECT_LE(static_cast<size_t>(std::ftell(target)), InflateBound(0));
    std::fclose(target);
  }
}

// A stream of a thousand times its size stops at the limit: the memory it
// takes is the limit's, not the bomb's.
TEST(Compression, BombsStopAtTheLimit) {
  const std::vector<uint8_t> bomb = test::InflationBomb(64);
  test::ScopedEnvironment limit("KQINFLATE_LIMIT", "1048576");
  Owned inflated;
  EXPECT_EQ(InflateBuffer(bomb.data(), bomb.size(), 0, &inflated.bytes, &inflated.length),
            CompressionResult::TooLarge);
  std::FILE *target = std::tmpfile();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(InflateToFile(bomb.data(), bomb.size(), target), CompressionResult::TooLarge);
  EXPECT_LE(std::ftell(target), 1048576);
  std::fclose(target);
  // The bomb itself is a sound stream: Python's zlib inflates it whole.
  EXPECT_EQ(Python("import zlib\nprint(len(zlib.decompress(bytes.fromhex('" +
                   test::ToHex(bomb.data(), bomb.size()) + "'))))\n"),
            std::to_string(64u << 20) + "\n");
}

TEST(Compression, FilesCompressAndInflateThroughStreams) {
  const std::string plain = Sample(700000);
  std::FILE *source = std::tmpfile();
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(std::fwrite(plain.data(), 1, plain.size(), source), plain.size());
  std::rewind(source);
  Owned compressed;
  size_t read = 0;
  ASSERT_EQ(CompressFile(source, plain.size(), &compressed.bytes, &compressed.length, &read),
            CompressionResult::Ok);
  EXPECT_EQ(read, plain.size());
  // Only the first bytes of a file when the caller says so.
  std::rewind(source);
  Owned head;
  ASSERT_EQ(CompressFile(source, 10, &head.bytes, &head.length, &read), CompressionResult::Ok);
  EXPECT_EQ(read, 10u);
  std::fclose(source);

  std::FILE *target = std::tmpfile();
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(InflateToFile(compressed.bytes, compressed.length, target), CompressionResult::Ok);
  std::rewind(target);
  std::string back(plain.size() + 1, '\0');
  EXPECT_EQ(std::fread(back.data(), 1, back.size(), target), plain.size());
  back.resize(plain.size());
  EXPECT_EQ(back, plain);
  std::rewind(target);
  EXPECT_EQ(InflateToFile(compressed.bytes, compressed.length / 2, target),
            CompressionResult::BadData);
  std::fclose(target);

  Owned first;
  ASSERT_EQ(InflateBuffer(head.bytes, head.length, 10, &first.bytes, &first.length),
            CompressionResult::Ok);
  EXPECT_EQ(first.str(), plain.substr(0, 10));
}

}  // namespace
}  // namespace kq::platform
