// Further ways to read many entries: the values of entries named by their
// ids (in chunks, a text cut at a chunk's end joined again), the entries a
// qualifier selects packed in compressed blocks, the local unpacking of one
// block, and statistics over the entries a qualifier selects.
#include <cstdlib>

#include "api/call_frame.h"
#include "api/call_inputs.h"
#include "api/chunked_reply.h"
#include "api/entry/attachment_values.h"
#include "api/entry/entry_block.h"
#include "api/entry/entry_value_chunks.h"
#include "checks/control_checks.h"
#include "checks/form_field_checks.h"
#include "checks/list_checks.h"
#include "checks/qualifier_checks.h"
#include "kq/entries.h"
#include "platform/message_numbers.h"
#include "session/status/status_list.h"
#include "wire/wire_session_view.h"

using namespace kq;

namespace {

using api::MeasureOf;
using api::OrEmpty;

using api::ChunkMarks;
using api::ChunkQueue;
using api::ChunkTaken;

// The statistic codes KQGetEntryStatistics accepts, both ends included; any other is rejected
// before a request is built.
constexpr uint32_t kFirstStatistic = 1;
constexpr uint32_t kLastStatistic = 5;
constexpr char kEntryBlockListText[] = "entryBlockList";
// Named in the status when the gathered values do not make the entries the reply announced.
constexpr char kMultipleEntriesText[] = "(multiple entries)";
constexpr char kEntryBlockText[] = "(entry block)";

// Adds an error message with an optional text and returns what KQAddStatus returns, which the
// callers pass on as their own result.
int Fail(KQStatusList *status, int number, const char *text = nullptr) {
  return KQAddStatus(status, KQ_MESSAGE_ERROR, number, text);
}

// The gathered values as one list per entry, their attachments inflated.
// 0, or 2 with the status added (the lists handed over stay the caller's).
int HandOverValues(entry::GatheredEntryValues &gathered, uint32_t entries, int32_t valuesPerEntry,
                   const KQInternalIdList *fieldIds, KQFieldValueListList *values,
                   KQStatusList *status) {
  // The entry count comes from the exist list: for 3 entries at 4 values each, 12 values must
  // remain once the cut values are joined; anything else gives 402 and values stays empty.
  const int split = gathered.Split(entries, valuesPerEntry, fieldIds, values);
  if (split != 0)
    return Fail(status, split, split == KQ_ERROR_MALFORMED_TEXT ? kMultipleEntriesText : nullptr);
  // Attachments are inflated list by list and the first failure stops the rest; the lists already
  // handed over remain in values for the caller to release.
  for (uint32_t i = 0; i < values->numItems; ++i)
    if (entry::InflateAttachmentValues(&values->items[i], status) >= KQ_MESSAGE_ERROR)
      return KQ_MESSAGE_ERROR;
  return 0;
}

}  // namespace

