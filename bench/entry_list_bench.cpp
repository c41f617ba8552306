// The entry list in the clear (KQGetListEntryWithFields through the loopback
// entry store) beside inflating the same compressed text alone, and the
// blocks the list allocates per entry, in one run.
//
// Two shapes of list: rows of a few short fields (a text of common words, an
// enumerated, an integer and a date), where the cost per entry shows, and
// entries of one long note, where the cost per byte shows. Each iteration
// inflates the text the server sends, then lists it; the iteration's time
// is the list call's (releasing the list is left out, as the inflated
// text's release is). Rates are bytes of inflated text per second, so
// list_to_inflate is the share of the bound the list reaches (goal: 0.8).
//
// Blocks are counted by the C heap's entry points below, on the calling
// thread only (the loopback server runs on threads of its own):
// allocs_per_entry is what the whole call makes per entry, and
// decode_allocs_per_entry what decoding the text alone makes.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "api/entry/entry_list_text.h"
#include "bench_data.h"
#include "kqapi.h"
#include "platform/compression.h"
#include "server/entry_store.h"
#include "server/first_contact_server.h"
#include "server/loopback_server.h"

// The C heap, counted while the calling thread asks for it.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void __libc_free(void *pointer);
}

namespace {
thread_local bool counting = false;
thread_local size_t counted = 0;
}  // namespace

extern "C" {
void *malloc(size_t size) noexcept {
  if (counting) ++counted;
  return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) noexcept {
  if (counting) ++counted;
  return __libc_calloc(count, size);
}
void *realloc(void *pointer, size_t size) noexcept {
  if (counting && pointer == nullptr) ++counted;
  return __libc_realloc(pointer, size);
}
void free(void *pointer) noexcept {
  __libc_free(pointer);
}
}

namespace {

using namespace kq;
using bench::Words;

constexpr char kForm[] = "Listed";
constexpr uint32_t kSummaryField = 536870920;
constexpr uint32_t kStatusField = 7;
constexpr uint32_t kCountField = 536870921;
constexpr uint32_t kModifiedField = 6;
constexpr uint32_t kNoteField = 536870915;

// Blocks allocated on this thread while `work` runs.
template <class Work>
size_t BlocksOf(Work work) {
  counted = 0;
  counting = true;
  work();
  counting = false;
  return counted;
}

struct Shape {
  const char *name;
  int entries;
  std::vector<test::FormField> fields;
  // The values of entry i, in the order of `fields`.
  std::vector<std::pair<uint32_t, test::StoredValue>> (*values)(int i);
};

test::StoredValue Number(uint32_t type, int64_t number) {
  test::StoredValue value;
  value.dataType = type;
  value.number = number;
  return value;
}

test::StoredValue Text(std::string text) {
  test::StoredValue value;
  value.dataType = KQ_DATA_TYPE_CHAR;
  value.text = std::move(text);
  return value;
}

std::vector<std::pair<uint32_t, test::StoredValue>> RowValues(int i) {
  return {{kSummaryField, Text(Words(static_cast<uint32_t>(i), 40))},
          {kStatusField, Number(KQ_DATA_TYPE_ENUM, i % 5)},
          {kCountField, Number(KQ_DATA_TYPE_INTEGER, i * 37)},
          {kModifiedField, Number(KQ_DATA_TYPE_TIME, 1700000000 + i)}};
}

std::vector<std::pair<uint32_t, test::StoredValue>> NoteValues(int i) {
  return {{kNoteField, Text(Words(static_cast<uint32_t>(i), 5000))}};
}

const Shape kRows{"rows",
                  100000,
                  {{1, KQ_DATA_TYPE_CHAR},
                   {kSummaryField, KQ_DATA_TYPE_CHAR},
                   {kStatusField, KQ_DATA_TYPE_ENUM},
                   {kCountField, KQ_DATA_TYPE_INTEGER},
                   {kModifiedField, KQ_DATA_TYPE_TIME}},
                  RowValues};
const Shape kNotes{"notes", 4000, {{kNoteField, KQ_DATA_TYPE_CHAR}}, NoteValues};

// A loopback entry store holding the shape's entries, a session reaching it,
// and the list's text as the store writes it, compressed as it sends it.
struct Peer {
  const Shape &shape;
  test::LoopbackServer loopback;
  std::unique_ptr<test::FirstContactServer> server;
  std::unique_ptr<test::EntryStore> store;
  KQControlStruct control{};
  std::vector<KQEntryListFieldStruct> listed;
  std::string text;
  std::string compressed;

