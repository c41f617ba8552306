// The XDR primitives against Python's xdrlib, and their behaviour on hostile
// input: counts far beyond the bytes received, truncation at every byte,
// nesting past the depth limit, and allocation failures.
#include "platform/xdr_runtime.h"
#include "platform/decode_limits.h"
#include "platform/rpc_runtime.h"
#include "support/counting_allocator.h"
#include "support/python_runner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kq::xdr {
namespace {

using Wire = std::vector<uint8_t>;

// A value with the filter that codes it in all three operations.
struct Coded {
  std::function<bool_t(XDR *)> code;
  std::function<void()> reset;  // back to the empty value before decoding
};

// Sizes the value with EncodedSize through a plain-function trampoline that calls the
// std::function, then encodes into a buffer 8 bytes larger, prefilled with 0xAA, and returns
// exactly the bytes written. The position check compares the sizing pass with the real one, and a
// failing filter gives an empty Wire.
Wire Encode(const std::function<bool_t(XDR *)> &code) {
  // The unary plus turns the captureless lambda into a function pointer, which xdrproc_t needs.
  const auto filter = +[](XDR *stream, void *object) -> bool_t {
    return (*static_cast<const std::function<bool_t(XDR *)> *>(object))(stream);
  };
  // The object argument is a non-const pointer, so the constness is cast away; the trampoline only
  // calls the function.
  auto *object = const_cast<std::function<bool_t(XDR *)> *>(&code);
  const uint32_t size = EncodedSize(reinterpret_cast<xdrproc_t>(filter), object);
  // The spare 8 bytes let an encoding that writes more than EncodedSize said still succeed, so the
  // mismatch shows in the position check rather than as a failed encode.
  Wire bytes(size + 8, 0xAA);
  MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), XDR_ENCODE);
  if (!code(stream.get())) return {};
  EXPECT_EQ(stream.position(), size) << "EncodedSize disagrees with the bytes written";
  bytes.resize(stream.position());
  return bytes;
}

// Runs the filter in XDR_FREE mode on a stream with no buffer, releasing whatever a decode left in
// the value; the filter must succeed.
void Free(const std::function<bool_t(XDR *)> &code) {
  XDR stream{};
  stream.x_op = XDR_FREE;
  EXPECT_TRUE(code(&stream));
}

// Holders of one value of each primitive.
struct Text {
  char *text = nullptr;
};
struct Counted {
  char *bytes = nullptr;
  uint32_t length = 0;
};
struct IntArray {
  int32_t *items = nullptr;
  uint32_t count = 0;
};
struct TextArray {
  char **items = nullptr;
  uint32_t count = 0;
};
struct ByteArray {
  u_char *items = nullptr;
  uint32_t count = 0;
};

// Has the two-argument shape that Array needs for its per-element filter on a char* element.
bool_t UnboundedString(XDR *stream, char **text) {
  return String(stream, text, kUnbounded);
}

// These wrappers give each holder a filter; the bound defaults to kUnbounded, and the hostile
// cases pass small bounds.
bool_t CodeText(XDR *stream, Text *value, uint32_t bound = kUnbounded) {
  return String(stream, &value->text, bound);
}
bool_t CodeCounted(XDR *stream, Counted *value, uint32_t bound = kUnbounded) {
  return Bytes(stream, &value->bytes, &value->length, bound);
}
bool_t CodeIntArray(XDR *stream, IntArray *value, uint32_t bound = kUnbounded) {
  return Array(stream, reinterpret_cast<void **>(&value->items), &value->count, bound,
               sizeof(int32_t), reinterpret_cast<xdrproc_t>(Long32));
}
// Element size 1 with xdr_u_char: each byte still takes a whole 4-byte word on the wire. That is
// why the Python side packs them with pack_uint, and why five bytes encode as 24.
bool_t CodeByteArray(XDR *stream, ByteArray *value) {
  return Array(stream, reinterpret_cast<void **>(&value->items), &value->count, kUnbounded, 1,
               reinterpret_cast<xdrproc_t>(xdr_u_char));
}
bool_t CodeTextArray(XDR *stream, TextArray *value) {
  return Array(stream, reinterpret_cast<void **>(&value->items), &value->count, kUnbounded,
               sizeof(char *), reinterpret_cast<xdrproc_t>(UnboundedString));
}
// Codes a presence word and, when present, the int32: &kMinusSeven gives 1 then -7, and null gives
// 0 alone.
bool_t CodeOptionalInt(XDR *stream, int32_t **value) {
  return Pointer(stream, reinterpret_cast<void **>(value), sizeof(int32_t),
                 reinterpret_cast<xdrproc_t>(Long32));
}

