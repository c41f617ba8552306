// Support files: downloads write each chunk straight to the caller's
// stream; uploads read the stream a chunk at a time into one buffer, so
// neither direction holds the whole file.
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "api/call_frame.h"
#include "api/chunked_reply.h"
#include "checks/control_checks.h"
#include "kq/server_files.h"
#include "session/connections/network_connections.h"
#include "session/core/session_context.h"
#include "session/status/status_list.h"

using namespace kq;

namespace {

// File types 0 and 1 are the only ones CheckFileType accepts.
constexpr unsigned kHighestFileType = 1;
// Handed to CloseQueueClient once a download's exchanges are over.
constexpr int kFastConnection = 1;

// Returns 0 for types 0 and 1; any higher type adds the bad-type error and returns what
// KQAddStatus returns. The type is unsigned, so nothing is below the range.
int CheckFileType(unsigned int fileType, KQStatusList *status) {
  return fileType > kHighestFileType
             ? KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_BAD_SUPPORT_FILE_TYPE, nullptr)
             : 0;
}

// The checks the five calls share: the control record, the file type, the
// object's name (required).
template <class Frame>
bool FileChecksStop(Frame &call, KQControlStruct *control, unsigned int fileType, const char *name,
                    KQStatusList *status) {
  // The control-record check gets the measure's address and fills it, and the name check then
  // reads it, so the name is measured with what the control record settled.
  checks::TextMeasure measure;
  return call.Checks(
      [&] { return checks::CheckControlRecord(call.session(), control, status, &measure); },
      [&] { return CheckFileType(fileType, status); },
      [&] { return checks::CheckName(name, false, measure, status); });
}

// Sets the three fields by which every support-file request names its file; const is cast away
// because the request's field is a plain char pointer.
template <class Args>
void NameFile(Args &request, unsigned int fileType, const char *name, KQInternalId objectId) {
  request.fileType = fileType;
  request.formName = const_cast<char *>(name);
  request.objectId = objectId;
}

// `number` with the system's reason (`error`, or the end of the stream
// when there is none).
int AddSystemError(KQStatusList *status, int number, int error) {
  // The preset text stays for error 0, which the upload passes when the stream ran short with no
  // stream error; any other error overwrites it with the system text, cut to the 128-byte buffer.
  char reason[128] = "end of file";
  if (error != 0) KQGetErrnoText(error, reason, sizeof reason);
  return KQAddStatus(status, KQ_MESSAGE_ERROR, number, reason);
}

// The stream's size, rewound to its start; -1 when it cannot be measured.
int64_t StreamSize(FILE *stream) {
  // A null stream, or one that cannot seek to its end, gives -1; the upload refuses that, as it
  // refuses a stream of 0 bytes.
  if (stream == nullptr || fseeko(stream, 0, SEEK_END) != 0) return -1;
  const off_t size = ftello(stream);
  // Rewinding puts the upload's first fread at byte 0 and also clears the stream's end-of-file and
  // error flags.
  std::rewind(stream);
  return size;
}

// The session's response chunk size when it is positive; a zero or negative setting falls back to
// the library default.
uint32_t ChunkSize(const SessionContext &session) {
  return session.responseChunkSize > 0 ? static_cast<uint32_t>(session.responseChunkSize)
                                       : static_cast<uint32_t>(kDefaultResponseChunkSize);
}

}  // namespace