extern "C" {

KQ_API int KQGetMultipleEntries(KQControlStruct *control, const char *form,
                                KQEntryIdListList *entryIds, KQInternalIdList *fieldIds,
                                KQBooleanList *exists, KQFieldValueListList *values,
                                KQStatusList *status) {
  return api::RunCall<calls::KQGetMultipleEntries>(control, status, [&](auto &call) {
    // The exist list is required even when no values are wanted, because its count is the number
    // of entries the values are split into.
    if (exists == nullptr) return Fail(status, KQ_ERROR_EXISTS_LIST_MISSING);
    *exists = KQBooleanList{};
    if (values != nullptr) *values = KQFieldValueListList{};
    if (call.Checks([&] { return checks::CheckControlAndName(call.texts(), form, false, status); }))
      return call.result();
    // Without ids the call succeeds with empty outputs, before anything is recorded or sent.
    if (entryIds == nullptr) return 0;
    if (call.Checks(
            [&] { return checks::CheckEntryIdListList(entryIds, false, MeasureOf(call), status); },
            [&] { return checks::CheckIdList(fieldIds, status); }))
      return call.result();
    call.Record(form, entryIds, fieldIds);
    call.Print("", static_cast<const KQFieldValueListList *>(values));
    GetMultipleEntriesArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    *request = GetMultipleEntriesArgs{request->control, const_cast<char *>(form), *entryIds,
                                      OrEmpty(fieldIds), values != nullptr ? 1u : 0u};

    // A loop of its own: the stop mark is not read and no client is closed.
    entry::GatheredEntryValues gathered;
    // Only the first chunk's exist list is taken; the exist lists of later chunks stay with their
    // replies.
    bool first = true;
    int32_t valuesPerEntry = 0;
    // Each reply chunk goes through the callback. It returns an error taken from the status, or a
    // mark of whether this chunk carried values, or {0, false, true} when nothing is to be
    // gathered.
    const int result =
        api::ExchangeChunks(call, ChunkQueue::kOther,
                            [&](GetMultipleEntriesResult &reply, ChunkMarks &marks) -> ChunkTaken {
                              // A chunk marked with an error gives nothing to gather or take.
                              if (marks.statusType >= KQ_MESSAGE_ERROR) return {0, false, true};
                              if (first) {
                                *exists = reply.existList;
                                // Emptied after the copy so the exist list has one owner, the
                                // caller.
                                reply.existList = KQBooleanList{};
                              }
                              first = false;
                              if (values == nullptr) return {0, false, true};
                              // A chunk with no value lists is reported as no progress.
                              const bool progress = reply.values.numItems != 0;
                              // A chunk that cannot be taken (154) ends the exchange with that
                              // error added.
                              if (const int taken = gathered.TakeChunk(reply.values); taken != 0)
                                return {Fail(status, taken)};
                              // Taken from the latest chunk that carried values; Split trusts it
                              // for every entry.
                              valuesPerEntry = reply.valuesPerEntry;
                              return {0, progress, false};
                            });
    if (result >= KQ_MESSAGE_ERROR) return result;
    // Values are handed over only when some arrived and the status holds no error; otherwise
    // values stays the empty list set at the start.
    if (values != nullptr && gathered.size() != 0 && FirstStatusType(status) < KQ_MESSAGE_ERROR &&
        HandOverValues(gathered, exists->numItems, valuesPerEntry, fieldIds, values, status) != 0) {
      // The status is still merged, but the call reports an error whatever the merge returns.
      call.MergeStatus();
      return int{KQ_MESSAGE_ERROR};
    }
    return call.MergeStatus();
  });
}

KQ_API int KQGetListEntryBlocks(KQControlStruct *control, const char *form,
                                KQQualifierStruct *qualifier, KQEntryListFieldList *fields,
                                KQSortList *sort, unsigned int firstOption,
                                unsigned int secondOption, unsigned int thirdOption,
                                KQBoolean optionByte, KQEntryBlockList *blocks,
                                unsigned int *entryCount, unsigned int *matches,
                                KQStatusList *status) {
  // Cleared before any check, so every early return leaves an empty block list.
  if (blocks != nullptr) blocks->numItems = 0;
  api::Frame<calls::KQGetListEntryBlocks> call(control, status);
  // Order matters: the status list is taken before the output is checked, and the output before a
  // session is looked up, so a missing output fails without needing a session.
  if (!call.TakeStatusList()) return call.result();
  if (blocks == nullptr) return Fail(status, KQ_ERROR_OUTPUT_MISSING);
  if (!call.FindSession()) return call.result();
  return api::RunBody(call, [&](auto &) {
    // One measure, taken once, is shared by every check that needs it.
    const checks::TextMeasure measure = MeasureOf(call);
    if (call.Checks([&] { return checks::CheckControlAndName(call.texts(), form, false, status); },
                    [&] { return checks::CheckQualifier(qualifier, true, measure, status); },
                    [&] { return checks::CheckEntryListFieldList(fields, measure, status); },
                    [&] { return checks::CheckSortList(sort, status); }))
      return call.result();
    call.Record(form, qualifier, fields, sort, firstOption, secondOption, thirdOption, optionByte,
                blocks, entryCount, matches);
    call.Print("", static_cast<const KQEntryBlockList *>(blocks));
    if (matches != nullptr)
      call.Print("Number of matches:", static_cast<const unsigned *>(matches));
    GetListEntryBlocksArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    *request = GetListEntryBlocksArgs{request->control,   const_cast<char *>(form),
                                      OrEmpty(qualifier), OrEmpty(fields),
                                      OrEmpty(sort),      firstOption,
                                      secondOption,       thirdOption,
                                      optionByte,         matches != nullptr ? 1u : 0u};
    GetListEntryBlocksResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    *blocks = reply->blocks;
    reply->blocks = KQEntryBlockList{};
    if (entryCount != nullptr) *entryCount = reply->count;
    if (matches != nullptr) *matches = reply->matches;
    // The session's last count is the match count when one was asked for, else the count of
    // entries returned: with 50 matches and 10 returned, it is 50 when matches is given and 10
    // when it is not.
    call.session().lastCount =
        static_cast<int32_t>(matches != nullptr ? reply->matches : reply->count);
    return call.MergeStatus();
  });
}

// Local: no control record and no server.
KQ_API int KQGetEntryBlock(const KQEntryBlockList *blocks, unsigned int blockNumber,
                           KQEntryListFieldValueList *entries, KQStatusList *status) {
  // Without a status list nothing else is touched, and entries is not even cleared.
  if (status == nullptr) return KQ_RETURN_NO_STATUS_LIST;
  EmptyStatusList(status);
  if (entries != nullptr) *entries = KQEntryListFieldValueList{};
  // A list claiming items with no array is refused. An empty list passes this test, but every
  // block number then fails the range check below.
  if (blocks == nullptr || (blocks->numItems != 0 && blocks->items == nullptr))
    return Fail(status, KQ_ERROR_ENTRY_BLOCK_LIST_MISSING, kEntryBlockListText);
  if (entries == nullptr) return Fail(status, KQ_ERROR_OUTPUT_MISSING);
  // Block numbers start at 0, so a list of 3 blocks takes 0 to 2.
  if (blockNumber >= blocks->numItems)
    return Fail(status, KQ_ERROR_BAD_ENTRY_BLOCK_NUMBER, kEntryBlockListText);
  // Only the arguments count: its texts are converted as the thread's
  // current session converts, and stay as the server sent them on a thread
  // without one (a worker's, or after the session ended).
  const wire::SessionlessCoding sessionless;
  const KQEntryBlockStruct &block = blocks->items[blockNumber];
  // The block's bytes are only read; entries receives what the decoder builds.
  const int decoded = entry::DecodeEntryBlock(block.blockPtr, block.blockSize, entries);
  if (decoded == 0) return 0;
  // Only a malformed block names the block in the status; other decoder errors, such as 154, are
  // added without a text.
  return Fail(status, decoded, decoded == KQ_ERROR_MALFORMED_TEXT ? kEntryBlockText : nullptr);
}

KQ_API int KQGetEntryStatistics(KQControlStruct *control, const char *form,
                                KQQualifierStruct *qualifier, KQFieldValueOrArithStruct *target,
                                unsigned int statistic, KQInternalIdList *groupBy,
                                KQStatisticsResultList *results, KQStatusList *status) {
  if (results != nullptr) results->numItems = 0;
  return api::RunCall<calls::KQGetEntryStatistics>(control, status, [&](auto &call) {
    const checks::TextMeasure measure = MeasureOf(call);
    // A target whose tag is 0 counts as no target: it is not checked, and an empty operand is sent
    // in its place.
    const bool targeted = target != nullptr && target->tag != 0;
    if (call.Checks([&] { return checks::CheckControlAndName(call.texts(), form, false, status); },
                    [&] { return checks::CheckQualifier(qualifier, true, measure, status); },
                    [&] { return targeted ? checks::CheckOperand(target, measure, status) : 0; },
                    [&] {
                      return statistic < kFirstStatistic || statistic > kLastStatistic
                                 ? Fail(status, KQ_ERROR_BAD_STATISTIC)
                                 : 0;
                    },
                    [&] { return checks::CheckIdList(groupBy, status); },
                    [&] { return results == nullptr ? Fail(status, KQ_ERROR_OUTPUT_MISSING) : 0; }))
      return call.result();
    call.Record(form, qualifier, target, statistic, groupBy);
    call.Print("", static_cast<const KQStatisticsResultList *>(results));
    GetEntryStatisticsArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    *request =
        GetEntryStatisticsArgs{request->control,   const_cast<char *>(form),
                               OrEmpty(qualifier), targeted ? *target : KQFieldValueOrArithStruct{},
                               statistic,          OrEmpty(groupBy)};
    GetEntryStatisticsResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    *results = reply->results;
    reply->results = KQStatisticsResultList{};
    return call.MergeStatus();
  });
}

}  // extern "C"
