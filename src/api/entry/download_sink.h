// Where the chunks of an attachment download go: a file or memory, as the
// caller's locator says. The first chunk begins with two words in network
// byte order, the compressed flag and the number of content bytes that
// follow over all chunks; the content follows. Plain content to a file is
// written as it arrives; compressed content, and content for memory, is
// gathered and, when compressed, inflated at the end.
//
// A chunk's bytes are decoded straight into the sink (it is the reply
// decoder's ByteGatherer) or, from a reply that holds them, copied in. The
// gathered block grows geometrically as bytes arrive, but never beyond what
// has arrived and one chunk more (the rest of the chunk under way while its
// bytes still come from the connection; once they are all in memory, the
// room of a next chunk of its length too), and never beyond the announced
// size: a count a server announces costs no memory before its bytes come.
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

#include <memory>
#include <string>

#include "kq/core_types.h"
#include "kq/wire_types.h"
#include "platform/xdr_runtime.h"

namespace kq::entry {

class DownloadSink final : public xdr::ByteGatherer {
 public:
  // `locator` is the caller's: type 1 names the file, type 2 receives the
  // content.
  DownloadSink(KQLocStruct &locator, KQStatusList *status);
  ~DownloadSink();
  DownloadSink(const DownloadSink &) = delete;
  DownloadSink &operator=(const DownloadSink &) = delete;

  // One chunk's bytes, from a reply that holds them. Returns 0, or 2 with
  // the error added.
  int Take(const char *bytes, std::size_t length);
  // After a reply whose chunk bytes were decoded into the sink: 0, or 2
  // with the error they met added.
  int Gathered();
  // Whether every announced byte has arrived.
  bool complete() const;
  // Ends the download: `result` is the download's result so far (0, or 2
  // after an error or an incomplete transfer) and `last` whether the last
  // chunk arrived. Inflates compressed content, closes the file, and hands
  // memory content to the locator when all went well (else the locator gets
  // no buffer and size 0). Returns the final result.
  int Finish(int result, bool last);

  // xdr::ByteGatherer: a chunk's bytes as they are decoded. After an error
  // the bytes still to come of the chunk are read and dropped.
  void Begin(std::size_t count, bool arrived) override;
  char *Room(std::size_t wanted, std::size_t *room) override;
  void Filled(std::size_t bytes) override;

 private:
  int Fail(int number, const char *appended = "");
  // Keeps the first error of a chunk, reported when the chunk is taken.
  void Refuse(int number, const char *appended = "");
  void StartContent();
  bool Grow();
  int OpenFile();
  char *Scratch(std::size_t wanted, std::size_t *room);

  KQLocStruct &locator_;
  KQStatusList *status_;
  bool started_ = false;
  bool compressed_ = false;
  uint32_t announced_ = 0;
  std::size_t received_ = 0;
  std::size_t chunkLeft_ = 0;   // bytes of the chunk under way still to come
  std::size_t chunkBytes_ = 0;  // its length
  bool chunkArrived_ = false;   // all its bytes are in memory already
  unsigned char header_[8] = {};
  std::size_t headerBytes_ = 0;
  int refused_ = 0;
  std::string refusedText_;
  std::FILE *file_ = nullptr;
  char *gathered_ = nullptr;
  std::size_t capacity_ = 0;         // content bytes gathered_ has room for
  std::unique_ptr<char[]> scratch_;  // file writes and dropped bytes
};

}  // namespace kq::entry

#endif
