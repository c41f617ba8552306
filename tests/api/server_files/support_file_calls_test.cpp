// Support files through the loopback server, which keeps what is uploaded
// and serves it back in chunks: round trips compared by cmp at one chunk,
// one chunk and a byte, and many chunks; the checks that send nothing; a
// stream that ends early.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "api/admin/admin_fixture.h"
#include "kq/release.h"
#include "kq/server_files.h"
#include "platform/message_numbers.h"

namespace kq::test {
namespace {

// Procedure numbers of the support-file calls the loopback server answers.
constexpr uint32_t kGetFile = 68, kSetFile = 69, kDeleteFile = 71, kListFiles = 72;
// Bytes per chunk; SetUp sets session variable 1 to this value, and the expected chunk lengths
// below follow it.
constexpr int kChunk = 64;

class SupportFileTest : public AdminTest {
 protected:
  // Besides the chunk size, SetUp installs an upload handler that records each chunk length and
  // appends its bytes to stored_, a download handler that serves stored_ back in kChunk pieces,
  // and a fresh temporary folder for the files cmp compares.
  void SetUp() override {
    AdminTest::SetUp();
    KQValueStruct size{};
    size.dataType = KQ_DATA_TYPE_INTEGER;
    size.u.intVal = kChunk;
    OwnedStatus status;
    ASSERT_EQ(KQSetSessionVariable(&control_, 1, &size, &status), 0);
    // Uploads are kept in order of arrival; downloads serve them back.
    admin_->Answer<SupportFileArgs, StatusResult>(
        kSetFile, [this](const SupportFileArgs &args, StatusResult &reply) {
          chunks_.push_back(args.dataLength);
          // A transfer id of 0 marks the first chunk of an upload, so whatever an earlier upload
          // stored is dropped before appending.
          if (args.control.transferId == 0) stored_.clear();
          stored_.append(args.data != nullptr ? args.data : "", args.dataLength);
          reply.control.transferId = 31;
        });
    admin_->Answer<GetSupportFileArgs, GetSupportFileResult>(
        kGetFile, [this](const GetSupportFileArgs &args, GetSupportFileResult &reply) {
          // The request's transfer id is the chunk index: for 5 * 64 + 7 = 327 stored bytes, index
          // 5 starts at 320, is 7 bytes long and is marked last because 320 + 7 reaches 327.
          const std::size_t at = static_cast<std::size_t>(args.control.transferId) * kChunk;
          const std::size_t length =
              at < stored_.size() ? std::min<std::size_t>(kChunk, stored_.size() - at) : 0;
          reply.timestamp = 1234;
          reply.control.transferId = args.control.transferId + 1;
          reply.control.lastChunk = at + length >= stored_.size() ? 1 : 0;
          // With wantFile 0 the reply carries the timestamp and transfer control but no bytes.
          if (args.wantFile != 0 && length != 0) {
            reply.data = stored_.data() + at;
            reply.dataLength = static_cast<uint32_t>(length);
          }
        });
    // mkdtemp replaces the X's with a unique name and creates the folder, returning NULL on
    // failure.
    char pattern[] = "/tmp/kqsupportXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // Both files are removed first, since rmdir only removes an empty folder.
    for (const char *name : {"/in", "/out"}) unlink((folder_ + name).c_str());
    rmdir(folder_.c_str());
    AdminTest::TearDown();
  }

  std::string Path(const char *name) { return folder_ + name; }

