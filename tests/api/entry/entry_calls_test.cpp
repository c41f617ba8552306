// The calls on one entry against the loopback entry store: an entry created
// with values and an attachment, read back, changed, merged, serviced,
// changed and read in one call, and deleted; the edge cases of each call;
// password values as the server receives them; and the requests on the wire,
// read by the independent reader with Python's xdrlib and zlib.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "api/entry/entry_fixture.h"
#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "platform/message_numbers.h"

namespace kq::test {
namespace {

constexpr uint32_t kHashedPassword = 102;
constexpr uint32_t kEncryptedPassword = 123;

// An attachment value naming a file.
struct FileAttachment {
  KQAttachStruct attachment{};
  KQFieldValueStruct item{};
  FileAttachment(uint32_t field, const std::string &path) {
    attachment.name = const_cast<char *>("notes.txt");
    attachment.loc.locType = KQ_LOC_FILENAME;
    attachment.loc.u.filename = const_cast<char *>(path.c_str());
    item.fieldId = field;
    item.value.dataType = KQ_DATA_TYPE_ATTACH;
    item.value.u.attachVal = &attachment;
  }
};

const KQValueStruct *Find(const KQFieldValueList &values, uint32_t field) {
  for (uint32_t i = 0; i < values.numItems; ++i)
    if (values.items[i].fieldId == field) return &values.items[i].value;
  return nullptr;
}

class EntryCallsTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    char pattern[] = "/tmp/kq_entry_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    content_ = NoteText(3, 70000);
    file_ = directory_ + "/notes.txt";
    std::ofstream(file_, std::ios::binary) << content_;
  }
  void TearDown() override {
    std::filesystem::remove_all(directory_);
    EntryTest::TearDown();
  }

  std::string Create(std::vector<KQFieldValueStruct> items, OwnedStatus &status) {
    KQFieldValueList values{static_cast<uint32_t>(items.size()), items.data()};
    char id[16] = "unchanged";
    EXPECT_EQ(KQCreateEntry(&control_, kForm, &values, id, &status), 0) << Describe(status);
    return id;
  }

  std::string directory_, file_, content_;
};

TEST_F(EntryCallsTest, AnEntryLivesThroughEveryCall) {
  FileAttachment attachment(kFileField, file_);
  OwnedStatus created;
  const std::string id = Create(
      {Text(kShortDescription, "first order"), Integer(kCountField, 3), attachment.item}, created);
  ASSERT_EQ(id.size(), 15u);
  EXPECT_STREQ(session_->lastEntryId, id.c_str());
  // The caller's attachment value is as it was.
  EXPECT_EQ(attachment.attachment.loc.locType, uint32_t{KQ_LOC_FILENAME});
  EXPECT_EQ(attachment.attachment.origSize, 0);

  EntryId entry(id);
  OwnedValues read;
  OwnedStatus readStatus;
  ASSERT_EQ(KQGetEntry(&control_, kForm, &entry.list, nullptr, &read, &readStatus), 0)
      << Describe(readStatus);
  const KQValueStruct *file = Find(read, kFileField);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->u.attachVal->loc.locType, uint32_t{KQ_LOC_BUFFER});
  EXPECT_EQ(std::string(file->u.attachVal->loc.u.buf.buffer, file->u.attachVal->loc.u.buf.length),
            content_);
  EXPECT_STREQ(Find(read, kShortDescription)->u.charVal, "first order");

  std::vector<KQFieldValueStruct> change = {Integer(kCountField, 4)};
  KQFieldValueList changeList{1, change.data()};
  OwnedStatus setStatus;
  ASSERT_EQ(KQSetEntry(&control_, kForm, &entry.list, &changeList, 0, 0, &setStatus), 0)
      << Describe(setStatus);
  EXPECT_EQ(store_->Value(kForm, id, kCountField)->number, 4);

  std::vector<KQFieldValueStruct> merged = {Text(1, id.c_str()), Text(kNoteField, "merged")};
  KQFieldValueList mergeList{2, merged.data()};
  char mergedId[16] = {};
  OwnedStatus mergeStatus;
  ASSERT_EQ(KQMergeEntry(&control_, kForm, &mergeList, 4, nullptr, 0, mergedId, &mergeStatus), 0)
      << Describe(mergeStatus);
  EXPECT_EQ(std::string(mergedId), id);
  EXPECT_EQ(store_->Value(kForm, id, kNoteField)->text, "merged");
  EXPECT_EQ(store_->Value(kForm, id, kCountField)->number, 4);

  std::vector<KQFieldValueStruct> service = {Integer(kCountField, 9)};
  KQFieldValueList serviceList{1, service.data()};
  KQInternalId wanted[] = {kCountField, kNoteField};
  KQInternalIdList wantedList{2, wanted};
  OwnedValues serviced;
  OwnedStatus serviceStatus;
  ASSERT_EQ(KQServiceEntry(&control_, kForm, &entry.list, &serviceList, &wantedList, &serviced,
                           &serviceStatus),
            0)
      << Describe(serviceStatus);
  ASSERT_EQ(serviced.numItems, 2u);
  EXPECT_EQ(serviced.items[0].value.u.intVal, 9);
  EXPECT_STREQ(serviced.items[1].value.u.charVal, "merged");
  EXPECT_EQ(store_->Value(kForm, id, kCountField)->number, 4);  // a service changes nothing

  std::vector<KQFieldValueStruct> setGet = {Integer(kCountField, 5)};
  KQFieldValueList setGetList{1, setGet.data()};
  KQInternalId count[] = {kCountField};
  KQInternalIdList countList{1, count};
  OwnedValues afterSet;
  OwnedStatus setHalf, getHalf;
  ASSERT_EQ(KQSetGetEntry(&control_, kForm, &entry.list, &setGetList, 0, 0, &countList, &afterSet,
                          &setHalf, &getHalf),
            0);
  ASSERT_EQ(afterSet.numItems, 1u);
  EXPECT_EQ(afterSet.items[0].value.u.intVal, 5);

  OwnedStatus deleted;
  ASSERT_EQ(KQDeleteEntry(&control_, kForm, &entry.list, 0, &deleted), 0) << Describe(deleted);
  EXPECT_EQ(store_->EntryCount(kForm), 0u);
  OwnedValues gone;
  OwnedStatus goneStatus;
  EXPECT_EQ(KQGetEntry(&control_, kForm, &entry.list, nullptr, &gone, &goneStatus), 2);
  EXPECT_EQ(goneStatus.items[0].messageNum, kNoSuchEntry);
}

