// The exported recording switches: each a call of the frame over the
// recording files of src/recording. A file that cannot be opened (a
// symbolic link or another user's file at its name among the reasons) is
// reported as error 342 with the reason and the name.
#include <string>

#include "api/call_frame.h"
#include "kq/recording.h"
#include "recording/recording_files.h"

using namespace kq;

extern "C" {

KQ_API int KQStartRecording(KQControlStruct *control, const char *commandFile,
                            const char *resultsFile, KQStatusList *status) {
  return api::RunCall<calls::KQStartRecording>(control, status, [&](auto &call) {
    recording::OpenFailure failure;
    if (recording::OpenRecording(call.session(), commandFile, resultsFile, failure) == 0) return 0;
    char reason[128];
    KQGetErrnoText(failure.error, reason, sizeof reason);
    const std::string appended = std::string(reason) + " : " + failure.name;
    return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_FILE_OPEN_FAILED, appended.c_str());
  });
}

KQ_API int KQStopRecording(KQControlStruct *control, KQStatusList *status) {
  return api::RunCall<calls::KQStopRecording>(control, status, [&](auto &call) {
    recording::StopRecording(call.session());
    return 0;
  });
}

}  // extern "C"
