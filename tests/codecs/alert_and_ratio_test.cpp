// Alert messages built by Python (struct and zlib) and currency ratio sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codec_session_fixture.h"
#include "codecs_test_support.h"
#include "kq/codecs.h"
#include "support/python_runner.h"

namespace kq::codecs {
namespace {

using test::Entries;
using test::OwnedStatus;

// Messages made by Python, one per line as hexadecimal.
std::vector<std::string> PythonMessages(const std::string &calls) {
  // The script's text() joins the format, the fields and each text (preceded by its length) with
  // backslashes, then finds how many digits the leading length needs so that it counts itself;
  // e.g. a rest of 95 bytes gives 1+1+95=97 (two digits, no match), then 2+1+95=98, which has two
  // digits. declared= puts another length in its place. envelope() adds a big-endian four-byte
  // length of 8 plus the payload, which is zlib-compressed unless compress is False.
  const std::string script = R"(
import struct, zlib
def text(fmt, fields, texts, declared=None):
    rest = ''.join('%s\\' % f for f in [fmt] + fields) + ''.join('%d\\%s\\' % (len(t), t) for t in texts)
    rest = rest.encode()
    for digits in range(1, 12):
        total = digits + 1 + len(rest)
        if len(str(total)) == digits: break
    return ('%d\\' % (declared if declared is not None else total)).encode() + rest
def envelope(body, length=None, compress=True):
    payload = zlib.compress(body) if compress else body
    return b'2059' + struct.pack('>I', length if length is not None else 8 + len(payload)) + payload
)" + calls;
  std::string output;
  // A nonzero exit fails the test but still returns whatever lines were printed, so callers assert
  // the message count before indexing.
  EXPECT_EQ(test::RunPython(KQ_PYTHON, script, output), 0) << output;
  std::vector<std::string> messages;
  size_t start = 0;
  // Each newline-ended line is decoded from hex; a last piece with no newline is dropped.
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
    messages.push_back(test::FromHex(output.substr(start, end - start)));
  return messages;
}

class AlertMessage : public test::CodecSession {
 protected:
  // Each output starts at -1 or null so a slot the decoder leaves alone stays visible. The
  // destructor frees every text with std::free, so decoded texts must be C heap blocks, and a null
  // slot costs nothing.
  struct Outputs {
    int timestamp = -1, sourceType = -1, priority = -1;
    char *texts[6] = {};  // alert text, source tag, server, address, form, object id
    ~Outputs() {
      for (char *text : texts) std::free(text);
    }
  };
  // Passes all nine output addresses and returns the decoder's result code unchanged.
  int Decode(const std::string &message, Outputs &out, OwnedStatus &status) {
    return KQDecodeAlertMessage(&control_, message.data(), static_cast<unsigned>(message.size()),
                                &out.timestamp, &out.sourceType, &out.priority, &out.texts[0],
                                &out.texts[1], &out.texts[2], &out.texts[3], &out.texts[4],
                                &out.texts[5], &status);
  }
};

TEST_F(AlertMessage, DecodesBothFormatsPlainAndCompressed) {
  // Messages 0 and 1 are bare text of formats 1 and 2, messages 2 and 3 are the same texts
  // compressed in envelopes, and message 4 is format 1 in an uncompressed envelope. The first text
  // holds a backslash, the separator itself, which only its counted length lets the decoder read.
  const std::vector<std::string> messages = PythonMessages(R"(
one = text(1, [1700000000, 3, 7], ['Disk \\ full', 'src', 'srv1', 'Form', '000000000000042'])
two = text(2, [5, 0, -1], ['', 'tag', 'srv2', 'F2', 'id', '10.0.0.1'])
for m in (one, two, envelope(one), envelope(two), envelope(one, compress=False)):
    print(m.hex())
)");
  ASSERT_EQ(messages.size(), 5u);
  for (size_t index = 0; index < messages.size(); ++index) {
    SCOPED_TRACE(index);
    Outputs out;
    OwnedStatus status;
    ASSERT_EQ(Decode(messages[index], out, status), 0);
    EXPECT_TRUE(Entries(status).empty());
    // Indexes 1 and 3 are format 2; the others are format 1.
    const bool second = index == 1 || index == 3;
    if (!second) {
      EXPECT_EQ(out.timestamp, 1700000000);
      EXPECT_EQ(out.sourceType, 3);
      EXPECT_EQ(out.priority, 7);
      EXPECT_STREQ(out.texts[0], "Disk \\ full");
      EXPECT_STREQ(out.texts[1], "src");
      EXPECT_STREQ(out.texts[2], "srv1");
      EXPECT_EQ(out.texts[3], nullptr);  // format 1 has no server address
      EXPECT_STREQ(out.texts[4], "Form");
      EXPECT_STREQ(out.texts[5], "000000000000042");
    } else {
      EXPECT_EQ(out.priority, -1);
      EXPECT_STREQ(out.texts[0], "");
      EXPECT_STREQ(out.texts[3], "10.0.0.1");
      EXPECT_STREQ(out.texts[5], "id");
    }
  }
  // Every output may be left out.
  OwnedStatus status;
  EXPECT_EQ(KQDecodeAlertMessage(
                &control_, messages[0].data(), static_cast<unsigned>(messages[0].size()), nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &status),
            0);
}

TEST_F(AlertMessage, FaultsAreRefusedWithNoTexts) {
  const std::vector<std::string> messages = PythonMessages(R"(
texts = ['alert', 'src', 'srv', 'Form', 'id']
one = text(1, [1, 2, 3], texts)
print(one.replace(b'\\1\\', b'\\2\\', 1).hex())          # format 2 with the fields of format 1
print(text(1, [1, 2, 3], texts, declared=999).hex())      # a wrong length field
print(envelope(one, length=1234).hex())                   # a wrong envelope length
print(one.replace(b'\\5\\alert', b'\\6\\alert', 1).hex())  # a counted field too long
print(text(3, [1, 2, 3], texts + ['x', 'y']).hex())       # an unknown format
print(one[:-1].hex())                                     # the last backslash missing
print(b'no fields at all'.hex())
print(b'1234567'.hex())                                   # shorter than 8
)");
  ASSERT_EQ(messages.size(), 8u);
  for (size_t index = 0; index < messages.size(); ++index) {
    SCOPED_TRACE(index);
    Outputs out;
    OwnedStatus status;
    // Each fault returns 2 with exactly one status entry and leaves all six texts null.
    EXPECT_EQ(Decode(messages[index], out, status), 2);
    EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, 3317}}));
    for (char *text : out.texts) EXPECT_EQ(text, nullptr);
  }
  Outputs out;
  OwnedStatus status;
  // A null buffer with a nonzero length is refused like a malformed message.
  EXPECT_EQ(KQDecodeAlertMessage(&control_, nullptr, 100, &out.timestamp, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, &status),
            2);
  // With no status list the call returns KQ_RETURN_NO_STATUS_LIST.
  EXPECT_EQ(KQDecodeAlertMessage(&control_, "x", 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr),
            KQ_RETURN_NO_STATUS_LIST);
}

