// Chunked transfers through the loopback entry store, beside what bounds
// them on the same machine in the same run:
//   - an entry list of about 100 MB of values (KQGetListEntryWithFields) and
//     a download of a 100 MB attachment (KQGetEntryBLOB into memory), in the
//     clear and encrypted;
//   - a raw TCP transfer over loopback of the bytes the list put on the wire;
//   - the data cipher itself: encrypting and decrypting 100 MB in chunks of
//     the chunk size, as the server and the library each do once per byte.
// Each reports bytes per second of its payload; the ratios are the figures,
// and the download's are reported in one case each beside their bounds.
// The values are text of common words, which compresses about as texts do;
// the attachment is random and does not compress. Two more cases take the
// list apart: inflating the list's text, and decoding it into structures.
// The last case makes 10,000 KQGetEntry calls on one session and reports the
// heap in use after the first 1,000 and after all of them: a session's
// footprint must not grow with the number of calls.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "api/entry/entry_list_text.h"
#include "bench_data.h"
#include "crypto/data_cipher.h"
#include "kqapi.h"
#include "platform/compression.h"
#include "server/entry_store.h"
#include "server/first_contact_server.h"
#include "server/loopback_server.h"

namespace {

using namespace kq;
using bench::Incompressible;
using bench::Words;

constexpr char kForm[] = "Bench";
constexpr uint32_t kNoteField = 536870915;
constexpr uint32_t kFileField = 536870914;
constexpr int kEntries = 20000;
constexpr size_t kNoteBytes = 5000;  // 20,000 x 5,000 = 100 MB of values
constexpr size_t kAttachmentBytes = 100u << 20;
constexpr size_t kChunkSize = 500000;  // the session's default

// A loopback server with an entry store of the benchmark's entries and one
// attachment, and a session reaching it; encrypted or in the clear.
struct Peer {
  test::LoopbackServer loopback;
  std::unique_ptr<test::FirstContactServer> server;
  std::unique_ptr<test::EntryStore> store;
  KQControlStruct control{};
  std::string attachmentId;

  explicit Peer(bool encrypted) {
    if (!loopback.Start()) std::abort();
    test::ServerPlay play;
    play.policy = encrypted ? 1 : 2;
    play.maxAttachmentSize = 0;
    server = std::make_unique<test::FirstContactServer>(loopback, play);
    store = std::make_unique<test::EntryStore>(*server);
    store->DefineForm(kForm, {{1, KQ_DATA_TYPE_CHAR}, {kNoteField, KQ_DATA_TYPE_CHAR}});
    for (int i = 0; i < kEntries; ++i) {
      test::StoredValue note;
      note.dataType = KQ_DATA_TYPE_CHAR;
      note.text = Words(static_cast<uint32_t>(i), kNoteBytes);
      store->AddEntry(kForm, {{kNoteField, note}});
    }
    test::StoredValue attachment;
    attachment.dataType = KQ_DATA_TYPE_ATTACH;
    attachment.text = "large.bin";
    attachment.bytes = Incompressible(7, kAttachmentBytes);
    attachment.origSize = static_cast<int32_t>(kAttachmentBytes);
    attachmentId = store->AddEntry(kForm, {{kFileField, attachment}});

    bench::OpenLoopbackSession(control, loopback.port());
  }
  ~Peer() { bench::CloseLoopbackSession(control); }

  void ListOnce() {
    KQEntryListFieldStruct fields[] = {{kNoteField, 10, ""}};
    KQEntryListFieldList list{1, fields};
    KQEntryListFieldValueList entries{0, nullptr};
    KQStatusList status{0, nullptr};
    if (KQGetListEntryWithFields(&control, kForm, nullptr, &list, nullptr, 0, 0, 0, &entries,
                                 nullptr, &status) > 1 ||
        entries.numItems != static_cast<uint32_t>(kEntries + 1))
      std::abort();
    FreeKQEntryListFieldValueList(&entries, 0);
    FreeKQStatusList(&status, 0);
  }

