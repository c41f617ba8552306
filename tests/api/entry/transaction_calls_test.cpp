// Bulk entry transactions and client-managed transactions against the
// loopback entry store: changes queued and sent in one request whose items
// the server answers one by one, the states of a transaction, and the
// handle of a client-managed transaction on the requests made inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "api/entry/entry_fixture.h"
#include "platform/message_numbers.h"

namespace kq::test {
namespace {

// Procedure numbers under which the loopback store records calls; Sent and PropertiesOf look calls
// up by them.
constexpr uint32_t kCreateProcedure = 3;
constexpr uint32_t kSetProcedure = 2;
constexpr uint32_t kDeleteProcedure = 4;
constexpr uint32_t kMergeProcedure = 37;
constexpr uint32_t kSetGetProcedure = 183;
constexpr uint32_t kGetProcedure = 1;
constexpr uint32_t kEndTransactionProcedure = 173;
constexpr uint32_t kBulkEndProcedure = 134;
// The request-property tag that Carries looks for the client-managed transaction handle under.
constexpr uint32_t kTransactionProperty = 60037;

// Zero-initialises the return list and hands it to FreeKQBulkEntryReturnList when the test ends,
// so early ASSERT exits still release what End filled in.
struct OwnedResults : KQBulkEntryReturnList {
  OwnedResults() : KQBulkEntryReturnList{} {}
  ~OwnedResults() { FreeKQBulkEntryReturnList(this, false); }
};

class TransactionTest : public EntryTest {
 protected:
  // The status is dropped here; only the return value is checked, and callers that need the
  // message use the StatesOfABulkTransaction lambda instead.
  int Begin() {
    OwnedStatus status;
    return KQBeginBulkEntryTransaction(&control_, &status);
  }
  int End(unsigned action, KQBulkEntryReturnList *results, OwnedStatus &status) {
    return KQEndBulkEntryTransaction(&control_, action, results, &status);
  }
  // Sets firstError to the message number of the first status item, or to 0 when the status list
  // stays empty.
  int End(unsigned action, int32_t *firstError = nullptr) {
    OwnedStatus status;
    const int result = End(action, nullptr, status);
    if (firstError != nullptr) *firstError = status.numItems != 0 ? status.items[0].messageNum : 0;
    return result;
  }
  // A create; queued ones make no id yet.
  int Create(const char *description, bool queued = true) {
    KQFieldValueStruct item = Text(kShortDescription, description);
    KQFieldValueList values{1, &item};
    // Prefilled so a call that writes nothing is caught: "unchanged" has length 9, which matches
    // neither the 0 of a queued create nor the 15 of a sent one.
    char id[16] = "unchanged";
    OwnedStatus status;
    const int result = KQCreateEntry(&control_, kForm, &values, id, &status);
    EXPECT_EQ(std::strlen(id), queued ? 0u : 15u) << id;
    return result;
  }
  // Counts the calls of this procedure that reached the store's server side, so a queued change
  // counts 0 until its bulk end.
  size_t Sent(uint32_t procedure) { return CallsOf(procedure).size(); }
  // The request properties of the last call of a procedure, as the server
  // decoded them (texts only).
  template <class Args>
  std::vector<std::pair<uint32_t, std::string>> PropertiesOf(uint32_t procedure, xdrproc_t filter) {
    // Decodes the last recorded request of the procedure with the given XDR filter; the decoded
    // record is freed after its properties are copied out.
    Args args{};
    std::vector<std::pair<uint32_t, std::string>> properties;
    EXPECT_TRUE(DecodeRecord(store_->LastArguments(procedure), filter, &args));
    // Text values are kept as they are and all other types as the decimal of intVal, so a handle
    // compares as a plain string.
    for (uint32_t i = 0; i < args.control.properties.numItems; ++i) {
      const KQPropStruct &item = args.control.properties.items[i];
      properties.emplace_back(item.fieldId, item.value.dataType == KQ_DATA_TYPE_CHAR
                                                ? item.value.u.charVal
                                                : std::to_string(item.value.u.intVal));
    }
    xdr::FreeDecoded(filter, &args);
    return properties;
  }
  std::vector<std::pair<uint32_t, std::string>> ReadProperties() {
    return PropertiesOf<GetEntryArgs>(kGetProcedure, reinterpret_cast<xdrproc_t>(xdr_GetEntryArgs));
  }
  // True when some property has the transaction tag and exactly this handle text.
  static bool Carries(const std::vector<std::pair<uint32_t, std::string>> &properties,
                      const std::string &handle) {
    return std::find(properties.begin(), properties.end(),
                     std::make_pair(kTransactionProperty, handle)) != properties.end();
  }
};

// Two creates, a set, a merge and a delete are queued; none reaches the server until the end sends
// them all as one bulk request.
TEST_F(TransactionTest, QueuedChangesTravelInOneRequestAndAnswerInOrder) {
  const std::vector<std::string> ids = AddEntries(3);
  ASSERT_EQ(Begin(), 0);
  ASSERT_EQ(Create("first"), 0);
  ASSERT_EQ(Create("second"), 0);

  EntryId changed(ids[0]);
  KQFieldValueStruct note = Text(kNoteField, "changed in bulk");
  KQFieldValueList noteList{1, &note};
  OwnedStatus setStatus;
  ASSERT_EQ(KQSetEntry(&control_, kForm, &changed.list, &noteList, 0, 0, &setStatus), 0);

  // A merge keeps its qualifier and multiple-match option in the queue.
  FieldRelation onCount(kCountField, 1, 1);  // count = 1
  KQFieldValueStruct merged = Text(kNoteField, "merged in bulk");
  KQFieldValueList mergeList{1, &merged};
  char mergedId[16] = "unchanged";
  OwnedStatus mergeStatus;
  ASSERT_EQ(
      KQMergeEntry(&control_, kForm, &mergeList, 4, &onCount.qualifier, 1, mergedId, &mergeStatus),
      0);
  EXPECT_STREQ(mergedId, "");

  EntryId deleted(ids[2]);
  OwnedStatus deleteStatus;
  ASSERT_EQ(KQDeleteEntry(&control_, kForm, &deleted.list, 0, &deleteStatus), 0);

  // Nothing of the queued changes reached the server on its own.
  for (uint32_t procedure : {kCreateProcedure, kSetProcedure, kMergeProcedure, kDeleteProcedure})
    EXPECT_EQ(Sent(procedure), 0u) << procedure;
  // Still the three entries AddEntries made: the queued creates and the delete have not run.
  EXPECT_EQ(store_->EntryCount(kForm), 3u);

  OwnedResults results;
  OwnedStatus status;
  ASSERT_EQ(End(KQ_BULK_END_SEND, &results, status), 0) << Describe(status);
  EXPECT_EQ(Sent(kBulkEndProcedure), 1u);
  for (uint32_t procedure : {kCreateProcedure, kSetProcedure, kMergeProcedure, kDeleteProcedure})
    EXPECT_EQ(Sent(procedure), 0u) << procedure;

  // On the wire, read by the independent reader: one end, no single change.
  std::vector<uint32_t> onWire;
  // The encrypted-call bit is masked out so an encrypted bulk end counts the same as a clear one.
  for (uint32_t procedure : WireProcedures()) onWire.push_back(procedure & ~kEncryptedCall);
  EXPECT_EQ(std::count(onWire.begin(), onWire.end(), kBulkEndProcedure), 1);
  for (uint32_t procedure : {kCreateProcedure, kSetProcedure, kMergeProcedure, kDeleteProcedure})
    EXPECT_EQ(std::count(onWire.begin(), onWire.end(), procedure), 0) << procedure;

  // The one request as the server decoded it: the items in call order.
  EndBulkEntryTransactionArgs sent{};
  ASSERT_TRUE(DecodeRecord(store_->LastArguments(kBulkEndProcedure),
                           reinterpret_cast<xdrproc_t>(xdr_EndBulkEntryTransactionArgs), &sent));
  std::vector<uint32_t> types;
  for (uint32_t i = 0; i < sent.actions.numItems; ++i)
    types.push_back(sent.actions.items[i].actionType);
  // Item types follow the call order, giving create 1, create 1, set 2, merge 4 and delete 3.
  EXPECT_EQ(types, (std::vector<uint32_t>{1, 1, 2, 4, 3}));
  ASSERT_EQ(types.size(), 5u);
  // The merge item still holds the qualifier operation and the option value 1 passed to
  // KQMergeEntry, so queuing loses neither.
  EXPECT_EQ(sent.actions.items[3].u.mergeEntry.qualifier.operation, 4u);
  EXPECT_EQ(sent.actions.items[3].u.mergeEntry.secondOption, 1u);
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_EndBulkEntryTransactionArgs), &sent);

