// Export and import of definitions. An export asks the server for the text
// of the definitions an item list names and receives it in chunks behind a
// header (compressed or not); the text reaches the caller in the client's
// character set and says which set that is. An import sends a text, in the
// set it declares, converted to the server's and compressed, in pieces of
// the session's chunk size less 500 bytes; an unimport sends a text that
// names definitions to remove.
//
// The item lists travel as the caller gave them: their element names are
// coded as counted texts by the wire layer itself.
#include <cstdio>
#include <cstring>

#include "api/call_frame.h"
#include "api/chunked_reply.h"
#include "api/definition/definition_family.h"
#include "api/definition/definition_text.h"
#include "api/definition/export_payload.h"
#include "api/version_gate.h"
#include "checks/struct_item_checks.h"
#include "kq/export_import.h"
#include "memory/allocation.h"
#include "platform/charset.h"
#include "platform/compression.h"
#include "platform/xml_declaration.h"
#include "session/status/status_list.h"
#include "wire/charset_conversion.h"

using namespace kq;
using namespace kq::api::definition;

namespace {

using api::ChunkMarks;
using api::ChunkQueue;
using api::ChunkTaken;

// Below this protocol version an import text travels as it is, with its NUL,
// cut at whole characters.
constexpr int32_t kFirstPackedImportVersion = 6;
// What a chunk of import data leaves of the chunk size for the rest of the
// request.
constexpr uint32_t kImportRequestRoom = 500;

// A text on the C heap, freed when the holder ends unless handed over.
class HeldText {
 public:
  HeldText() = default;
  HeldText(char *text, std::size_t length) : text_(text), length_(length) {}
  ~HeldText() { memory::Free(text_); }
  HeldText(const HeldText &) = delete;
  HeldText &operator=(const HeldText &) = delete;
  void Reset(char *text, std::size_t length) {
    memory::Free(text_);
    text_ = text;
    length_ = length;
  }
  char *Release() {
    char *text = text_;
    text_ = nullptr;
    return text;
  }
  char *get() const { return text_; }
  char **address() { return &text_; }
  std::size_t &length() { return length_; }

 private:
  char *text_ = nullptr;
  std::size_t length_ = 0;
};

std::string CharSetNameOf(int code) {
  char name[64] = "";
  platform::CharSetName(code, name, sizeof name);
  return name;
}

// A text whose XML declaration names a set: the declaration rewritten for
// `charSet` (the text keeps it when there is nothing to rewrite).
void FixDeclaration(HeldText &text, int charSet) {
  std::size_t length = 0;
  char *replaced = platform::ReplaceXmlEncoding(text.get(), text.length(),
                                                CharSetNameOf(charSet).c_str(), &length);
  if (replaced != nullptr) text.Reset(replaced, length);
}

// The export text from its payload: inflated when compressed, converted from
// the server's set to the client's, and led by its charset line unless it is
// an XML document. 0 or a message number (154, 160).
int MakeExportText(const wire::WireSessionView &sets, ExportPayload &payload, HeldText &text) {
  const bool compressed = payload.compressed();
  const std::size_t size = payload.size();
  text.Reset(payload.Release(), size);
  if (text.get() == nullptr) {
    text.Reset(static_cast<char *>(memory::Allocate(1)), 0);
    if (text.get() == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
    text.get()[0] = '\0';
  }
  if (compressed) {
    char *inflated = nullptr;
    std::size_t length = 0;
    if (platform::InflateBuffer(text.get(), text.length(), 0, &inflated, &length) !=
        platform::CompressionResult::Ok)
      return KQ_ERROR_INFLATION_FAILED;
    text.Reset(inflated, length);
  }
  if (sets.serverCharSet != sets.clientCharSet) {
    const std::size_t room = platform::ConversionBufferSize(text.length());
    auto *converted = static_cast<char *>(memory::Allocate(room));
    if (converted == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
    std::size_t length = 0;
    wire::ConvertForClient(text.get(), text.length(), converted, room, &length, sets.serverCharSet,
                           sets.clientCharSet);
    text.Reset(converted, length);
    FixDeclaration(text, sets.clientCharSet);
  }
  if (!IsXmlDocument(text.get()))
    return PrefixCharsetLine(text.address(), &text.length(), sets.clientCharSet);
  return 0;
}

// Where an export's text goes: the caller's pointer, or a stream.
struct ExportTarget {
  bool toFile;
  char **text;
  std::FILE *stream;
};

int MissingTarget(const ExportTarget &target, KQStatusList *status) {
  if (target.toFile)
    return target.stream == nullptr ? checks::Fail(status, KQ_ERROR_STREAM_MISSING) : 0;
  return target.text == nullptr ? checks::Fail(status, KQ_ERROR_MISSING_RESULT_ARGUMENT) : 0;
}

template <class Call>
int RunExport(KQControlStruct *control, KQStructItemList *items, const char *tag, unsigned int kind,
              unsigned int option, KQExportControlStruct *exportControl, const ExportTarget &target,
              KQStatusList *status) {
  const bool toFile = target.toFile;
  return api::RunCall<Call>(control, status, [&](api::Frame<Call> &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] {
                      return checks::CheckStructItemList(items, checks::Transfer::kExport,
                                                         MeasureOf(call), status);
                    },
                    [&] { return MissingTarget(target, status); }))
      return call.result();
    call.Record(items, tag, kind, option, exportControl);
    auto *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    request->items = *items;
    request->displayTag = const_cast<char *>(tag);
    request->displayTagWord = kind;
    request->exportControl = OrEmpty(exportControl);
    request->exportOption = option;

    ExportPayload payload;
    uint32_t lastLength = 0;
    const int exchanged = api::ExchangeChunks(
        call, ChunkQueue::kList, [&](BufferResult &reply, ChunkMarks &marks) -> ChunkTaken {
          lastLength = reply.dataLength;
          // A file takes the first data chunk whatever its statuses say.
          const bool taken = marks.statusType < KQ_MESSAGE_ERROR || (toFile && !payload.begun());
          if (!taken || reply.dataLength == 0) return {};
          const int error = payload.Take(reply.data, reply.dataLength);
          if (error != 0) return {KQAddStatus(status, KQ_MESSAGE_ERROR, error, nullptr)};
          return {0, true, false};
        });
    if (exchanged >= KQ_MESSAGE_ERROR) return exchanged;
    // Nothing is handed over after an error, or to a file after a last
    // chunk without data.
    if (FirstStatusType(status) >= KQ_MESSAGE_ERROR || (toFile && lastLength == 0))
      return call.MergeStatus();
    if (payload.begun() && payload.Finish() != 0) {
      KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_MALFORMED_TEXT, nullptr);
      return call.MergeStatus();
    }
    HeldText text;
    if (const int error = MakeExportText(call.session().wire, payload, text); error != 0) {
      KQAddStatus(status, KQ_MESSAGE_ERROR, error, nullptr);
      return call.MergeStatus();
    }
    if (!toFile) {
      *target.text = text.Release();
    } else if (std::fwrite(text.get(), 1, text.length(), target.stream) != text.length()) {
      return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_FILE_WRITE_FAILED,
                         KQGetSystemErrorText(""));
    }
    return call.MergeStatus();
  });
}

