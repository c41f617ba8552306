// Images through the loopback server, which keeps the picture a create
// sends and serves it back: round trips compared by cmp; the masks of the
// reads and changes; several images whose bytes arrive over chunks and are
// cut by the size list, or refused when it does not add up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "api/admin/admin_fixture.h"
#include "kq/images.h"
#include "kq/release.h"
#include "platform/message_numbers.h"

namespace kq::test {
namespace {

// Procedure numbers the loopback admin server answers and the tests look up among the calls it
// received.
constexpr uint32_t kGetImage = 155, kSetImage = 156, kCreateImage = 157, kDeleteImage = 158,
                   kMultipleImages = 166;

// stored_ keeps the bytes of the last create and the get handler serves them back, so a create
// followed by a get is a round trip through the server; files_ lists the temporary files TearDown
// removes.
class ImageTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    admin_->Answer<ImageArgs, StatusResult>(
        kCreateImage, [this](const ImageArgs &args, StatusResult &) {
          // A null text is stored as empty; the length, not a terminator, decides how many bytes
          // are kept, so embedded NUL bytes survive.
          stored_.assign(args.imageData.text != nullptr ? args.imageData.text : "",
                         args.imageData.length);
        });
    admin_->Answer<ObjectNameArgs, GetImageResult>(
        kGetImage, [this](const ObjectNameArgs &, GetImageResult &reply) {
          // The reply points at stored_ without copying, so the bytes stay valid only while
          // stored_ is unchanged.
          reply.imageData = KQCountedString{static_cast<uint32_t>(stored_.size()), stored_.data()};
          reply.imageType = const_cast<char *>("png");
          // The type and checksum lengths count the terminating NUL: "png" is 3 characters plus 1,
          // "c1" is 2 plus 1.
          reply.imageTypeLength = 4;
          reply.checksum = const_cast<char *>("c1");
          reply.checksumLength = 3;
          reply.lastUpdate = 77;
          std::strcpy(reply.owner, "Ann");
        });
  }

  // The picture bytes written to a file, for cmp.
  std::string WriteFile(const char *name, const char *bytes, std::size_t size) {
    // The process id in the name keeps concurrent test runs from writing the same file.
    const std::string path = std::string("/tmp/kqimage_") + name + std::to_string(getpid());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before cmp reads it.
    std::ofstream(path, std::ios::binary).write(bytes, static_cast<std::streamsize>(size));
    files_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string &path : files_) unlink(path.c_str());
    AdminTest::TearDown();
  }

  std::string stored_;
  std::vector<std::string> files_;
};

TEST_F(ImageTest, APictureComesBackByteForByte) {
  // One byte, an exact 4096 and an odd 70001 cover the smallest picture and large ones.
  for (std::size_t size : {std::size_t{1}, std::size_t{4096}, std::size_t{70001}}) {
    SCOPED_TRACE(size);
    std::string picture(size, '\0');
    // The pattern covers all 256 byte values, NUL included: i = 231 gives 7168 % 256 = 0, so a
    // copy that stopped at a NUL would fail cmp for the larger sizes.
    for (std::size_t i = 0; i < size; ++i) picture[i] = static_cast<char>((i * 31 + 7) % 256);
    KQImageDataStruct data{static_cast<uint32_t>(size), picture.data()};
    OwnedStatus created;
    ASSERT_EQ(KQCreateImage(&control_, "Logo", &data, "png", nullptr, nullptr, "Ann", nullptr,
                            nullptr, nullptr, &created),
              0)
        << Describe(created);
    auto sent = Last<ImageArgs>(kCreateImage, xdr_ImageArgs);
    ASSERT_TRUE(sent && sent->ok);
    // One mask bit for each of the three parts given, data, type and owner; 2 is the data bit, as
    // the change tests below show.
    EXPECT_EQ(sent->record.givenParts, 2u | 4u | 32u);
    KQImageDataStruct back{};
    char *type = nullptr;
    char *checksum = nullptr;
    // The owner buffer starts as "stale" so the test sees that the read overwrote it.
    char owner[255] = "stale";
    KQTimestamp when = 0;
    OwnedStatus status;
    ASSERT_EQ(KQGetImage(&control_, "Logo", &back, &type, &when, &checksum, nullptr, nullptr, owner,
                         nullptr, nullptr, nullptr, &status),
              0)
        << Describe(status);
    auto asked = Last<ObjectNameArgs>(kGetImage, xdr_ObjectNameArgs);
    ASSERT_TRUE(asked && asked->ok);
    // The read sends its own mask of wanted parts, checked here as a whole.
    EXPECT_EQ(asked->record.number, 1u | 2u | 4u | 32u);
    EXPECT_STREQ(type, "png");
    EXPECT_STREQ(checksum, "c1");
    EXPECT_STREQ(owner, "Ann");
    EXPECT_EQ(when, 77);
    // cmp -s prints nothing and exits 0 only when the files match byte for byte, so system returns
    // 0 only on an exact round trip.
    const std::string cmp = "cmp -s '" + WriteFile("in", picture.data(), size) + "' '" +
                            WriteFile("out", back.bytes, back.numItems) + "'";
    EXPECT_EQ(std::system(cmp.c_str()), 0);
    // The test owns the returned bytes, type and checksum and releases them before the next size.
    FreeKQImageDataStruct(&back, 0);
    std::free(type);
    std::free(checksum);
  }
}