// One case compared with xdrlib: the Python statement that packs the expected bytes, an encoder of
// the C value, and a decode-then-re-encode check.
struct OracleCase {
  const char *name;
  const char *python;  // packs the expected bytes into Packer p
  std::function<Wire()> encode;
  // Decodes the expected bytes, re-encodes what came out and releases it.
  std::function<Wire(const Wire &)> round_trip;
};

// The lambda is mutable and holds its own copy of value, so the filter can take a non-const
// pointer while the case stays reusable.
template <class T>
OracleCase Case(const char *name, const char *python, T value, bool_t (*code)(XDR *, T *)) {
  OracleCase oracle{name, python, nullptr, nullptr};
  oracle.encode = [value, code]() mutable {
    return Encode([&](XDR *s) { return code(s, &value); });
  };
  oracle.round_trip = [code](const Wire &expected) {
    // A mutable copy, since MemoryStream takes a non-const buffer.
    Wire input(expected);
    T decoded{};
    MemoryStream stream(input.data(), static_cast<uint32_t>(input.size()), XDR_DECODE);
    // Decoding must succeed and consume every expected byte, so a partial read counts as failure;
    // whatever was allocated before it is released before the empty result is returned.
    if (!code(stream.get(), &decoded) || stream.position() != input.size()) {
      Free([&](XDR *s) { return code(s, &decoded); });
      return Wire{};
    }
    Wire again = Encode([&](XDR *s) { return code(s, &decoded); });
    Free([&](XDR *s) { return code(s, &decoded); });
    return again;
  };
  return oracle;
}

// Non-const arrays, since the holders keep plain char pointers.
char kAbcde[] = "abcde";
char kEmpty[] = "";
char kWithHighBytes[] = "caf\xc3\xa9";
char kThreeBytes[] = {1, 2, 3};
int32_t kInts[] = {-1, 2, INT32_MIN};
char kX[] = "x";
char kYz[] = "yz";
char *kTexts[] = {kX, kYz, kEmpty};
int32_t kMinusSeven = -7;
u_char kBytes[] = {0, 1, 0x7f, 0x80, 0xff};

// Five bytes coded as fixed-length opaque: no length word, padded to eight bytes.
struct FixedOpaque {
  char bytes[5];
};

