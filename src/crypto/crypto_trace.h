// The encryption library's own diagnostic trace. When KQCRYPTOTRACE names a
// file (read once per process, at the first trace call), lines whose mask
// shares a bit with the trace level are appended to it. No caller may pass a
// key, an IV, a MAC key, a secret, a clear password or clear data: buffer
// lines carry ciphertext, MAC values and lengths only.
#ifndef KQ_CRYPTO_CRYPTO_TRACE_H
#define KQ_CRYPTO_CRYPTO_TRACE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace kq::crypto {

// Trace masks.
inline constexpr std::uint32_t kTraceOpening = 1;
inline constexpr std::uint32_t kTraceFailure = 2;
inline constexpr std::uint32_t kTraceMacMismatch = 4;
inline constexpr std::uint32_t kTraceKeyPair = 32;
inline constexpr std::uint32_t kTraceCipherOut = 64;
inline constexpr std::uint32_t kTraceCipherIn = 128;
inline constexpr std::uint32_t kTraceEntry = 256;
inline constexpr std::uint32_t kTracePasswordDetail = 512;

// Reads the environment and opens the trace file, once per process.
void OpenCryptoTrace();

namespace detail {
// Every bit until the trace is open (so the first trace call opens it),
// then the trace level.
extern std::atomic<std::uint32_t> traceGate;
}  // namespace detail

// Whether lines of `mask` may be written. The cipher's per-message paths
// ask first: a trace call that writes nothing still formats its arguments
// and opens the trace, and those paths run several times per server call.
inline bool CryptoTraced(std::uint32_t mask) {
  return (detail::traceGate.load(std::memory_order_acquire) & mask) != 0;
}

// Writes one line (printf directives) when the mask matches and the file is
// open. Lines of different threads never interleave.
void CryptoTrace(std::uint32_t mask, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Writes a byte buffer as a readable line under a label.
void CryptoTraceBuffer(const void *data, std::size_t length, const char *label, std::uint32_t mask);

// The text CryptoTraceBuffer writes between the brackets, and how many line
// feeds it inserted (exposed for tests).
std::string FormatTraceBuffer(const void *data, std::size_t length, int *insertedLineFeeds);

// The local time of a time value in the caller's record; null, with the record
// zeroed, when the conversion fails.
std::tm *LocalTimeCopy(std::time_t time, std::tm *record);

// The level the trace runs at (0 when there is no trace), and the level that
// a KQCRYPTOTRACELEVEL text gives (null or empty: 3).
std::uint32_t CryptoTraceLevel();
std::uint32_t ParseCryptoTraceLevel(const char *text);

// Start-up shims for the lock callbacks of older OpenSSL releases; OpenSSL 3
// serialises itself, so these only keep the table the callbacks would use.
int SetUpCryptoLocks();
int TearDownCryptoLocks();
void CryptoLockingCallback(int mode, int number, const char *file, int line);
unsigned long CryptoThreadIdCallback();

// Start-up and exit of the encryption library: run when the library is
// loaded into a process and when it is unloaded (a static object calls them).
void CryptoLibraryInit();
void CryptoLibraryExit();

// Tests only: closes the trace and lets the next trace call read the
// environment again. Never called by the library.
void ResetCryptoTraceForTesting();

}  // namespace kq::crypto

#endif
