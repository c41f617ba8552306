/*
 * Produces random bytes for sessions through OpenSSL's generator in the library context. Before
 * the first request, SeedRandomPool runs once per process: it takes 40 bytes from GatherEntropy
 * and mixes them into the primary generator as additional reseed input. GatherEntropy builds its
 * bytes from a stack address, the process id, the time and a heap address, then hashes a 256-byte
 * block with SHA-1 for each 20 bytes of output.
 */
#include "crypto/random_bytes.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "crypto/crypto_trace.h"
#include "crypto/openssl_context.h"

namespace kq::crypto {
namespace {

constexpr int kSeedBytes = 40;
constexpr std::size_t kEntropyBlock = 256;
constexpr std::size_t kEntropyPassBytes = 20;

// The millisecond part of the previous call, scaled as the entropy routine
// uses it. Racing callers change only the entropy bytes.
std::atomic<std::uint32_t> previousMilliseconds{0};

// Writes the low bytes of value in little-endian order; with bytes = 4, wider values are
// truncated.
void PutLittleEndian(std::uint8_t *out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

CryptoStatus GatherEntropy(CryptoContext *, std::uint8_t *out, std::int32_t count) {
  if (out == nullptr || count <= 0) return kCryptoOk;
  std::uint8_t r[16];
  std::uint8_t h[8];
  volatile int local = 0;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  auto milliseconds = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000);
  // The value is scaled, so 250 ms becomes 250000. On the first call the previous value is 0, and
  // p - m wraps around modulo 2^32.
  std::uint32_t m = milliseconds * 1000u;
  std::uint32_t p = previousMilliseconds.exchange(m);
  PutLittleEndian(r + 0, reinterpret_cast<std::uintptr_t>(&local), 4);
  PutLittleEndian(r + 4, static_cast<std::uint32_t>(getpid()), 4);
  PutLittleEndian(r + 8, static_cast<std::uint64_t>(seconds), 4);
  PutLittleEndian(r + 12, p - m, 4);
  void *block = std::malloc(4);
  PutLittleEndian(h, reinterpret_cast<std::uintptr_t>(block), 8);
  std::free(block);
  const std::uint8_t s = r[0];

  std::uint8_t work[kEntropyBlock];
  std::int32_t written = 0;
  // Each pass yields one 20-byte SHA-1 digest. A request for 45 bytes runs passes t = 0, 1 and 2
  // and takes 20, 20 and then 5 bytes. Passes with even and odd t fill the block with different
  // formulas.
  for (std::uint32_t t = 0; written < count; ++t) {
    for (std::uint32_t o = 0; o < kEntropyBlock; o += 4) {
      if (t % 2 == 0) {
        work[o + 0] = static_cast<std::uint8_t>(r[6] - r[13] + r[11] + r[2] + o);
        work[o + 1] = static_cast<std::uint8_t>(r[12] - r[3] + r[9] + r[7] + t + o);
        work[o + 2] = static_cast<std::uint8_t>(r[14] + r[5] + r[1] + r[9] + t + o);
        work[o + 3] = static_cast<std::uint8_t>(r[15] - r[4] + r[10] + s + o);
      } else {
        work[o + 0] = static_cast<std::uint8_t>(h[1] - r[7] + r[9] + s + t + o);
        work[o + 1] = static_cast<std::uint8_t>(h[3] - r[1] + r[10] + r[5] + o);
        work[o + 2] = static_cast<std::uint8_t>(r[11] - h[2] + r[4] + r[2] + o);
        work[o + 3] = static_cast<std::uint8_t>(2 * t + r[8] + h[0] + r[6] + r[3]);
      }
    }
    std::uint8_t digest[20] = {};
    ComputeSha1Digest(work, sizeof work, digest);
    std::int32_t take = count - written < static_cast<std::int32_t>(kEntropyPassBytes)
                            ? count - written
                            : static_cast<std::int32_t>(kEntropyPassBytes);
    std::memcpy(out + written, digest, static_cast<std::size_t>(take));
    written += take;
  }
  return kCryptoOk;
}

int SeedRandomPool() {
  static std::once_flag once;
  // call_once keeps the reseed to a single run even when threads race, and every call returns 1.
  std::call_once(once, [] {
    std::uint8_t entropy[kSeedBytes];
    GatherEntropy(nullptr, entropy, kSeedBytes);
    // The generator keeps its own seeding from the operating system; these
    // bytes are mixed in as additional input of a reseed.
    if (OSSL_LIB_CTX *context = LibraryContext()) {
      if (EVP_RAND_CTX *primary = RAND_get0_primary(context))
        EVP_RAND_reseed(primary, 0, nullptr, 0, entropy, sizeof entropy);
    }
    OPENSSL_cleanse(entropy, sizeof entropy);
  });
  return 1;
}

CryptoStatus GenRandomBytes(CryptoContext *, std::int32_t count, std::uint8_t *out) {
  CryptoStatus status = kCryptoOk;
  // A request for 0 bytes succeeds without touching out. A negative count, or a null out with
  // bytes requested, fails before any seeding.
  if (count < 0 || (out == nullptr && count > 0)) {
    status = kCryptoStepFailed;
  } else if (count > 0) {
    SeedRandomPool();
    OSSL_LIB_CTX *context = LibraryContext();
    if (context == nullptr || RAND_bytes_ex(context, out, static_cast<std::size_t>(count), 0) != 1)
      status = kCryptoStepFailed;
  }
  CryptoTrace(kTraceEntry, "GenRandomBytes Return:%d\n", static_cast<int>(status));
  return status;
}

}  // namespace kq::crypto