// Among these, a null string and null bytes with a length of 5 both encode as an empty value, and
// the round trip must give those same bytes back.
std::vector<OracleCase> OracleCases() {
  return {
      Case<int32_t>("long -1", "p.pack_int(-1)", -1,
                    [](XDR *s, int32_t *v) { return Long32(s, v); }),
      Case<int32_t>("long min", "p.pack_int(-2**31)", INT32_MIN,
                    [](XDR *s, int32_t *v) { return Long32(s, v); }),
      Case<int32_t>("long max", "p.pack_int(2**31-1)", INT32_MAX,
                    [](XDR *s, int32_t *v) { return Long32(s, v); }),
      Case<uint32_t>("ulong max", "p.pack_uint(2**32-1)", UINT32_MAX,
                     [](XDR *s, uint32_t *v) { return ULong32(s, v); }),
      Case<uint32_t>("ulong 0x80000000", "p.pack_uint(2**31)", 0x80000000u,
                     [](XDR *s, uint32_t *v) { return ULong32(s, v); }),
      Case<Text>("string empty", "p.pack_string(b'')", Text{kEmpty},
                 [](XDR *s, Text *v) { return CodeText(s, v); }),
      Case<Text>("string null is empty", "p.pack_string(b'')", Text{nullptr},
                 [](XDR *s, Text *v) { return CodeText(s, v); }),
      Case<Text>("string padded", "p.pack_string(b'abcde')", Text{kAbcde},
                 [](XDR *s, Text *v) { return CodeText(s, v); }),
      Case<Text>("string bytes above 0x7f", "p.pack_string('café'.encode())", Text{kWithHighBytes},
                 [](XDR *s, Text *v) { return CodeText(s, v); }),
      Case<Counted>("bytes", "p.pack_bytes(bytes([1,2,3]))", Counted{kThreeBytes, 3},
                    [](XDR *s, Counted *v) { return CodeCounted(s, v); }),
      Case<Counted>("bytes null is empty", "p.pack_bytes(b'')", Counted{nullptr, 5},
                    [](XDR *s, Counted *v) { return CodeCounted(s, v); }),
      Case<FixedOpaque>("fixed opaque", "p.pack_fopaque(5, b'hello')",
                        FixedOpaque{{'h', 'e', 'l', 'l', 'o'}},
                        [](XDR *s, FixedOpaque *v) { return xdr_opaque(s, v->bytes, 5); }),
      Case<double>("double", "p.pack_double(-1.5e300)", -1.5e300,
                   [](XDR *s, double *v) { return xdr_double(s, v); }),
      Case<IntArray>("array of longs", "p.pack_array([-1, 2, -2**31], p.pack_int)",
                     IntArray{kInts, 3}, [](XDR *s, IntArray *v) { return CodeIntArray(s, v); }),
      Case<IntArray>("array empty", "p.pack_array([], p.pack_int)", IntArray{nullptr, 0},
                     [](XDR *s, IntArray *v) { return CodeIntArray(s, v); }),
      Case<ByteArray>("array of bytes", "p.pack_array([0, 1, 0x7f, 0x80, 0xff], p.pack_uint)",
                      ByteArray{kBytes, 5},
                      [](XDR *s, ByteArray *v) { return CodeByteArray(s, v); }),
      Case<TextArray>("array of strings", "p.pack_array([b'x', b'yz', b''], p.pack_string)",
                      TextArray{kTexts, 3},
                      [](XDR *s, TextArray *v) { return CodeTextArray(s, v); }),
      Case<int32_t *>("pointer present", "p.pack_uint(1); p.pack_int(-7)", &kMinusSeven,
                      [](XDR *s, int32_t **v) { return CodeOptionalInt(s, v); }),
      Case<int32_t *>("pointer null", "p.pack_uint(0)", nullptr,
                      [](XDR *s, int32_t **v) { return CodeOptionalInt(s, v); }),
  };
}

TEST(XdrRuntime, AgreesWithPythonXdrlib) {
  const std::vector<OracleCase> cases = OracleCases();
  // All cases go into one script so Python runs once; each case prints one hex line, matched back
  // in the same order.
  std::string script = "import xdrlib\n";
  for (const OracleCase &oracle : cases)
    script +=
        std::string("p = xdrlib.Packer(); ") + oracle.python + "; print(p.get_buffer().hex())\n";
  std::string output;
  ASSERT_EQ(test::RunPython(KQ_PYTHON, script, output), 0) << output;

  // start marks the next unread line of the output.
  size_t start = 0;
  for (const OracleCase &oracle : cases) {
    SCOPED_TRACE(oracle.name);
    const size_t end = output.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string expected_hex = output.substr(start, end - start);
    start = end + 1;
    const Wire ours = oracle.encode();
    EXPECT_EQ(test::ToHex(ours.data(), ours.size()), expected_hex);
    const std::string expected = test::FromHex(expected_hex);
    // The expected bytes, decoded and encoded again, must give the same hex.
    const Wire again = oracle.round_trip(Wire(expected.begin(), expected.end()));
    EXPECT_EQ(test::ToHex(again.data(), again.size()), expected_hex) << "decode and re-encode";
  }
}

