#include "session/core/session_seams.h"

#include <mutex>

#include "compat/conversion_frame.h"
#include "crypto/provider_binding.h"
#include "recording/recording_files.h"
#include "recording/session_recording.h"
#include "session/core/session_context.h"
#include "session/first_contact/end_server_sessions.h"

namespace kq {
namespace {

void NoSessionWork(SessionContext &) {}

// The subsystems that are built serve their entries; the others have
// nothing to do.
constexpr SessionSeams kDefaultSeams{
    .bindEncryptionProvider = BindProvider,
    .initProviderContext = InitSessionProviderContext,
    .releaseProviderContext = ReleaseSessionProviderContext,
    .startRecording = recording::StartRecording,
    .recordCall = recording::RecordSessionCall,
    .writeCallResults = recording::WriteSessionCallResults,
    .closeRecording = recording::CloseRecording,
    .releaseXmlParserHandle = NoSessionWork,
    .endServerSessions = EndSessionsAtTermination,
    .releaseCompatScratch = compat::ReleaseScratchRecords,
};

// Constant-initialised, so the table is in force before any code runs.
std::mutex seamsMutex;
constinit SessionSeams seamsInForce = kDefaultSeams;

}  // namespace

SessionSeams DefaultSessionSeams() {
  return kDefaultSeams;
}

SessionSeams CurrentSessionSeams() {
  std::lock_guard<std::mutex> hold(seamsMutex);
  return seamsInForce;
}

SessionSeams ReplaceSessionSeams(const SessionSeams &seams) {
  std::lock_guard<std::mutex> hold(seamsMutex);
  SessionSeams previous = seamsInForce;
  seamsInForce = seams;
  return previous;
}

}  // namespace kq