TEST_F(EntryCallsTest, EdgeCasesOfTheCallsOnOneEntry) {
  KQControlStruct noSession = control_;
  noSession.session = nullptr;
  KQFieldValueList empty{0, nullptr};
  EntryId id("000000000000001");
  loopback_.ClearCalls();

  // No status list: 4, and the control record is left alone.
  const KQControlStruct before = control_;
  EXPECT_EQ(KQGetEntry(&control_, kForm, &id.list, nullptr, nullptr, nullptr), 4);
  EXPECT_EQ(std::memcmp(&before, &control_, sizeof before), 0);
  // No entry id: 0, nothing sent.
  OwnedStatus noId;
  EXPECT_EQ(KQGetEntry(&control_, kForm, nullptr, nullptr, nullptr, &noId), 0);
  EXPECT_EQ(noId.numItems, 0u);
  // An empty list returns 0 before the session is looked up.
  OwnedStatus set, setHalf, getHalf;
  EXPECT_EQ(KQSetEntry(&noSession, kForm, &id.list, &empty, 0, 0, &set), 0);
  EXPECT_EQ(KQSetGetEntry(&noSession, kForm, &id.list, nullptr, 0, 0, nullptr, nullptr, &setHalf,
                          &getHalf),
            0);
  EXPECT_EQ(
      KQSetGetEntry(&control_, kForm, &id.list, &empty, 0, 0, nullptr, nullptr, nullptr, &getHalf),
      4);
  // A delete without an entry id.
  OwnedStatus deleted;
  EXPECT_EQ(KQDeleteEntry(&control_, kForm, nullptr, 0, &deleted), 2);
  EXPECT_EQ(Entries(deleted), (std::vector<std::pair<unsigned, int>>{{2, 106}}));
  // A merge without values.
  OwnedStatus merged;
  EXPECT_EQ(KQMergeEntry(&control_, kForm, &empty, 1, nullptr, 0, nullptr, &merged), 2);
  EXPECT_EQ(Entries(merged), (std::vector<std::pair<unsigned, int>>{{2, 104}}));
  EXPECT_TRUE(loopback_.Calls().empty());

  // A service with a faulty entry id sends none and reports nothing.
  KQEntryIdType tooLong;
  std::memset(tooLong, 'x', sizeof tooLong);  // no NUL within 16 bytes
  KQEntryIdList faulty{1, &tooLong};
  std::vector<KQFieldValueStruct> input = {Integer(kCountField, 1)};
  KQFieldValueList inputList{1, input.data()};
  OwnedValues output;
  OwnedStatus service;
  EXPECT_EQ(KQServiceEntry(&control_, kForm, &faulty, &inputList, nullptr, &output, &service), 0)
      << Describe(service);
  EXPECT_EQ(service.numItems, 0u);
  ASSERT_EQ(output.numItems, 2u);  // the entry id and the given value
  EXPECT_STREQ(output.items[0].value.u.charVal, "");
}

