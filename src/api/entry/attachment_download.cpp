// KQGetEntryBLOB: the content of one attachment field of one entry,
// downloaded in chunks into a file or into memory.
#include "api/call_frame.h"
#include "api/chunked_reply.h"
#include "api/entry/download_sink.h"
#include "checks/control_checks.h"
#include "checks/list_checks.h"
#include "kq/entries.h"
#include "platform/xdr_runtime.h"
#include "session/status/status_list.h"

using namespace kq;

namespace {

constexpr char kNoContent[] = "download without content";

}  // namespace

extern "C" {

KQ_API int KQGetEntryBLOB(KQControlStruct *control, const char *form, KQEntryIdList *entryId,
                          KQInternalId fieldId, KQLocStruct *locator, KQStatusList *status) {
  return api::RunCall<calls::KQGetEntryBLOB>(control, status, [&](auto &call) {
    if (call.Checks(
            [&] { return checks::CheckControlAndName(call.texts(), form, false, status); },
            [&] { return checks::CheckEntryId(entryId, false, call.texts().measure, status); },
            [&] {
              const bool known = locator != nullptr && (locator->locType == KQ_LOC_FILENAME ||
                                                        locator->locType == KQ_LOC_BUFFER);
              return known ? 0 : checks::Fail(status, KQ_ERROR_BAD_LOCATOR_TYPE);
            }))
      return call.result();
    call.Record(form, entryId, fieldId, locator);
    GetEntryBLOBArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    request->form = const_cast<char *>(form);
    request->entryId = *entryId;
    request->fieldId = fieldId;

    entry::DownloadSink sink(*locator, status);
    // The chunks' bytes are decoded straight into the sink.
    xdr::ScopedByteGatherer gathering(&sink);
    bool last = false;
    int result = api::ExchangeChunks(
        call, api::ChunkQueue::kOther, [&](BufferResult &reply, api::ChunkMarks &marks) {
          last = marks.last;
          api::ChunkTaken taken;
          if (reply.dataLength == 0) {
            // A server's error says why; without one, say it.
            if (marks.statusType < KQ_MESSAGE_ERROR)
              KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_RPC_CALL_FAILED, kNoContent);
            taken.result = KQ_MESSAGE_ERROR;
            return taken;
          }
          // The sink holds the bytes already, unless the reply came in an
          // older layout, converted.
          taken.result =
              reply.data == nullptr ? sink.Gathered() : sink.Take(reply.data, reply.dataLength);
          taken.progress = true;
          return taken;
        });
    result = sink.Finish(result, last);
    // A call that reached the server keeps its session id, whatever came of
    // the download.
    if (call.exchange().reply() != nullptr) call.MergeStatus();
    return result >= KQ_MESSAGE_ERROR ? result : FirstStatusType(status);
  });
}

}  // extern "C"
