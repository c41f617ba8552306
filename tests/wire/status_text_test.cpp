// The texts of a server's status entries: held to the wire's bounds (a
// message text of 4096 bytes, an appended text of 256), and what a caller
// gets of them cut to 255 bytes at a whole character of the client's set,
// after conversion.
#include "wire/status_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fake_wire_session.h"
#include "platform/charset.h"
#include "platform/xdr_runtime.h"
#include "support/hostile_replies.h"
#include "wire/wire_filters.h"

namespace kq::test {
namespace {

std::string Repeated(const std::string &piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(StatusText, ServerTextsStayWithinTheWireAndReachCallersCut) {
  const std::string accent = "\xC3\xA9";        // é in UTF-8
  const std::string hiragana = "\x82\xA0";      // あ in Shift_JIS
  const std::string latinAccents(640, '\xE9');  // é in ISO-8859-1
  struct Case {
    const char *name;
    const char *client;
    const char *server;
    std::string message;
    std::string appended;
    bool decodes;
    std::string expectedMessage;  // what the caller gets
    std::string expectedAppended;
  } cases[] = {
      {"a message text at the wire's bound", "UTF-8", "UTF-8", std::string(4096, 'm'), "", true,
       std::string(255, 'm'), ""},
      {"a message text past it", "UTF-8", "UTF-8", std::string(4097, 'm'), "", false, "", ""},
      {"a 100,000-byte message text", "UTF-8", "UTF-8", std::string(100000, 'm'), "", false, "",
       ""},
      {"an appended text at the wire's bound", "UTF-8", "UTF-8", "m", std::string(256, 'a'), true,
       "m", std::string(255, 'a')},
      {"an appended text past it", "UTF-8", "UTF-8", "m", std::string(257, 'a'), false, "", ""},
      {"two-byte characters", "UTF-8", "UTF-8", Repeated(accent, 300), Repeated(accent, 128), true,
       Repeated(accent, 127), Repeated(accent, 127)},
      {"640 bytes that grow to 1,280 in conversion", "UTF-8", "ISO-8859-1", latinAccents, "x", true,
       Repeated(accent, 127), "x"},
      {"640 bytes the server's set does not hold", "UTF-8", "WINDOWS-1252",
       std::string(640, '\x81'), "", true, std::string(255, '\x81'), ""},
      {"a double-byte set", "SHIFT_JIS", "SHIFT_JIS", "a" + Repeated(hiragana, 200),
       Repeated(hiragana, 128), true, "a" + Repeated(hiragana, 127), Repeated(hiragana, 127)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeWireSession session(platform::CharSetCode(c.client), platform::CharSetCode(c.server));
    const std::vector<uint8_t> bytes = OneStatusList(c.message, c.appended);
    KQStatusList list{};
    const bool decoded =
        Decode(reinterpret_cast<xdrproc_t>(xdr_KQStatusList), &list, bytes.data(), bytes.size());
    EXPECT_EQ(decoded, c.decodes);
    if (decoded && c.decodes) {
      EXPECT_EQ(list.numItems, 1u);
    }
    if (decoded && list.numItems == 1) {
      const KQStatusStruct &item = list.items[0];
      EXPECT_EQ(item.messageText, c.expectedMessage);
      EXPECT_EQ(item.appendedText != nullptr ? item.appendedText : "", c.expectedAppended);
    }
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQStatusList), &list);
  }
}

// What a library of the other side would send within the bounds still
// travels: encoding holds the same bounds.
TEST(StatusText, EncodingHoldsTheWireBounds) {
  FakeWireSession session(platform::kCharSetUtf8, platform::kCharSetUtf8);
  std::string message(4096, 'm');
  std::string appended(256, 'a');
  KQStatusStruct item{2, 1, message.data(), appended.data()};
  KQStatusList list{1, &item};
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQStatusList), &list, bytes));
  message += 'm';
  item.messageText = message.data();
  EXPECT_FALSE(Encode(reinterpret_cast<xdrproc_t>(xdr_KQStatusList), &list, bytes));
}

}  // namespace
}  // namespace kq::test