TEST_F(EntryCallsTest, AttachmentsAboveTheServersLimitAreNotSent) {
  // The server takes 1,000,000 compressed bytes; this file compresses to
  // about four fifths of its size.
  const std::string large = NoteText(9, 1500000);
  const std::string path = directory_ + "/large.bin";
  std::ofstream(path, std::ios::binary) << large;
  OwnedStatus first;  // the first call reads the server's information
  Create({Integer(kCountField, 1)}, first);
  FileAttachment attachment(kFileField, path);
  std::vector<KQFieldValueStruct> items = {attachment.item};
  KQFieldValueList values{1, items.data()};
  loopback_.ClearCalls();
  OwnedStatus status;
  EXPECT_EQ(KQCreateEntry(&control_, kForm, &values, nullptr, &status), 2);
  EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, 8703}}));
  EXPECT_TRUE(loopback_.Calls().empty());
  EXPECT_EQ(store_->EntryCount(kForm), 1u);
}

// An attachment in memory with a size and no bytes is refused (165) before
// anything is sent, rather than sent as no content, which would erase the
// stored attachment; one with neither is sent as no content.
TEST_F(EntryCallsTest, AnAttachmentWithASizeAndNoBytesIsRefused) {
  FileAttachment stored(kFileField, file_);
  OwnedStatus made;
  const std::string created = Create({stored.item}, made);
  EntryId id(created.c_str());
  for (uint32_t length : {5u, 0u}) {
    KQAttachStruct attachment{};
    attachment.name = const_cast<char *>("notes.txt");
    attachment.loc.locType = KQ_LOC_BUFFER;
    attachment.loc.u.buf.length = length;
    KQFieldValueStruct item{};
    item.fieldId = kFileField;
    item.value.dataType = KQ_DATA_TYPE_ATTACH;
    item.value.u.attachVal = &attachment;
    KQFieldValueList values{1, &item};
    loopback_.ClearCalls();
    OwnedStatus status;
    const int result = KQSetEntry(&control_, kForm, &id.list, &values, 0, 0, &status);
    if (length != 0) {
      EXPECT_EQ(result, 2);
      ASSERT_GE(status.numItems, 1u);
      EXPECT_EQ(status.items[status.numItems - 1].messageNum, KQ_ERROR_LIST_ARRAY_MISSING)
          << Describe(status);
      EXPECT_TRUE(loopback_.Calls().empty());
    } else {
      EXPECT_EQ(result, 0) << Describe(status);
      EXPECT_FALSE(loopback_.Calls().empty());
    }
  }
}

TEST_F(EntryCallsTest, OnlyAnEntryMadeWithoutErrorBecomesTheLastEntryId) {
  OwnedStatus made;
  const std::string id = Create({Integer(kCountField, 1)}, made);
  std::vector<KQFieldValueStruct> duplicate = {Text(1, id.c_str())};
  KQFieldValueList values{1, duplicate.data()};
  std::strcpy(session_->lastEntryId, "kept");
  OwnedStatus status;
  char refused[16] = {};
  EXPECT_EQ(KQMergeEntry(&control_, kForm, &values, 1, nullptr, 0, refused, &status), 2);
  EXPECT_EQ(status.items[0].messageNum, kDuplicateEntry);
  EXPECT_STREQ(session_->lastEntryId, "kept");
}

TEST_F(EntryCallsTest, PasswordValuesReachTheServerProtected) {
  OwnedStatus status;
  const std::string id =
      Create({Text(kHashedPassword, "swordfish"), Text(kEncryptedPassword, "marlin")}, status);
  const StoredValue hashed = *store_->Value(kForm, id, kHashedPassword);
  EXPECT_EQ(hashed.text.size(), 28u);
  EXPECT_EQ(hashed.text.find("swordfish"), std::string::npos);
  const StoredValue encrypted = *store_->Value(kForm, id, kEncryptedPassword);
  ASSERT_EQ(encrypted.text.size(), 120u);
  crypto::SecretBytes<crypto::kPasswordKeyBytes> key =
      crypto::BuiltInPasswordKey(crypto::PasswordKeyRole::C);
  KQBufStruct buffer{crypto::kPasswordKeyBytes, reinterpret_cast<char *>(key.bytes)};
  char clear[121] = {};
  std::strcpy(clear, encrypted.text.c_str());
  ASSERT_EQ(crypto::DecryptCharPasswordEx(&buffer, clear), 0u);
  EXPECT_STREQ(clear, "marlin");
}

class EntryCallsOldServerTest : public EntryTest {
 protected:
  EntryCallsOldServerTest() { highestVersion_ = 17; }
};

