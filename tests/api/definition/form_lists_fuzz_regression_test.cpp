// The form-list fuzz target's inputs replayed in the normal build: a
// server's form lists decode and convert, or fail, under ASan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/form_list_inputs.h"

namespace kq::fuzz {
namespace {

// XDR words and counted texts, written out by hand.
struct Bytes {
  std::vector<uint8_t> data{0};  // session byte: UTF-8 both ways, memory stream
  Bytes &Word(uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8)
      data.push_back(static_cast<uint8_t>(word >> shift));
    return *this;
  }
  Bytes &Counted(const std::string &text, uint32_t length) {
    Word(length);
    data.insert(data.end(), text.begin(), text.end());
    while (data.size() % 4 != 1) data.push_back(0);
    return *this;
  }
};

TEST(FormListsFuzzRegression, ServerFormListsConvertOrFail) {
  const std::string name254(254, 'n');
  const struct {
    const char *what;
    Bytes bytes;
    int result;
  } cases[] = {
      {"two forms, their NULs counted",
       Bytes()
           .Word(1)
           .Word(1)
           .Word(1)
           .Word(2)
           .Counted(std::string("Orders\0", 7), 7)
           .Counted(std::string("Tickets\0", 8), 8),
       0},
      {"no forms at all", Bytes().Word(2).Word(0).Word(1).Word(0), 0},
      {"a name that fills no 255-byte name",
       Bytes().Word(1).Word(1).Word(1).Word(1).Counted(name254 + '\0', 255),
       KQ_ERROR_NAME_TOO_LONG},
      {"a length word with no text behind it", Bytes().Word(1).Word(1).Word(1).Word(1).Word(9), -1},
      {"a count far beyond the bytes", Bytes().Word(0x40000000).Word(1), -1},
      {"a type no form list has", Bytes().Word(1).Word(7), -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FormListsInput(c.bytes.data.data(), c.bytes.data.size()), c.result) << c.what;
}

}  // namespace
}  // namespace kq::fuzz