  std::string stored_;
  std::vector<uint32_t> chunks_;
  std::string folder_;
};

// Sizes of exactly one chunk, one chunk and a byte, and five chunks and 7 bytes, each with the
// chunk lengths the upload must send.
TEST_F(SupportFileTest, FilesTravelBothWaysByteForByte) {
  const struct {
    std::size_t size;
    std::vector<uint32_t> chunks;
  } cases[] = {
      {kChunk, {kChunk}},
      {kChunk + 1, {kChunk, 1}},
      {kChunk * 5 + 7, {kChunk, kChunk, kChunk, kChunk, kChunk, 7}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    chunks_.clear();
    {
      // "wb+" lets the same stream be written here and then read by the upload.
      FILE *in = std::fopen(Path("/in").c_str(), "wb+");
      ASSERT_NE(in, nullptr);
      // The pattern (i * 7 + 3) % 256 reaches every byte value, since 7 and 256 share no factor.
      for (std::size_t i = 0; i < c.size; ++i) std::fputc(static_cast<int>((i * 7 + 3) % 256), in);
      // Uploads read from the start, wherever the stream stands.
      OwnedStatus status;
      EXPECT_EQ(KQSetSupportFile(&control_, 1, "Link", 0, 3, in, &status), 0) << Describe(status);
      std::fclose(in);
    }
    // The lengths of the chunks the server received, in arrival order.
    EXPECT_EQ(chunks_, c.chunks);
    auto last = Last<SupportFileArgs>(kSetFile, xdr_SupportFileArgs);
    ASSERT_TRUE(last && last->ok);
    // The most recent chunk carries the last-chunk flag, and the file type, form name and file id
    // travel with it.
    EXPECT_EQ(last->record.control.lastChunk, 1);
    EXPECT_EQ(last->record.fileType, 1u);
    EXPECT_STREQ(last->record.formName, "Link");
    EXPECT_EQ(last->record.fileId, 3u);
    // The download writes into a separate file; closing it flushes the stream before cmp runs.
    FILE *out = std::fopen(Path("/out").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    KQTimestamp when = 0;
    OwnedStatus status;
    EXPECT_EQ(KQGetSupportFile(&control_, 1, "Link", 0, 3, out, &when, &status), 0)
        << Describe(status);
    std::fclose(out);
    EXPECT_EQ(when, 1234);
    const std::string cmp = "cmp -s '" + Path("/in") + "' '" + Path("/out") + "'";
    EXPECT_EQ(std::system(cmp.c_str()), 0);
  }
}

// With no stream the download asks for no bytes, yet still returns the server's timestamp.
TEST_F(SupportFileTest, ADownloadWithoutAStreamAsksForNoBytes) {
  stored_ = "abc";
  KQTimestamp when = 0;
  OwnedStatus status;
  EXPECT_EQ(KQGetSupportFile(&control_, 0, "Form", 1, 2, nullptr, &when, &status), 0);
  EXPECT_EQ(when, 1234);
  auto sent = Last<GetSupportFileArgs>(kGetFile, xdr_GetSupportFileArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_EQ(sent->record.wantFile, 0u);
}

// A stream opened read-only on /dev/null cannot be written, so the download stops with a write
// failure after the first of three chunks and sends no further request.
TEST_F(SupportFileTest, AStreamThatCannotTakeTheBytesEndsTheDownload) {
  stored_ = std::string(3 * kChunk, 'z');
  FILE *readOnly = std::fopen("/dev/null", "r");
  ASSERT_NE(readOnly, nullptr);
  OwnedStatus status;
  EXPECT_EQ(KQGetSupportFile(&control_, 0, "Form", 1, 2, readOnly, nullptr, &status), 2);
  std::fclose(readOnly);
  ASSERT_GE(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_FILE_WRITE_FAILED);
  EXPECT_EQ(admin_->Received(kGetFile).size(), 1u);
}

// Each call is refused locally with result 2 and one message, and no procedure reaches the server.
TEST_F(SupportFileTest, RefusalsSendNothing) {
  // The stream is created but never written, so it holds no bytes for the "empty stream" case.
  FILE *empty = std::fopen(Path("/in").c_str(), "wb+");
  ASSERT_NE(empty, nullptr);
  struct Refusal {
    std::string what;
    std::function<int(KQStatusList *)> call;
    int number;
  };
  KQInternalIdList ids{};
  const std::vector<Refusal> refusals = {
      {"type above 1",
       [&](KQStatusList *s) {
         return KQGetSupportFile(&control_, 2, "x", 0, 1, nullptr, nullptr, s);
       },
       KQ_ERROR_BAD_SUPPORT_FILE_TYPE},
      {"empty name",
       [&](KQStatusList *s) { return KQDeleteSupportFile(&control_, 1, "", 0, 1, s); }, 102},
      {"null name",
       [&](KQStatusList *s) { return KQGetListSupportFile(&control_, 1, nullptr, 0, 0, &ids, s); },
       102},
      {"no list",
       [&](KQStatusList *s) { return KQGetListSupportFile(&control_, 1, "x", 0, 0, nullptr, s); },
       KQ_ERROR_OUTPUT_MISSING},
      {"no stream",
       [&](KQStatusList *s) { return KQSetSupportFile(&control_, 1, "x", 0, 1, nullptr, s); },
       KQ_ERROR_ATTACHMENT_UNREADABLE},
      {"empty stream",
       [&](KQStatusList *s) { return KQCreateSupportFile(&control_, 1, "x", 0, 1, empty, s); },
       KQ_ERROR_ATTACHMENT_UNREADABLE},
  };
  for (const Refusal &r : refusals) {
    SCOPED_TRACE(r.what);
    OwnedStatus status;
    EXPECT_EQ(r.call(&status), 2);
    ASSERT_EQ(status.numItems, 1u);
    EXPECT_EQ(status.items[0].messageNum, r.number);
  }
  std::fclose(empty);
  EXPECT_TRUE(admin_->Procedures().empty());
}

TEST_F(SupportFileTest, AStreamShorterThanItMeasuredIsNotStoredAsComplete) {
  // A pipe's reader measures no size; a file cut while it is read does: the
  // upload reads what the size promised or fails with 316.
  FILE *in = std::fopen(Path("/in").c_str(), "wb+");
  ASSERT_NE(in, nullptr);
  // Unbuffered, so that each chunk is read from the file when it is due.
  std::setvbuf(in, nullptr, _IONBF, 0);
  const std::string bytes(kChunk * 3, 'q');
  std::fwrite(bytes.data(), 1, bytes.size(), in);
  std::fflush(in);
  // This handler replaces the one from SetUp: it records the chunk and then shrinks the file to 69
  // bytes, leaving 5 for a second chunk of 64; a failed truncate appends a 0 length, which makes
  // the chunk check below fail.
  admin_->Answer<SupportFileArgs, StatusResult>(
      kSetFile, [this](const SupportFileArgs &args, StatusResult &) {
        chunks_.push_back(args.dataLength);
        // The file shrinks after the first chunk arrived.
        if (truncate(Path("/in").c_str(), kChunk + 5) != 0) chunks_.push_back(0);
      });
  OwnedStatus status;
  EXPECT_EQ(KQSetSupportFile(&control_, 1, "Link", 0, 1, in, &status), 2);
  std::fclose(in);
  ASSERT_GE(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_FILE_READ_FAILED);
  // The first chunk went; the second could not be read whole; no last chunk.
  EXPECT_EQ(chunks_, (std::vector<uint32_t>{kChunk}));
  // None of the chunks that reached the server was marked last.
  for (const ReceivedCall &call : admin_->Received(kSetFile)) {
    auto sent = Decode<SupportFileArgs>(call, xdr_SupportFileArgs);
    EXPECT_EQ(sent->record.control.lastChunk, 0);
  }
}

TEST_F(SupportFileTest, DeleteAndListReachTheServer) {
  // The ids the list handler serves; the list request must carry changed-since 99 and the delete
  // must carry file id 3.
  KQInternalId served[] = {3, 4};
  admin_->Answer<GetListSupportFileArgs, IdListResult>(
      kListFiles, [&](const GetListSupportFileArgs &, IdListResult &reply) {
        reply.ids = KQInternalIdList{2, served};
      });
  KQInternalIdList ids{};
  OwnedStatus status;
  ASSERT_EQ(KQGetListSupportFile(&control_, 1, "Link", 0, 99, &ids, &status), 0);
  ASSERT_EQ(ids.numItems, 2u);
  EXPECT_EQ(ids.items[1], 4u);
  FreeKQInternalIdList(&ids, 0);
  auto asked = Last<GetListSupportFileArgs>(kListFiles, xdr_GetListSupportFileArgs);
  ASSERT_TRUE(asked && asked->ok);
  EXPECT_EQ(asked->record.changedSince, 99);
  OwnedStatus gone;
  ASSERT_EQ(KQDeleteSupportFile(&control_, 1, "Link", 0, 3, &gone), 0);
  auto deleted = Last<DeleteSupportFileArgs>(kDeleteFile, xdr_DeleteSupportFileArgs);
  ASSERT_TRUE(deleted && deleted->ok);
  EXPECT_EQ(deleted->record.fileId, 3u);
}

}  // namespace
}  // namespace kq::test