// Renaming to the same name sends an empty new name and leaves its bit out, so only bit 8 for the
// "d" argument remains; a different name sends bit 1 and the name. The delete's flag is cut to its
// low byte: 256 is 0x100, whose low byte is 0.
TEST_F(ImageTest, ChangesSendTheirMaskAndTheLowByteOfTheFlag) {
  OwnedStatus renamed;
  ASSERT_EQ(KQSetImage(&control_, "Logo", "Logo", nullptr, nullptr, "d", nullptr, nullptr, nullptr,
                       nullptr, nullptr, &renamed),
            0);
  auto set = Last<ImageArgs>(kSetImage, xdr_ImageArgs);
  ASSERT_TRUE(set && set->ok);
  EXPECT_EQ(set->record.givenParts, 8u);
  EXPECT_STREQ(set->record.newName, "");
  OwnedStatus other;
  ASSERT_EQ(KQSetImage(&control_, "Logo", "Logo2", nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, &other),
            0);
  set = Last<ImageArgs>(kSetImage, xdr_ImageArgs);
  EXPECT_EQ(set->record.givenParts, 1u);
  EXPECT_STREQ(set->record.newName, "Logo2");
  OwnedStatus gone;
  ASSERT_EQ(KQDeleteImage(&control_, "Logo", 256, "x", &gone), 0);
  auto deleted = Last<DeleteImageArgs>(kDeleteImage, xdr_DeleteImageArgs);
  ASSERT_TRUE(deleted && deleted->ok);
  EXPECT_EQ(deleted->record.flag, 0);
}

// Each case lacks one required part: no data, data of zero bytes, no type, or an empty owner
// (message 102); each is refused locally with result 2 and a single message.
TEST_F(ImageTest, ACreateWithoutItsRequiredPartsSendsNothing) {
  char byte = 'x';
  KQImageDataStruct data{1, &byte}, empty{0, &byte};
  const struct {
    const char *what;
    KQImageDataStruct *data;
    const char *type;
    const char *owner;
    int number;
  } cases[] = {
      {"no data", nullptr, "png", "Ann", KQ_ERROR_IMAGE_DATA_MISSING},
      {"no bytes", &empty, "png", "Ann", KQ_ERROR_IMAGE_DATA_MISSING},
      {"no type", &data, nullptr, "Ann", KQ_ERROR_IMAGE_TYPE_MISSING},
      {"no owner", &data, "png", "", 102},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    OwnedStatus status;
    EXPECT_EQ(KQCreateImage(&control_, "Logo", c.data, c.type, nullptr, nullptr, c.owner, nullptr,
                            nullptr, nullptr, &status),
              2);
    ASSERT_EQ(status.numItems, 1u);
    EXPECT_EQ(status.items[0].messageNum, c.number);
  }
  // No procedure reached the server for any of the four refusals.
  EXPECT_TRUE(admin_->Procedures().empty());
}

