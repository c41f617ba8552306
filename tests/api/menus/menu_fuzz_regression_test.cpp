// Inputs of the menu fuzz targets kept for the normal build: each must end
// cleanly (no crash, no leak, no read beyond its bytes).
#include <gtest/gtest.h>

#include <string>

#include "fuzz/menu_inputs.h"
#include "platform/message_numbers.h"

namespace kq::fuzz {
namespace {

int Feed(int (*input)(const uint8_t *, std::size_t), const std::string &bytes) {
  return input(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

TEST(MenuFuzzRegression, MenuTextsEndCleanly) {
  std::string climbing;
  for (int depth = 0; depth < 20; ++depth) climbing += std::string(depth, '\t') + "x\n";
  EXPECT_EQ(Feed(MenuFileInput, climbing), KQ_ERROR_CHAR_MENU_TOO_DEEP);
  EXPECT_EQ(Feed(MenuFileInput, std::string(5000, '\\')), 0);
  EXPECT_EQ(Feed(MenuFileInput, std::string(527, '\t') + "\r\n\t"), KQ_ERROR_BAD_CHAR_MENU);
  EXPECT_EQ(Feed(MenuFileInput, "a\n" + std::string(14, '\t') + std::string("\n\t\0\x01", 4)), 0);
}

TEST(MenuFuzzRegression, RowsEndCleanly) {
  const std::string inputs[] = {
      std::string("\x07\x07\x07\x07\x07\x07\x00", 7),
      std::string("\x01\x02\x03\x04\x05\x06\x01", 7) + "a\tb\tc\td\te\tf\na\tb\tc\td\te\tg",
      std::string("\x00\x01\x00\x02\x00\x01\x00", 7) + std::string(300, '\n'),
      std::string("\x02\x01\x00\x00\x00\x03\x00", 7) + "\t\t\n\t\t\n" + std::string(400, 'z'),
  };
  for (const std::string &input : inputs) EXPECT_EQ(Feed(MenuRowsInput, input), 0);
}

}  // namespace
}  // namespace kq::fuzz