  void DownloadOnce() {
    KQEntryIdType part{};
    std::strcpy(part, attachmentId.c_str());
    KQEntryIdList id{1, &part};
    KQLocStruct target{};
    target.locType = KQ_LOC_BUFFER;
    KQStatusList status{0, nullptr};
    if (KQGetEntryBLOB(&control, kForm, &id, kFileField, &target, &status) > 1 ||
        target.u.buf.length != kAttachmentBytes)
      std::abort();
    KQFree(target.u.buf.buffer);
    FreeKQStatusList(&status, 0);
  }
};

Peer &ThePeer(bool encrypted) {
  static Peer *clear = nullptr;
  static Peer *secured = nullptr;
  Peer *&peer = encrypted ? secured : clear;
  if (peer == nullptr) {
    peer = new Peer(encrypted);
    // The server makes and keeps the list's compressed text and the
    // attachment's bytes the first time; measured transfers reuse them.
    peer->ListOnce();
    peer->DownloadOnce();
  }
  return *peer;
}

// The values' bytes the list carries, as the payload of every list run.
constexpr size_t kListPayload = size_t{kEntries} * kNoteBytes;

void BM_EntryList(benchmark::State &state) {
  Peer &peer = ThePeer(state.range(0) != 0);
  for (auto _ : state) peer.ListOnce();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kListPayload));
}

void BM_AttachmentDownload(benchmark::State &state) {
  Peer &peer = ThePeer(state.range(0) != 0);
  for (auto _ : state) peer.DownloadOnce();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kAttachmentBytes));
}

// The list's text as the store writes it, and its compressed form.
struct ListText {
  std::string text;
  std::string compressed;
  ListText() {
    text = std::to_string(kEntries) + "\n" + std::to_string(kEntries) + "\n2\n1\n" +
           std::to_string(kNoteField) + "\n";
    text.reserve(kListPayload + size_t{kEntries} * 40);
    char id[16];
    for (int i = 0; i < kEntries; ++i) {
      std::snprintf(id, sizeof id, "%015d", i + 1);
      test::StoredValue note;
      note.dataType = KQ_DATA_TYPE_CHAR;
      note.text = Words(static_cast<uint32_t>(i), kNoteBytes);
      text += id;
      text += '\n';
      test::AppendListValue(note, text);
    }
    char *bytes = nullptr;
    size_t length = 0;
    if (platform::CompressBuffer(text.data(), text.size(), &bytes, &length) !=
        platform::CompressionResult::Ok)
      std::abort();
    compressed.assign(bytes, length);
    std::free(bytes);
  }
};

const ListText &TheListText() {
  static const ListText *text = new ListText;
  return *text;
}

void BM_ListTextInflate(benchmark::State &state) {
  const ListText &list = TheListText();
  for (auto _ : state) {
    char *text = nullptr;
    size_t length = 0;
    if (platform::InflateBuffer(list.compressed.data(), list.compressed.size(), 0, &text,
                                &length) != platform::CompressionResult::Ok)
      std::abort();
    std::free(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kListPayload));
  state.counters["compressed_share"] =
      static_cast<double>(list.compressed.size()) / static_cast<double>(list.text.size());
}

void BM_ListTextDecode(benchmark::State &state) {
  const ListText &list = TheListText();
  entry::EntryListTextContext context;
  context.clientCharSet = context.serverCharSet = 65;
  for (auto _ : state) {
    KQEntryListFieldValueList entries{0, nullptr};
    uint32_t matches = 0;
    if (entry::DecodeEntryListText(context, list.text.data(), list.text.size(), &entries,
                                   &matches) != 0)
      std::abort();
    FreeKQEntryListFieldValueList(&entries, 0);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kListPayload));
}