// Picture data with a count and no bytes is refused (165) rather than sent
// as no picture, which would erase the stored one; data with neither is
// sent as given.
TEST_F(ImageTest, AChangeWithACountAndNoBytesSendsNothing) {
  KQImageDataStruct counted{5, nullptr}, none{0, nullptr};
  OwnedStatus refused;
  EXPECT_EQ(KQSetImage(&control_, "Logo", nullptr, &counted, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, &refused),
            2);
  ASSERT_EQ(refused.numItems, 1u);
  EXPECT_EQ(refused.items[0].messageNum, KQ_ERROR_LIST_ARRAY_MISSING);
  EXPECT_TRUE(admin_->Procedures().empty());

  OwnedStatus sent;
  ASSERT_EQ(KQSetImage(&control_, "Logo", nullptr, &none, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, &sent),
            0)
      << Describe(sent);
  auto set = Last<ImageArgs>(kSetImage, xdr_ImageArgs);
  ASSERT_TRUE(set && set->ok);
  // The empty data still counts as given: bit 2 is set and the length sent is 0.
  EXPECT_EQ(set->record.givenParts, 2u);
  EXPECT_EQ(set->record.imageData.length, 0u);
}

// The list handler's counted names include their NUL, 5 for "Logo"; a call without an output list
// is refused before any request is sent.
TEST_F(ImageTest, TheListOfImagesComesAsNamesAndNeedsAnOutput) {
  char first[] = "Logo", second[] = "Icon";
  KQCountedString counted[] = {{5, first}, {5, second}};
  admin_->Answer<GetListImageArgs, ObjectNameListResult>(
      154, [&](const GetListImageArgs &, ObjectNameListResult &reply) {
        reply.names = KQCountedStringList{2, counted};
      });
  OwnedStatus missing;
  EXPECT_EQ(KQGetListImage(&control_, nullptr, 0, nullptr, nullptr, nullptr, &missing), 2);
  ASSERT_EQ(missing.numItems, 1u);
  EXPECT_EQ(missing.items[0].messageNum, KQ_ERROR_OUTPUT_MISSING);
  KQNameList names{};
  OwnedStatus status;
  // The changed-since time 9 and the type text "png" travel in the request, as checked below.
  ASSERT_EQ(KQGetListImage(&control_, nullptr, 9, "png", nullptr, &names, &status), 0)
      << Describe(status);
  ASSERT_EQ(names.numItems, 2u);
  EXPECT_STREQ(names.items[1], "Icon");
  FreeKQNameList(&names, 0);
  auto asked = Last<GetListImageArgs>(154, xdr_GetListImageArgs);
  ASSERT_TRUE(asked && asked->ok);
  EXPECT_EQ(asked->record.changedSince, 9);
  EXPECT_STREQ(asked->record.text, "png");
}

// Serve keeps the stream, chunk lengths and size list in members; the handler then answers each
// request with one chunk, treating the request's transfer id as the chunk index.
class MultipleImageTest : public ImageTest {
 protected:
  // Serves the stream over chunks of the given lengths with the size list.
  void Serve(std::string stream, std::vector<std::size_t> chunks, std::vector<uint32_t> sizes) {
    stream_ = std::move(stream);
    chunks_ = std::move(chunks);
    sizes_ = std::move(sizes);
    admin_->Answer<GetMultipleImagesArgs,
                   GetMultipleImagesResult>(kMultipleImages, [this](
                                                                 const GetMultipleImagesArgs &args,
                                                                 GetMultipleImagesResult &reply) {
      const std::size_t index = static_cast<std::size_t>(args.control.transferId);
      std::size_t at = 0;
      // A chunk starts after all earlier ones: for chunks {12, 3}, index 1 starts at byte 12 and
      // is 3 bytes long.
      for (std::size_t i = 0; i < index && i < chunks_.size(); ++i) at += chunks_[i];
      // An index past the chunk list gets no bytes.
      const std::size_t length = index < chunks_.size() ? chunks_[index] : 0;
      reply.control.transferId = static_cast<int32_t>(index + 1);
      // The reply's transfer id is the next index, and the chunk is marked last once no chunk
      // follows it.
      reply.control.lastChunk = index + 1 >= chunks_.size() ? 1 : 0;
      if (length != 0) {
        reply.imageData = stream_.data() + at;
        reply.imageDataLength = static_cast<uint32_t>(length);
      }
      // Sizes and types go only with the first chunk; later replies carry bytes alone.
      if (index == 0) {
        reply.imageSizes = KQUnsignedIntList{static_cast<uint32_t>(sizes_.size()), sizes_.data()};
        // typeTexts_ is a member so the reply's pointers stay valid after the handler returns;
        // each length 4 counts "gif" and its NUL.
        typeTexts_.clear();
        for (std::size_t i = 0; i < sizes_.size(); ++i)
          typeTexts_.push_back(KQCountedString{4, const_cast<char *>("gif")});
        reply.types =
            KQCountedStringList{static_cast<uint32_t>(typeTexts_.size()), typeTexts_.data()};
      }
    });
  }

