// Encoding, decoding and freeing 10,000 field-value lists of 20 values each
// (integers, texts, reals and times; equal character sets), with the
// library's filters and with rpcgen's filters for the same records.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"
#include "wire/wire_session_view.h"

extern "C" {
#include "field_values.h"
}

namespace {

// 10,000 lists of 20 values make 200,000 values per run; a 64 MiB buffer must hold a whole
// encoding, otherwise the filter fails and EncodeInto returns 0.
constexpr uint32_t kLists = 10000;
constexpr uint32_t kValues = 20;
constexpr size_t kBufferSize = 64u << 20;

// Equal client and server character sets; installed as the session lookup before any encoding
// below is made.
kq::wire::WireSessionView g_view = [] {
  kq::wire::WireSessionView view;
  view.clientCharSet = view.serverCharSet = 65;
  return view;
}();

kq::wire::WireSessionView *BenchSession() {
  return &g_view;
}

// One text per value index, shared by both shapes without copying, so these strings must outlive
// Data; only the indexes with v % 4 == 1 (1, 5, 9, 13, 17) are used.
std::vector<std::string> &Texts() {
  static std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (uint32_t i = 0; i < kValues; ++i)
      t.push_back("field value text " + std::to_string(i * 37));
    return t;
  }();
  return texts;
}

// The same content in both memory shapes.
struct Data {
  // The values sit in flat arrays and list l is the slice starting at l * kValues (list 3 starts
  // at element 60); the lists point into these vectors, so they must not be resized after
  // construction.
  std::vector<KQFieldValueStruct> ours;
  std::vector<KQFieldValueList> ourLists;
  KQFieldValueListList ourAll{};
  std::vector<peer_field_value> peer;
  std::vector<peer_field_value_list> peerLists;
  peer_field_value_list_list peerAll{};

  // Both shapes get identical values, so both encodings should match byte for byte: for l = 3, v =
  // 2 the real value is 3.5, and every time value is 1700000000 + l.
  Data() : ours(kLists * kValues), ourLists(kLists), peer(kLists * kValues), peerLists(kLists) {
    for (uint32_t l = 0; l < kLists; ++l) {
      for (uint32_t v = 0; v < kValues; ++v) {
        KQFieldValueStruct &o = ours[l * kValues + v];
        peer_field_value &p = peer[l * kValues + v];
        o.fieldId = p.fieldId = 536870913u + v;
        switch (v % 4) {
          case 0:
            o.value.dataType = p.value.dataType = KQ_DATA_TYPE_INTEGER;
            o.value.u.intVal = p.value.peer_value_u.intVal = static_cast<int32_t>(l * v);
            break;
          case 1:
            o.value.dataType = p.value.dataType = KQ_DATA_TYPE_CHAR;
            o.value.u.charVal = p.value.peer_value_u.charVal = Texts()[v].data();
            break;
          case 2:
            o.value.dataType = p.value.dataType = KQ_DATA_TYPE_REAL;
            o.value.u.realVal = p.value.peer_value_u.realVal = l * 0.5 + v;
            break;
          default:
            o.value.dataType = p.value.dataType = KQ_DATA_TYPE_TIME;
            o.value.u.timeVal = p.value.peer_value_u.timeVal = 1700000000 + static_cast<int32_t>(l);
            break;
        }
      }
      ourLists[l] = {kValues, &ours[l * kValues]};
      peerLists[l] = {kValues, &peer[l * kValues]};
    }
    ourAll = {kLists, ourLists.data()};
    peerAll = {kLists, peerLists.data()};
  }
};

Data &Shared() {
  static Data data;
  return data;
}

// One 64 MiB buffer reused by every timed encoding; each iteration overwrites it from the start.
std::vector<char> &Buffer() {
  static std::vector<char> buffer(kBufferSize);
  return buffer;
}

// Wraps the buffer in a memory stream; after the filter runs, the stream position is the number of
// bytes written, and 0 is returned on failure.
template <typename T>
uint32_t EncodeInto(xdrproc_t filter, T *object, std::vector<char> &buffer) {
  XDR xdrs;
  xdrmem_create(&xdrs, buffer.data(), static_cast<u_int>(buffer.size()), XDR_ENCODE);
  const bool ok = filter(&xdrs, object, 0);
  const uint32_t length = xdr_getpos(&xdrs);
  xdr_destroy(&xdrs);
  return ok ? length : 0;
}