  explicit Peer(const Shape &listShape) : shape(listShape) {
    if (!loopback.Start()) std::abort();
    test::ServerPlay play;
    play.policy = 2;  // in the clear
    server = std::make_unique<test::FirstContactServer>(loopback, play);
    store = std::make_unique<test::EntryStore>(*server);
    store->DefineForm(kForm, shape.fields);
    std::vector<uint32_t> valueFields;
    for (const test::FormField &field : shape.fields) {
      if (field.id != 1) valueFields.push_back(field.id);
      listed.push_back({field.id, 10, ""});
    }
    text = std::to_string(shape.entries) + "\n" + std::to_string(shape.entries) + "\n" +
           std::to_string(shape.fields.size()) + "\n";
    for (const test::FormField &field : shape.fields) text += std::to_string(field.id) + "\n";
    for (int i = 0; i < shape.entries; ++i) {
      const auto values = shape.values(i);
      text += store->AddEntry(kForm, values);
      text += '\n';
      for (const auto &[id, value] : values) test::AppendListValue(value, text);
    }
    uLongf length = compressBound(static_cast<uLong>(text.size()));
    compressed.assign(length, '\0');
    if (compress2(reinterpret_cast<Bytef *>(compressed.data()), &length,
                  reinterpret_cast<const Bytef *>(text.data()), static_cast<uLong>(text.size()),
                  Z_BEST_SPEED) != Z_OK)
      std::abort();
    compressed.resize(length);

    bench::OpenLoopbackSession(control, loopback.port());
  }
  ~Peer() { bench::CloseLoopbackSession(control); }

  // The list, which the caller releases.
  KQEntryListFieldValueList List() {
    KQEntryListFieldList fields{static_cast<unsigned>(listed.size()), listed.data()};
    KQEntryListFieldValueList entries{0, nullptr};
    KQStatusList status{0, nullptr};
    if (KQGetListEntryWithFields(&control, kForm, nullptr, &fields, nullptr, 0, 0, 0, &entries,
                                 nullptr, &status) > 1 ||
        entries.numItems != static_cast<uint32_t>(shape.entries))
      std::abort();
    FreeKQStatusList(&status, 0);
    return entries;
  }
  void ListOnce() {
    KQEntryListFieldValueList entries = List();
    FreeKQEntryListFieldValueList(&entries, 0);
  }

  void InflateOnce() const {
    char *inflated = nullptr;
    size_t length = 0;
    if (platform::InflateBuffer(compressed.data(), compressed.size(), 0, &inflated, &length) !=
            platform::CompressionResult::Ok ||
        length != text.size())
      std::abort();
    std::free(inflated);
  }

  void DecodeOnce() const {
    entry::EntryListTextContext context;
    context.clientCharSet = context.serverCharSet = 65;
    KQEntryListFieldValueList entries{0, nullptr};
    uint32_t matches = 0;
    if (entry::DecodeEntryListText(context, text.data(), text.size(), &entries, &matches) != 0)
      std::abort();
    FreeKQEntryListFieldValueList(&entries, 0);
  }
};

// The C library gives freed heap back to the system and takes fresh pages
// again by rules of its own, and whether a list's blocks land on fresh pages
// then turns on where some other block happens to lie: a cost of the
// allocator's settings, not of the code measured. Freed memory is kept, so
// that every run meets the same heap.
[[maybe_unused]] const bool kHeapKept = [] {
  return mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1 && mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1;
}();

Peer &ThePeer(const Shape &shape) {
  static Peer *rows = nullptr;
  static Peer *notes = nullptr;
  Peer *&peer = &shape == &kRows ? rows : notes;
  if (peer == nullptr) {
    peer = new Peer(shape);
    peer->ListOnce();  // the server makes and keeps its compressed text
  }
  return *peer;
}

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

void BM_ListBesideInflate(benchmark::State &state) {
  Peer &peer = ThePeer(state.range(0) == 0 ? kRows : kNotes);
  state.SetLabel(peer.shape.name);
  double inflating = 0;
  double listing = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    peer.InflateOnce();
    const auto inflated = std::chrono::steady_clock::now();
    KQEntryListFieldValueList entries = peer.List();
    const auto listed = std::chrono::steady_clock::now();
    FreeKQEntryListFieldValueList(&entries, 0);
    inflating += Seconds(inflated - start);
    listing += Seconds(listed - inflated);
    state.SetIterationTime(Seconds(listed - inflated));
  }
  const double bytes =
      static_cast<double>(peer.text.size()) * static_cast<double>(state.iterations());
  const double entries = peer.shape.entries;
  state.counters["list_MBps"] = bytes / listing / 1e6;
  state.counters["inflate_MBps"] = bytes / inflating / 1e6;
  state.counters["list_to_inflate"] = inflating / listing;
  state.counters["bound"] = 0.8;
  state.counters["allocs_per_entry"] =
      static_cast<double>(BlocksOf([&] { peer.ListOnce(); })) / entries;
  state.counters["decode_allocs_per_entry"] =
      static_cast<double>(BlocksOf([&] { peer.DecodeOnce(); })) / entries;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(BM_ListBesideInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
