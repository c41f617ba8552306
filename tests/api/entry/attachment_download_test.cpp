// KQGetEntryBLOB against the loopback entry store: the download equals its
// source (checked with cmp for files), plain and compressed, to a file and
// to memory, in one chunk and in many; downloads that bring fewer or more
// bytes than announced fail; a bad locator is refused before anything is
// sent.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "api/entry/entry_fixture.h"
#include "kq/heap.h"
#include "platform/message_numbers.h"

namespace kq::test {
namespace {

// Procedure number that CallsOf filters on at the end of the fault test, to count the download
// calls that reached the loopback.
constexpr uint32_t kBlobProcedure = 80;

// compressBound gives the worst-case output size, compress2 writes the real length back into
// length at level 6, and the resize trims the string to that.
std::string Compress(const std::string &content) {
  uLongf length = compressBound(static_cast<uLong>(content.size()));
  std::string compressed(length, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(compressed.data()), &length,
                      reinterpret_cast<const Bytef *>(content.data()),
                      static_cast<uLong>(content.size()), 6),
            Z_OK);
  compressed.resize(length);
  return compressed;
}

class AttachmentDownloadTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    // mkdtemp replaces the XXXXXX in place, so pattern names the created directory afterwards.
    char pattern[] = "/tmp/kq_download_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    content_ = NoteText(7, 150000);
    StoredValue attachment;
    attachment.dataType = KQ_DATA_TYPE_ATTACH;
    attachment.text = "notes.txt";
    attachment.origSize = static_cast<int32_t>(content_.size());
    // The entry stores the compressed bytes with both origSize and compSize, so the store can send
    // either form depending on downloadCompressed.
    attachment.bytes = Compress(content_);
    attachment.compSize = static_cast<int32_t>(attachment.bytes.size());
    id_ = store_->AddEntry(kForm, {{kFileField, attachment}});
    source_ = directory_ + "/source";
    // The plain content is also written to a file so that downloads to a file can be compared with
    // cmp.
    std::ofstream(source_, std::ios::binary) << content_;
  }
  void TearDown() override {
    std::filesystem::remove_all(directory_);
    EntryTest::TearDown();
  }

  // Builds a fresh EntryId from id_ on each call; the fault test instead passes its own id
  // straight to KQGetEntryBLOB.
  int Download(KQLocStruct &locator, OwnedStatus &status) {
    EntryId id(id_);
    return KQGetEntryBLOB(&control_, kForm, &id.list, kFileField, &locator, &status);
  }

  std::string directory_, source_, id_, content_;
};

TEST_F(AttachmentDownloadTest, DownloadsEqualTheirSource) {
  struct Case {
    bool compressed;
    uint32_t chunkSize;
  };
  // Each mode is run with a 500000-byte and a 4096-byte response chunk size; the smaller one
  // spreads the attachment over many responses.
  for (const Case c :
       {Case{true, 500000}, Case{false, 500000}, Case{true, 4096}, Case{false, 4096}}) {
    SCOPED_TRACE(std::to_string(c.compressed) + " " + std::to_string(c.chunkSize));
    EntryStoreOptions options;
    options.downloadCompressed = c.compressed;
    store_->SetOptions(options);
    session_->responseChunkSize = static_cast<int32_t>(c.chunkSize);

    const std::string target = directory_ + "/target";
    KQLocStruct file{};
    file.locType = KQ_LOC_FILENAME;
    file.u.filename = const_cast<char *>(target.c_str());
    OwnedStatus status;
    ASSERT_EQ(Download(file, status), 0) << Describe(status);
    // cmp -s exits with 0 only when both files are byte for byte the same.
    EXPECT_EQ(std::system(("cmp -s " + source_ + " " + target).c_str()), 0);

    KQLocStruct memory{};
    memory.locType = KQ_LOC_BUFFER;
    OwnedStatus memoryStatus;
    ASSERT_EQ(Download(memory, memoryStatus), 0) << Describe(memoryStatus);
    // For a buffer locator the call allocates the buffer itself, so it is released with KQFree
    // once compared.
    ASSERT_EQ(memory.u.buf.length, content_.size());
    EXPECT_EQ(std::string(memory.u.buf.buffer, memory.u.buf.length), content_);
    KQFree(memory.u.buf.buffer);
  }
  // Every download in the loop must have closed its transfer in the store.
  EXPECT_EQ(store_->OpenTransfers(), 0u);
}