  // The return list, item by item.
  ASSERT_EQ(results.numItems, 5u);
  // Each answer's call type equals the sent item at the same index, so results line up with the
  // queued calls, and none of them carries a status.
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(results.items[i].entryCallType, types[i]);
    EXPECT_EQ(results.items[i].status.numItems, 0u) << i;
  }
  EXPECT_EQ(std::strlen(results.items[0].entryId), 15u);
  // The two queued creates got two distinct new ids.
  EXPECT_NE(std::string(results.items[0].entryId), results.items[1].entryId);
  EXPECT_EQ(std::string(results.items[3].entryId), ids[1]) << "the qualifier chose the entry";
  EXPECT_EQ(store_->Value(kForm, results.items[1].entryId, kShortDescription)->text, "second");
  EXPECT_EQ(store_->Value(kForm, ids[0], kNoteField)->text, "changed in bulk");
  EXPECT_EQ(store_->Value(kForm, ids[1], kNoteField)->text, "merged in bulk");
  // The deleted entry no longer yields a note value.
  EXPECT_FALSE(store_->Value(kForm, ids[2], kNoteField).has_value());

  // The transaction is over.
  int32_t error = 0;
  // The bulk end closed the transaction, so a second end fails with 2 and a no-transaction error.
  EXPECT_EQ(End(KQ_BULK_END_SEND, &error), 2);
  EXPECT_EQ(error, KQ_ERROR_NO_BULK_TRANSACTION);
}