class CurrencyRatio : public test::CodecSession {};

TEST_F(CurrencyRatio, FindsPairsInSortedSets) {
  struct Case {
    const char *set;
    const char *source;
    const char *target;
    const char *ratio;  // null: not found
  };
  // Sets are '/'-separated items of a source code, a target code and a ratio. The cases show that
  // an item of seven characters is not matched but one of eight is, that codes of two or four
  // letters never match, and that a null or empty set gives no ratio.
  const Case cases[] = {
      {"EURUSD1.08/USDEUR0.92", "USD", "EUR", "0.92"},
      {"EURUSD1.08/USDEUR0.92", "EUR", "USD", "1.08"},
      {"EURUSD1.08/USDEUR0.92", "GBP", "USD", nullptr},  // sorts after EURUSD, before USDEUR
      {"EURUSD1.08/USDEUR0.92", "ZZZ", "USD", nullptr},
      {"EURUSD1.08/USDEUR9", "USD", "EUR", nullptr},  // a last item of seven characters
      {"EURUSD1.08/USDEUR10", "USD", "EUR", "10"},
      {"EURUSD1.08/USDEUR0.92", "US", "EUR", nullptr},
      {"EURUSD1.08/USDEUR0.92", "USDX", "EUR", nullptr},
      {nullptr, "USD", "EUR", nullptr},
      {"", "USD", "EUR", nullptr},
  };
  for (const Case &c : cases) {
    test::OwnedValue value;
    // The value starts as an integer so a miss is seen turning it into NULL.
    value.value.dataType = KQ_DATA_TYPE_INTEGER;
    OwnedStatus status;
    // A missing pair still returns 0; only the value's type reports it.
    EXPECT_EQ(KQGetCurrencyRatio(&control_, c.set, c.source, c.target, &value.value, &status), 0);
    if (c.ratio == nullptr) {
      EXPECT_EQ(value.value.dataType, KQ_DATA_TYPE_NULL) << c.source << c.target;
    } else {
      ASSERT_EQ(value.value.dataType, KQ_DATA_TYPE_DECIMAL);
      EXPECT_STREQ(value.value.u.decimalVal, c.ratio);
    }
  }
  OwnedStatus status;
  // A null value output is refused with 2 and one status entry.
  EXPECT_EQ(KQGetCurrencyRatio(&control_, "EURUSD1", "EUR", "USD", nullptr, &status), 2);
  EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, 155}}));
  KQControlStruct noSession{};
  test::OwnedValue value;
  OwnedStatus fatal;
  // A zeroed control struct has no session, and the call returns 3.
  EXPECT_EQ(KQGetCurrencyRatio(&noSession, "EURUSD1", "EUR", "USD", &value.value, &fatal), 3);
}

}  // namespace
}  // namespace kq::codecs