  std::string stream_;
  std::vector<std::size_t> chunks_;
  std::vector<uint32_t> sizes_;
  std::vector<KQCountedString> typeTexts_;
};

// Sizes 10, 0 and 5 add up to the 15 bytes: the first image is bytes 0 to 9, the second has no
// bytes, and the third, bytes 10 to 14, spans the boundary after byte 12 between the two chunks.
TEST_F(MultipleImageTest, TheStreamIsCutInOrderAcrossChunks) {
  Serve("0123456789abcde", {12, 3}, {10, 0, 5});
  KQImageDataList images{};
  KQTextStringList types{};
  OwnedStatus status;
  ASSERT_EQ(
      KQGetMultipleImages(&control_, 0, nullptr, nullptr, nullptr, &types, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &images, &status),
      0)
      << Describe(status);
  auto asked = Last<GetMultipleImagesArgs>(kMultipleImages, xdr_GetMultipleImagesArgs);
  ASSERT_TRUE(asked && asked->ok);
  EXPECT_EQ(asked->record.wantedMask, 4u | 2048u);
  // Two chunks mean two requests: the call keeps asking until a reply is marked last.
  EXPECT_EQ(admin_->Received(kMultipleImages).size(), 2u);
  ASSERT_EQ(images.numItems, 3u);
  EXPECT_EQ(std::string(images.items[0].bytes, images.items[0].numItems), "0123456789");
  EXPECT_EQ(images.items[1].bytes, nullptr);
  EXPECT_EQ(std::string(images.items[2].bytes, images.items[2].numItems), "abcde");
  ASSERT_EQ(types.numItems, 3u);
  EXPECT_STREQ(types.items[2], "gif");
  FreeKQImageDataList(&images, 0);
  FreeKQTextStringList(&types, 0);
}

TEST_F(MultipleImageTest, SizesThatDoNotAddUpAreRefused) {
  // 10 + 6 = 16 exceeds the 15 bytes, 4 falls short, and 0xFFFFFFF0 + 0x20 would wrap to 0x10 in
  // 32 bits; each is refused and no image is left in the list.
  for (const auto &sizes : {std::vector<uint32_t>{10, 6}, std::vector<uint32_t>{4},
                            std::vector<uint32_t>{0xFFFFFFF0u, 0x20u}}) {
    Serve("0123456789abcde", {7, 8}, sizes);
    KQImageDataList images{};
    OwnedStatus status;
    EXPECT_EQ(
        KQGetMultipleImages(&control_, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &images, &status),
        2);
    ASSERT_GE(status.numItems, 1u);
    EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_MALFORMED_TEXT);
    EXPECT_EQ(images.numItems, 0u);
  }
}

// Two zero sizes over no bytes leave the list empty here, unlike SliceImageData alone, which gives
// two images without bytes for the same sizes.
TEST_F(MultipleImageTest, NoBytesLeaveTheImageListEmpty) {
  Serve("", {0}, {0, 0});
  KQImageDataList images{};
  OwnedStatus status;
  EXPECT_EQ(
      KQGetMultipleImages(&control_, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &images, &status),
      0);
  EXPECT_EQ(images.numItems, 0u);
}

}  // namespace
}  // namespace kq::test