TEST_F(TransactionTest, ServerStatusesOfEachChangeStayWithIt) {
  ASSERT_EQ(Begin(), 0);
  // An id the store never issued: its delete is queued without complaint and only fails when the
  // server handles the bulk item.
  EntryId missing("000000000000999");
  OwnedStatus deleteStatus;
  ASSERT_EQ(KQDeleteEntry(&control_, kForm, &missing.list, 0, &deleteStatus), 0);
  ASSERT_EQ(Create("kept"), 0);
  OwnedResults results;
  OwnedStatus status;
  // The end itself returns 0; the failed delete is reported only in its own result item.
  EXPECT_EQ(End(KQ_BULK_END_SEND, &results, status), 0) << Describe(status);
  ASSERT_EQ(results.numItems, 2u);
  ASSERT_EQ(results.items[0].status.numItems, 1u);
  EXPECT_EQ(results.items[0].status.items[0].messageNum, kNoSuchEntry);
  EXPECT_EQ(results.items[1].status.numItems, 0u);
  // Only the queued create made an entry; the failed delete did not stop the item after it.
  EXPECT_EQ(store_->EntryCount(kForm), 1u);
}

// The states of a bulk transaction, step by step: each row a call and what
// it returns, with the error it adds.
TEST_F(TransactionTest, StatesOfABulkTransaction) {
  // One row of the table: a label, a call that writes the first message number it saw, and the
  // return and error it must give.
  struct Step {
    const char *what;
    std::function<int(int32_t *)> call;
    int result;
    int32_t error;
  };
  auto begin = [this](int32_t *error) {
    OwnedStatus status;
    const int result = KQBeginBulkEntryTransaction(&control_, &status);
    *error = status.numItems != 0 ? status.items[0].messageNum : 0;
    return result;
  };
  // Returns a closure bound to one end action, so rows can use distinct actions, including the
  // unknown 7.
  auto end = [this](unsigned action) {
    return [this, action](int32_t *error) { return End(action, error); };
  };
  auto create = [this](bool queued) {
    return [this, queued](int32_t *error) {
      *error = 0;
      return Create("made", queued);
    };
  };
  // Rows run in order and share the transaction state: the second begin fails only because the
  // first is open, and the discard only works because a create was queued.
  const Step steps[] = {
      {"end without a begin", end(KQ_BULK_END_SEND), 2, KQ_ERROR_NO_BULK_TRANSACTION},
      {"begin", begin, 0, 0},
      {"a second begin", begin, 2, KQ_ERROR_BULK_TRANSACTION_OPEN},
      {"end of nothing queued", end(KQ_BULK_END_SEND), 0, 0},
      {"begin again", begin, 0, 0},
      {"queue a create", create(true), 0, 0},
      {"an unknown action keeps the queue", end(7), 2, KQ_ERROR_BAD_BULK_ACTION},
      {"discard", end(KQ_BULK_END_DISCARD), 0, 0},
      {"end after the discard", end(KQ_BULK_END_DISCARD), 2, KQ_ERROR_NO_BULK_TRANSACTION},
      {"a create outside goes at once", create(false), 0, 0},
  };
  // error starts at -1, so a step that never writes it fails the check against its expected value.
  for (const Step &step : steps) {
    int32_t error = -1;
    EXPECT_EQ(step.call(&error), step.result) << step.what;
    EXPECT_EQ(error, step.error) << step.what;
  }
  // No bulk request was sent: the empty end sent none and the discard dropped its queued create.
  EXPECT_EQ(Sent(kBulkEndProcedure), 0u);
  // Only the create made after the discard, outside any transaction, reached the server.
  EXPECT_EQ(Sent(kCreateProcedure), 1u);
  EXPECT_EQ(store_->EntryCount(kForm), 1u);
}

