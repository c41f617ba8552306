// The keyword expansion fuzz target's seeds replayed in the normal build:
// each holds the target's rules, and the values that do not depend on the
// clock or the host come out as a person reads them.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/keyword_expansion_inputs.h"

namespace kq::fuzz {
namespace {

std::string Expand(const std::string &input) {
  return KeywordExpansionInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
}

TEST(KeywordExpansionFuzzRegression, SeedsHoldTheRules) {
  for (const std::string &seed : KeywordExpansionSeeds()) Expand(seed);
}

TEST(KeywordExpansionFuzzRegression, FormValuesAndADefaultNamingItself) {
  // Mode 3 with the form given: the form, server and view of the parse.
  EXPECT_EQ(Expand(std::string("\x03\x01") + "$SCHEMA$ on $SERVER$ in $VUI$"),
            "Tickets on localhost in Default Admin View");
  // A default text that names DEFAULT ends there: nothing in its place.
  EXPECT_EQ(Expand(std::string("\x03\x02") + "x $DEFAULT$ y" + std::string(1, '\0') +
                   "$DEFAULT$ $OPERATION$"),
            "x  QUERY y");
  // Pairs that name no keyword stay as they are in every mode.
  for (char mode : {'\x01', '\x02', '\x03', '\x04'})
    EXPECT_EQ(Expand(std::string(1, mode) + '\x00' + "$x$ $$ $ 1$"), "$x$ $$ $ 1$");
}

}  // namespace
}  // namespace kq::fuzz