// The data of an import or unimport: the text converted from its set to the
// server's and compressed (or, when compression fails, the text with its
// NUL); for servers below protocol 6 the text itself.
class ImportData {
 public:
  // 0 or a message number: 154, or 156 for a text that does not convert or
  // converts to nothing.
  int Prepare(const char *text, int sourceSet, const wire::WireSessionView &sets, bool plain) {
    if (plain) {
      bytes_ = text;
      length_ = std::strlen(text) + 1;
      return 0;
    }
    const char *converted = text;
    std::size_t length = std::strlen(text);
    if (sourceSet != sets.serverCharSet) {
      if (sourceSet < 0) return KQ_ERROR_IMPORT_TEXT_MISSING;
      const std::size_t size = platform::ConversionBufferSize(length);
      conversion_.Reset(static_cast<char *>(memory::Allocate(size)), 0);
      if (conversion_.get() == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
      if (!wire::ConvertForServer(text, length, conversion_.get(), size, &conversion_.length(),
                                  sourceSet, sets.serverCharSet))
        return KQ_ERROR_IMPORT_TEXT_MISSING;
      FixDeclaration(conversion_, sets.serverCharSet);
      if (conversion_.length() == 0) return KQ_ERROR_IMPORT_TEXT_MISSING;
      converted = conversion_.get();
      length = conversion_.length();
    }
    char *compressed = nullptr;
    std::size_t compressedLength = 0;
    if (platform::CompressBuffer(converted, length, &compressed, &compressedLength) ==
        platform::CompressionResult::Ok) {
      compressed_.Reset(compressed, compressedLength);
      conversion_.Reset(nullptr, 0);
      bytes_ = compressed_.get();
      length_ = compressedLength;
    } else {
      bytes_ = converted;
      length_ = length + 1;
    }
    return 0;
  }
  const char *bytes() const { return bytes_; }
  std::size_t length() const { return length_; }

 private:
  HeldText conversion_;
  HeldText compressed_;
  const char *bytes_ = nullptr;
  std::size_t length_ = 0;
};

// Sends the data in pieces, each request carrying the transfer id of the
// previous reply and the last one the last-chunk mark; the statuses of every
// reply are merged, and one that holds an error ends the sending: the
// server refused the transfer. The call's result.
template <class Call>
int SendPieces(api::Frame<Call> &call, typename Call::Request &request, const ImportData &data,
               bool wholeCharacters, int charSet) {
  api::ChunkLoop loop(call, ChunkQueue::kOther);
  RPCControlStruct &control = request.control;
  loop.Start(control);
  const std::size_t piece =
      control.chunkSize > kImportRequestRoom ? control.chunkSize - kImportRequestRoom : 1;
  std::size_t position = 0;
  for (;;) {
    if (!loop.MaySend()) return int{KQ_MESSAGE_ERROR};
    const std::size_t remaining = data.length() - position;
    const std::size_t sending =
        NextPieceLength(data.bytes() + position, remaining, piece, wholeCharacters, charSet);
    const bool last = sending == remaining;
    control.lastChunk = last ? 1 : 0;
    request.data = const_cast<char *>(data.bytes() + position);
    request.dataLength = static_cast<uint32_t>(sending);
    auto *reply = call.Send();
    if (reply == nullptr) return call.result();
    ChunkMarks marks = api::MarksOf(*reply);
    loop.MergeChunkStatus(marks);
    position += sending;
    if (last || marks.statusType >= KQ_MESSAGE_ERROR) return call.MergeStatus();
    control.transferId = marks.transferId;
    control.sessionId = marks.sessionId;
  }
}

int MissingText(const char *text, KQStatusList *status) {
  return checks::IsEmpty(text) ? checks::Fail(status, KQ_ERROR_IMPORT_TEXT_MISSING) : 0;
}

// What an import and an unimport share: their checks, their record, and the
// request's item list and option; `send` prepares the data and sends it.
template <class Call, class Send>
int RunImport(KQControlStruct *control, KQStructItemList *items, const char *text,
              unsigned int option, KQStatusList *status, Send &&send) {
  return api::RunCall<Call>(control, status, [&](api::Frame<Call> &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] {
                      return checks::CheckStructItemList(items, checks::Transfer::kImport,
                                                         MeasureOf(call), status);
                    },
                    [&] { return MissingText(text, status); }))
      return call.result();
    call.Record(items, text, option);
    auto *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    request->items = OrEmpty(items);
    request->importOption = option;
    ImportData data;
    return send(call, *request, data);
  });
}

}  // namespace