// A set-and-read is not queued: it runs at once inside the bulk transaction, and the end then has
// nothing to send.
TEST_F(TransactionTest, ChangeAndReadAndReadsGoToTheServerAtOnce) {
  const std::vector<std::string> ids = AddEntries(1);
  ASSERT_EQ(Begin(), 0);
  EntryId entry(ids[0]);
  KQFieldValueStruct note = Text(kNoteField, "at once");
  KQFieldValueList noteList{1, &note};
  OwnedValues read;
  OwnedStatus setStatus, getStatus;
  EXPECT_EQ(KQSetGetEntry(&control_, kForm, &entry.list, &noteList, 0, 0, nullptr, &read,
                          &setStatus, &getStatus),
            0);
  EXPECT_EQ(Sent(kSetGetProcedure), 1u);
  EXPECT_EQ(store_->Value(kForm, ids[0], kNoteField)->text, "at once");
  EXPECT_EQ(End(KQ_BULK_END_SEND), 0);
  EXPECT_EQ(Sent(kBulkEndProcedure), 0u);
}

TEST_F(TransactionTest, AFailedEndLosesTheQueue) {
  ASSERT_EQ(Begin(), 0);
  ASSERT_EQ(Create("lost"), 0);
  // Drops the connection on the encrypted bulk end, so the end fails after the queue was handed to
  // the request.
  loopback_.ScriptFault({FaultKind::DropConnection, kBulkEndProcedure | kEncryptedCall, 4});
  OwnedStatus status;
  EXPECT_EQ(End(KQ_BULK_END_SEND, nullptr, status), 2);
  loopback_.ClearFaults();
  int32_t error = 0;
  // The failed end still closed the transaction: its queued create is gone rather than kept for a
  // retry.
  EXPECT_EQ(End(KQ_BULK_END_SEND, &error), 2);
  EXPECT_EQ(error, KQ_ERROR_NO_BULK_TRANSACTION);
  EXPECT_EQ(store_->EntryCount(kForm), 0u);
}

TEST_F(TransactionTest, AClientManagedHandleRidesOnEveryRequestUntilTheEnd) {
  const std::vector<std::string> ids = AddEntries(1);
  EntryId entry(ids[0]);
  char *handle = nullptr;
  OwnedStatus begun;
  // The library allocates the handle; the caller frees it with KQFree at the end.
  ASSERT_EQ(KQBeginClientManagedTransaction(&control_, &handle, &begun), 0) << Describe(begun);
  ASSERT_NE(handle, nullptr);
  EXPECT_STREQ(handle, "transaction-1");

  OwnedValues read;
  OwnedStatus readStatus;
  ASSERT_EQ(KQGetEntry(&control_, kForm, &entry.list, nullptr, &read, &readStatus), 0);
  // A read inside the transaction carries the handle as a request property.
  EXPECT_TRUE(Carries(ReadProperties(), handle));

  // One transaction per server at a time.
  char *second = nullptr;
  OwnedStatus again;
  // A second begin fails with 2, leaves the output null and keeps the first handle in force.
  EXPECT_EQ(KQBeginClientManagedTransaction(&control_, &second, &again), 2);
  ASSERT_EQ(again.numItems, 1u);
  EXPECT_EQ(again.items[0].messageNum, KQ_ERROR_TRANSACTION_ALREADY_OPEN);
  EXPECT_EQ(second, nullptr);

  OwnedStatus ended;
  ASSERT_EQ(KQEndClientManagedTransaction(&control_, 1, &ended), 0) << Describe(ended);
  // The end request itself is checked for the handle, as it is sent before the transaction closes.
  EXPECT_TRUE(Carries(
      PropertiesOf<FlagArgs>(kEndTransactionProcedure, reinterpret_cast<xdrproc_t>(xdr_FlagArgs)),
      handle))
      << "the end itself is inside the transaction";
  OwnedValues after;
  OwnedStatus afterStatus;
  ASSERT_EQ(KQGetEntry(&control_, kForm, &entry.list, nullptr, &after, &afterStatus), 0);
  // After the end no request property uses the transaction tag.
  for (const auto &[tag, value] : ReadProperties()) EXPECT_NE(tag, kTransactionProperty);
  KQFree(handle);
}

