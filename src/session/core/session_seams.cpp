#include "session/core/session_seams.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "compat/conversion_frame.h"
#include "crypto/provider_binding.h"
#include "recording/call_recording.h"
#include "recording/recording_files.h"
#include "session/core/session_context.h"
#include "session/first_contact/end_server_sessions.h"
#include "xml/parser_handle.h"

namespace kq {
namespace {

int NoBulkTransaction(SessionContext &, const CallRow &, const void *, KQStatusList *) {
  return kNotQueued;
}

// The subsystems that are built serve their entries; the others have
// nothing to do.
constexpr SessionSeams kDefaultSeams{
    .bindEncryptionProvider = BindProvider,
    .initProviderContext = InitSessionProviderContext,
    .releaseProviderContext = ReleaseSessionProviderContext,
    .startRecording = recording::StartRecording,
    .recordCall = recording::RecordCall,
    .writeCallResults = recording::WriteCallSection,
    .closeRecording = recording::CloseRecording,
    .queueBulkEntry = NoBulkTransaction,
    .releaseXmlParserHandle = xml::ReleaseSessionParserHandle,
    .endServerSessions = EndSessionsAtTermination,
    .releaseCompatScratch = compat::ReleaseScratchRecords,
};

// Constant-initialised, so the table is in force before any code runs.
// Every table ever put in force stays allocated (a call of another thread
// may still read a table that has just been replaced); the list keeps them
// reachable.
std::mutex replacing;
std::vector<std::unique_ptr<const SessionSeams>> *replaced = nullptr;
std::atomic<const SessionSeams *> inForce{&kDefaultSeams};

}  // namespace

SessionSeams DefaultSessionSeams() {
  return kDefaultSeams;
}

const SessionSeams &CurrentSessionSeams() {
  return *inForce.load(std::memory_order_acquire);
}

SessionSeams ReplaceSessionSeams(const SessionSeams &seams) {
  std::lock_guard<std::mutex> hold(replacing);
  if (replaced == nullptr) replaced = new std::vector<std::unique_ptr<const SessionSeams>>;
  replaced->push_back(std::make_unique<const SessionSeams>(seams));
  return *inForce.exchange(replaced->back().get(), std::memory_order_acq_rel);
}

}  // namespace kq