extern "C" {

// Downloads a support file one reply chunk at a time, appending each chunk's bytes to `stream` at
// its current position; `timestamp` ends as the last chunk's. A null stream still runs the
// exchanges but sends wantFile 0.
KQ_API int KQGetSupportFile(KQControlStruct *control, unsigned int fileType, const char *name,
                            KQInternalId objectId, KQInternalId fileId, FILE *stream,
                            KQTimestamp *timestamp, KQStatusList *status) {
  // Cleared before any check, so a call that fails early never leaves the caller's old value.
  if (timestamp != nullptr) *timestamp = 0;
  return api::RunCall<calls::KQGetSupportFile>(control, status, [&](auto &call) {
    if (FileChecksStop(call, control, fileType, name, status)) return call.result();
    call.Record(fileType, name, objectId, fileId);
    GetSupportFileArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    NameFile(*request, fileType, name, objectId);
    request->fileId = fileId;
    request->wantFile = stream != nullptr ? 1u : 0u;
    // The lambda runs once for each reply chunk and says, through ChunkTaken, whether that chunk
    // made progress and what result it produced.
    const int failed = api::ExchangeChunks(
        call, api::ChunkQueue::kOther,
        [&](GetSupportFileResult &reply, const api::ChunkMarks &marks) {
          api::ChunkTaken taken;
          // A server error ends the exchanges: its chunk's bytes are no part
          // of the file.
          if (marks.statusType >= KQ_MESSAGE_ERROR) return taken;
          // A chunk with no bytes reports no progress to the exchange loop.
          taken.progress = reply.dataLength != 0;
          if (timestamp != nullptr) *timestamp = reply.timestamp;
          // Cleared so that a short fwrite which sets no errno reports the end-of-file text rather
          // than a stale error.
          errno = 0;
          if (stream != nullptr && reply.data != nullptr && reply.dataLength != 0 &&
              std::fwrite(reply.data, 1, reply.dataLength, stream) != reply.dataLength)
            taken.result = AddSystemError(status, KQ_ERROR_FILE_WRITE_FAILED, errno);
          return taken;
        });
    // The queue client is closed whether or not the exchanges failed, before their result is
    // looked at.
    CloseQueueClient(control, kFastConnection);
    // An error-level result from the exchanges is returned as it is, and no timestamp is printed.
    if (failed >= KQ_MESSAGE_ERROR) return failed;
    if (timestamp != nullptr) call.Print("Timestamp:", timestamp);
    return call.MergeStatus();
  });
}

// Uploads `stream` from its start in pieces of at most ChunkSize bytes, one Send for each piece,
// reusing a single buffer; the stream has to measure more than 0 bytes.
KQ_API int KQSetSupportFile(KQControlStruct *control, unsigned int fileType, const char *name,
                            KQInternalId objectId, KQInternalId fileId, FILE *stream,
                            KQStatusList *status) {
  return api::RunCall<calls::KQSetSupportFile>(control, status, [&](auto &call) {
    int64_t size = -1;
    // The stream is measured inside Checks, so an empty or unseekable stream is reported like an
    // argument fault, before anything is recorded or sent.
    if (FileChecksStop(call, control, fileType, name, status) || call.Checks([&] {
          size = StreamSize(stream);
          return size <= 0 ? KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_ATTACHMENT_UNREADABLE,
                                         nullptr)
                           : 0;
        }))
      return call.result();
    call.Record(fileType, name, objectId, fileId);
    SupportFileArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    NameFile(*request, fileType, name, objectId);
    request->fileId = fileId;
    const uint32_t chunk = ChunkSize(call.session());
    // The buffer takes the smaller of the chunk and the file: a chunk of 65536 and a file of 1000
    // bytes allocate 1001 bytes, the extra byte holding the zero written after each read.
    const std::size_t room = static_cast<std::size_t>(std::min<int64_t>(chunk, size));
    std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char *>(std::malloc(room + 1)),
                                                       &std::free);
    if (!buffer) return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
    request->control.chunkSize = chunk;
    request->data = buffer.get();
    // For example, a size of 150000 with room 65536 sends 65536, 65536 and 18928 bytes, and only
    // the last is flagged lastChunk 1.
    for (int64_t remaining = size; remaining > 0;) {
      const std::size_t length = static_cast<std::size_t>(std::min<int64_t>(room, remaining));
      errno = 0;
      const std::size_t got = std::fread(buffer.get(), 1, length, stream);
      // A stream shorter than it measured is an error, not a shorter file.
      if (got != length)
        return AddSystemError(status, KQ_ERROR_FILE_READ_FAILED, std::ferror(stream) ? errno : 0);
      // This zero is why the buffer has room + 1 bytes; dataLength does not count it.
      buffer.get()[got] = '\0';
      remaining -= static_cast<int64_t>(got);
      request->dataLength = static_cast<uint32_t>(got);
      request->control.lastChunk = remaining == 0 ? 1 : 0;
      auto *reply = call.Send();
      if (reply == nullptr) return call.result();
      // Every later chunk carries the transfer and session ids from the server's previous reply,
      // which ties the chunks to one upload.
      request->control.transferId = reply->control.transferId;
      request->control.sessionId = reply->control.sessionId;
      // A refusal ends the upload: the rest would be refused as well.
      const int merged = call.MergeStatus();
      // The merged status after the last chunk is the upload's result.
      if (remaining == 0 || merged >= KQ_MESSAGE_ERROR) return merged;
    }
    return call.result();
  });
}

// Creating a support file sends the same request as setting one, so the call forwards unchanged
// and is recorded as KQSetSupportFile.
KQ_API int KQCreateSupportFile(KQControlStruct *control, unsigned int fileType, const char *name,
                               KQInternalId objectId, KQInternalId fileId, FILE *stream,
                               KQStatusList *status) {
  return KQSetSupportFile(control, fileType, name, objectId, fileId, stream, status);
}

// A single request with no data; the reply's statuses are the result.
KQ_API int KQDeleteSupportFile(KQControlStruct *control, unsigned int fileType, const char *name,
                               KQInternalId objectId, KQInternalId fileId, KQStatusList *status) {
  return api::RunCall<calls::KQDeleteSupportFile>(control, status, [&](auto &call) {
    if (FileChecksStop(call, control, fileType, name, status)) return call.result();
    call.Record(fileType, name, objectId, fileId);
    DeleteSupportFileArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    NameFile(*request, fileType, name, objectId);
    request->fileId = fileId;
    if (call.Send() == nullptr) return call.result();
    return call.MergeStatus();
  });
}

// The count of fileIds is cleared first; on success the reply's id list moves to the caller, who
// then owns it.
KQ_API int KQGetListSupportFile(KQControlStruct *control, unsigned int fileType, const char *name,
                                KQInternalId objectId, KQTimestamp changedSince,
                                KQInternalIdList *fileIds, KQStatusList *status) {
  if (fileIds != nullptr) fileIds->numItems = 0;
  return api::RunCall<calls::KQGetListSupportFile>(control, status, [&](auto &call) {
    if (FileChecksStop(call, control, fileType, name, status) || call.Checks([&] {
          return fileIds == nullptr
                     ? KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUTPUT_MISSING, nullptr)
                     : 0;
        }))
      return call.result();
    call.Record();
    GetListSupportFileArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    NameFile(*request, fileType, name, objectId);
    request->changedSince = changedSince;
    IdListResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    *fileIds = reply->ids;
    // Emptied after the move, so releasing the reply cannot free the items that fileIds now holds.
    reply->ids = KQInternalIdList{};
    return call.MergeStatus();
  });
}

}  // extern "C"