// Against a server of protocol 17 a merge into the entry a qualifier names
// is refused before any other check.
TEST_F(EntryCallsOldServerTest, MergeQualifiersNeedProtocol18) {
  OwnedValues values;
  OwnedStatus first;
  EntryId id("000000000000001");
  KQGetEntry(&control_, kForm, &id.list, nullptr, &values, &first);  // learns the version
  FieldRelation relation(kCountField, 1, 3);
  OwnedStatus status;
  loopback_.ClearCalls();
  EXPECT_EQ(KQMergeEntry(&control_, "", nullptr, 1, &relation.qualifier, 0, nullptr, &status), 2);
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  EXPECT_STREQ(status.items[0].appendedText, "Qualification in KQMergeEntry");
  EXPECT_TRUE(loopback_.Calls().empty());
}

class EntryCallsInTheClearTest : public EntryCallsTest {
 protected:
  EntryCallsInTheClearTest() { play_.policy = 2; }  // no encryption
};

// The requests as the server receives them, read from the raw records by
// the independent reader: program, procedure, version and members; the
// attachment's bytes inflate with zlib to the file's bytes.
TEST_F(EntryCallsInTheClearTest, RequestsOnTheWire) {
  FileAttachment attachment(kFileField, file_);
  OwnedStatus created;
  const std::string id = Create({Integer(kCountField, 3), attachment.item}, created);
  EntryId entry(id);
  KQInternalId fields[] = {kCountField};
  KQInternalIdList fieldList{1, fields};
  OwnedValues read;
  OwnedStatus readStatus, deleteStatus;
  ASSERT_EQ(KQGetEntry(&control_, kForm, &entry.list, &fieldList, &read, &readStatus), 0);
  FieldRelation relation(kCountField, 2, 1);
  OwnedEntryList entries;
  OwnedStatus listStatus;
  ASSERT_EQ(KQGetListEntry(&control_, kForm, &relation.qualifier, nullptr, nullptr, 0, 7, 1,
                           &entries, nullptr, &listStatus),
            0)
      << Describe(listStatus);
  ASSERT_EQ(KQDeleteEntry(&control_, kForm, &entry.list, 2, &deleteStatus), 0);

  const std::string records = directory_ + "/records";
  {
    std::ofstream out(records);
    for (const ReceivedCall &call : loopback_.Calls())
      if (call.procedure == 1 || call.procedure == 3 || call.procedure == 4 || call.procedure == 5)
        out << ToHex(call.record.data(), call.record.size()) << "\n";
  }
  std::string output;
  ASSERT_EQ(RunPython(KQ_PYTHON,
                      "import sys\nsys.argv = ['', '" + records + "']\nsys.path.insert(0, '" +
                          std::string(KQ_TEST_SOURCE_DIR) +
                          "/api/entry')\nimport entry_wire\nentry_wire.main()\n",
                      output),
            0)
      << output;
  std::string base64Content;
  ASSERT_EQ(RunPython(KQ_PYTHON,
                      "import base64\nprint(base64.b64encode(open('" + file_ +
                          "', 'rb').read()).decode(), end='')\n",
                      base64Content),
            0);
  const std::vector<std::string> expected = {
      // create: fast program, version 20, the form and both values, the
      // attachment as a buffer whose bytes inflate to the file
      "\"prog\": 390620, \"vers\": 20, \"proc\": 3",
      "\"form\": \"Orders\", \"values\": [[536870913, [2, 3]], [536870914, [11, {\"name\": "
      "\"notes.txt\", \"origSize\": 70000",
      "\"locType\": 2",
      "\"inflated\": \"" + base64Content + "\"",
      // read: the entry id, the field ids, want-values 1
      "\"proc\": 1",
      "\"entryId\": [\"" + id + "\"], \"fieldIds\": [536870913], \"wantValues\": 1",
      // list: once the server is known, on the fast queue's connection; the
      // qualifier, the caller's numbers and byte, the session's chunk size
      "\"vers\": 20, \"proc\": 5",
      "\"chunkSize\": 500000, \"transferId\": 0, \"lastChunk\": 0}",
      "\"qualifier\": {\"relation\": 2, \"left\": {\"field\": 536870913}, \"right\": {\"value\": "
      "[2, 1]}}, \"fields\": [], \"sort\": [], \"firstOption\": 0, \"secondOption\": 7, "
      "\"optionByte\": 1, \"wantMatches\": 0",
      // delete: the id and the option word
      "\"proc\": 4",
      "\"entryId\": [\"" + id + "\"], \"option\": 2}",
  };
  for (const std::string &fragment : expected)
    EXPECT_NE(output.find(fragment), std::string::npos) << fragment << "\nin\n" << output;
}

}  // namespace
}  // namespace kq::test