TEST(XdrRuntime, DecodedBytesAreTerminatedAndEmptyOnesStayNull) {
  // Count 3, "abc" and one pad byte make the first 8 bytes; the next count of 0 makes the last 4.
  Wire wire = {0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 0, 0};
  Counted first;
  // second starts with a non-null pointer and a length of 7, so the test shows that decoding an
  // empty value replaces both with null and 0.
  Counted second{reinterpret_cast<char *>(&wire), 7};
  MemoryStream stream(wire.data(), static_cast<uint32_t>(wire.size()), XDR_DECODE);
  ASSERT_TRUE(CodeCounted(stream.get(), &first));
  ASSERT_TRUE(CodeCounted(stream.get(), &second));
  EXPECT_EQ(first.length, 3u);
  // STREQ needs a terminator after the 3 bytes, which the decode puts beyond the counted length.
  EXPECT_STREQ(first.bytes, "abc");
  EXPECT_EQ(second.bytes, nullptr);
  EXPECT_EQ(second.length, 0u);
  // Freeing resets the holder to null and 0.
  Free([&](XDR *s) { return CodeCounted(s, &first); });
  EXPECT_EQ(first.bytes, nullptr);
  EXPECT_EQ(first.length, 0u);
}

// A buffer that does not start at a word boundary (a reply read past a
// one-byte header, say) lends no bytes in place: texts and counted bytes
// are read all the same.
TEST(XdrRuntime, UnalignedBuffersDecodeAsAlignedOnes) {
  // After the 0xEE byte come 16 bytes: a 3-byte string padded to 8, and 2 counted bytes padded to
  // 8.
  std::vector<uint8_t> shifted = {0xEE, 0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 0, 2, 'x', 'y', 0, 0};
  char *text = nullptr;
  Counted counted;
  const auto filter = +[](XDR *stream, void *object) -> bool_t {
    auto *parts = static_cast<std::pair<char **, Counted *> *>(object);
    return String(stream, parts->first, 10) && CodeCounted(stream, parts->second);
  };
  std::pair<char **, Counted *> parts{&text, &counted};
  uint32_t used = 0;
  // The buffer passed starts one byte in, off the word boundary; used must report 16, every byte
  // consumed.
  ASSERT_TRUE(DecodeBuffer(reinterpret_cast<xdrproc_t>(filter), &parts, shifted.data() + 1,
                           static_cast<uint32_t>(shifted.size() - 1), &used));
  EXPECT_EQ(used, shifted.size() - 1);
  EXPECT_STREQ(text, "abc");
  EXPECT_STREQ(counted.bytes, "xy");
  // Releases both values with the same filters in free mode.
  Free([&](XDR *s) { return String(s, &text, 10) && CodeCounted(s, &counted); });
}

// Wire with a record mark in front, readable as a record stream (whose
// remaining length the decoder cannot know).
struct RecordSource {
  Wire bytes;
  size_t offset = 0;
  XDR stream{};

