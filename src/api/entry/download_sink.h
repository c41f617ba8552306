// Where the chunks of an attachment download go: a file or memory, as the
// caller's locator says. The first chunk begins with two words in network
// byte order, the compressed flag and the number of content bytes that
// follow over all chunks; the content follows. Plain content to a file is
// written as it arrives; compressed content, and content for memory, is
// gathered (growing with the bytes that arrive, never ahead of them) and, when
// compressed, inflated at the end.
//
// A download must bring exactly the bytes its header announces: more, or
// fewer by the last chunk, is an error (91), as is a first chunk without
// its header. Content of 2 GiB or more is refused (8703).
//
// Ownership: the sink owns the file it writes and what it gathered until
// Finish hands the content over (memory: the locator receives a buffer the
// caller frees with KQFree).
#ifndef KQ_API_ENTRY_DOWNLOAD_SINK_H
#define KQ_API_ENTRY_DOWNLOAD_SINK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "kq/core_types.h"
#include "kq/wire_types.h"

namespace kq::entry {

class DownloadSink {
 public:
  // `locator` is the caller's: type 1 names the file, type 2 receives the
  // content.
  DownloadSink(KQLocStruct &locator, KQStatusList *status);
  ~DownloadSink();
  DownloadSink(const DownloadSink &) = delete;
  DownloadSink &operator=(const DownloadSink &) = delete;

  // One chunk's bytes. Returns 0, or 2 with the error added.
  int Take(const char *bytes, std::size_t length);
  // Whether every announced byte has arrived.
  bool complete() const;
  // Ends the download: `result` is the download's result so far (0, or 2
  // after an error or an incomplete transfer) and `last` whether the last
  // chunk arrived. Inflates compressed content, closes the file, and hands
  // memory content to the locator when all went well (else the locator gets
  // no buffer and size 0). Returns the final result.
  int Finish(int result, bool last);

 private:
  int Fail(int number, const char *appended = "");
  int Append(const char *bytes, std::size_t length);
  int OpenFile();

  KQLocStruct &locator_;
  KQStatusList *status_;
  bool started_ = false;
  bool compressed_ = false;
  uint32_t announced_ = 0;
  std::size_t received_ = 0;
  std::FILE *file_ = nullptr;
  char *gathered_ = nullptr;
};

}  // namespace kq::entry

#endif