// A listening socket on loopback, and transfers over connections to it: a
// thread sends the bytes in writes of the chunk size, the caller receives
// them into `received`.
class RawTcpLink {
 public:
  RawTcpLink() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    address_.sin_family = AF_INET;
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address_;
    if (bind(listener_, reinterpret_cast<sockaddr *>(&address_), length) != 0 ||
        listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr *>(&address_), &length) != 0)
      std::abort();
  }
  ~RawTcpLink() { close(listener_); }
  RawTcpLink(const RawTcpLink &) = delete;
  RawTcpLink &operator=(const RawTcpLink &) = delete;

  void Transfer(const std::string &bytes, char *received) {
    std::thread sender([&] {
      const int out = accept(listener_, nullptr, nullptr);
      for (size_t sent = 0; sent < bytes.size();) {
        const size_t piece = std::min<size_t>(kChunkSize, bytes.size() - sent);
        const ssize_t put = send(out, bytes.data() + sent, piece, 0);
        if (put <= 0) std::abort();
        sent += static_cast<size_t>(put);
      }
      close(out);
    });
    const int in = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(in, reinterpret_cast<sockaddr *>(&address_), sizeof address_) != 0) std::abort();
    for (size_t got = 0; got < bytes.size();) {
      const ssize_t n = recv(in, received + got, bytes.size() - got, 0);
      if (n <= 0) std::abort();
      got += static_cast<size_t>(n);
    }
    close(in);
    sender.join();
  }

 private:
  int listener_ = -1;
  sockaddr_in address_{};
};

