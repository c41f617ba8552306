// What encryption adds to one call: KQGetEntry of a small entry through the
// loopback entry store, in the clear and encrypted, beside the data cipher
// alone over the same bytes (the request's plaintext encrypted, the reply's
// ciphertext decrypted, under keys derived as a login's are).
//
// Without arguments it runs as a Google Benchmark. `kq_encrypted_call_bench
// --figures SIDE CALLS` (SIDE one of clear-get, encrypted-get, cipher) sets
// up, then makes exactly CALLS calls of one side inside MeasuredCalls, for
// encrypted_call_figures.sh, which counts the instructions (callgrind,
// collecting inside MeasuredCalls only, so the server's threads do not
// count) of one call of each side.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "crypto/data_cipher.h"
#include "kqapi.h"
#include "platform/xdr_runtime.h"
#include "server/entry_store.h"
#include "server/first_contact_server.h"
#include "server/loopback_server.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"

namespace {

using namespace kq;

constexpr char kForm[] = "Bench";

// A loopback entry store with one entry of a few short fields, and a session
// reaching it, encrypted or in the clear.
struct Peer {
  test::LoopbackServer loopback;
  std::unique_ptr<test::FirstContactServer> server;
  std::unique_ptr<test::EntryStore> store;
  KQControlStruct control{};
  KQEntryIdType entryId{};

  explicit Peer(bool encrypted) {
    if (!loopback.Start()) std::abort();
    test::ServerPlay play;
    play.policy = encrypted ? 1 : 2;
    server = std::make_unique<test::FirstContactServer>(loopback, play);
    store = std::make_unique<test::EntryStore>(*server);
    store->DefineForm(kForm, {{1, KQ_DATA_TYPE_CHAR},
                              {2, KQ_DATA_TYPE_CHAR},
                              {7, KQ_DATA_TYPE_ENUM},
                              {8, KQ_DATA_TYPE_CHAR}});
    const auto text = [](const char *value) {
      test::StoredValue stored;
      stored.dataType = KQ_DATA_TYPE_CHAR;
      stored.text = value;
      return stored;
    };
    test::StoredValue status;
    status.dataType = KQ_DATA_TYPE_ENUM;
    status.number = 1;
    const std::string id = store->AddEntry(
        kForm, {{2, text("Demo")}, {7, status}, {8, text("Chair delivered to the wrong floor")}});
    std::strcpy(entryId, id.c_str());

    bench::OpenLoopbackSession(control, loopback.port());
  }
  ~Peer() { bench::CloseLoopbackSession(control); }

  bool GetOnce() {
    KQEntryIdList ids{1, &entryId};
    KQFieldValueList values{0, nullptr};
    KQStatusList status{0, nullptr};
    const bool done =
        KQGetEntry(&control, kForm, &ids, nullptr, &values, &status) <= 1 && values.numItems == 4;
    FreeKQFieldValueList(&values, 0);
    FreeKQStatusList(&status, 0);
    return done;
  }
};

// The data cipher over the bytes of one call, under keys derived as a
// login's are: the clear request's bytes encrypted under the client key, a
// reply of the clear reply's length decrypted under the server key.
struct CallCipher {
  bench::FixedDataKeys keys;
  std::vector<uint8_t> request;
  std::vector<uint8_t> replyCiphertext;

  CallCipher() {
    Peer peer(false);
    if (!peer.GetOnce()) std::abort();
    peer.loopback.ClearCalls();
    if (!peer.GetOnce()) std::abort();
    const std::vector<test::ReceivedCall> calls = peer.loopback.Calls();
    if (calls.empty()) std::abort();
    request = calls.back().arguments;
    // The reply's plaintext: a control record of numbers and empty texts
    // (as the store answers), the values and an empty status list.
    EntryValuesResult result{};
    KQEntryIdList ids{1, &peer.entryId};
    if (KQGetEntry(&peer.control, kForm, &ids, nullptr, &result.values, &result.status) > 1)
      std::abort();
    const std::vector<uint8_t> reply(
        xdr::EncodedSize(reinterpret_cast<xdrproc_t>(xdr_EntryValuesResult), &result), 0x5a);
    FreeKQFieldValueList(&result.values, 0);
    FreeKQStatusList(&result.status, 0);
    if (reply.empty()) std::abort();

    uint8_t *cipher = nullptr;
    uint32_t cipherLength = 0;
    if (crypto::EncryptData(nullptr, &keys.server, reply.data(),
                            static_cast<uint32_t>(reply.size()), &cipher, &cipherLength) != 0)
      std::abort();
    replyCiphertext.assign(cipher, cipher + cipherLength);
    std::free(cipher);
  }
  bool RunOnce() {
    uint8_t *cipher = nullptr, *plain = nullptr;
    uint32_t cipherLength = 0, plainLength = 0;
    const bool done =
        crypto::EncryptData(nullptr, &keys.client, request.data(),
                            static_cast<uint32_t>(request.size()), &cipher, &cipherLength) == 0 &&
        crypto::DecryptData(nullptr, &keys.server, replyCiphertext.data(),
                            static_cast<uint32_t>(replyCiphertext.size()), &plain,
                            &plainLength) == 0;
    std::free(cipher);
    std::free(plain);
    return done;
  }
};

void BM_GetEntry(benchmark::State &state) {
  Peer peer(state.range(0) != 0);
  if (!peer.GetOnce()) state.SkipWithError("first call failed");  // sets up the login
  for (auto _ : state) {
    if (!peer.GetOnce()) state.SkipWithError("call failed");
    // The server keeps every call it served.
    if (state.iterations() % 1000 == 0) peer.loopback.ClearCalls();
  }
}

void BM_CallCipher(benchmark::State &state) {
  CallCipher cipher;
  for (auto _ : state)
    if (!cipher.RunOnce()) state.SkipWithError("cipher failed");
  state.counters["request_bytes"] = static_cast<double>(cipher.request.size());
  state.counters["reply_cipher_bytes"] = static_cast<double>(cipher.replyCiphertext.size());
}

BENCHMARK(BM_GetEntry)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CallCipher)->UseRealTime()->MinTime(2.0);

// The figures mode: the calls that callgrind counts.
template <class Side>
__attribute__((noinline)) int MeasuredCalls(Side &side, long calls) {
  for (long i = 0; i < calls; ++i)
    if (!side.RunOnce()) return 1;
  return 0;
}

struct GetSide {
  Peer peer;
  explicit GetSide(bool encrypted) : peer(encrypted) {}
  bool RunOnce() { return peer.GetOnce(); }
};

int RunFigures(const std::string &sideName, long calls) {
  if (sideName == "clear-get" || sideName == "encrypted-get") {
    GetSide side(sideName == "encrypted-get");
    if (!side.RunOnce()) return 1;  // sets up the login
    return MeasuredCalls(side, calls);
  }
  if (sideName == "cipher") {
    CallCipher side;
    if (!side.RunOnce()) return 1;
    return MeasuredCalls(side, calls);
  }
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--figures") == 0)
    return RunFigures(argv[2], std::atol(argv[3]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
