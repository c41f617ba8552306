// The record stream over a transport in memory: records cut into fragments
// of every size and delivered in reads of every size decode to the same
// values, large blocks included; a stream that ends early fails cleanly;
// and what it encodes is split into records by the independent reader of
// record marks (tests/support/rpc_wire.py).
#include "platform/record_stream.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/python_runner.h"

namespace kq::rpc {
namespace {

constexpr uint32_t kLast = 0x80000000u;

// Bytes to read, handed out at most `step` at a time; what is written is
// kept.
struct MemoryTransport {
  std::string input;
  std::size_t offset = 0;
  std::size_t step = 1;
  std::string output;

  static int Read(void *handle, char *buffer, int length) {
    auto &transport = *static_cast<MemoryTransport *>(handle);
    const std::size_t piece = std::min({static_cast<std::size_t>(length), transport.step,
                                        transport.input.size() - transport.offset});
    if (piece == 0) return -1;
    std::memcpy(buffer, transport.input.data() + transport.offset, piece);
    transport.offset += piece;
    return static_cast<int>(piece);
  }
  static int Write(void *handle, char *buffer, int length) {
    static_cast<MemoryTransport *>(handle)->output.append(buffer, static_cast<std::size_t>(length));
    return length;
  }
};

std::string Word(uint32_t value) {
  const uint32_t net = htonl(value);
  return std::string(reinterpret_cast<const char *>(&net), sizeof net);
}

// A record's content cut into fragments of `cut` bytes (the last one
// shorter), each behind its mark.
std::string Marked(const std::string &content, std::size_t cut) {
  std::string stream;
  for (std::size_t at = 0;;) {
    const std::size_t piece = std::min(cut, content.size() - at);
    const bool last = at + piece == content.size();
    stream += Word(static_cast<uint32_t>(piece) | (last ? kLast : 0));
    stream += content.substr(at, piece);
    at += piece;
    if (last) return stream;
  }
}

std::string Pattern(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  return bytes;
}

TEST(RecordStream, DecodesTheSameAcrossFragmentsAndReads) {
  // Words, a block larger than every buffer (read around the buffer), a
  // word after it; then a record that is skipped half read, and one more.
  const std::string block = Pattern(200000);
  std::string first;
  for (uint32_t i = 0; i < 50; ++i) first += Word(i * 3);
  first += Word(static_cast<uint32_t>(block.size())) + block + Word(0xC0FFEE);
  const std::string skipped = Word(1) + Word(2) + Pattern(9000);
  const std::string next = Word(77);
  const std::size_t cuts[] = {4, 7, 4096, 70000, 1 << 20};
  const std::size_t steps[] = {1, 3, 4096, 1 << 20};
  for (std::size_t cut : cuts) {
    for (std::size_t step : steps) {
      if (cut < 8 && step < 8) continue;  // a byte at a time through 200 kB twice over
      SCOPED_TRACE("fragments of " + std::to_string(cut) + ", reads of " + std::to_string(step));
      MemoryTransport transport;
      transport.input = Marked(first, cut) + Marked(skipped, cut) + Marked(next, cut);
      transport.step = step;
      RecordStream stream;
      ASSERT_TRUE(stream.Open(&transport, MemoryTransport::Read, MemoryTransport::Write));
      XDR *xdrs = stream.xdr();
      xdrs->x_op = XDR_DECODE;
      ASSERT_TRUE(stream.SkipRecord());
      for (uint32_t i = 0; i < 50; ++i) {
        u_int value = 0;
        ASSERT_TRUE(xdr_u_int(xdrs, &value));
        ASSERT_EQ(value, i * 3);
      }
      std::vector<char> received(block.size());
      char *place = received.data();
      u_int length = 0;
      ASSERT_TRUE(xdr_bytes(xdrs, &place, &length, static_cast<u_int>(block.size())));
      ASSERT_EQ(std::string(received.data(), length), block);
      u_int after = 0;
      ASSERT_TRUE(xdr_u_int(xdrs, &after));
      EXPECT_EQ(after, 0xC0FFEEu);
      // The record is used up: nothing more is read from it.
      EXPECT_FALSE(xdr_u_int(xdrs, &after));

      ASSERT_TRUE(stream.SkipRecord());
      ASSERT_TRUE(xdr_u_int(xdrs, &after));
      EXPECT_EQ(after, 1u);
      ASSERT_TRUE(stream.SkipRecord());
      ASSERT_TRUE(xdr_u_int(xdrs, &after));
      EXPECT_EQ(after, 77u);
      EXPECT_EQ(transport.offset, transport.input.size());
    }
  }
}

TEST(RecordStream, AStreamThatEndsEarlyFails) {
  const std::string content = Word(5) + Word(100000) + Pattern(100000);
  const std::string whole = Marked(content, 30000);
  for (std::size_t length : {std::size_t{0}, std::size_t{2}, std::size_t{6}, std::size_t{30003},
                             std::size_t{30004}, std::size_t{60000}, whole.size() - 1}) {
    SCOPED_TRACE(length);
    MemoryTransport transport;
    transport.input = whole.substr(0, length);
    transport.step = 5000;
    RecordStream stream;
    ASSERT_TRUE(stream.Open(&transport, MemoryTransport::Read, MemoryTransport::Write));
    XDR *xdrs = stream.xdr();
    xdrs->x_op = XDR_DECODE;
    u_int first = 0;
    std::vector<char> block(100000);
    char *place = block.data();
    u_int count = 0;
    const bool decoded =
        stream.SkipRecord() && xdr_u_int(xdrs, &first) && xdr_bytes(xdrs, &place, &count, 100000);
    EXPECT_FALSE(decoded);
    EXPECT_FALSE(stream.SkipRecord());
  }
}

TEST(RecordStream, EncodedRecordsSplitAsPythonReadsThem) {
  MemoryTransport transport;
  RecordStream stream;
  ASSERT_TRUE(stream.Open(&transport, MemoryTransport::Read, MemoryTransport::Write));
  XDR *xdrs = stream.xdr();
  xdrs->x_op = XDR_ENCODE;
  const std::string block = Pattern(10001);  // more than one fragment, padded
  u_int word = 42;
  char *place = const_cast<char *>(block.data());
  u_int length = static_cast<u_int>(block.size());
  ASSERT_TRUE(xdr_u_int(xdrs, &word));
  ASSERT_TRUE(xdr_bytes(xdrs, &place, &length, length));
  ASSERT_TRUE(stream.EndRecord());
  ASSERT_TRUE(xdr_u_int(xdrs, &word));
  ASSERT_TRUE(stream.EndRecord());

  const std::string expected = Word(42) + Word(10001) + block + std::string(3, '\0');
  std::string output;
  const std::string script = "import sys\nsys.path.insert(0, '" KQ_TEST_SOURCE_DIR
                             "/support')\n"
                             "import rpc_wire\n"
                             "records = rpc_wire.split_records(bytes.fromhex('" +
                             test::ToHex(transport.output.data(), transport.output.size()) +
                             "'))\n"
                             "print(len(records))\n"
                             "for record in records: print(record.hex())\n";
  ASSERT_EQ(test::RunPython(KQ_PYTHON, script, output), 0) << output;
  EXPECT_EQ(output, "2\n" + test::ToHex(expected.data(), expected.size()) + "\n" +
                        test::ToHex(Word(42).data(), 4) + "\n");
}

}  // namespace
}  // namespace kq::rpc
