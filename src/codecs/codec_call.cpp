/*
 * Holds the recorder pair in force behind a mutex, starting with call recording's writers, and
 * sends each codec call's record and results through the pair current at that moment. A
 * replacement affects only later lookups, since each lookup takes a copy.
 */
#include "codecs/codec_call.h"

#include <mutex>

#include "recording/call_recording.h"

namespace kq::codecs {
namespace {

std::mutex recordersMutex;
// constinit fixes this pair before any dynamic initialisation, so a lookup made from another
// static's constructor already finds it.
constinit CodecRecorders recordersInForce{recording::RecordCodecCall, recording::WriteCodecSection};

}  // namespace

CodecRecorders CurrentCodecRecorders() {
  std::lock_guard<std::mutex> hold(recordersMutex);
  return recordersInForce;
}

CodecRecorders ReplaceCodecRecorders(const CodecRecorders &recorders) {
  std::lock_guard<std::mutex> hold(recordersMutex);
  const CodecRecorders previous = recordersInForce;
  recordersInForce = recorders;
  return previous;
}

void RecordCodecCall(SessionContext &session, const CodecCallRecord &record) {
  if (!session.recordingOn) return;
  session.recordedControl = record.control;
  CurrentCodecRecorders().recordCall(session, record);
}

int WriteCodecResults(SessionContext &session, const CodecCallRecord &record, int result,
                      const KQStatusList *status) {
  if (session.recordingOn) CurrentCodecRecorders().writeResults(session, record, result, status);
  return result;
}

}  // namespace kq::codecs