extern "C" {

KQ_API int KQExport(KQControlStruct *control, KQStructItemList *items, const char *tag,
                    unsigned int kind, unsigned int option, KQExportControlStruct *exportControl,
                    char **text, KQStatusList *status) {
  if (text != nullptr) *text = nullptr;
  return RunExport<calls::KQExport>(control, items, tag, kind, option, exportControl,
                                    ExportTarget{false, text, nullptr}, status);
}

KQ_API int KQExportToFile(KQControlStruct *control, KQStructItemList *items, const char *tag,
                          unsigned int kind, unsigned int option,
                          KQExportControlStruct *exportControl, FILE *stream,
                          KQStatusList *status) {
  return RunExport<calls::KQExportToFile>(control, items, tag, kind, option, exportControl,
                                          ExportTarget{true, nullptr, stream}, status);
}

KQ_API int KQImport(KQControlStruct *control, KQStructItemList *items, const char *text,
                    unsigned int option, const char *objectText, KQStatusList *status) {
  return RunImport<calls::KQImport>(
      control, items, text, option, status, [&](auto &call, ImportArgs &request, ImportData &data) {
        const wire::WireSessionView &sets = call.session().wire;
        const int sourceSet = DeclaredCharSet(text, sets.clientCharSet);
        const bool plain = api::NegotiatedVersion(call.session()) < kFirstPackedImportVersion;
        if (const int error = data.Prepare(text, sourceSet, sets, plain); error != 0)
          return KQAddStatus(status, KQ_MESSAGE_ERROR, error, nullptr);
        request.callerText = const_cast<char *>(objectText);
        return SendPieces(call, request, data, plain, sourceSet);
      });
}

KQ_API int KQImportFromFile(KQControlStruct *control, KQStructItemList *items, FILE *stream,
                            unsigned int option, KQStatusList *status) {
  // Only the list is taken here: KQImport's own frame finds the session.
  api::Frame<calls::KQImportFromFile> call(control, status);
  if (!call.TakeStatusList()) return call.result();
  if (stream == nullptr || std::fseek(stream, 0, SEEK_END) != 0)
    return checks::Fail(status, KQ_ERROR_STREAM_MISSING);
  const long size = std::ftell(stream);
  if (size <= 0) return checks::Fail(status, KQ_ERROR_STREAM_MISSING);
  std::rewind(stream);
  HeldText text(static_cast<char *>(memory::Allocate(static_cast<std::size_t>(size) + 1)), 0);
  if (text.get() == nullptr) return checks::Fail(status, KQ_ERROR_OUT_OF_MEMORY);
  const std::size_t read = std::fread(text.get(), 1, static_cast<std::size_t>(size), stream);
  text.get()[read] = '\0';
  return KQImport(control, items, text.get(), option, nullptr, status);
}

KQ_API int KQUnImport(KQControlStruct *control, KQStructItemList *items, const char *text,
                      unsigned int option, KQStatusList *status) {
  return RunImport<calls::KQUnImport>(
      control, items, text, option, status,
      [&](auto &call, ImportCommonArgs &request, ImportData &data) {
        // An unimport text is in the client's set and always packed.
        const wire::WireSessionView &sets = call.session().wire;
        if (const int error = data.Prepare(text, sets.clientCharSet, sets, false); error != 0)
          return KQAddStatus(status, KQ_MESSAGE_ERROR, error, nullptr);
        return SendPieces(call, request, data, false, 0);
      });
}

}  // extern "C"