// Only the last iteration's length is checked and used for the byte count, so bytes processed
// equal iterations times one encoding's length.
template <typename T>
void Encode(benchmark::State &state, xdrproc_t filter, T *object) {
  uint32_t length = 0;
  for (auto _ : state) {
    length = EncodeInto(filter, object, Buffer());
    benchmark::DoNotOptimize(length);
  }
  if (length == 0) state.SkipWithError("encoding failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

// An encoding made once, before any benchmark runs.
struct Encoded {
  std::vector<char> bytes;
  uint32_t length = 0;
};

// Encodes into a buffer of its own, so the stored bytes survive the timed encodings that reuse the
// shared buffer.
template <typename T>
Encoded EncodeOnce(xdrproc_t filter, T *object) {
  Encoded encoded;
  encoded.bytes.resize(kBufferSize);
  encoded.length = EncodeInto(filter, object, encoded.bytes);
  return encoded;
}

// Decoding reads only the stored length, and xdr_free releases what the decoder allocated, so each
// iteration times decoding and freeing together.
template <typename T>
void DecodeAndFree(benchmark::State &state, xdrproc_t filter, const Encoded &encoded) {
  if (encoded.length == 0) {
    state.SkipWithError("encoding failed");
    return;
  }
  for (auto _ : state) {
    T decoded{};
    XDR xdrs;
    xdrmem_create(&xdrs, const_cast<char *>(encoded.bytes.data()), encoded.length, XDR_DECODE);
    if (!filter(&xdrs, &decoded, 0)) state.SkipWithError("decoding failed");
    xdr_destroy(&xdrs);
    xdr_free(filter, &decoded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * encoded.length);
}

// Everything the benchmarks share is built before main, so that instruction
// counts taken inside a benchmark (callgrind --toggle-collect) cover only the
// coding itself.
const bool g_sessionInstalled = (kq::wire::SetWireSessionLookup(&BenchSession), true);
// Globals in one translation unit are initialised in order of definition, so the session lookup is
// installed before Data is built and before g_ours and g_peer are encoded.
Data &g_data = Shared();
std::vector<char> &g_buffer = Buffer();
const Encoded g_ours =
    EncodeOnce(reinterpret_cast<xdrproc_t>(xdr_KQFieldValueListList), &g_data.ourAll);
const Encoded g_peer =
    EncodeOnce(reinterpret_cast<xdrproc_t>(xdr_peer_field_value_list_list), &g_data.peerAll);
// Both sides must put the same bytes on the wire, or the comparison is moot.
const bool g_sameBytes = [] {
  // A mismatch only prints a message; the benchmarks still run.
  const bool same = g_ours.length != 0 && g_ours.length == g_peer.length &&
                    std::memcmp(g_ours.bytes.data(), g_peer.bytes.data(), g_ours.length) == 0;
  if (!same) std::fprintf(stderr, "the library and rpcgen encode differently\n");
  return same;
}();

void BM_EncodeLibrary(benchmark::State &state) {
  Encode(state, reinterpret_cast<xdrproc_t>(xdr_KQFieldValueListList), &g_data.ourAll);
}
void BM_EncodeRpcgen(benchmark::State &state) {
  Encode(state, reinterpret_cast<xdrproc_t>(xdr_peer_field_value_list_list), &g_data.peerAll);
}
void BM_DecodeAndFreeLibrary(benchmark::State &state) {
  DecodeAndFree<KQFieldValueListList>(state, reinterpret_cast<xdrproc_t>(xdr_KQFieldValueListList),
                                      g_ours);
}
void BM_DecodeAndFreeRpcgen(benchmark::State &state) {
  DecodeAndFree<peer_field_value_list_list>(
      state, reinterpret_cast<xdrproc_t>(xdr_peer_field_value_list_list), g_peer);
}

// The most a decoder holds at once: one list of 100,000 values decoded by
// both sides, the heap in use measured with mallinfo2 after each (rpcgen's
// filters allocate each array once and free nothing while decoding, so its
// peak is what it holds at the end), and the library's transient growth
// beyond that measured through its allocator. Reported as bytes and as the
// ratio of the two peaks.
constexpr uint32_t kLongList = 100000;

// Heap in use per glibc: bytes allocated from the arenas (uordblks) plus bytes in mmapped blocks
// (hblkhd).
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// g_live is the running total of usable block sizes handed out through the counting context, and
// g_peak is its highest value since the last reset; both count the allocator's rounded-up block
// sizes, not the requested sizes.
size_t g_live = 0, g_peak = 0;
void *CountedAllocate(uint32_t size) {
  void *block = std::calloc(size, 1);
  if (block != nullptr) g_peak = std::max(g_peak, g_live += malloc_usable_size(block));
  return block;
}
void CountedRelease(void *block) {
  if (block != nullptr) g_live -= malloc_usable_size(block);
  std::free(block);
}

void BM_DecodePeakMemory(benchmark::State &state) {
  Data &data = g_data;
  // The long lists reuse the first 100,000 values of the shared arrays, so kLongList must not
  // exceed kLists * kValues (200,000).
  KQFieldValueList ourLong{kLongList, data.ours.data()};
  peer_field_value_list peerLong{kLongList, data.peer.data()};
  const Encoded ours = EncodeOnce(reinterpret_cast<xdrproc_t>(xdr_KQFieldValueList), &ourLong);
  const Encoded peer =
      EncodeOnce(reinterpret_cast<xdrproc_t>(xdr_peer_field_value_list), &peerLong);
  size_t ourPeak = 0, peerPeak = 0;
  // The counting context is current only around the library's decode and the previous one is
  // restored afterwards, so rpcgen's decode and the other benchmarks use the usual allocator.
  kq::rpc::RuntimeContext *counting =
      kq::rpc::CreateRuntimeContext(nullptr, CountedAllocate, CountedRelease);
  for (auto _ : state) {
    {
      kq::rpc::RuntimeContext *previous = kq::rpc::MakeRuntimeContextCurrent(counting);
      g_live = g_peak = 0;
      const size_t before = HeapInUse();
      KQFieldValueList decoded{};
      XDR xdrs;
      xdrmem_create(&xdrs, const_cast<char *>(ours.bytes.data()), ours.length, XDR_DECODE);
      if (!xdr_KQFieldValueList(&xdrs, &decoded)) state.SkipWithError("decoding failed");
      xdr_destroy(&xdrs);
      // Growth of the heap plus memory that was allocated and already freed during decoding: if
      // the counted blocks peaked at 10 MiB and 8 MiB were still live at the end, 2 MiB is added.
      ourPeak = HeapInUse() - before + (g_peak - g_live);
      xdr_free(reinterpret_cast<xdrproc_t>(xdr_KQFieldValueList), &decoded);
      kq::rpc::MakeRuntimeContextCurrent(previous);
    }
    {
      const size_t before = HeapInUse();
      peer_field_value_list decoded{};
      XDR xdrs;
      xdrmem_create(&xdrs, const_cast<char *>(peer.bytes.data()), peer.length, XDR_DECODE);
      if (!xdr_peer_field_value_list(&xdrs, &decoded)) state.SkipWithError("decoding failed");
      xdr_destroy(&xdrs);
      // Heap growth alone, since rpcgen's decoder frees nothing while decoding.
      peerPeak = HeapInUse() - before;
      xdr_free(reinterpret_cast<xdrproc_t>(xdr_peer_field_value_list), &decoded);
    }
  }
  kq::rpc::DestroyRuntimeContext(counting);
  // Each iteration overwrites both peaks, so the counters report the last of the three iterations.
  state.counters["library_peak"] = static_cast<double>(ourPeak);
  state.counters["rpcgen_peak"] = static_cast<double>(peerPeak);
  state.counters["ratio"] = static_cast<double>(ourPeak) / static_cast<double>(peerPeak);
}

BENCHMARK(BM_EncodeLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeRpcgen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndFreeLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndFreeRpcgen)->Unit(benchmark::kMillisecond);
// A fixed three iterations; the time per iteration matters less here than the three memory
// counters.
BENCHMARK(BM_DecodePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