// The client-managed transaction calls add to the status list as the
// caller passed it: an entry already there stays first.
TEST_F(TransactionTest, ClientManagedTransactionCallsKeepTheCallersStatuses) {
  // Sent at once so that the session's first contact happens here and the begin and end rows below
  // make none of their own.
  ASSERT_EQ(Create("first contact made", false), 0);
  char *handle = nullptr;
  const struct {
    const char *what;
    std::function<int(KQStatusList *)> call;
  } rows[] = {
      {"begin",
       [&](KQStatusList *s) { return KQBeginClientManagedTransaction(&control_, &handle, s); }},
      {"end", [&](KQStatusList *s) { return KQEndClientManagedTransaction(&control_, 1, s); }},
  };
  for (const auto &row : rows) {
    OwnedStatus status;
    // The caller's note goes in first; exactly one item afterwards means the call kept it in place
    // and added nothing.
    KQAddStatus(&status, KQ_MESSAGE_NOTE, KQ_ERROR_NO_MEMORY, "kept");
    EXPECT_EQ(row.call(&status), 0) << row.what;
    ASSERT_EQ(status.numItems, 1u) << row.what;
    EXPECT_STREQ(status.items[0].appendedText, "kept") << row.what;
  }
  KQFree(handle);
}

// The first call of a login exchanges a session key (and on the session's
// first call reads the server's information) before its request: the
// caller's entries stay in the list through it, and lead the result.
TEST_F(TransactionTest, AFirstContactKeepsTheCallersStatuses) {
  char *handle = nullptr;
  const struct {
    const char *what;
    const char *user;  // a user of its own: a login of its own
    std::function<int(KQStatusList *)> call;
  } rows[] = {
      {"begin, the session's first call", nullptr,
       [&](KQStatusList *s) { return KQBeginClientManagedTransaction(&control_, &handle, s); }},
      {"end, a new user's first call", "second",
       [&](KQStatusList *s) { return KQEndClientManagedTransaction(&control_, 1, s); }},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    // Changing the user makes the end log in anew, making it the first call of a second login.
    if (row.user != nullptr) std::strcpy(control_.user, row.user);
    OwnedStatus status;
    KQAddStatus(&status, KQ_MESSAGE_WARNING, KQ_ERROR_NO_MEMORY, "kept");
    // The caller's warning stays in the list, and the call returns the warning type rather than
    // success.
    EXPECT_EQ(row.call(&status), KQ_MESSAGE_WARNING) << Describe(status);
    // At least one item, as first contact may append statuses of its own after the caller's.
    ASSERT_GE(status.numItems, 1u);
    EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_NO_MEMORY);
    EXPECT_STREQ(status.items[0].appendedText, "kept");
  }
  KQFree(handle);
}

class OldServerTransactionTest : public TransactionTest {
 protected:
  // Limits the server's protocol to 17, below the 18 that client-managed transactions need.
  OldServerTransactionTest() { highestVersion_ = 17; }
};

TEST_F(OldServerTransactionTest, ClientManagedTransactionsNeedProtocol18) {
  char *handle = nullptr;
  OwnedStatus begun;
  // The begin is refused on the client side: error 2, the not-supported message first, and no
  // handle.
  EXPECT_EQ(KQBeginClientManagedTransaction(&control_, &handle, &begun), 2);
  ASSERT_GE(begun.numItems, 1u);
  EXPECT_EQ(begun.items[0].messageNum, KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  EXPECT_EQ(handle, nullptr);
  OwnedStatus ended;
  EXPECT_EQ(KQEndClientManagedTransaction(&control_, 1, &ended), 2);
  EXPECT_EQ(ended.items[0].messageNum, KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
}

}  // namespace
}  // namespace kq::test
