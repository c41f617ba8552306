// The picture data of several images cut by the server's size list, which
// must add up to the bytes that arrived.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/server_files/image_slices.h"
#include "fuzz/image_inputs.h"
#include "kq/release.h"
#include "platform/message_numbers.h"

namespace kq::api {
namespace {

// One cut: the gathered bytes, the server's size list, the expected result and the expected images
// in order.
struct SliceCase {
  const char *name;
  std::string bytes;
  std::vector<uint32_t> sizes;
  int result;
  std::vector<std::string> images;  // "<none>" for an image without bytes
};

// The sizes must add up to exactly the number of bytes; the wrap case shows the sum is not taken
// in 32 bits, where 0xFFFFFFFF + 2 would be 1 and match the single byte.
const SliceCase kCases[] = {
    {"InOrderWithAnEmptyImage",
     "0123456789abcde",
     {10, 0, 5},
     0,
     {"0123456789", "<none>", "abcde"}},
    {"NoSizesNoBytes", "", {}, 0, {}},
    {"OnlyEmptyImages", "", {0, 0}, 0, {"<none>", "<none>"}},
    {"SizesBeyondTheBytes", "0123", {3, 2}, KQ_ERROR_MALFORMED_TEXT, {}},
    {"SizesShortOfTheBytes", "0123", {1, 2}, KQ_ERROR_MALFORMED_TEXT, {}},
    {"BytesWithoutSizes", "01", {}, KQ_ERROR_MALFORMED_TEXT, {}},
    {"SizesThatWrapIn32Bits", "0", {0xFFFFFFFFu, 2}, KQ_ERROR_MALFORMED_TEXT, {}},
};

class ImageSliceTest : public ::testing::TestWithParam<SliceCase> {};

TEST_P(ImageSliceTest, CutsOnlyWhatAddsUp) {
  const SliceCase &c = GetParam();
  std::vector<uint32_t> sizes = c.sizes;
  KQUnsignedIntList list{static_cast<uint32_t>(sizes.size()), sizes.data()};
  // The list starts with a count of 7 and no items, so a refused cut must still reset the count to
  // 0 for the check below to pass.
  KQImageDataList images{7, nullptr};
  ASSERT_EQ(SliceImageData(c.bytes.data(), c.bytes.size(), list, &images), c.result);
  // After a refusal no images are expected, so the loop below does nothing.
  ASSERT_EQ(images.numItems, c.images.size());
  for (std::size_t i = 0; i < c.images.size(); ++i) {
    const KQImageDataStruct &image = images.items[i];
    EXPECT_EQ(image.bytes != nullptr ? std::string(image.bytes, image.numItems) : "<none>",
              c.images[i]);
  }
  FreeKQImageDataList(&images, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImageSliceTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ImageFuzzRegression, GatheredChunksAreCutOrRefused) {
  // Sizes 10, 0, 5 over chunks of 12 and 3 bytes (12/15 of 256 is 204.8).
  std::string input("\x03\x0a\x00\x00\x00\x05\x00\xcd", 8);
  input += "0123456789abcde";
  // The input must be cut and return 0, since its sizes add up to its bytes.
  EXPECT_EQ(fuzz::ImageDataInput(reinterpret_cast<const uint8_t *>(input.data()), input.size()), 0);
  const std::string refused[] = {
      std::string("\x0f", 1) + std::string(30, '\xff') + "\x80" + "xyz",
      std::string("\x01\x00\x00\xff", 4) + "extra",
      std::string("\x02\x01\x00\x01\x00\x00", 6) + "a",
  };
  // Each of these inputs must be refused with the malformed-text message rather than cut.
  for (const std::string &bytes : refused)
    EXPECT_EQ(fuzz::ImageDataInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()),
              KQ_ERROR_MALFORMED_TEXT);
}

}  // namespace
}  // namespace kq::api
