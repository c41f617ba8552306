// The calls that list the entries a qualifier selects, in chunked replies:
// ids with short descriptions, entries with field values (the compressed
// entry-list text of protocols 10 on, or the structured chunks of 7 to 9),
// the first entry with field values, and the rows of a query over several
// forms.
#include "api/call_frame.h"
#include "api/call_inputs.h"
#include "api/chunked_reply.h"
#include "api/entry/entry_list_chunks.h"
#include "api/entry/entry_list_text.h"
#include "api/text_budget.h"
#include "api/version_gate.h"
#include "checks/control_checks.h"
#include "checks/form_field_checks.h"
#include "checks/multi_schema_checks.h"
#include "checks/qualifier_checks.h"
#include "kq/entries.h"
#include "platform/compression.h"
#include "platform/xdr_runtime.h"
#include "session/connections/server_records.h"
#include "session/status/status_list.h"
#include "wire/wire_filters.h"

using namespace kq;

namespace {

using api::MeasureOf;
using api::OrEmpty;

using api::ChunkMarks;
using api::ChunkQueue;
using api::ChunkTaken;
using api::GatheredBytes;

// GROUP BY and HAVING need negotiated protocol 17. The gate gets this number and text only to
// check calls that ask for grouping.
constexpr int32_t kFirstGroupingVersion = 17;
constexpr char kGroupingText[] =
    "KQGetListEntryWithMultiSchemaFields GROUP BY, HAVING supported only in server version 17 "
    "onwards.";

// A null output list fails the checks here. In the single-entry calls, a null values list only
// means that no values are wanted.
int MissingOutput(const void *output, KQStatusList *status) {
  return output == nullptr ? checks::Fail(status, KQ_ERROR_OUTPUT_MISSING) : 0;
}

// Adds an out-of-memory error. Its return value becomes the result member of the ChunkTaken that a
// chunk handler returns.
int NoMemory(KQStatusList *status) {
  return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
}

// Frees a list together with everything its items point to, using the list's XDR filter. It runs
// on failure paths, so a partly gathered list never reaches the caller.
template <class List>
void Release(xdrproc_t filter, List &list) {
  xdr::FreeDecoded(filter, &list);
}

// What a successful list leaves in the session: the number of matches when
// the caller asked for it, else the number of entries returned.
void KeepLastCount(api::FrameCore &call, const unsigned int *matches, uint32_t found,
                   uint32_t returned) {
  // The count is kept only while the status list holds no error, so a failed list leaves the
  // previous count in place. Example: with matches asked, 250 found and 100 returned gives
  // lastCount 250; with matches not asked it gives 100.
  if (FirstStatusType(call.status()) < KQ_MESSAGE_ERROR)
    call.session().lastCount = static_cast<int32_t>(matches != nullptr ? found : returned);
}

// The five checks the single-form lists share, the missing output last.
template <class Call>
bool ListChecks(api::Frame<Call> &call, const char *form, KQQualifierStruct *qualifier,
                KQEntryListFieldList *fields, KQSortList *sort, const void *output) {
  KQStatusList *status = call.status();
  return call.Checks(
      [&] { return checks::CheckControlAndName(call.texts(), form, false, status); },
      [&] { return checks::CheckQualifier(qualifier, true, MeasureOf(call), status); },
      [&] { return checks::CheckEntryListFieldList(fields, MeasureOf(call), status); },
      [&] { return checks::CheckSortList(sort, status); },
      [&] { return MissingOutput(output, status); });
}

// Carries the session's client and server character sets and negotiated version to the entry-list
// text decoders with each decode.
entry::EntryListTextContext TextContext(api::FrameCore &call) {
  const SessionContext &session = call.session();
  entry::EntryListTextContext context;
  context.clientCharSet = session.wire.clientCharSet;
  context.serverCharSet = session.wire.serverCharSet;
  context.serverVersion = api::NegotiatedVersion(session);
  return context;
}

// Inflates the gathered compressed text and decodes it; adds 160 or the
// decoder's error. The result type (0 or 2).
template <class List, class Decoder>
int DecodeGathered(api::FrameCore &call, const GatheredBytes &gathered, Decoder decode, List *out,
                   uint32_t *matches) {
  char *text = nullptr;
  std::size_t length = 0;
  // Every inflation outcome other than Ok, NoMemory included, is reported here as inflation
  // failed. DecodeEntryBlock, by contrast, reports out-of-memory for NoMemory.
  if (platform::InflateBuffer(gathered.data(), gathered.size(), 0, &text, &length) !=
      platform::CompressionResult::Ok)
    return KQAddStatus(call.status(), KQ_MESSAGE_ERROR, KQ_ERROR_INFLATION_FAILED, nullptr);
  int result = 0;
  // An inflation to zero bytes skips decoding and leaves the output list and matches as they were.
  if (length != 0) {
    // The budget is sized from the inflated length. Its Failed turns a decoder error into the
    // status added, and that value becomes this function's result.
    const api::TextBudget budget(length);
    const int error = decode(TextContext(call), text, length, out, matches);
    if (error != 0) result = budget.Failed(call.status(), error);
  }
  // The inflated text is freed whether decoding succeeded or not.
  std::free(text);
  return result;
}

}  // namespace

