#include "crypto/crypto_trace.h"

#include "platform/clock.h"
#include "platform/private_file.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include <openssl/crypto.h>

namespace kq::crypto {
namespace {

constexpr char kDashLine[] = "---------------------------------------------------------\n";
constexpr std::size_t kBufferLineCharacters = 82;
constexpr std::size_t kSameLineLimit = 80;

struct TraceState {
  std::mutex openLock;              // serialises the one-time opening
  std::atomic<bool> opened{false};  // the environment has been read
  std::mutex lineLock;              // serialises writing lines
  std::FILE *file = nullptr;        // written only under openLock before opened is set
  std::atomic<std::uint32_t> level{0};
};

TraceState &State() {
  static TraceState *state = new TraceState;  // lives until the process ends
  return *state;
}

long ThreadId() {
  return static_cast<long>(syscall(SYS_gettid));
}

void WriteLine(std::uint32_t mask, const char *format, std::va_list arguments) {
  TraceState &state = State();
  std::time_t now = std::time(nullptr);
  std::tm record;
  char timeText[31] = "";
  if (LocalTimeCopy(now, &record) != nullptr)
    std::strftime(timeText, sizeof timeText, "%a %b %d %Y %H:%M:%S", &record);
  int processId = static_cast<int>(getpid());
  long threadId = ThreadId();
  std::lock_guard<std::mutex> guard(state.lineLock);
  if (state.file == nullptr) return;
  std::fprintf(state.file, "%s ", timeText);
  std::fprintf(state.file, "(%d:%ld) ", processId, threadId);
  std::vfprintf(state.file, format, arguments);
  std::fflush(state.file);
}

void WriteFormattedLine(std::uint32_t mask, const char *format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  WriteLine(mask, format, arguments);
  va_end(arguments);
}

}  // namespace

namespace detail {
std::atomic<std::uint32_t> traceGate{~std::uint32_t{0}};
}  // namespace detail

std::uint32_t ParseCryptoTraceLevel(const char *text) {
  if (text == nullptr || *text == '\0') return 3;
  // Leading blanks, an optional sign and the leading digits, as atoi reads.
  const char *p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  std::uint32_t value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<std::uint32_t>(*p++ - '0');
  if (negative) value = 0u - value;
  return value | 0x13u;
}

void OpenCryptoTrace() {
  TraceState &state = State();
  if (state.opened.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(state.openLock);
  if (state.opened.load(std::memory_order_relaxed)) return;
  const char *path = std::getenv("KQCRYPTOTRACE");
  if (path != nullptr && *path != '\0') {
    std::uint32_t level = ParseCryptoTraceLevel(std::getenv("KQCRYPTOTRACELEVEL"));
    // Private to the user, as the recordings are (see private_file.h).
    state.file = platform::OpenPrivateFile(path, true);
    if (state.file != nullptr) state.level.store(level, std::memory_order_relaxed);
  }
  // The heading goes in before the trace is published as open: a thread that
  // sees it open may write at once, and its lines must follow the heading.
  std::uint32_t level = state.level.load(std::memory_order_relaxed);
  if (state.file != nullptr && (kTraceOpening & level) != 0)
    WriteFormattedLine(kTraceOpening, "Trace file Opened TraceLevel(%d)\n%s",
                       static_cast<int>(level), kDashLine);
  state.opened.store(true, std::memory_order_release);
  detail::traceGate.store(level, std::memory_order_release);
}

std::uint32_t CryptoTraceLevel() {
  OpenCryptoTrace();
  return State().level.load(std::memory_order_relaxed);
}

void CryptoTrace(std::uint32_t mask, const char *format, ...) {
  OpenCryptoTrace();
  if ((mask & State().level.load(std::memory_order_relaxed)) == 0) return;
  std::va_list arguments;
  va_start(arguments, format);
  WriteLine(mask, format, arguments);
  va_end(arguments);
}

std::string FormatTraceBuffer(const void *data, std::size_t length, int *insertedLineFeeds) {
  int inserted = 0;
  std::string text;
  if (length == 0 || data == nullptr) {
    text = "<-- Zero Length -->";
  } else {
    const auto *bytes = static_cast<const unsigned char *>(data);
    text.reserve(length + length / kBufferLineCharacters + 1);
    for (std::size_t i = 0; i < length; ++i) {
      char c;
      switch (bytes[i]) {
        case 0:
          c = '_';
          break;
        case '\n':
          c = 'N';
          break;
        case '\r':
          c = 'R';
          break;
        case 7:
          c = 'B';
          break;
        default:
          c = static_cast<char>(bytes[i]);
      }
      text.push_back(c);
      if ((i + 1) % kBufferLineCharacters == 0) {
        text.push_back('\n');
        ++inserted;
      }
    }
  }
  if (insertedLineFeeds != nullptr) *insertedLineFeeds = inserted;
  return text;
}

void CryptoTraceBuffer(const void *data, std::size_t length, const char *label,
                       std::uint32_t mask) {
  OpenCryptoTrace();
  if ((mask & State().level.load(std::memory_order_relaxed)) == 0 || State().file == nullptr)
    return;
  int inserted = 0;
  std::string text;
  try {
    text = FormatTraceBuffer(data, length, &inserted);
  } catch (const std::bad_alloc &) {
    return;  // a line that cannot be built is not written
  }
  const char *separator = length > kSameLineLimit ? "\n" : "";
  if (inserted >= 2)
    CryptoTrace(mask, "%s %s[%s]\n%s", label, separator, text.c_str(), kDashLine);
  else
    CryptoTrace(mask, "%s %s[%s]\n", label, separator, text.c_str());
}

std::tm *LocalTimeCopy(std::time_t time, std::tm *record) {
  if (record == nullptr) return nullptr;
  if (!platform::LocalTime(time, record)) {
    std::memset(record, 0, sizeof *record);
    return nullptr;
  }
  return record;
}

void ResetCryptoTraceForTesting() {
  TraceState &state = State();
  std::lock_guard<std::mutex> openGuard(state.openLock);
  std::lock_guard<std::mutex> lineGuard(state.lineLock);
  if (state.file != nullptr) std::fclose(state.file);
  state.file = nullptr;
  state.level.store(0);
  state.opened.store(false);
  detail::traceGate.store(~std::uint32_t{0}, std::memory_order_release);
}

// --- Lock table --------------------------------------------------------------

namespace {

std::mutex lockTableGuard;
std::vector<std::mutex> *lockTable = nullptr;

}  // namespace

int SetUpCryptoLocks() {
  std::lock_guard<std::mutex> guard(lockTableGuard);
  if (lockTable != nullptr) return 1;
  lockTable = new (std::nothrow) std::vector<std::mutex>();
  if (lockTable == nullptr) return 0;
  try {
    *lockTable = std::vector<std::mutex>(static_cast<std::size_t>(CRYPTO_num_locks()));
  } catch (const std::bad_alloc &) {
    delete lockTable;
    lockTable = nullptr;
    return 0;
  }
  // OpenSSL 3 no longer calls locking or thread-id callbacks; its own locks
  // serialise it, so nothing is installed.
  return 1;
}

int TearDownCryptoLocks() {
  std::lock_guard<std::mutex> guard(lockTableGuard);
  if (lockTable == nullptr) return 0;
  delete lockTable;
  lockTable = nullptr;
  return 1;
}

void CryptoLockingCallback(int mode, int number, const char *, int) {
  if (lockTable == nullptr || number < 0 || static_cast<std::size_t>(number) >= lockTable->size())
    return;
  if (mode & 1)
    (*lockTable)[static_cast<std::size_t>(number)].lock();
  else
    (*lockTable)[static_cast<std::size_t>(number)].unlock();
}

unsigned long CryptoThreadIdCallback() {
  return static_cast<unsigned long>(ThreadId());
}

// The trace lock is a mutex constructed with the trace state, so start-up has
// only the lock table to make.
void CryptoLibraryInit() {
  SetUpCryptoLocks();
  State();
}

void CryptoLibraryExit() {
  TearDownCryptoLocks();
}

namespace {

// The lock table exists before any exported call runs and is torn down when
// the library is unloaded.
struct CryptoLibraryLifetime {
  CryptoLibraryLifetime() { CryptoLibraryInit(); }
  ~CryptoLibraryLifetime() { CryptoLibraryExit(); }
} cryptoLibraryLifetime;

}  // namespace

}  // namespace kq::crypto
