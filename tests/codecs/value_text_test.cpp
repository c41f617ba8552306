// The server text form of values: the exact texts of each data type, round
// trips, lengths counted in another character set (against iconv), and
// malformed texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/currency_text.h"
#include "codecs/server_text.h"
#include "codecs/value_text.h"
#include "codecs_test_support.h"
#include "kq/codecs.h"
#include "kq/release.h"
#include "platform/charset.h"
#include "support/counting_allocator.h"
#include "support/python_runner.h"

namespace kq::codecs {
namespace {

using test::OwnedValue;

// Encodes with the exported call (no session: plain lengths).
std::string Encoded(const KQValueStruct &value, int limit = 4096) {
  // One byte is added past the limit. The string is then built from the returned position, not
  // from a terminator.
  std::vector<char> buffer(static_cast<size_t>(limit) + 1);
  int position = 0;
  const int result = KQEncodeValueToText(&value, &position, limit, buffer.data());
  // Every value this helper is given is expected to encode. A failure is reported, and the text is
  // still cut at whatever position was reached.
  EXPECT_EQ(result, 0);
  return std::string(buffer.data(), static_cast<size_t>(position));
}

TEST(ValueText, WritesEachDataTypeAsTheServerDoes) {
  unsigned char bytes[] = {0x0A, 0xFF};
  // Type 1 with two bytes. The bytes are written as lowercase hex, giving "0aff" in
  // "9\\1\\2\\0aff\\".
  KQByteList byteList{1, 2, bytes};
  KQCoordStruct points[] = {{1, -2}, {30, 40}};
  KQCoordList coordinates{2, points};
  KQCoordList noCoordinates{0, nullptr};
  char name[] = "file.txt";
  // The name and both sizes are written. The locator is left empty, and the writer never emits it.
  KQAttachStruct attachment{name, 100, 60, {}};
  char amount[] = "12.50";
  KQFuncCurrencyStruct functional[] = {{amount, "EUR"}};
  // The currency's body is a counted text of 41 bytes: "5\\12.50\\" (8), "3\\USD\\" (6),
  // "1700000000\\" (11), the count "1\\" (2) and "5\\12.50\\3\\EUR\\" (14). A final backslash then
  // closes the value.
  KQCurrencyStruct currency{amount, "USD", 1700000000, {1, functional}};
  KQCurrencyStruct plainCurrency{amount, "USD", 5, {0, nullptr}};
  char text[] = "a\\b";
  char empty[] = "";

  struct Case {
    KQValueStruct value;
    const char *text;
  };
  // The union starts zeroed, so each case sets only the member it tests.
  auto value = [](uint32_t type) { return KQValueStruct{type, {}}; };
  std::vector<Case> table;
  // The value is copied into the table, which lets v be reused for the next case.
  auto add = [&](KQValueStruct v, const char *expected) { table.push_back({v, expected}); };
  KQValueStruct v = value(KQ_DATA_TYPE_NULL);
  add(v, "0\\");
  v = value(KQ_DATA_TYPE_KEYWORD), v.u.keyNum = 7, add(v, "1\\7\\");
  v = value(KQ_DATA_TYPE_INTEGER), v.u.intVal = -42, add(v, "2\\-42\\");
  v = value(KQ_DATA_TYPE_REAL), v.u.realVal = 1.5, add(v, "3\\1.5\\");
  // A counted text needs no escaping. The length 3 covers "a", the backslash and "b".
  v = value(KQ_DATA_TYPE_CHAR), v.u.charVal = text, add(v, "4\\3\\a\\b\\");
  // An empty text still writes its count of 0 and an empty field.
  v = value(KQ_DATA_TYPE_CHAR), v.u.charVal = empty, add(v, "4\\0\\\\");
  // A null diary is written like an empty text.
  v = value(KQ_DATA_TYPE_DIARY), v.u.diaryVal = nullptr, add(v, "5\\0\\\\");
  v = value(KQ_DATA_TYPE_ENUM), v.u.enumVal = 3, add(v, "6\\3\\");
  // The time is written as an unsigned 32-bit number, so -1 becomes 4294967295.
  v = value(KQ_DATA_TYPE_TIME), v.u.timeVal = -1, add(v, "7\\4294967295\\");
  v = value(KQ_DATA_TYPE_BYTES), v.u.byteListVal = &byteList, add(v, "9\\1\\2\\0aff\\");
  // A null byte list writes type 0, length 0 and an empty hex field.
  v = value(KQ_DATA_TYPE_BYTES), v.u.byteListVal = nullptr, add(v, "9\\0\\0\\\\");
  v = value(KQ_DATA_TYPE_ATTACH), v.u.attachVal = &attachment, add(v, "11\\100\\60\\file.txt\\");
  // A null attachment writes only the 0 and none of the name or size fields.
  v = value(KQ_DATA_TYPE_ATTACH), v.u.attachVal = nullptr, add(v, "11\\0\\");
  v = value(KQ_DATA_TYPE_CURRENCY), v.u.currencyVal = &currency,
  add(v, "12\\41\\5\\12.50\\3\\USD\\1700000000\\1\\5\\12.50\\3\\EUR\\\\");
  v = value(KQ_DATA_TYPE_CURRENCY), v.u.currencyVal = &plainCurrency,
  add(v, "12\\18\\5\\12.50\\3\\USD\\5\\0\\\\");
  // A null currency writes a counted text of length 0.
  v = value(KQ_DATA_TYPE_CURRENCY), v.u.currencyVal = nullptr, add(v, "12\\0\\\\");
  v = value(KQ_DATA_TYPE_DATE), v.u.dateVal = 2451545, add(v, "13\\2451545\\");
  v = value(KQ_DATA_TYPE_ULONG), v.u.ulongVal = 4000000000u, add(v, "40\\4000000000\\");
  // The point count comes first, followed by each x and y in order.
  v = value(KQ_DATA_TYPE_COORDS), v.u.coordListVal = &coordinates, add(v, "41\\2\\1\\-2\\30\\40\\");
  v = value(KQ_DATA_TYPE_COORDS), v.u.coordListVal = &noCoordinates, add(v, "41\\0\\\\");
  // A view is written exactly like a character value.
  v = value(KQ_DATA_TYPE_VIEW), v.u.viewVal = text, add(v, "42\\3\\a\\b\\");
  for (const Case &c : table)
    EXPECT_EQ(Encoded(c.value), c.text) << "data type " << c.value.dataType;
}

// What the decoder would not read back is not written: a data type without
// a value form (15 to 39, above 43) gives 110, a byte or coordinate list
// that counts items it does not have gives 165; nothing is written then.
TEST(ValueText, RefusesWhatCannotBeReadBack) {
  // Both lists claim items but have no array.
  KQByteList missingBytes{1, 2, nullptr};
  KQCoordList missingPoints{2, nullptr};
  struct Case {
    KQValueStruct value;
    int result;
  };
  std::vector<Case> cases;
  // Covers both ends of the 15 to 39 gap and values above 43, up to the largest 32-bit type.
  for (uint32_t type : {15u, 20u, 30u, 39u, 44u, 0xFFFFFFFFu}) {
    KQValueStruct value{};
    value.dataType = type;
    cases.push_back({value, KQ_ERROR_BAD_DATA_TYPE});
  }
  KQValueStruct bytes{};
  bytes.dataType = KQ_DATA_TYPE_BYTES;
  bytes.u.byteListVal = &missingBytes;
  cases.push_back({bytes, KQ_ERROR_LIST_ARRAY_MISSING});
  KQValueStruct points{};
  points.dataType = KQ_DATA_TYPE_COORDS;
  points.u.coordListVal = &missingPoints;
  cases.push_back({points, KQ_ERROR_LIST_ARRAY_MISSING});
  for (const Case &c : cases) {
    // The buffer is pre-filled so the test can prove a refused value writes nothing and leaves the
    // position at 0.
    char buffer[64] = "untouched";
    int position = 0;
    EXPECT_EQ(KQEncodeValueToText(&c.value, &position, sizeof buffer - 1, buffer), c.result)
        << "data type " << c.value.dataType;
    EXPECT_EQ(position, 0) << "data type " << c.value.dataType;
    EXPECT_STREQ(buffer, "untouched") << "data type " << c.value.dataType;
  }
}

// Encodes each sample and decodes it again.
TEST(ValueText, EveryBodyReadsBack) {
  for (const KQValueStruct &original : test::SampleValues()) {
    const std::string text = Encoded(original);
    // The "tail" checks that decoding stops exactly at the value's end and leaves the cursor on
    // the next byte.
    std::string rest = text + "tail";
    char *cursor = rest.data();
    OwnedValue decoded;
    ASSERT_EQ(KQDecodeValueFromText(&cursor, &decoded.value), 0) << text;
    EXPECT_STREQ(cursor, "tail") << text;
    EXPECT_TRUE(test::SameValue(decoded.value, original)) << text;
  }
}

TEST(ValueText, AttachmentsReadTheirLocator) {
  // After the name come the locator's length 2 and its hex bytes "0aff", which are read into a
  // buffer locator.
  char text[] = "11\\100\\2\\report.pdf\\2\\0aff\\rest";
  char *cursor = text;
  OwnedValue value;
  ASSERT_EQ(KQDecodeValueFromText(&cursor, &value.value), 0);
  const KQAttachStruct &attachment = *value.value.u.attachVal;
  EXPECT_STREQ(attachment.name, "report.pdf");
  EXPECT_EQ(attachment.origSize, 100);
  EXPECT_EQ(attachment.compSize, 2);
  ASSERT_EQ(attachment.loc.locType, KQ_LOC_BUFFER);
  ASSERT_EQ(attachment.loc.u.buf.length, 2u);
  EXPECT_EQ(std::memcmp(attachment.loc.u.buf.buffer, "\x0a\xff", 2), 0);
  EXPECT_STREQ(cursor, "rest");

  // The writer leaves the locator out: its own text does not read back.
  char written[] = "11\\100\\60\\file.txt\\";
  cursor = written;
  OwnedValue refused;
  // The decoder requires the locator fields, so the writer's own attachment text stops short and
  // is refused.
  EXPECT_EQ(KQDecodeValueFromText(&cursor, &refused.value), KQ_ERROR_MALFORMED_TEXT);
  // A name of more than 255 characters is cut.
  std::string longName = "11\\0\\0\\" + std::string(300, 'n') + "\\1\\";
  cursor = longName.data();
  OwnedValue cut;
  ASSERT_EQ(KQDecodeValueFromText(&cursor, &cut.value), 0);
  EXPECT_EQ(std::strlen(cut.value.u.attachVal->name), 255u);
}

// The expected texts come from Python's '%.10g', so each real must reach Python as exactly the
// same double.
TEST(ValueText, RealsAreWrittenWithTenSignificantDigits) {
  const double reals[] = {1.5,  0.1,         1.0 / 3,     -2.5e-300,  123456789012345.0,
                          1e21, 12345678901, 0.000012345, 9999999999, 1.23456789012345,
                          -0.0, 1e100,       5e-324};
  std::string script = "for r in [";
  char number[64];
  for (double real : reals) {
    // %a gives an exact hex form. Its trailing comma is overwritten by the closing quote below, so
    // 1.5 becomes "float.fromhex('0x1.8p+0'),".
    std::snprintf(number, sizeof number, "%a,", real);
    script += std::string("float.fromhex('") + number;
    script.back() = '\'';
    script += "),";
  }
  script += "]: print('%.10g' % r)\n";
  std::string output;
  // A non-zero exit fails the test and shows Python's output.
  ASSERT_EQ(test::RunPython(KQ_PYTHON, script, output), 0) << output;
  size_t start = 0;
  for (double real : reals) {
    // Python prints one line per real, in the same order as the array.
    const size_t end = output.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string expected = output.substr(start, end - start);
    start = end + 1;
    char text[kRealTextSize];
    // This precision is checked against '%.10g' and must match it for every listed real, including
    // -0.0, 1e100 and 5e-324.
    FormatRealValue(real, -1, text);
    EXPECT_EQ(text, expected);
    KQValueStruct value{KQ_DATA_TYPE_REAL, {}};
    value.u.realVal = real;
    EXPECT_EQ(Encoded(value), "3\\" + expected + "\\");
  }
  char fixed[kRealTextSize];
  // With 4 decimals, two thirds rounds to 0.6667.
  FormatRealValue(2.0 / 3, 4, fixed);
  EXPECT_STREQ(fixed, "0.6667");
  FormatRealValue(-1e300, 16, fixed);
  EXPECT_EQ(std::strlen(fixed), 319u);  // "-1", 300 zeros, ".", 16 decimals
}

TEST(ValueText, MalformedTextsAreRefused) {
  struct Case {
    const char *text;
    int result;
    const char *detail;  // null: none is written
  };
  const Case cases[] = {
      {"50\\", KQ_ERROR_BAD_DATA_TYPE, nullptr},
      {"x4\\", KQ_ERROR_MALFORMED_TEXT, "(value format -- x4\\)"},
      {"4", KQ_ERROR_MALFORMED_TEXT, "(value format -- 4)"},
      {"2\\5", KQ_ERROR_MALFORMED_TEXT, "(value format -- 5)"},
      {"4\\5\\abc\\", KQ_ERROR_MALFORMED_TEXT, "(value format -- 5\\abc\\)"},
      {"4\\2\\abc\\", KQ_ERROR_MALFORMED_TEXT, "(value format -- 2\\abc\\)"},
      {"4\\-1\\abc\\", KQ_ERROR_MALFORMED_TEXT, "(value format -- -1\\abc\\)"},
      {"4\\99999999999\\a\\", KQ_ERROR_MALFORMED_TEXT, "(value format -- 99999999999\\a\\)"},
      {"20\\\\", KQ_ERROR_MALFORMED_TEXT, "(value format -- \\)"},
      {"9\\1\\2\\0af\\", KQ_ERROR_MALFORMED_TEXT, nullptr},
      {"9\\1\\2\\0afz\\", KQ_ERROR_MALFORMED_TEXT, nullptr},
      {"9\\1\\2\\0aff", KQ_ERROR_MALFORMED_TEXT, nullptr},
      {"9\\1\\4000000000\\00\\", KQ_ERROR_MALFORMED_TEXT, nullptr},
      {"11\\1\\2\\name", KQ_ERROR_MALFORMED_TEXT, nullptr},
      {"11\\1\\2\\name\\2\\aa", KQ_ERROR_MALFORMED_TEXT, nullptr},
      {"11\\1\\2000000000\\name\\2\\00\\", KQ_ERROR_MALFORMED_TEXT, nullptr},
      {"41\\00\\\\", KQ_ERROR_MALFORMED_TEXT, nullptr},
      {"41\\0\\", KQ_ERROR_MALFORMED_TEXT, nullptr},
      {"41\\3\\1\\2\\3\\4\\", KQ_ERROR_MALFORMED_TEXT, nullptr},
      {"41\\4000000000\\1\\2\\", KQ_ERROR_MALFORMED_TEXT, nullptr},
      // A currency text the currency reader refuses fails the whole value.
      {"12\\5\\1\\x\\\\", KQ_ERROR_MALFORMED_TEXT, "(value format -- 5\\1\\x\\\\)"},
      {"12\\9\\", KQ_ERROR_MALFORMED_TEXT, "(value format -- 9\\)"},
  };
  for (const Case &c : cases) {
    char detail[kCodecDetailSize] = "untouched";
    // detail receives the fault text. When a case expects none, it must still read "untouched".
    CodecContext context{kNoCodecCharSet, platform::kCharSetUtf8, detail};
    TextCursor cursor(c.text);
    // Starts as an integer so each case also proves that a failed decode leaves the type as NULL.
    KQValueStruct value{KQ_DATA_TYPE_INTEGER, {}};
    EXPECT_EQ(DecodeValue(context, cursor, &value), c.result) << c.text;
    EXPECT_EQ(value.dataType, KQ_DATA_TYPE_NULL) << c.text;
    EXPECT_STREQ(detail, c.detail != nullptr ? c.detail : "untouched") << c.text;
  }
  // Both a null text and a null cursor pointer are refused before anything is read.
  char *nothing = nullptr;
  KQValueStruct value{};
  EXPECT_EQ(KQDecodeValueFromText(&nothing, &value), KQ_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(KQDecodeValueFromText(nullptr, &value), KQ_ERROR_NULL_ARGUMENT);
}

TEST(ValueText, CurrencyTextsStandAloneAndInsideAValue) {
  // With no functional currency, what follows the count must be the
  // closing backslash of the value's counted text.
  const char alone[] = "5\\12.50\\3\\USD\\5\\0\\";
  KQCurrencyStruct currency{};
  EXPECT_EQ(DecodeCurrencyValue(alone, &currency), KQ_ERROR_MALFORMED_TEXT);
  // On the fault no amount string is left in the struct, though the code and date read earlier
  // stay.
  EXPECT_EQ(currency.value, nullptr);
  EXPECT_STREQ(currency.currencyCode, "USD");  // what was read before the fault stays
  EXPECT_EQ(currency.conversionDate, 5);

  // Wrapping as "12\\18\\" plus the 18 bytes plus a backslash supplies the closing backslash that
  // the standalone text lacked.
  std::string inside =
      std::string("12\\") + std::to_string(std::strlen(alone)) + "\\" + alone + "\\";
  char *cursor = inside.data();
  OwnedValue value;
  ASSERT_EQ(KQDecodeValueFromText(&cursor, &value.value), 0);
  EXPECT_STREQ(value.value.u.currencyVal->value, "12.50");
  EXPECT_EQ(value.value.u.currencyVal->funcList.numItems, 0u);

  // An empty text succeeds and leaves no amount.
  EXPECT_EQ(DecodeCurrencyValue("", &currency), 0);
  EXPECT_EQ(currency.value, nullptr);
  EXPECT_EQ(DecodeCurrencyValue(nullptr, &currency), KQ_ERROR_NULL_ARGUMENT);
  char *text = nullptr;
  const KQCurrencyStruct noValue{};
  // A currency with no amount is refused and the output pointer stays null.
  EXPECT_EQ(EncodeCurrencyValue(&noValue, &text), KQ_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(text, nullptr);

  struct Case {
    const char *text;
    int result;
  };
  const Case cases[] = {
      {"\\1\\a\\0\\\\0\\0\\\\", KQ_ERROR_MALFORMED_TEXT},            // empty first length
      {"12345678901\\1\\", KQ_ERROR_MALFORMED_TEXT},                 // 11 digits
      {"1\\ab\\3\\USD\\0\\0\\\\", KQ_ERROR_MALFORMED_TEXT},          // no backslash behind "a"
      {"1\\a\\4\\USDX\\0\\0\\\\", KQ_ERROR_MALFORMED_TEXT},          // a code of 4
      {"1\\a\\3\\USD\\0\\00\\\\", KQ_ERROR_MALFORMED_TEXT},          // count written "00"
      {"1\\a\\3\\USD\\0\\1\\1\\b\\0\\\\", KQ_ERROR_MALFORMED_TEXT},  // functional code 0
      {"1\\a\\3\\USD\\0\\1\\1\\b\\4\\ABCD\\", KQ_ERROR_MALFORMED_TEXT},
      {"1\\a\\3\\USD\\0\\9\\1\\b\\3\\EUR\\", KQ_ERROR_MALFORMED_TEXT},  // a count too large
      {"1\\a\\3\\USD\\0\\1\\-1\\b\\3\\EUR\\", KQ_ERROR_MALFORMED_TEXT},
      {"1\\a\\3\\USD\\0\\1\\1\\b\\2\\EUR\\", 0},  // the code's field ends at the next backslash
  };
  for (const Case &c : cases) {
    // The same struct is reused. After a failure its amount and functional items are null, so
    // nothing is left from a previous case.
    EXPECT_EQ(DecodeCurrencyValue(c.text, &currency), c.result) << c.text;
    if (c.result == 0) {
      // The length 2 takes "EU" from "EUR", and the reader passes over the rest of that field up
      // to the backslash.
      EXPECT_STREQ(currency.funcList.items[0].currencyCode, "EU");
      KQValueStruct holder{KQ_DATA_TYPE_CURRENCY, {}};
      // The decoded struct is copied into heap memory so that FreeKQValueStruct, which frees the
      // value's currency struct, also frees the strings the decode allocated.
      holder.u.currencyVal = static_cast<KQCurrencyStruct *>(std::malloc(sizeof currency));
      *holder.u.currencyVal = currency;
      FreeKQValueStruct(&holder, 0);
    } else {
      EXPECT_EQ(currency.value, nullptr);
      EXPECT_EQ(currency.funcList.items, nullptr);
    }
  }
}

// A code's length counts bytes; a functional code whose length ends inside
// a character of the client's set (the rest of its field passed over) would
// be written back as a text that is not valid, so the value is refused.
TEST(ValueText, CurrencyCodesEndAtWholeCharacters) {
  const CodecContext context{kNoCodecCharSet, platform::kCharSetUtf8, nullptr};
  struct Case {
    const char *currency;
    int result;
  };
  const Case cases[] = {
      {"1\\a\\3\\USD\\0\\1\\1\\b\\2\\\xC3\xA9\\", 0},
      {"1\\a\\3\\USD\\0\\1\\1\\b\\1\\\xC3\xA9\\", KQ_ERROR_MALFORMED_TEXT},
      {"1\\a\\1\\\xC3\\0\\1\\1\\b\\1\\X\\", KQ_ERROR_MALFORMED_TEXT},
  };
  for (const Case &c : cases) {
    // Wraps each currency as a counted currency value so that the full value decoder is used.
    const std::string text =
        "12\\" + std::to_string(std::strlen(c.currency)) + "\\" + c.currency + "\\";
    TextCursor cursor(text.c_str());
    OwnedValue value;
    // The codes are measured in bytes. In the second case the length 1 ends inside the two-byte
    // "é", and in the third "\xC3" alone is not a whole character.
    EXPECT_EQ(DecodeValue(context, cursor, &value.value), c.result) << c.currency;
    if (c.result == 0) {
      EXPECT_STREQ(value.value.u.currencyVal->funcList.items[0].currencyCode, "\xC3\xA9");
      // An accepted value must also write back as exactly the same text.
      EXPECT_EQ(Encoded(value.value), text);
    } else {
      EXPECT_EQ(value.value.dataType, KQ_DATA_TYPE_NULL);
    }
  }
}

TEST(ValueText, EncodersStopWhenTheBufferIsFull) {
  KQValueStruct value{KQ_DATA_TYPE_INTEGER, {}};
  value.u.intVal = 12345;
  char buffer[64];
  int position = 0;
  // Limit 5 cannot hold the type header and body, and the position stays at 0.
  EXPECT_EQ(KQEncodeValueToText(&value, &position, 5, buffer), kBufferFull);
  EXPECT_EQ(position, 0);
  // "2\\" needs position 0 < limit - 5; the body then needs 5 + 2 more.
  position = 0;
  EXPECT_EQ(KQEncodeValueToText(&value, &position, 8, buffer), kBufferFull);
  position = 0;
  // With limit 9, the header "2\\" plus the 7 body bytes needed after it fit.
  EXPECT_EQ(KQEncodeValueToText(&value, &position, 9, buffer), 0);
  EXPECT_STREQ(buffer, "2\\12345\\");
  // A null value is refused.
  EXPECT_EQ(KQEncodeValueToText(nullptr, &position, 9, buffer), KQ_ERROR_NULL_ARGUMENT);
}

// Lengths counted in the codec set: for every length L, the client bytes
// that hold the first L codec bytes, against the byte counts iconv gives
// for each character (a double-byte set and a single-byte one).
TEST(ValueText, CountedLengthsFollowTheCodecCharacterSet) {
  // Characters of different widths. The half-width katakana is one byte in Shift_JIS but two in
  // EUC-JP, so the two sets count it differently.
  const std::vector<std::string> characters = {"a", "あ", "b", "日", "本", "c", "ｱ"};
  std::string text;
  for (const std::string &character : characters) text += character;
  for (const char *set : {"SHIFT_JIS", "EUC-JP"}) {
    SCOPED_TRACE(set);
    std::vector<size_t> codecBytes;
    for (const std::string &character : characters) {
      // Each character is converted separately, and the number of bytes iconv writes becomes that
      // character's length in the codec set.
      const std::string command = "printf '%s' '" + character + "' | iconv -f UTF-8 -t " + set;
      FILE *pipe = popen(command.c_str(), "r");
      ASSERT_NE(pipe, nullptr);
      char bytes[16];
      codecBytes.push_back(std::fread(bytes, 1, sizeof bytes, pipe));
      ASSERT_EQ(pclose(pipe), 0);
    }
    const CodecContext context{platform::CharSetCode(set), platform::kCharSetUtf8, nullptr};
    size_t totalCodec = 0;
    for (size_t bytes : codecBytes) totalCodec += bytes;
    EXPECT_EQ(GetEncodedTextLength(context, text.c_str()), totalCodec);
    // Runs past the total by 2 to check that limits beyond the text still give the whole text.
    for (size_t limit = 0; limit <= totalCodec + 2; ++limit) {
      size_t expected = 0;
      size_t codec = 0;
      for (size_t index = 0; index < characters.size(); ++index) {
        // A character that would cross the limit is not counted, so a length never ends inside a
        // character. For example, in Shift_JIS limit 2 covers only "a", because "あ" needs two more
        // bytes.
        if (codec + codecBytes[index] > limit) break;
        codec += codecBytes[index];
        expected += characters[index].size();
      }
      EXPECT_EQ(ConvertCountedText(context, text.c_str(), static_cast<int64_t>(limit)), expected)
          << "limit " << limit;
    }
  }
  // Two accented letters: two bytes in Latin-1, four in UTF-8.
  const CodecContext latin{platform::CharSetCode("ISO-8859-1"), platform::kCharSetUtf8, nullptr};
  // Two Latin-1 bytes cover "é" and "è", which take four UTF-8 bytes. The backslash after them
  // ends the text.
  EXPECT_EQ(ConvertCountedText(latin, "éè\\", 2), 4u);
  EXPECT_EQ(GetEncodedTextLength(latin, "éè"), 2u);
  // A character the codec set lacks counts as one byte, four UTF-8 bytes
  // for an emoji.
  const CodecContext sjis{platform::CharSetCode("SHIFT_JIS"), platform::kCharSetUtf8, nullptr};
  // "a" counts 1 and the emoji counts 1, which gives 2.
  EXPECT_EQ(GetEncodedTextLength(sjis, "a\xF0\x9F\x98\x80"), 2u);
  EXPECT_EQ(ConvertCountedText(sjis, "\xF0\x9F\x98\x80\\", 1), 4u);
  // The codec set equal to the client set: bytes, cut to whole characters.
  const CodecContext same{platform::kCharSetUtf8, platform::kCharSetUtf8, nullptr};
  // With limit 3 in UTF-8, "é" ends at 2 but "è" would end at 4, so only 2 bytes are taken.
  EXPECT_EQ(ConvertCountedText(same, "éè\\", 3), 2u);
}

TEST(ValueText, CountedTextsReadInTheCodecSet) {
  const CodecContext latin{platform::CharSetCode("ISO-8859-1"), platform::kCharSetUtf8, nullptr};
  KQValueStruct value{KQ_DATA_TYPE_CHAR, {}};
  char accented[] = "déjà vu";
  value.u.charVal = accented;
  char buffer[64];
  int32_t position = 0;
  TextWriter writer(buffer, &position, 63);
  ASSERT_EQ(EncodeValue(latin, value, writer), 0);
  // The count 7 is the number of Latin-1 bytes in "déjà vu". The buffer itself holds its 9 UTF-8
  // bytes.
  EXPECT_STREQ(buffer, "4\\7\\déjà vu\\");
  TextCursor cursor(buffer);
  OwnedValue decoded;
  ASSERT_EQ(DecodeValue(latin, cursor, &decoded.value), 0);
  EXPECT_STREQ(decoded.value.u.charVal, "déjà vu");
  EXPECT_TRUE(cursor.AtEnd());
  // Read as bytes, the length 7 ends inside the text.
  TextCursor plain(buffer);
  const CodecContext bytes{kNoCodecCharSet, platform::kCharSetUtf8, nullptr};
  OwnedValue refused;
  // Taken as 7 UTF-8 bytes, the text ends after "déjà " and the next byte is "v" instead of a
  // backslash.
  EXPECT_EQ(DecodeValue(bytes, plain, &refused.value), KQ_ERROR_MALFORMED_TEXT);
}

TEST(ValueText, DecodingSurvivesEveryAllocationFailure) {
  // All sample values are joined into one text and decoded in turn.
  const std::string text = [] {
    std::string all;
    for (const KQValueStruct &value : test::SampleValues()) all += Encoded(value);
    return all;
  }();
  const size_t allocations = test::ForEachAllocationFailure([&](test::CountingAllocatorScope &) {
    TextCursor cursor(text.c_str());
    const CodecContext context{kNoCodecCharSet, platform::kCharSetUtf8, nullptr};
    while (!cursor.AtEnd()) {
      OwnedValue value;
      // Each decode must either succeed or report out of memory. A failure must leave the value as
      // NULL, and the loop stops there.
      const int result = DecodeValue(context, cursor, &value.value);
      ASSERT_TRUE(result == 0 || result == KQ_ERROR_NO_MEMORY) << result;
      if (result != 0) {
        EXPECT_EQ(value.value.dataType, KQ_DATA_TYPE_NULL);
        break;
      }
    }
  });
  // More than 10 allocations must have been counted in the decoding pass.
  EXPECT_GT(allocations, 10u);
}

}  // namespace
}  // namespace kq::codecs