extern "C" {

// Lists entry ids with short descriptions. The entries of each chunk are appended to one growing
// array, and the match count comes from the first chunk. On success the array goes to the caller
// and the count to the session.
KQ_API int KQGetListEntry(KQControlStruct *control, const char *form, KQQualifierStruct *qualifier,
                          KQEntryListFieldList *fields, KQSortList *sort, unsigned int firstOption,
                          unsigned int secondOption, KQBoolean optionByte, KQEntryListList *entries,
                          unsigned int *matches, KQStatusList *status) {
  // Only numItems is reset, so any early return from the checks or the exchange leaves the caller
  // with an empty list.
  if (entries != nullptr) entries->numItems = 0;
  return api::RunCall<calls::KQGetListEntry>(control, status, [&](auto &call) {
    if (ListChecks(call, form, qualifier, fields, sort, entries)) return call.result();
    call.Record(form, qualifier, fields, sort, firstOption, secondOption, optionByte, entries,
                matches);
    call.Print("", static_cast<const KQEntryListList *>(entries));
    if (matches != nullptr)
      call.Print("Number of matches:", static_cast<const unsigned *>(matches));
    GetListEntryArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    *request = GetListEntryArgs{request->control,
                                const_cast<char *>(form),
                                OrEmpty(qualifier),
                                OrEmpty(fields),
                                OrEmpty(sort),
                                firstOption,
                                secondOption,
                                optionByte,
                                matches != nullptr ? 1u : 0u};

    KQEntryListList gathered{0, nullptr};
    bool first = true;
    uint32_t found = 0;
    const int result = api::ExchangeChunks(
        call, ChunkQueue::kList, [&](GetListEntryResult &reply, ChunkMarks &) -> ChunkTaken {
          if (first) found = reply.matches;  // the first chunk's number is the one
          first = false;
          const uint32_t count = reply.entries.numItems;
          // A chunk with no entries adds nothing and returns the default ChunkTaken.
          if (count == 0 || reply.entries.items == nullptr) return {};
          // The array grows by exactly this chunk's count, with the sum widened to std::size_t
          // first. Example: 100 gathered plus 50 in this chunk gives room for 150 structs.
          auto *grown = static_cast<KQEntryListStruct *>(
              std::realloc(gathered.items,
                           (std::size_t{gathered.numItems} + count) * sizeof(KQEntryListStruct)));
          // When realloc fails, gathered.items still holds the earlier array, and the Release
          // after the exchange frees it.
          if (grown == nullptr) return {NoMemory(status)};
          // The structs are copied bytewise, so their inner pointers now belong to gathered. Only
          // the reply's array is freed, and the reply is emptied so nothing in it still points at
          // the moved items.
          std::memcpy(grown + gathered.numItems, reply.entries.items,
                      count * sizeof(KQEntryListStruct));
          gathered.items = grown;
          gathered.numItems += count;
          std::free(reply.entries.items);
          reply.entries = KQEntryListList{};
          // No error, progress made, not the last chunk.
          return {0, true, false};
        });
    // On failure every gathered entry is freed with all it points to, and the caller's list stays
    // empty.
    if (result >= KQ_MESSAGE_ERROR) {
      Release(reinterpret_cast<xdrproc_t>(xdr_KQEntryListList), gathered);
      return result;
    }
    *entries = gathered;
    if (matches != nullptr) *matches = found;
    // Without matches, the session's count is the number of entries actually gathered across all
    // chunks.
    KeepLastCount(call, matches, found, gathered.numItems);
    return call.MergeStatus();
  });
}

// Lists entries with field values. EntryListChunks takes each reply in the layout the exchange
// reports. Afterwards, structured entries are handed over as they are, while gathered text is
// inflated and decoded once.
KQ_API int KQGetListEntryWithFields(KQControlStruct *control, const char *form,
                                    KQQualifierStruct *qualifier, KQEntryListFieldList *fields,
                                    KQSortList *sort, unsigned int firstOption,
                                    unsigned int secondOption, KQBoolean optionByte,
                                    KQEntryListFieldValueList *entries, unsigned int *matches,
                                    KQStatusList *status) {
  if (entries != nullptr) entries->numItems = 0;
  return api::RunCall<calls::KQGetListEntryWithFields>(control, status, [&](auto &call) {
    if (ListChecks(call, form, qualifier, fields, sort, entries)) return call.result();
    call.Record(form, qualifier, fields, sort, firstOption, secondOption, optionByte, entries,
                matches);
    call.Print("", static_cast<const KQEntryListFieldValueList *>(entries));
    if (matches != nullptr)
      call.Print("Number of matches:", static_cast<const unsigned *>(matches));
    GetListEntryArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    *request = GetListEntryArgs{request->control,
                                const_cast<char *>(form),
                                OrEmpty(qualifier),
                                OrEmpty(fields),
                                OrEmpty(sort),
                                firstOption,
                                secondOption,
                                optionByte,
                                matches != nullptr ? 1u : 0u};

    ServerExchange &exchange = call.exchange();
    entry::EntryListChunks chunks;
    const int result = api::ExchangeChunks(
        call, ChunkQueue::kList,
        [&](BufferResult &reply, ChunkMarks &marks) -> ChunkTaken {
          // A server error ends the exchanges as a last chunk would.
          if (marks.statusType >= KQ_MESSAGE_ERROR) return {0, false, true};
          return chunks.Take(reply, exchange.replyInOlderLayout(), status);
        },
        [&](BufferResult &reply) {
          // Marks are read in the same layout as the take above, so both lambdas agree on how the
          // reply is laid out.
          return entry::EntryListChunks::MarksOf(reply, exchange.replyInOlderLayout());
        });
    // A failed exchange returns its own result. A server error among the statuses stops the call
    // before any decoding, with those statuses merged.
    if (result >= KQ_MESSAGE_ERROR) return result;
    if (FirstStatusType(status) >= KQ_MESSAGE_ERROR) return call.MergeStatus();
    // found starts as the count the chunks carried, and the text decoder gets its address along
    // with the entries.
    uint32_t found = chunks.matches();
    // Text of zero length skips the decode, so entries stays empty and the chunk count is kept.
    if (chunks.structured()) {
      *entries = chunks.TakeEntries();
    } else if (chunks.text().size() != 0 &&
               DecodeGathered(call, chunks.text(), entry::DecodeEntryListText, entries, &found) >=
                   KQ_MESSAGE_ERROR) {
      // The decode's error status is merged into the caller's list, but the call reports an error
      // whatever MergeStatus returns.
      call.MergeStatus();
      return int{KQ_MESSAGE_ERROR};
    }
    if (matches != nullptr) *matches = found;
    KeepLastCount(call, matches, found, entries->numItems);
    return call.MergeStatus();
  });
}

// Fetches the first entry the qualifier selects, with its field values. The reply's list and match
// count are taken over whole from the reply marked last.
KQ_API int KQGetOneEntryWithFields(KQControlStruct *control, const char *form,
                                   KQQualifierStruct *qualifier, KQEntryListFieldList *fields,
                                   KQSortList *sort, KQBoolean optionByte,
                                   KQEntryListFieldValueList *entries, unsigned int *matches,
                                   KQStatusList *status) {
  if (entries != nullptr) entries->numItems = 0;
  return api::RunCall<calls::KQGetOneEntryWithFields>(control, status, [&](auto &call) {
    if (ListChecks(call, form, qualifier, fields, sort, entries)) return call.result();
    call.Record(form, qualifier, fields, sort, optionByte, entries, matches);
    call.Print("", static_cast<const KQEntryListFieldValueList *>(entries));
    if (matches != nullptr)
      call.Print("Number of matches:", static_cast<const unsigned *>(matches));
    GetOneEntryWithFieldsArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    *request = GetOneEntryWithFieldsArgs{request->control,
                                         const_cast<char *>(form),
                                         OrEmpty(qualifier),
                                         OrEmpty(fields),
                                         OrEmpty(sort),
                                         optionByte,
                                         matches != nullptr ? 1u : 0u};
    // The answer comes in one reply with the last-chunk mark; a reply
    // without it is dropped and the same request (transfer id 0) sent again.
    uint32_t found = 0;
    const int result = api::ExchangeChunks(
        call, ChunkQueue::kList,
        [&](GetOneEntryWithFieldsResult &reply, ChunkMarks &marks) -> ChunkTaken {
          // A server error ends the exchange without taking any entries.
          if (marks.statusType >= KQ_MESSAGE_ERROR) return {0, false, true};
          if (marks.last) {
            *entries = reply.entries;
            reply.entries = KQEntryListFieldValueList{};
            found = reply.matches;
          }
          return {};
        },
        [](GetOneEntryWithFieldsResult &reply) {
          ChunkMarks marks = api::MarksOf(reply);
          marks.transferId = 0;
          return marks;
        });
    // On failure, entries taken from a last reply are freed before the call returns.
    if (result >= KQ_MESSAGE_ERROR) {
      Release(reinterpret_cast<xdrproc_t>(xdr_KQEntryListFieldValueList), *entries);
      return result;
    }
    if (matches != nullptr) *matches = found;
    KeepLastCount(call, matches, found, entries->numItems);
    return call.MergeStatus();
  });
}

// Lists the rows of a query over several forms. Every chunk carries raw compressed bytes, which
// are appended in order. Once the exchange ends with no error status, they are inflated and
// decoded once into rows.
KQ_API int KQGetListEntryWithMultiSchemaFields(
    KQControlStruct *control, KQMultiSchemaFuncQueryFromList *queryFrom,
    KQMultiSchemaFieldFuncList *fields, KQMultiSchemaQualifierStruct *qualifier,
    KQMultiSchemaSortList *sort, unsigned int firstOption, unsigned int secondOption,
    KQBoolean optionByte, KQMultiSchemaFieldIdList *groupBy,
    KQMultiSchemaFuncQualifierStruct *having, KQMultiSchemaFieldFuncValueListList *rows,
    unsigned int *matches, KQStatusList *status) {
  if (rows != nullptr) rows->numItems = 0;
  return api::RunCall<calls::KQGetListEntryWithMultiSchemaFields>(control, status, [&](auto &call) {
    // Grouping is asked for when groupBy has items or having has an operation. Only then does the
    // version gate run, once before the checks and once after BuildRequest.
    const bool grouping = (groupBy != nullptr && groupBy->numItems != 0) ||
                          (having != nullptr && having->operation != 0);
    api::VersionGate gate(control, kFirstGroupingVersion, kGroupingText);
    if (grouping && call.Stops(gate.BeforeChecks(status))) return call.result();
    const checks::TextMeasure measure = MeasureOf(call);
    // Unlike ListChecks, this checks the control struct alone because there is no single form
    // name, and groupBy gets only its list-array check.
    if (call.Checks(
            [&] { return checks::CheckControlStruct(call.texts(), status); },
            [&] { return checks::CheckMultiSchemaQueryFromList(queryFrom, measure, status); },
            [&] { return checks::CheckMultiSchemaQualifier(qualifier, true, measure, status); },
            [&] { return checks::CheckMultiSchemaFieldFuncList(fields, measure, status); },
            [&] { return checks::CheckMultiSchemaSortList(sort, measure, status); },
            [&] { return checks::CheckListArray(groupBy, status); },
            [&] { return MissingOutput(rows, status); }))
      return call.result();
    call.Record(queryFrom, fields, qualifier, sort, firstOption, secondOption, optionByte, groupBy,
                having, rows, matches);
    call.Print("", static_cast<const KQMultiSchemaFieldFuncValueListList *>(rows));
    if (matches != nullptr)
      call.Print("Number of matches:", static_cast<const unsigned *>(matches));
    GetListEntryWithMultiSchemaFieldsArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    // As in KQMergeEntry, the second gate check is given the call's session and comes after
    // BuildRequest.
    if (grouping && call.Stops(gate.AfterConnect(call.session(), status))) return call.result();
    *request = GetListEntryWithMultiSchemaFieldsArgs{
        request->control,   OrEmpty(queryFrom), OrEmpty(fields),
        OrEmpty(qualifier), OrEmpty(sort),      firstOption,
        secondOption,       optionByte,         matches != nullptr ? 1u : 0u,
        OrEmpty(groupBy),   OrEmpty(having)};

    // Every chunk's statuses are merged; an error ends the loop, and then
    // nothing is decoded.
    GatheredBytes gathered;
    const int result = api::ExchangeChunks(call, ChunkQueue::kList,
                                           [&](BufferResult &reply, ChunkMarks &) -> ChunkTaken {
                                             // A chunk counts as progress only when it carries
                                             // bytes.
                                             const bool progress = reply.dataLength != 0;
                                             // A false return means memory ran out, and the
                                             // out-of-memory status ends the exchange.
                                             if (!gathered.Take(reply.data, reply.dataLength))
                                               return {NoMemory(status)};
                                             return {0, progress, false};
                                           });
    if (result >= KQ_MESSAGE_ERROR) return result;
    uint32_t found = 0;
    // Nothing is decoded when the statuses hold an error or no bytes came, so rows stays empty and
    // found stays 0.
    if (FirstStatusType(status) < KQ_MESSAGE_ERROR && gathered.size() != 0 &&
        DecodeGathered(call, gathered, entry::DecodeMultiSchemaEntryListText, rows, &found) >=
            KQ_MESSAGE_ERROR) {
      call.MergeStatus();
      return int{KQ_MESSAGE_ERROR};
    }
    if (matches != nullptr) *matches = found;
    // Without matches, the session keeps the number of decoded rows.
    KeepLastCount(call, matches, found, rows->numItems);
    return call.MergeStatus();
  });
}

}  // extern "C"
