// Entry procedure records (list queries, multiple gets, merges, created ids,
// set-and-get replies, the start of a client-managed transaction, bulk
// transactions, an active link's SQL, entry blocks) against xdrlib
// references (xdr/records_entries_golden.py), and what a hostile reply or a
// bad request does to them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "fake_wire_session.h"
#include "platform/charset.h"
#include "wire/wire_filters.h"
#include "wire_golden.h"

namespace {

using kq::test::FakeWireSession;
using kq::test::wire_golden::DecodeHex;
using kq::test::wire_golden::EncodeHex;
using kq::test::wire_golden::ExpectBuiltMatchReferences;
using kq::test::wire_golden::Free;
using kq::test::wire_golden::References;

// Every test in this file reads its expected encodings from this one table, and `golden.at` throws
// if a key such as "bulk_result_V20" is absent from it.
const References kReferences("records_entries_golden.py");

// These are mutable arrays because the records' text members take non-const `char` pointers. Both
// live for the whole program, so any case may point at them.
char kTickets[] = "Tickets";
char kT[] = "T";

// The text pointer is stored, not copied, so the caller's buffer must outlive every encode of the
// returned value.
KQFieldValueStruct CharValue(KQInternalId id, char *text) {
  KQFieldValueStruct v{};
  v.fieldId = id;
  v.value.dataType = KQ_DATA_TYPE_CHAR;
  v.value.u.charVal = text;
  return v;
}

// The list query of the reference: fields (1, width 10, ' '), sort on 7
// descending, numbers 0 and 50, the flag and the wanted matches.
template <typename T>
void FillListQuery(T &args, KQEntryListFieldStruct &field, KQPermissionStruct &sort) {
  // `field` and `sort` belong to the caller, so the one-element lists that point at them stay
  // valid after this returns. All three list cases share the same two objects, and each call
  // rewrites them.
  field = KQEntryListFieldStruct{1, 10, " "};
  sort = KQPermissionStruct{7, 2};
  args.form = kTickets;
  args.fields = {1, &field};
  args.sort = {1, &sort};
  // Only members common to every layout are set here. The callers add the rest: V20 sets the flag
  // and the wanted matches, V8 sets only the wanted matches, and V7 sets neither.
  args.firstNumber = 0;
  args.secondNumber = 50;
}

// Each lambda builds one record in C and returns its hex encoding. `ExpectBuiltMatchReferences`
// compares it with the reference of the same key, and the size check at the end makes sure no
// reference is left without a built case.
TEST(EntryRecords, ValuesBuiltInCMatchIndependentEncodings) {
  FakeWireSession session(65, 65);
  const std::map<std::string, std::string> golden = kReferences.all();
  ASSERT_FALSE(golden.empty());

  // These are static so that the texts stay writable and in place while the lambdas run later,
  // inside `ExpectBuiltMatchReferences`.
  static char abc[] = "abc", empty[] = "", fresh[] = "new", x[] = "x", note[] = "note";
  static char done[] = "done", missing[] = "Entry does not exist", xml[] = "<a/>";
  static char link[] = "Check Link";
  KQEntryListFieldStruct field{};
  KQPermissionStruct sort{};

  // Keys must match the reference names exactly. A lambda that fails to encode returns "encode
  // failed", which never equals a reference.
  std::map<std::string, std::function<std::string()>> cases;
  // The lambdas capture by reference. That is valid because every case runs before this test
  // returns, and after all the locals it uses are declared.
  cases["get_list_entry_V20"] = [&] {
    GetListEntryArgs a{};
    FillListQuery(a, field, sort);
    a.flag = 1;
    a.wantMatches = 1;
    return EncodeHex(xdr_GetListEntryArgs, &a);
  };
  cases["get_list_entry_V8"] = [&] {
    GetListEntryArgsV8 a{};
    FillListQuery(a, field, sort);
    a.wantMatches = 1;
    return EncodeHex(xdr_GetListEntryArgsV8, &a);
  };
  cases["get_list_entry_V7"] = [&] {
    GetListEntryArgsV7 a{};
    FillListQuery(a, field, sort);
    return EncodeHex(xdr_GetListEntryArgsV7, &a);
  };

  // There are two exist flags but only one value list. The record keeps these counts separately,
  // and the reference carries them exactly as given.
  KQBoolean found[] = {1, 0};
  // The second value is an empty text, so the reference also covers a char value of length zero.
  KQFieldValueStruct values[] = {CharValue(8, abc), CharValue(536870913, empty)};
  KQFieldValueList valueLists[] = {{2, values}};
  KQStatusStruct noteStatus{1, 66, note, nullptr};
  cases["multiple_entries_result_V20"] = [&] {
    GetMultipleEntriesResult r{};
    r.existList = {2, found};
    r.values = {1, valueLists};
    // Both counts are 2, which matches the two values in the single value list.
    r.chunkValueCount = 2;
    r.valuesPerEntry = 2;
    r.status = {1, &noteStatus};
    return EncodeHex(xdr_GetMultipleEntriesResult, &r);
  };
  // Same data as the V20 case, encoded with the V7 filter. Any difference between the two
  // references therefore comes from the layout alone.
  cases["multiple_entries_result_V7"] = [&] {
    GetMultipleEntriesResultV7 r{};
    r.existList = {2, found};
    r.values = {1, valueLists};
    r.chunkValueCount = 2;
    r.valuesPerEntry = 2;
    r.status = {1, &noteStatus};
    return EncodeHex(xdr_GetMultipleEntriesResultV7, &r);
  };

  KQFieldValueStruct mergeValue = CharValue(8, fresh);
  cases["merge_entry_V20"] = [&] {
    MergeEntryArgs a{};  // qualifier left at operation 0: none given
    a.form = kTickets;
    a.values = {1, &mergeValue};
    a.mergeType = 2;
    // `secondOption` exists only in the newest layout. The V12 case below sets every other member
    // the same way.
    a.secondOption = 1024;
    return EncodeHex(xdr_MergeEntryArgs, &a);
  };
  cases["merge_entry_V12"] = [&] {
    MergeEntryArgsV12 a{};
    a.form = kTickets;
    a.values = {1, &mergeValue};
    a.mergeType = 2;
    return EncodeHex(xdr_MergeEntryArgsV12, &a);
  };
  // Captures nothing, since its only data is the fixed `entryId` array. The 15 digits and their
  // terminating NUL must fit in that array.
  cases["entry_id_result"] = [] {
    EntryIdResult r{};
    std::strcpy(r.entryId, "000000000000042");
    return EncodeHex(xdr_EntryIdResult, &r);
  };

  // Only this reply carries two status lists: the change's, then the read's.
  KQFieldValueStruct readBack = CharValue(8, abc);
  // The change reports success and the read reports a missing entry. Using different numbers lets
  // the reference show which list travels first.
  KQStatusStruct changeStatus{0, 0, done, nullptr};
  KQStatusStruct readStatus{2, 302, missing, nullptr};
  cases["set_get_entry_result"] = [&] {
    SetGetEntryResult r{};
    r.values = {1, &readBack};
    r.status = {1, &changeStatus};
    r.getStatus = {1, &readStatus};
    return EncodeHex(xdr_SetGetEntryResult, &r);
  };
  // `transactionIdLength` gives the byte count sent for `transactionId`: 3 for "TX1", not counting
  // its NUL.
  static char transaction[] = "TX1";
  KQFilterStatusStruct filterNote{1, 66, note};
  cases["begin_transaction_result_V14"] = [&] {
    BeginClientManagedTransactionResultV14 r{};
    r.transactionId = transaction;
    r.transactionIdLength = 3;
    r.status = {1, &filterNote};
    return EncodeHex(xdr_BeginClientManagedTransactionResultV14, &r);
  };

  KQFieldValueStruct createValue = CharValue(8, x);
  // The three actions take the none, create and merge arms, so one list exercises three union
  // arms. `actions[0]` sets its tag explicitly to `KQ_BULK_ENTRY_NONE`.
  cases["bulk_args_V20"] = [&] {
    KQBulkEntryActionStruct actions[3]{};
    actions[0].actionType = KQ_BULK_ENTRY_NONE;
    actions[1].actionType = KQ_BULK_ENTRY_CREATE;
    actions[1].u.createEntry.form = kT;
    actions[1].u.createEntry.values = {1, &createValue};
    actions[2].actionType = KQ_BULK_ENTRY_MERGE;
    actions[2].u.mergeEntry.form = kT;
    actions[2].u.mergeEntry.mergeType = 1;
    EndBulkEntryTransactionArgs a{};
    a.actions = {3, actions};
    return EncodeHex(xdr_EndBulkEntryTransactionArgs, &a);
  };
  cases["bulk_args_V12"] = [&] {
    // In this layout `actions[0]` keeps its value-initialized tag, while the other two match the
    // V20 case.
    KQBulkEntryActionStructV12 actions[3]{};
    actions[1].actionType = KQ_BULK_ENTRY_CREATE;
    actions[1].u.createEntry.form = kT;
    actions[1].u.createEntry.values = {1, &createValue};
    actions[2].actionType = KQ_BULK_ENTRY_MERGE;
    actions[2].u.mergeEntry.form = kT;
    actions[2].u.mergeEntry.mergeType = 1;
    EndBulkEntryTransactionArgsV12 a{};
    a.actions = {3, actions};
    return EncodeHex(xdr_EndBulkEntryTransactionArgsV12, &a);
  };

  KQStatusStruct doneStatus{0, 0, done, nullptr};
  KQStatusStruct missingStatus{2, 302, missing, nullptr};
  // Each result takes a different arm: an entry id, a status list and an XML output with an
  // explicit length of 4.
  cases["bulk_result_V20"] = [&] {
    BulkEntryReturn results[3]{};
    results[0].actionType = KQ_BULK_ENTRY_CREATE;
    std::strcpy(results[0].u.entryId.entryId, "000000000000042");
    results[1].actionType = KQ_BULK_ENTRY_DELETE;
    results[1].u.status.status = {1, &missingStatus};
    results[2].actionType = KQ_BULK_ENTRY_XML_SET;
    results[2].u.xml.output = xml;
    results[2].u.xml.outputLength = 4;
    EndBulkEntryTransactionResult r{};
    r.status = {1, &doneStatus};
    r.results = {3, results};
    return EncodeHex(xdr_EndBulkEntryTransactionResult, &r);
  };
  cases["bulk_result_V10"] = [&] {
    BulkEntryReturnV10 results[3]{};
    results[0].actionType = KQ_BULK_ENTRY_CREATE;
    std::strcpy(results[0].u.entryId.entryId, "000000000000042");
    results[1].actionType = KQ_BULK_ENTRY_DELETE;
    results[1].u.status.status = {1, &missingStatus};
    results[2].actionType = KQ_BULK_ENTRY_XML_SET;
    results[2].u.xml.output = xml;
    results[2].u.xml.outputLength = 4;
    EndBulkEntryTransactionResultV10 r{};
    r.status = {1, &doneStatus};
    r.results = {3, results};
    return EncodeHex(xdr_EndBulkEntryTransactionResultV10, &r);
  };

  KQFieldValueStruct firstValue = CharValue(1, x);
  cases["sql_for_active_link"] = [&] {
    GetListSQLForActiveLinkArgs a{};
    std::strcpy(a.activeLink, link);
    a.firstNumber = 1;
    a.secondNumber = -2;
    a.time = 1700000000;
    a.firstValues = {1, &firstValue};
    a.maxRows = 10;
    a.wanted = KQ_ACTIVE_LINK_SQL_WANT_MATCHES | KQ_ACTIVE_LINK_SQL_WANT_COMMAND;
    return EncodeHex(xdr_GetListSQLForActiveLinkArgs, &a);
  };

  static char block[] = "\x80\xff\x01\xe9", plain[] = "plain";
  KQEntryBlockStruct blocks[] = {{4, block}, {5, plain}};
  cases["entry_blocks_result_V20"] = [&] {
    GetListEntryBlocksResult r{};
    r.blocks = {2, blocks};
    r.count = 5;
    r.matches = 7;
    return EncodeHex(xdr_GetListEntryBlocksResult, &r);
  };
  cases["entry_blocks_result_V11"] = [&] {
    GetListEntryBlocksResultV11 r{};
    r.blocks = {2, blocks};
    r.count = 5;
    r.matches = 7;
    return EncodeHex(xdr_GetListEntryBlocksResultV11, &r);
  };

  // This runs every case before the size comparison below. A fatal failure inside it stops the
  // test here.
  ASSERT_NO_FATAL_FAILURE(ExpectBuiltMatchReferences(cases, golden));
  EXPECT_EQ(cases.size(), golden.size());
}

// A bulk reply mixing action types gives each action the arm of its type:
// an entry id, a status result or an XML result, each with its statuses.
TEST(EntryRecords, BulkReplyGivesEachActionItsOwnResult) {
  FakeWireSession session(65, 65);
  const std::map<std::string, std::string> golden = kReferences.all();

  EndBulkEntryTransactionResult r{};
  // Decodes the same bytes the V20 case built, so every member read below has a known source.
  ASSERT_TRUE(DecodeHex(xdr_EndBulkEntryTransactionResult, &r, golden.at("bulk_result_V20")));
  ASSERT_EQ(r.status.numItems, 1u);
  EXPECT_STREQ(r.status.items[0].messageText, "done");
  ASSERT_EQ(r.results.numItems, 3u);
  EXPECT_EQ(r.results.items[0].actionType, KQ_BULK_ENTRY_CREATE);
  // The entry id is compared over its 15 bytes, without depending on a terminator.
  EXPECT_EQ(std::string(r.results.items[0].u.entryId.entryId, 15), "000000000000042");
  EXPECT_EQ(r.results.items[1].actionType, KQ_BULK_ENTRY_DELETE);
  ASSERT_EQ(r.results.items[1].u.status.status.numItems, 1u);
  EXPECT_EQ(r.results.items[1].u.status.status.items[0].messageNum, 302);
  EXPECT_EQ(r.results.items[2].actionType, KQ_BULK_ENTRY_XML_SET);
  ASSERT_EQ(r.results.items[2].u.xml.outputLength, 4u);
  EXPECT_EQ(std::string(r.results.items[2].u.xml.output, 4), "<a/>");
  Free(xdr_EndBulkEntryTransactionResult, &r);
}

// Tag 8 is no bulk action: the request does not encode, and a reply that
// names it does not decode.
TEST(EntryRecords, UnknownBulkTagFailsBothWays) {
  FakeWireSession session(65, 65);
  KQBulkEntryActionStruct actions[2]{};
  // Only the second action has the unknown tag, so the failure comes from inside the list rather
  // than from its first element.
  actions[1].actionType = 8;
  EndBulkEntryTransactionArgs a{};
  a.actions = {2, actions};
  EXPECT_EQ(EncodeHex(xdr_EndBulkEntryTransactionArgs, &a), "encode failed");
  // Resetting the tag to none lets the same request encode, which shows that the tag alone caused
  // the failure.
  actions[1].actionType = KQ_BULK_ENTRY_NONE;
  EXPECT_NE(EncodeHex(xdr_EndBulkEntryTransactionArgs, &a), "encode failed");

  // A reply of one result whose tag is 8 after an empty status list.
  std::string hex = EncodeHex(xdr_EndBulkEntryTransactionResult, []() {
    // A default reply encodes an empty status list and an empty results list. Its last word is
    // therefore the results count.
    static EndBulkEntryTransactionResult r{};
    return &r;
  }());
  ASSERT_NE(hex, "encode failed");
  // The last 8 hex digits (one 4-byte word, the results count of 0) are dropped. They are replaced
  // by a count of 1 and a single tag of 8.
  hex = hex.substr(0, hex.size() - 8) + "00000001" + "00000008";
  EndBulkEntryTransactionResult r{};
  EXPECT_FALSE(DecodeHex(xdr_EndBulkEntryTransactionResult, &r, hex));
  // Free runs even though the decode failed, so anything read before the bad tag is released.
  Free(xdr_EndBulkEntryTransactionResult, &r);
}

// Version 7 takes form names of at most 31 characters, later layouts 255.
TEST(EntryRecords, FormNameBoundsFollowTheLayout) {
  FakeWireSession session(65, 65);
  // Each length sits on one side of a bound: 31 and 32 for version 7, and 255 and 256 for the
  // later layouts.
  std::string name31(31, 'f'), name32(32, 'f'), name255(255, 'f'), name256(256, 'f');
  // Points the record's form at the given name and reports whether encoding succeeded. The args
  // object is reused between calls.
  const auto encodes = [](auto filter, auto &args, std::string &name) {
    args.form = name.data();
    return EncodeHex(filter, &args) != "encode failed";
  };
  GetEntryArgsV7 v7{};
  EXPECT_TRUE(encodes(xdr_GetEntryArgsV7, v7, name31));
  EXPECT_FALSE(encodes(xdr_GetEntryArgsV7, v7, name32));
  // A second V7 record fails at 32 as well, so the bound belongs to the layout and not to one
  // request.
  GetListEntryArgsV7 listV7{};
  EXPECT_FALSE(encodes(xdr_GetListEntryArgsV7, listV7, name32));
  GetEntryArgsV8 v8{};
  EXPECT_TRUE(encodes(xdr_GetEntryArgsV8, v8, name255));
  EXPECT_FALSE(encodes(xdr_GetEntryArgsV8, v8, name256));
  GetEntryArgs newest{};
  EXPECT_TRUE(encodes(xdr_GetEntryArgs, newest, name255));
  EXPECT_FALSE(encodes(xdr_GetEntryArgs, newest, name256));
}

// Entry blocks are compressed bytes: they arrive unchanged even when the
// client's and the server's character sets differ, and the conversion of
// the texts around them resumes afterwards.
TEST(EntryRecords, EntryBlocksArriveUnchangedAcrossCharacterSets) {
  // The client is ISO-8859-1 and the server UTF-8, so texts around the blocks are converted on
  // decode.
  FakeWireSession session(kq::platform::CharSetCode("ISO-8859-1"),
                          kq::platform::CharSetCode("UTF-8"));
  // Valid UTF-8 with a NUL inside: a conversion would shorten it.
  static char block[] = "\xc3\xa9\x00\x7f\xc3\xa9";
  static char cafe[] = "caf\xc3\xa9";  // as the server sends it
  KQEntryBlockStruct blocks[] = {{6, block}};
  KQStatusStruct status{1, 66, cafe, nullptr};

  // Build the reply with equal sets, so that its bytes are exactly these.
  std::string hex;
  {
    // The reply is encoded under this inner session. The decode runs once `raw` has gone out of
    // scope, under the outer session's character sets.
    FakeWireSession raw(65, 65);
    GetListEntryBlocksResult r{};
    r.blocks = {1, blocks};
    r.status = {1, &status};
    hex = EncodeHex(xdr_GetListEntryBlocksResult, &r);
  }
  GetListEntryBlocksResult decoded{};
  ASSERT_TRUE(DecodeHex(xdr_GetListEntryBlocksResult, &decoded, hex));
  ASSERT_EQ(decoded.blocks.numItems, 1u);
  ASSERT_EQ(decoded.blocks.items[0].blockSize, 6u);
  // `memcmp` checks all 6 bytes, including the NUL and the bytes after it, which a string
  // comparison would stop short of.
  EXPECT_EQ(std::memcmp(decoded.blocks.items[0].blockPtr, block, 6), 0);
  ASSERT_EQ(decoded.status.numItems, 1u);
  // Here é arrives as the single ISO-8859-1 byte, which shows that conversion resumed after the
  // blocks.
  EXPECT_STREQ(decoded.status.items[0].messageText, "caf\xe9");
  Free(xdr_GetListEntryBlocksResult, &decoded);
}

}  // namespace
