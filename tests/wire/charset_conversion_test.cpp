// The whole-text conversions between the client's and the server's sets,
// as other code calls them (the record filters are tested in xdr_text_test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/charset.h"
#include "wire/charset_conversion.h"

namespace {

// Looks up a set's code; an unknown name fails the test, but its negative code is still passed on
// to the conversion.
int Set(const char *name) {
  const int code = kq::platform::CharSetCode(name);
  EXPECT_GE(code, 0) << name;
  return code;
}

// From the server the conversion always returns 1: text the client's set cannot hold, or that is
// not valid in the server's set, arrives unchanged.
TEST(CharsetConversion, ServerTextAlwaysReachesTheClient) {
  struct Case {
    const char *what, *text, *from, *to, *expected;
  };
  const Case cases[] = {
      {"converts", "caf\xc3\xa9", "UTF-8", "ISO-8859-1", "caf\xe9"},
      {"euro sign has no Latin-1 form: kept", "\xe2\x82\xac", "UTF-8", "ISO-8859-1",
       "\xe2\x82\xac"},
      {"not valid in the server's set: kept", "a\xff", "UTF-8", "ISO-8859-1", "a\xff"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = c.text;
    // The buffer is prefilled with 'X' so anything the conversion did not write or terminate shows
    // up in the comparison.
    std::vector<char> out(kq::platform::ConversionBufferSize(text.size()), 'X');
    EXPECT_EQ(ConvertToClientCharSet(text.c_str(), out.data(), Set(c.from), Set(c.to)), 1);
    EXPECT_EQ(std::string(out.data()), c.expected);
  }
}

// Toward the server, text that is invalid or has no form in the server's set gives 0 and an empty
// output, where the server-to-client direction keeps it as it is.
TEST(CharsetConversion, ClientTextThatCannotBeSentIsRefused) {
  struct Case {
    const char *what, *text, *from, *to;
    int result;
    const char *expected;
  };
  const Case cases[] = {
      {"converts", "caf\xe9", "ISO-8859-1", "UTF-8", 1, "caf\xc3\xa9"},
      {"not valid client text", "a\xff", "UTF-8", "ISO-8859-1", 0, ""},
      {"no Latin-1 form", "\xe2\x82\xac", "UTF-8", "ISO-8859-1", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = c.text;
    std::vector<char> out(kq::platform::ConversionBufferSize(text.size()), 'X');
    EXPECT_EQ(ConvertToServerCharSet(text.c_str(), out.data(), Set(c.from), Set(c.to)), c.result);
    EXPECT_EQ(std::string(out.data()), c.expected);
  }
  // Any byte with its high bit set counts, a lone 0x80 included.
  EXPECT_EQ(HasEightBitChar("plain"), 0);
  EXPECT_EQ(HasEightBitChar("caf\xe9"), 1);
  EXPECT_EQ(HasEightBitChar("\x80"), 1);
}

}  // namespace