// A TCP connection over loopback that carries 100 MB from one thread to
// another in writes of the chunk size; the reader keeps the bytes, in one
// buffer reused by every transfer (argument 0) or in a new buffer per
// transfer (argument 1), as a download hands a new buffer to its caller.
void BM_RawTcp(benchmark::State &state) {
  const std::string bytes = Incompressible(3, kListPayload);
  RawTcpLink link;
  const bool freshBuffer = state.range(0) != 0;
  std::vector<char> reused(freshBuffer ? 0 : bytes.size());
  for (auto _ : state) {
    std::unique_ptr<char[]> fresh(freshBuffer ? new char[bytes.size()] : nullptr);
    link.Transfer(bytes, freshBuffer ? fresh.get() : reused.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The data cipher alone over `bytes` in chunks of the chunk size: each
// chunk encrypted (the server's part) and decrypted (the library's part)
// once.
class CipherAlone {
 public:
  CipherAlone() = default;
  CipherAlone(const CipherAlone &) = delete;
  CipherAlone &operator=(const CipherAlone &) = delete;

  void Pass(const std::string &bytes) {
    for (size_t offset = 0; offset < bytes.size(); offset += kChunkSize) {
      const auto piece = static_cast<uint32_t>(std::min<size_t>(kChunkSize, bytes.size() - offset));
      uint8_t *cipher = nullptr, *plain = nullptr;
      uint32_t cipherLength = 0, plainLength = 0;
      if (crypto::EncryptData(nullptr, &keys_.server,
                              reinterpret_cast<const uint8_t *>(bytes.data() + offset), piece,
                              &cipher, &cipherLength) != 0 ||
          crypto::DecryptData(nullptr, &keys_.server, cipher, cipherLength, &plain, &plainLength) !=
              0)
        std::abort();
      std::free(cipher);
      std::free(plain);
    }
  }

 private:
  bench::FixedDataKeys keys_;
};

void BM_DataCipher(benchmark::State &state) {
  CipherAlone cipher;
  const std::string bytes = Incompressible(5, kListPayload);
  for (auto _ : state) cipher.Pass(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// CPU time of the whole process (every thread: the library's, the
// server's, the raw sender's), in seconds.
double CpuSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
double ProcessSeconds() {
  return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// The download beside its bound, taken in turn in every iteration: in the
// clear (argument 0) raw TCP of the same bytes into a fresh buffer, goal
// 0.7 of its rate; encrypted (argument 1) the data cipher alone over the
// same bytes, goal 0.85. The iteration's time is the download's. On a busy
// machine the wall-clock ratio mostly measures waiting for a processor;
// the ratio of process CPU time (both ends of each transfer) is reported
// beside it.
void BM_DownloadBesideBound(benchmark::State &state) {
  const bool encrypted = state.range(0) != 0;
  Peer &peer = ThePeer(encrypted);
  const std::string bytes = Incompressible(9, kAttachmentBytes);
  RawTcpLink link;
  CipherAlone cipher;
  double bounding = 0;
  double downloading = 0;
  double boundCpu = 0;
  double downloadCpu = 0;
  double libraryCpu = 0;  // the calling thread's share of the download
  for (auto _ : state) {
    const double cpuStart = ProcessSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (encrypted) {
      cipher.Pass(bytes);
    } else {
      std::unique_ptr<char[]> fresh(new char[bytes.size()]);
      link.Transfer(bytes, fresh.get());
    }
    const auto bounded = std::chrono::steady_clock::now();
    const double cpuBounded = ProcessSeconds();
    const double threadBefore = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    peer.DownloadOnce();
    libraryCpu += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadBefore;
    const auto downloaded = std::chrono::steady_clock::now();
    boundCpu += cpuBounded - cpuStart;
    downloadCpu += ProcessSeconds() - cpuBounded;
    bounding += Seconds(bounded - start);
    downloading += Seconds(downloaded - bounded);
    state.SetIterationTime(Seconds(downloaded - bounded));
  }
  const double total =
      static_cast<double>(kAttachmentBytes) * static_cast<double>(state.iterations());
  state.SetLabel(encrypted ? "encrypted, beside the cipher alone" : "clear, beside raw TCP");
  state.counters["download_MBps"] = total / downloading / 1e6;
  state.counters["bound_MBps"] = total / bounding / 1e6;
  state.counters["download_to_bound"] = bounding / downloading;
  state.counters["download_to_bound_cpu"] = boundCpu / downloadCpu;
  state.counters["library_cpu_share"] = libraryCpu / downloadCpu;
  state.counters["goal"] = encrypted ? 0.85 : 0.7;
  state.SetBytesProcessed(static_cast<int64_t>(total));
}

// Heap in use (bytes) as the C library counts it.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_SessionFootprint(benchmark::State &state) {
  Peer &peer = ThePeer(false);
  KQEntryIdType part{};
  std::strcpy(part, "000000000000001");
  KQEntryIdList id{1, &part};
  const auto getOnce = [&] {
    KQFieldValueList values{0, nullptr};
    KQStatusList status{0, nullptr};
    if (KQGetEntry(&peer.control, kForm, &id, nullptr, &values, &status) > 1) std::abort();
    FreeKQFieldValueList(&values, 0);
    FreeKQStatusList(&status, 0);
  };
  size_t afterFirst = 0, afterAll = 0;
  for (auto _ : state) {
    // The loopback server keeps every call it served; they are dropped after
    // every thousand calls, so that only the session's heap grows between
    // the samples.
    const auto thousandCalls = [&] {
      for (int i = 0; i < 1000; ++i) getOnce();
      peer.loopback.ClearCalls();
    };
    thousandCalls();
    afterFirst = HeapInUse();
    for (int i = 1; i < 10; ++i) thousandCalls();
    afterAll = HeapInUse();
  }
  state.counters["heap_after_1000"] = static_cast<double>(afterFirst);
  state.counters["heap_after_10000"] = static_cast<double>(afterAll);
  state.counters["growth_bytes"] = static_cast<double>(afterAll) - static_cast<double>(afterFirst);
}

BENCHMARK(BM_RawTcp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListTextInflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListTextDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EntryList)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AttachmentDownload)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DataCipher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EntryList)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AttachmentDownload)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadBesideBound)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SessionFootprint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
