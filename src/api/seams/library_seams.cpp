// Where the subsystems meet: the seam tables the stubs, the session core and
// its call engine start with, naming the subsystems built around them (the
// engine's reply records and RPC call for the stubs, the version adapters,
// the key exchange and encrypted envelope, the encryption provider, call
// recording, the request properties, the bulk entry queue, the XML bridge,
// the end of server sessions, the call frame for first contact's server
// information, the form list of the version-7 emulation, the impersonation
// records, the control record builder, the exported calls that keyword
// values and call recording make). The stubs and the session core name none
// of them; they call through these tables.
#include "api/definition/name_lists.h"
#include "api/entry/bulk_queue.h"
#include "api/server_info_calls.h"
#include "calls/call_table.h"
#include "compat/conversion_frame.h"
#include "crypto/provider_binding.h"
#include "kq/admin.h"
#include "kq/codecs.h"
#include "kq/definitions.h"
#include "kq/server_info.h"
#include "recording/call_recording.h"
#include "recording/recording_files.h"
#include "session/core/provider_context.h"
#include "session/core/session_seams.h"
#include "session/engine/call_procedure.h"
#include "session/engine/encrypted_envelope.h"
#include "session/engine/engine_seams.h"
#include "session/engine/result_slots.h"
#include "session/first_contact/control_record_builder.h"
#include "session/first_contact/key_exchange.h"
#include "session/identity/impersonation_records.h"
#include "session/identity/request_properties.h"
#include "session/lifecycle/end_server_sessions.h"
#include "stubs/stub_seams.h"
#include "xml/parser_handle.h"

namespace kq {

// The stubs' reply records and RPC call come from the call engine.
extern const StubSeams kLibraryStubSeams{
    .replyRecord = CallingResultSlot,
    .callProcedure = CallProcedure,
};

extern const EngineSeams kLibraryEngineSeams{
    // The version adapters step calls down to older servers and back.
    .convertArguments = compat::ConvertArgumentsStep,
    .convertResult = compat::ConvertResultStep,
    .releaseArgumentCopies = compat::ReleaseArgCopiesAfterCall,
    .replyReleased = compat::ConvertedReplyReleased,
    // Key renewal and the encrypted path come with the key exchange.
    .establishSessionKey = RenewSessionKey,
    .providerLibraryLoaded = crypto::ProviderLibraryLoaded,
    .encodeEncryptedRequest = EncodeEncryptedRequestForLogin,
    .callEnvelope = CallEnvelope,
    .decodeEncryptedReply = DecodeEncryptedReplyForLogin,
    .buildRequestProperties = AttachRequestProperties,
    .freeRequestProperties = ReleaseRequestProperties,
    // The control record that leads each request comes from first contact.
    .buildControl = LoadRPCControlStruct,
};

extern const SessionSeams kLibrarySessionSeams{
    .bindEncryptionProvider = BindProvider,
    .initProviderContext = InitSessionProviderContext,
    .releaseProviderContext = ReleaseSessionProviderContext,
    .startRecording = recording::OpenRecording,
    .recordCall = recording::RecordCall,
    .writeCallResults = recording::WriteCallSection,
    .closeRecording = recording::CloseRecording,
    .queueBulkEntry = entry::QueueBulkEntry,
    .releaseBulkQueue = entry::CloseBulkTransaction,
    .releaseXmlParserHandle = xml::ReleaseSessionParserHandle,
    .endServerSessions = EndSessionsAtTermination,
    .releaseCompatScratch = compat::ReleaseScratchRecords,
    .fetchServerInfo = api::FetchServerInfo,
    .listForms = KQGetListSchema,
    .packNameList = api::definition::PackNameList,
    .recordImpersonatedSessionId = RecordImpersonatedSessionId,
    .getServerInfo = KQGetServerInfo,
    .listGroups = KQGetListGroup,
    .decodeStatusHistory = KQDecodeStatusHistory,
    .decodeDiary = KQDecodeDiary,
    .rows = {.startKeyExchange = &calls::StartKeyExchange::kRow,
             .finishKeyExchange = &calls::FinishKeyExchange::kRow,
             .getServerSecurityInfo = &calls::GetServerSecurityInfo::kRow,
             .setImpersonatedUser = &calls::KQSetImpersonatedUser::kRow,
             .termination = &calls::KQTermination::kRow},
};

}  // namespace kq
