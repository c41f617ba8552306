// The exported recording switches: each a call of the frame over the
// recording files of src/recording. They report by their result only (and,
// like every call, the session lookup's 161 when the control record holds
// no live session).
#include "api/call_frame.h"
#include "kq/recording.h"
#include "recording/recording_files.h"

using namespace kq;

extern "C" {

KQ_API int KQStartRecording(KQControlStruct *control, const char *commandFile,
                            const char *resultsFile, KQStatusList *status) {
  return api::RunCall<calls::KQStartRecording>(control, status, [&](auto &call) {
    return recording::OpenRecording(call.session(), commandFile, resultsFile);
  });
}

KQ_API int KQStopRecording(KQControlStruct *control, KQStatusList *status) {
  return api::RunCall<calls::KQStopRecording>(control, status, [&](auto &call) {
    recording::StopRecording(call.session());
    return 0;
  });
}

}  // extern "C"
