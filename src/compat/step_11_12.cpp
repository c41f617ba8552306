/*
 * Steps calls between protocol versions 12 and 11. ConvertArgsTo11 passes a version-12 request on,
 * switches it to the version-11 stub when both versions share records, or converts it through
 * kConversions into a session scratch record. ConvertResultTo12 brings a version-11 reply back the
 * same way and hands procedures that have no converter to MapResult. Each converter copies its
 * plain members first and converts the control record last, and that conversion's status becomes
 * the converter's result.
 */
#include "compat/step_11_12.h"

#include <cstring>
#include <iterator>

#include "compat/control_record_conversion.h"
#include "compat/conversion_frame.h"
#include "platform/message_numbers.h"
#include "platform/xdr_runtime.h"
#include "stubs/client_stubs.h"
#include "wire/wire_filters.h"

namespace kq::compat {

int ConvertControlArgs12To11(const ControlArgs *source, ControlArgsV11 *target) {
  if (source == nullptr || target == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  return ConvertRPCControlStruct12To11(&source->control, &target->control);
}

int ConvertInfoRequestArgs12To11(const InfoRequestArgs *source, InfoRequestArgsV11 *target) {
  if (source == nullptr || target == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  target->items = source->items;
  return ConvertRPCControlStruct12To11(&source->control, &target->control);
}

int ConvertStartKeyExchangeArgs12To11(const StartKeyExchangeArgs *source,
                                      StartKeyExchangeArgsV11 *target) {
  if (source == nullptr || target == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  std::memcpy(target->clientRandom, source->clientRandom, sizeof target->clientRandom);
  return ConvertRPCControlStruct12To11(&source->control, &target->control);
}

int ConvertFinishKeyExchangeArgs12To11(const FinishKeyExchangeArgs *source,
                                       FinishKeyExchangeArgsV11 *target) {
  if (source == nullptr || target == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  target->exchangeNumber = source->exchangeNumber;
  target->secretLength = source->secretLength;
  target->secret = source->secret;
  return ConvertRPCControlStruct12To11(&source->control, &target->control);
}

int ConvertEndSessionArgs12To11(const EndSessionArgs *source, EndSessionArgsV11 *target) {
  if (source == nullptr || target == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  // The 255-byte array need not be terminated.
  char user[sizeof source->user + 1] = {};
  std::memcpy(user, source->user, sizeof source->user);
  CutToAccessName(user, target->user);
  target->sessionId = source->sessionId;
  return ConvertRPCControlStruct12To11(&source->control, &target->control);
}

int ConvertServerInfoResult11To12(ServerInfoResultV11 *source, ServerInfoResult *target) {
  if (source == nullptr || target == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  // Members whose layout does not change are assigned across; only the control record is
  // converted.
  target->info = source->info;
  target->status = source->status;
  return ConvertRPCControlStruct11To12(&source->control, &target->control);
}

int ConvertStartKeyExchangeResult11To12(StartKeyExchangeResultV11 *source,
                                        StartKeyExchangeResult *target) {
  if (source == nullptr || target == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  std::memcpy(target->serverRandom, source->serverRandom, sizeof target->serverRandom);
  target->exchangeNumber = source->exchangeNumber;
  target->status = source->status;
  return ConvertRPCControlStruct11To12(&source->control, &target->control);
}

int ConvertBufferResult11To12(BufferResultV11 *source, BufferResult *target) {
  if (source == nullptr || target == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  target->dataLength = source->dataLength;
  target->data = source->data;
  target->status = source->status;
  return ConvertRPCControlStruct11To12(&source->control, &target->control);
}

int ConvertStatusResult11To12(StatusResultV11 *source, StatusResult *target) {
  if (source == nullptr || target == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  target->status = source->status;
  return ConvertRPCControlStruct11To12(&source->control, &target->control);
}

namespace {

// A scratch record of this step owns its control record alone; every record
// the step writes begins with it.
void ReleaseControl11(void *record, const void *) {
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV11), record);
}
void ReleaseControl12(void *record, const void *) {
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_RPCControlStruct), record);
}

using Converter = int (*)(void *source, void *target);

// Adapts a typed converter to the untyped Converter signature the table stores. Arguments takes a
// const source and Results a mutable one.
template <class Source, class Target, int (*Convert)(const Source *, Target *)>
int Arguments(void *source, void *target) {
  return Convert(static_cast<const Source *>(source), static_cast<Target *>(target));
}
template <class Source, class Target, int (*Convert)(Source *, Target *)>
int Results(void *source, void *target) {
  return Convert(static_cast<Source *>(source), static_cast<Target *>(target));
}

// One procedure's converters: its record names, plus the size of the scratch record each direction
// allocates.
struct Conversion {
  StepRecords records;
  std::size_t argumentSize;
  Converter arguments;
  std::size_t resultSize;
  Converter results;
};

// Server info and security info share records, and so share these two converters.
constexpr Converter kInfoArguments =
    Arguments<InfoRequestArgs, InfoRequestArgsV11, ConvertInfoRequestArgs12To11>;
constexpr Converter kInfoResults =
    Results<ServerInfoResultV11, ServerInfoResult, ConvertServerInfoResult11To12>;

// Searched by procedure, with the first match winning; ConvertedAt11 must list every entry's
// records.
const Conversion kConversions[] = {
    {{KQGETSERVERINFO, "InfoRequestArgs", "InfoRequestArgsV11", "ServerInfoResultV11",
      "ServerInfoResult"},
     sizeof(InfoRequestArgsV11),
     kInfoArguments,
     sizeof(ServerInfoResult),
     kInfoResults},
    {{KQENDSESSION, "EndSessionArgs", "EndSessionArgsV11", "StatusResultV11", "StatusResult"},
     sizeof(EndSessionArgsV11),
     Arguments<EndSessionArgs, EndSessionArgsV11, ConvertEndSessionArgs12To11>,
     sizeof(StatusResult),
     Results<StatusResultV11, StatusResult, ConvertStatusResult11To12>},
    {{KQSTARTKEYEXCHANGE, "StartKeyExchangeArgs", "StartKeyExchangeArgsV11",
      "StartKeyExchangeResultV11", "StartKeyExchangeResult"},
     sizeof(StartKeyExchangeArgsV11),
     Arguments<StartKeyExchangeArgs, StartKeyExchangeArgsV11, ConvertStartKeyExchangeArgs12To11>,
     sizeof(StartKeyExchangeResult),
     Results<StartKeyExchangeResultV11, StartKeyExchangeResult,
             ConvertStartKeyExchangeResult11To12>},
    {{KQFINISHKEYEXCHANGE, "FinishKeyExchangeArgs", "FinishKeyExchangeArgsV11", "BufferResultV11",
      "BufferResult"},
     sizeof(FinishKeyExchangeArgsV11),
     Arguments<FinishKeyExchangeArgs, FinishKeyExchangeArgsV11, ConvertFinishKeyExchangeArgs12To11>,
     sizeof(BufferResult),
     Results<BufferResultV11, BufferResult, ConvertBufferResult11To12>},
    {{KQCANCEL, "ControlArgs", "ControlArgsV11", "StatusResultV11", "StatusResult"},
     sizeof(ControlArgsV11),
     Arguments<ControlArgs, ControlArgsV11, ConvertControlArgs12To11>,
     sizeof(StatusResult),
     Results<StatusResultV11, StatusResult, ConvertStatusResult11To12>},
    {{KQGETSECURITYINFO, "InfoRequestArgs", "InfoRequestArgsV11", "ServerInfoResultV11",
      "ServerInfoResult"},
     sizeof(InfoRequestArgsV11),
     kInfoArguments,
     sizeof(ServerInfoResult),
     kInfoResults},
};

// Procedures whose protocol-11 stub reaches this step only when a server of
// version 11 refused the call for its version: protocol 10 cannot express
// them either.
constexpr uint32_t kRefusedBelow11[] = {
    KQGETMULTIPLEFILTERS,      KQGETMULTIPLEESCALATIONS,
    KQGETMULTIPLECONTAINERS,   KQGETMULTIPLECHARMENUS,
    KQGETMULTIPLEVUIS,         KQUNIMPORT,
    KQGETMULTIPLEENTRYPOINTS,  KQGETLISTROLE,
    KQENDBULKENTRYTRANSACTION,
};

// Replies that keep their protocol-11 layout and stub: no control record,
// or the encrypted envelope.
constexpr uint32_t kRepliesKept[] = {KQCREATEUSER, KQDELETEUSER, KQCREATEGROUP, KQDELETEGROUP,
                                     KQENCRYPTEDCALL};

// Linear search; null means the procedure has no converter here.
const Conversion *FindConversion(uint32_t procedure) {
  for (const Conversion &conversion : kConversions)
    if (conversion.records.procedure == procedure) return &conversion;
  return nullptr;
}

template <std::size_t N>
bool Holds(const uint32_t (&procedures)[N], uint32_t procedure) {
  for (uint32_t listed : procedures)
    if (listed == procedure) return true;
  return false;
}

// Record names must match exactly, so a converter is never applied to a layout it was not written
// for.
bool Named(const char *record, const char *expected) {
  return std::strcmp(record, expected) == 0;
}

}  // namespace

// Copies of each table entry's records; count may be null. The static_assert checks only that the
// two arrays are the same length, so a new conversion must be added to both.
const StepRecords *ConvertedAt11(std::size_t *count) {
  static const StepRecords records[] = {
      kConversions[0].records, kConversions[1].records, kConversions[2].records,
      kConversions[3].records, kConversions[4].records, kConversions[5].records,
  };
  static_assert(std::size(records) == std::size(kConversions));
  if (count != nullptr) *count = std::size(records);
  return records;
}

void *ConvertArgsTo11(CallContext &context, void *request) {
  if (context.session == nullptr) return nullptr;
  const StubInfo *current = FindStubInfo(context.currentStub);
  // A stub that has no stub info is passed on untouched.
  if (current == nullptr) return request;
  // A version-11 stub here means a version-11 server refused the call: the listed procedures fail
  // with the not-supported status, and any other passes on unchanged.
  if (current->version == 11)
    return Holds(kRefusedBelow11, current->procedure)
               ? SetConversionError(context, KQ_ERROR_NOT_SUPPORTED_BY_SERVER)
               : request;
  // Only version-12 stubs are converted; stubs of every other version pass on.
  if (current->version != 12) return request;

  const StubInfo *older = FindStubByProcedure(current->procedure, 11);
  // Procedures that protocol 12 added pass on; the server answers them.
  if (older == nullptr) return request;
  // Identical records need no conversion; only the stub is switched to the older one.
  if (SameRecords(*current, *older)) {
    context.currentStub = older->stub;
    return request;
  }
  const Conversion *conversion = FindConversion(current->procedure);
  // Records that change here and have no converter yet are not sent in a
  // layout the server cannot read.
  if (conversion == nullptr) return SetConversionError(context, KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  // A converter serves only the records it was written for.
  if (!Named(current->argumentRecord, conversion->records.arguments12) ||
      !Named(older->argumentRecord, conversion->records.arguments11))
    return SetConversionError(context, KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  // Sized for the version-11 record and released through its control record.
  void *target = ScratchRecord(*context.session, {Direction::kArguments, 11, current->procedure},
                               conversion->argumentSize, {ReleaseControl11, nullptr}, request);
  if (target == nullptr) return SetConversionError(context, KQ_ERROR_OUT_OF_MEMORY);
  // A converter failure is reported through SetConversionError; the stub is switched only after a
  // successful conversion, so on failure it stays the version-12 one.
  if (const int status = conversion->arguments(request, target); status != 0)
    return SetConversionError(context, status);
  context.currentStub = older->stub;
  return target;
}

void *ConvertResultTo12(CallContext &context, void *reply) {
  if (context.session == nullptr) return nullptr;
  const StubInfo *current = FindStubInfo(context.currentStub);
  // Only non-null replies of a version-11 stub are converted; anything else passes back unchanged.
  if (current == nullptr || current->version != 11 || reply == nullptr) return reply;
  // These replies keep their version-11 layout and stub as they arrived.
  if (Holds(kRepliesKept, current->procedure)) return reply;

  const Conversion *conversion = FindConversion(current->procedure);
  // Procedures without a converter are handed to MapResult for version 12.
  if (conversion == nullptr) return MapResult(12, context, reply);
  const StubInfo *newer = FindStubByProcedure(current->procedure, 12);
  // A missing version-12 stub, or a record name other than the converter's, refuses the reply with
  // the not-supported status.
  if (newer == nullptr || !Named(current->resultRecord, conversion->records.result11) ||
      !Named(newer->resultRecord, conversion->records.result12))
    return SetConversionError(context, KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  // The reply's scratch record is released through the version-12 control filter.
  void *target = ScratchRecord(*context.session, {Direction::kResults, 12, current->procedure},
                               conversion->resultSize, {ReleaseControl12, nullptr});
  if (target == nullptr) return SetConversionError(context, KQ_ERROR_OUT_OF_MEMORY);
  // The stub becomes the version-12 one before the conversion runs, so a failed conversion also
  // leaves the context on the newer stub.
  context.currentStub = newer->stub;
  if (const int status = conversion->results(reply, target); status != 0)
    return SetConversionError(context, status);
  return target;
}

}  // namespace kq::compat