  explicit RecordSource(const Wire &payload) {
    // The top bit marks the fragment as the record's last; the low bits carry the payload length.
    const uint32_t mark = 0x80000000u | static_cast<uint32_t>(payload.size());
    bytes = {uint8_t(mark >> 24), uint8_t(mark >> 16), uint8_t(mark >> 8), uint8_t(mark)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    // Zero buffer sizes leave the sizes to the library; this is the handle that Read and Write
    // receive.
    xdrrec_create(&stream, 0, 0, this, &Read, &Write);
    stream.x_op = XDR_DECODE;
    xdrrec_skiprecord(&stream);
  }
  ~RecordSource() { xdr_destroy(&stream); }
  // Serves the bytes in order, as many as asked and left; once they are exhausted it returns -1,
  // so a read past the record fails instead of waiting.
  static int Read(void *self, void *buffer, int length) {
    auto *source = reinterpret_cast<RecordSource *>(self);
    const size_t count = std::min<size_t>(length, source->bytes.size() - source->offset);
    if (count == 0) return -1;
    std::memcpy(buffer, source->bytes.data() + source->offset, count);
    source->offset += count;
    return static_cast<int>(count);
  }
  // Writing always fails, since this stream is only decoded.
  static int Write(void *, void *, int) { return -1; }
};

// Each word goes out big-endian, as XDR puts it.
Wire Words(std::initializer_list<uint32_t> words) {
  Wire bytes;
  for (uint32_t word : words) {
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes.push_back(static_cast<uint8_t>(word >> shift));
  }
  return bytes;
}

struct HostileCase {
  const char *name;
  Wire wire;
  // A function returning the filter, so each run gets a filter on the same static holder.
  std::function<bool_t(XDR *)> (*decoder)();
};

// Each decoder keeps its value in a static holder; HostileInputFailsWithoutLargeAllocation
// releases it through the same function.
std::function<bool_t(XDR *)> IntArrayDecoder() {
  // Static, so that Free(decode) in the test releases what a failed decode left in it.
  static IntArray value;
  return [](XDR *s) { return CodeIntArray(s, &value); };
}
std::function<bool_t(XDR *)> BoundedIntArrayDecoder() {
  static IntArray value;
  return [](XDR *s) { return CodeIntArray(s, &value, 2); };
}
std::function<bool_t(XDR *)> TextArrayDecoder() {
  static TextArray value;
  return [](XDR *s) { return CodeTextArray(s, &value); };
}
std::function<bool_t(XDR *)> CountedDecoder() {
  static Counted value;
  return [](XDR *s) { return CodeCounted(s, &value); };
}
std::function<bool_t(XDR *)> TextDecoder() {
  static Text value;
  return [](XDR *s) { return CodeText(s, &value); };
}
std::function<bool_t(XDR *)> BoundedTextDecoder() {
  static Text value;
  return [](XDR *s) { return CodeText(s, &value, 4); };
}
std::function<bool_t(XDR *)> OptionalIntDecoder() {
  static int32_t *value;
  return [](XDR *s) { return CodeOptionalInt(s, &value); };
}

TEST(XdrRuntime, HostileInputFailsWithoutLargeAllocation) {
  // Each count far exceeds the bytes that follow: 0x0FFFFFFF int32s would need about 1 GiB, yet
  // only 4 bytes follow. A pointer flag of 2 is neither present nor absent, and the last case has
  // a second string of length 8 with only 4 bytes after it.
  const HostileCase cases[] = {
      {"array count 0x0FFFFFFF in 8 bytes", Words({0x0FFFFFFF, 1}), IntArrayDecoder},
      {"array count 0xFFFFFFFF", Words({0xFFFFFFFF, 1, 2}), IntArrayDecoder},
      {"array of strings, count beyond the bytes", Words({0x0FFFFFFF, 1, 0x41000000}),
       TextArrayDecoder},
      {"array over its bound", Words({3, 1, 2, 3}), BoundedIntArrayDecoder},
      {"bytes length 0x0FFFFFFF in 8 bytes", Words({0x0FFFFFFF, 0x41424344}), CountedDecoder},
      {"string length 0xFFFFFFFF", Words({0xFFFFFFFF, 0x41424344}), TextDecoder},
      {"string over its bound", Words({5, 0x41424344, 0x45000000}), BoundedTextDecoder},
      {"string padding missing", Words({5, 0x41424344}), TextDecoder},
      {"pointer flag 2", Words({2, 7}), OptionalIntDecoder},
      {"second string truncated", Words({2, 1, 0x78000000, 8, 0x41424344}), TextArrayDecoder},
  };
  for (const HostileCase &hostile : cases) {
    // Each case runs on a memory stream, which knows how many bytes remain, and on a record
    // stream, which does not.
    for (const bool record_stream : {false, true}) {
      SCOPED_TRACE(std::string(hostile.name) +
                   (record_stream ? " (record stream)" : " (memory stream)"));
      const auto decode = hostile.decoder();
      test::CountingAllocatorScope allocations;
      if (record_stream) {
        RecordSource source(hostile.wire);
        EXPECT_FALSE(decode(&source.stream));
      } else {
        Wire wire(hostile.wire);
        MemoryStream stream(wire.data(), static_cast<uint32_t>(wire.size()), XDR_DECODE);
        EXPECT_FALSE(decode(stream.get()));
      }
      // On either stream no single block may exceed what the decoder allocates ahead, plus one
      // byte.
      EXPECT_LE(allocations.largest(), size_t{limits::kMaxAllocationAhead} + 1);
      if (!record_stream) {
        // A memory stream can also bound allocations by its bytes: an 8-byte wire allows at most
        // 64.
        EXPECT_LE(allocations.largest(), hostile.wire.size() * 8);
      }
      // After the release no block may remain live, even though the decode failed.
      Free(decode);
      EXPECT_EQ(allocations.live(), 0u);
    }
  }
}

// An array of int32 arrays, for nesting.
struct IntArrays {
  IntArray *items = nullptr;
  uint32_t count = 0;
};
bool_t CodeIntArrays(XDR *stream, IntArrays *value) {
  return Array(
      stream, reinterpret_cast<void **>(&value->items), &value->count, kUnbounded, sizeof(IntArray),
      reinterpret_cast<xdrproc_t>(+[](XDR *s, IntArray *a) { return CodeIntArray(s, a); }));
}

// On a memory stream an array is allocated at once, with a count that the
// bytes no enclosing array has claimed can hold: an inner array that
// announces the bytes its outer array's later elements need is refused
// before anything is allocated for it.
TEST(XdrRuntime, NestedArraysCannotClaimTheSameBytes) {
  // Outer: 3 lists. The first announces as many numbers as the bytes after
  // its count hold (two numbers and the two later lists' counts).
  Wire claiming = Words({3, 4, 7, 8, 0, 0});
  // decoded and the counting scope serve both halves; before separates the second half's count.
  IntArrays decoded;
  test::CountingAllocatorScope allocations;
  {
    MemoryStream stream(claiming.data(), static_cast<uint32_t>(claiming.size()), XDR_DECODE);
    // Outer count 3. The first inner count claims 4 numbers, exactly the 16 bytes after it, which
    // leaves nothing for the two later inner counts, so it is refused.
    EXPECT_FALSE(CodeIntArrays(stream.get(), &decoded));
  }
  EXPECT_EQ(allocations.allocations(), 1u);  // the outer block only
  // The outer block allocated before the refusal is released here.
  Free([&](XDR *s) { return CodeIntArrays(s, &decoded); });

  // Three lists, {7, 8}, {} and {9}, taking all 28 bytes.
  Wire fitting = Words({3, 2, 7, 8, 0, 1, 9});
  const size_t before = allocations.allocations();
  {
    MemoryStream stream(fitting.data(), static_cast<uint32_t>(fitting.size()), XDR_DECODE);
    ASSERT_TRUE(CodeIntArrays(stream.get(), &decoded));
  }
  EXPECT_EQ(decoded.items[0].count, 2u);
  EXPECT_EQ(decoded.items[2].items[0], 9);
  // Three allocations for four arrays, one of which is empty.
  EXPECT_EQ(allocations.allocations() - before, 3u);  // each array once
  Free([&](XDR *s) { return CodeIntArrays(s, &decoded); });
  // live counts across both halves, so neither half may leave a block behind.
  EXPECT_EQ(allocations.live(), 0u);
}

TEST(XdrRuntime, LargeCountsDecodeOnRecordStreams) {
  // Larger than the allocation made ahead, so the buffers must grow.
  constexpr uint32_t kCount = 100000;
  // 100000 words of i*7 after the count, 400004 bytes in all.
  Wire payload = Words({kCount});
  for (uint32_t i = 0; i < kCount; ++i) {
    const Wire word = Words({i * 7});
    payload.insert(payload.end(), word.begin(), word.end());
  }
  // A 300000-byte counted value, a multiple of 4 so it needs no padding, filled with 'q' by
  // resize.
  Wire text_payload = Words({3 * kCount});
  text_payload.resize(4 + 3 * kCount, 'q');

  test::CountingAllocatorScope allocations;
  {
    RecordSource source(payload);
    IntArray value;
    // A record stream cannot compare the count with the bytes left, so the buffers must grow as
    // bytes arrive.
    ASSERT_TRUE(CodeIntArray(&source.stream, &value));
    ASSERT_EQ(value.count, kCount);
    EXPECT_EQ(value.items[0], 0);
    EXPECT_EQ(value.items[kCount - 1], static_cast<int32_t>((kCount - 1) * 7));
    Free([&](XDR *s) { return CodeIntArray(s, &value); });
  }
  {
    RecordSource source(text_payload);
    Counted value;
    ASSERT_TRUE(CodeCounted(&source.stream, &value));
    ASSERT_EQ(value.length, 3 * kCount);
    // Reading the bytes as a C string relies on the terminator after them.
    EXPECT_EQ(std::string(value.bytes), std::string(3 * kCount, 'q'));
    Free([&](XDR *s) { return CodeCounted(s, &value); });
  }
  EXPECT_EQ(allocations.live(), 0u);
}

TEST(XdrRuntime, EveryTruncationFailsAndLeaksNothing) {
  char first[] = "first";
  char second[] = "second text";
  char *items[] = {first, second};
  TextArray value{items, 2};
  // The count, then "first" padded to 8 and "second text" padded to 12, each with its length word:
  // 32 bytes.
  const Wire whole = Encode([&](XDR *s) { return CodeTextArray(s, &value); });
  ASSERT_FALSE(whole.empty());
  test::CountingAllocatorScope allocations;
  // Every prefix, from empty to one byte short, must fail, and freeing after each must leave
  // nothing live, whatever was allocated before the cut.
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    Wire prefix(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
    TextArray decoded;
    MemoryStream stream(prefix.data(), static_cast<uint32_t>(prefix.size()), XDR_DECODE);
    EXPECT_FALSE(CodeTextArray(stream.get(), &decoded));
    Free([&](XDR *s) { return CodeTextArray(s, &decoded); });
    EXPECT_EQ(allocations.live(), 0u);
  }
}

TEST(XdrRuntime, AllocationFailuresAreReportedAndLeakNothing) {
  char first[] = "one";
  char second[] = "two";
  char *items[] = {first, second};
  TextArray value{items, 2};
  const Wire whole = Encode([&](XDR *s) { return CodeTextArray(s, &value); });
  // The body may run with an allocation made to fail, so results are read only when decoding
  // succeeded; either way, freeing must leave nothing live.
  const size_t allocations =
      test::ForEachAllocationFailure([&](test::CountingAllocatorScope &scope) {
        Wire wire(whole);
        TextArray decoded;
        MemoryStream stream(wire.data(), static_cast<uint32_t>(wire.size()), XDR_DECODE);
        const bool_t ok = CodeTextArray(stream.get(), &decoded);
        if (ok) {
          EXPECT_EQ(decoded.count, 2u);
          EXPECT_STREQ(decoded.items[1], "two");
        }
        Free([&](XDR *s) { return CodeTextArray(s, &decoded); });
        EXPECT_EQ(scope.live(), 0u);
      });
  EXPECT_EQ(allocations, 3u);  // the array and two strings
}

// A recursive type: a chain of optional nodes.
struct Node {
  // The only field is the link, so a node codes as a presence word, and a chain of n nodes as n
  // ones and a closing zero.
  Node *next;
};
bool_t CodeNode(XDR *stream, Node *node) {
  // Pointer runs CodeNode on the pointee, so each node adds one level of nesting.
  return Pointer(stream, reinterpret_cast<void **>(&node->next), sizeof(Node),
                 reinterpret_cast<xdrproc_t>(CodeNode));
}

TEST(XdrRuntime, NestingStopsAtTheDepthLimit) {
  // One below the limit and one above it.
  for (const uint32_t depth : {limits::kMaxCodingDepth - 1, limits::kMaxCodingDepth + 1}) {
    SCOPED_TRACE(depth);
    Wire wire;
    // depth presence words of 1, then a closing 0, describe depth nodes hanging below root.
    for (uint32_t i = 0; i < depth; ++i) wire.insert(wire.end(), {0, 0, 0, 1});
    wire.insert(wire.end(), {0, 0, 0, 0});
    test::CountingAllocatorScope allocations;
    Node root{};
    MemoryStream stream(wire.data(), static_cast<uint32_t>(wire.size()), XDR_DECODE);
    const bool within = depth < limits::kMaxCodingDepth;
    // Decoding succeeds below the limit and fails above it.
    EXPECT_EQ(CodeNode(stream.get(), &root) != 0, within);
    if (within) {
      // Within the limit, re-encoding gives back the same words.
      EXPECT_EQ(Encode([&](XDR *s) { return CodeNode(s, &root); }), wire);
    }
    // Freeing also releases the part of the chain built before the failure.
    Free([&](XDR *s) { return CodeNode(s, &root); });
    EXPECT_EQ(allocations.live(), 0u);
  }
}

TEST(XdrRuntime, EncodingRefusesWhatCannotBeSent) {
  char long_text[] = "abcde";
  // "abcde" is 5 bytes against a bound of 4, and missing_items claims 2 items with no pointer;
  // both must be refused when encoding.
  Text over_bound{long_text};
  IntArray missing_items{nullptr, 2};
  Wire buffer(64);
  const std::function<bool_t(XDR *)> cases[] = {
      [&](XDR *s) { return CodeText(s, &over_bound, 4); },
      [&](XDR *s) { return CodeIntArray(s, &missing_items); },
  };
  for (const auto &code : cases) {
    MemoryStream stream(buffer.data(), static_cast<uint32_t>(buffer.size()), XDR_ENCODE);
    EXPECT_FALSE(code(stream.get()));
  }
  // A buffer too small for the record.
  Text fits{long_text};
  // Room for 8 bytes, but "abcde" needs a length word plus 8 padded bytes, 12 in all.
  MemoryStream small(buffer.data(), 8, XDR_ENCODE);
  EXPECT_FALSE(CodeText(small.get(), &fits));
}

// A stream that lends no block (an unaligned buffer) gets the bytes of an
// array one by one, as the same words.
TEST(XdrRuntime, ByteArraysCodeAlikeOnStreamsThatLendNoBlock) {
  ByteArray bytes{kBytes, 5};
  const Wire aligned = Encode([&](XDR *s) { return CodeByteArray(s, &bytes); });
  // A count word and one word per byte: 4 + 5 * 4 = 24.
  ASSERT_EQ(aligned.size(), 24u);
  Wire buffer(aligned.size() + 1);
  // One byte into the buffer, off the word boundary.
  MemoryStream unaligned(buffer.data() + 1, static_cast<uint32_t>(aligned.size()), XDR_ENCODE);
  ASSERT_TRUE(CodeByteArray(unaligned.get(), &bytes));
  EXPECT_EQ(Wire(buffer.begin() + 1, buffer.end()), aligned);
  // 8 and 23 bytes are both short of 24; 23 shows that the last word is checked too.
  for (const uint32_t room : {8u, 23u}) {
    MemoryStream aligned_small(buffer.data(), room, XDR_ENCODE);
    EXPECT_FALSE(CodeByteArray(aligned_small.get(), &bytes)) << room << " bytes of room";
  }
}

TEST(XdrRuntime, FreeDecodedRunsTheFilter) {
  // Count 2, then "a" and "bc", each with its length word and padded to one word: 20 bytes.
  Wire wire = Words({2, 1, 0x61000000, 2, 0x62630000});
  TextArray decoded;
  MemoryStream stream(wire.data(), static_cast<uint32_t>(wire.size()), XDR_DECODE);
  ASSERT_TRUE(CodeTextArray(stream.get(), &decoded));
  // The decode used every byte.
  EXPECT_EQ(RemainingBytes(stream.get()), 0);
  const auto filter = +[](XDR *s, TextArray *value) { return CodeTextArray(s, value); };
  // FreeDecoded runs the filter in free mode on the value, leaving it null with a count of 0.
  FreeDecoded(reinterpret_cast<xdrproc_t>(filter), &decoded);
  EXPECT_EQ(decoded.items, nullptr);
  EXPECT_EQ(decoded.count, 0u);
}

}  // namespace
}  // namespace kq::xdr
