// The seeds of the fuzz target over forms the server describes, replayed in
// the normal build: fields named by a view's label, the common label, their
// name or their id, and items numbered by position or by the server, all
// parse.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/qualifier_fields_inputs.h"

namespace kq::fuzz {
namespace {

TEST(QualifierFieldsFuzzRegression, SeedsParse) {
  for (const std::string &seed : QualifierFieldsSeeds())
    EXPECT_EQ(QualifierFieldsInput(reinterpret_cast<const uint8_t *>(seed.data()), seed.size()), 0)
        << seed.substr(seed.size() > 40 ? seed.size() - 40 : 0);
}

// A label of another view, or one that is no text, does not name the
// field: a text using it is refused where the name or id would parse.
TEST(QualifierFieldsFuzzRegression, OnlyTheChosenLabelNamesAField) {
  const std::vector<FuzzField> fields = {
      {1001, KQ_DATA_TYPE_INTEGER, 3, "Count", "Elsewhere", {}},
      {1004, KQ_DATA_TYPE_CHAR, 1 | 4, "Note", "", {}},
  };
  const auto parse = [&](const std::string &text) {
    const std::string input = QualifierFieldsBytes(fields, text);
    return QualifierFieldsInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
  };
  EXPECT_EQ(parse("'Count' = 1"), 0);
  EXPECT_NE(parse("'Elsewhere' = 1"), 0);
  EXPECT_EQ(parse("'1004' = \"x\""), 0);
  EXPECT_NE(parse("'Note' = \"x\""), 0);
}

}  // namespace
}  // namespace kq::fuzz