TEST_F(AttachmentDownloadTest, DownloadsOfOtherLengthsThanAnnouncedFail) {
  session_->responseChunkSize = 4096;
  // A skew of 1 or -1 makes the store send one byte more or fewer than announced; either must fail
  // with result 2 and leave the buffer null with length 0.
  for (int32_t skew : {1, -1}) {
    for (bool compressed : {true, false}) {
      SCOPED_TRACE(std::to_string(skew) + " " + std::to_string(compressed));
      EntryStoreOptions options;
      options.downloadCompressed = compressed;
      options.downloadLengthSkew = skew;
      store_->SetOptions(options);
      KQLocStruct memory{};
      memory.locType = KQ_LOC_BUFFER;
      OwnedStatus status;
      EXPECT_EQ(Download(memory, status), 2);
      EXPECT_EQ(memory.u.buf.buffer, nullptr);
      EXPECT_EQ(memory.u.buf.length, 0u);
      ASSERT_GE(status.numItems, 1u);
      EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_RPC_CALL_FAILED) << Describe(status);

      const std::string target = directory_ + "/short";
      KQLocStruct file{};
      file.locType = KQ_LOC_FILENAME;
      file.u.filename = const_cast<char *>(target.c_str());
      OwnedStatus fileStatus;
      // For the file target only the result is checked.
      EXPECT_EQ(Download(file, fileStatus), 2);
    }
  }
}

TEST_F(AttachmentDownloadTest, FaultsBeforeAndDuringTheDownload) {
  KQLocStruct bad{};
  // 3 is not one of the locator types used above; clearing the calls first lets the empty call
  // list show that nothing was sent for it.
  bad.locType = 3;
  OwnedStatus badStatus;
  loopback_.ClearCalls();
  EXPECT_EQ(Download(bad, badStatus), 2);
  ASSERT_EQ(badStatus.numItems, 1u);
  EXPECT_EQ(badStatus.items[0].messageNum, KQ_ERROR_BAD_LOCATOR_TYPE);
  EXPECT_TRUE(loopback_.Calls().empty());

  KQLocStruct noDirectory{};
  noDirectory.locType = KQ_LOC_FILENAME;
  // The parent directory does not exist, so opening the target fails and must be reported as a
  // file-open error.
  noDirectory.u.filename = const_cast<char *>("/nonexistent/kq/target");
  OwnedStatus openStatus;
  EntryStoreOptions plain;
  plain.downloadCompressed = false;
  store_->SetOptions(plain);
  EXPECT_EQ(Download(noDirectory, openStatus), 2);
  ASSERT_GE(openStatus.numItems, 1u);
  EXPECT_EQ(openStatus.items[0].messageNum, KQ_ERROR_FILE_OPEN_FAILED);

  // An id not added to the store, which the server answers with kNoSuchEntry.
  EntryId missing("000000000009999");
  KQLocStruct memory{};
  memory.locType = KQ_LOC_BUFFER;
  OwnedStatus missingStatus;
  EXPECT_EQ(KQGetEntryBLOB(&control_, kForm, &missing.list, kFileField, &memory, &missingStatus),
            2);
  ASSERT_EQ(missingStatus.numItems, 1u);
  EXPECT_EQ(missingStatus.items[0].messageNum, kNoSuchEntry);
  // Counts the calls since ClearCalls; the bad locator added none, so the two remaining downloads
  // account for exactly two.
  EXPECT_EQ(CallsOf(kBlobProcedure).size(), 2u);
}

}  // namespace
}  // namespace kq::test
