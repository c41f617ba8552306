/*
 * Gathers text in `pending_` and hands it to a file or to a caller's string. Format renders into a
 * stack buffer, or a heap string when the result is longer, and passes it to Append. Append grows
 * the pending text and, once it reaches 64 KiB, hands over everything up to the last newline.
 * Flush, also run by the destructor, writes whatever is left; running out of memory drops the
 * pending text.
 */
#include "recording/recording_output.h"

#include <cstdarg>
#include <new>

namespace kq::recording {
namespace {

// A section larger than this goes to the file in blocks of whole lines.
constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

void RecordingOutput::Format(const char *format, ...) {
  if (!writes()) return;
  char small[512];
  va_list arguments;
  va_start(arguments, format);
  // vsnprintf returns the full length needed: a 700-character result gives 700, which does not fit
  // the 512 bytes and takes the heap path.
  int length = std::vsnprintf(small, sizeof small, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < sizeof small) {
    Append(std::string_view(small, static_cast<std::size_t>(length)));
    return;
  }
  try {
    std::string large(static_cast<std::size_t>(length) + 1, '\0');
    // The first pass used up the argument list, so it must be started again before formatting a
    // second time.
    va_start(arguments, format);
    std::vsnprintf(large.data(), large.size(), format, arguments);
    va_end(arguments);
    // The extra byte held only the NUL that vsnprintf writes; it is removed before appending.
    large.pop_back();
    Append(large);
  } catch (const std::bad_alloc &) {
    pending_.clear();
  }
}

void RecordingOutput::Append(std::string_view text) {
  if (!writes()) return;
  try {
    pending_.append(text);
  } catch (const std::bad_alloc &) {
    pending_.clear();
    return;
  }
  if (pending_.size() >= kBlockSize) HandOverWholeLines();
}

void RecordingOutput::HandOverWholeLines() {
  if (!writes()) return;
  // Cutting at the last newline keeps a line not yet ended in `pending_`, so no line is split
  // between two writes.
  std::size_t end = pending_.rfind('\n');
  if (end == std::string::npos) return;  // one long line: kept until it ends
  std::string_view lines(pending_.data(), end + 1);
  if (capture_ != nullptr) {
    try {
      capture_->append(lines);
    } catch (const std::bad_alloc &) {
    }
  } else {
    std::fwrite(lines.data(), 1, lines.size(), file_);
  }
  pending_.erase(0, end + 1);
}

void RecordingOutput::Flush() {
  if (pending_.empty()) return;
  if (capture_ != nullptr) {
    try {
      capture_->append(pending_);
    } catch (const std::bad_alloc &) {
    }
  } else if (file_ != nullptr) {
    std::fwrite(pending_.data(), 1, pending_.size(), file_);
  }
  pending_.clear();
}

}  // namespace kq::recording
