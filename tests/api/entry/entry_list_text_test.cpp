// The entry-list text decoders: the text as servers write it, the values of
// every data type, the cases the decoders must survive, and reals produced by
// Python's struct and base64.
#include "api/entry/entry_list_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/message_numbers.h"
#include "platform/xdr_runtime.h"
#include "support/counting_allocator.h"
#include "support/python_runner.h"
#include "wire/wire_filters.h"

namespace kq::entry {
namespace {

// Character-set numbers placed in the context's clientCharSet and serverCharSet; the tests only
// pair them to choose whether text must be converted and in which direction.
constexpr int kUtf8 = 65;
constexpr int kLatin1 = 1;

// Client and server share one character set, so no text is converted; the version defaults to 20,
// and only the multi-form tests change it, since field lines gain a function code from 17.
EntryListTextContext Plain(int version = 20) {
  EntryListTextContext context;
  context.clientCharSet = kUtf8;
  context.serverCharSet = kUtf8;
  context.serverVersion = version;
  return context;
}

// One value in the text's form: type, length, bytes, the byte passed over.
std::string Value(int type, const std::string &bytes, char after = '\\') {
  // The length is the byte count of the std::string, so embedded backslashes and NULs are counted:
  // Value(4, "abc") gives "4\3\abc\". The trailing byte is skipped by the decoder whatever it is,
  // which lets a test end a value with '\n'.
  return std::to_string(type) + "\\" + std::to_string(bytes.size()) + "\\" + bytes + after;
}

// Header(0, 42, {1, 8}) gives "0\n42\n2\n1\n8\n": entry count, match count, field count, then one
// line per field id.
std::string Header(size_t entries, size_t matches, const std::vector<uint32_t> &fields) {
  std::string text = std::to_string(entries) + "\n" + std::to_string(matches) + "\n" +
                     std::to_string(fields.size()) + "\n";
  for (uint32_t id : fields) text += std::to_string(id) + "\n";
  return text;
}

// Owns one decoder output. The list starts as {0, nullptr} and the destructor always hands it to
// the XDR free, so each test relies on the decoder leaving even a failed result in a form that
// free accepts.
struct DecodedList {
  KQEntryListFieldValueList list{0, nullptr};
  uint32_t matches = 0;
  int result = -1;
  ~DecodedList() {
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQEntryListFieldValueList), &list);
  }
  // No bounds checks; callers assert numItems before indexing.
  const KQValueStruct &value(uint32_t entry, uint32_t field) const {
    return list.items[entry].entryValues->items[field].value;
  }
};

// Passes an explicit length, so the decoder must not rely on the string's terminator.
void Decode(const std::string &text, DecodedList &out,
            const EntryListTextContext &context = Plain()) {
  out.result = DecodeEntryListText(context, text.data(), text.size(), &out.list, &out.matches);
}

// With zero entries the match count still arrives, and items stays null rather than pointing at an
// empty array.
TEST(EntryListText, EmptyListStillGivesTheNumberOfMatches) {
  DecodedList decoded;
  Decode(Header(0, 42, {1, 8}), decoded);
  EXPECT_EQ(decoded.result, 0);
  EXPECT_EQ(decoded.list.numItems, 0u);
  EXPECT_EQ(decoded.list.items, nullptr);
  EXPECT_EQ(decoded.matches, 42u);
}

// Each value's type comes from its own leading number, not from the field id. Here field 8 holds
// type 13, field 13 holds type 1, which is read as a keyword, and field 14 holds type 10, a
// decimal.
TEST(EntryListText, ValuesOfEveryStoredType) {
  const std::string text = Header(1, 1, {2, 3, 4, 6, 7, 8, 9, 13, 14, 40, 41}) +
                           "000000000000007\n" + Value(2, "-17") + Value(3, "P/gAAAAAAAA=") +
                           Value(4, "hello") + Value(6, "3") + Value(7, "1700000000") +
                           Value(13, "2460000") + Value(14, "3600") + Value(1, "12") +
                           Value(10, "12.50") + Value(40, "77") + Value(41, "1\\2\\3");
  DecodedList decoded;
  Decode(text, decoded);
  ASSERT_EQ(decoded.result, 0);
  ASSERT_EQ(decoded.list.numItems, 1u);
  const KQEntryListFieldValueStruct &entry = decoded.list.items[0];
  ASSERT_EQ(entry.entryId.numItems, 1u);
  EXPECT_STREQ(entry.entryId.items[0], "000000000000007");
  ASSERT_EQ(entry.entryValues->numItems, 11u);
  EXPECT_EQ(entry.entryValues->items[0].fieldId, 2u);
  // The text "-17" must come back as a signed int.
  EXPECT_EQ(decoded.value(0, 0).u.intVal, -17);
  EXPECT_EQ(decoded.value(0, 1).u.realVal, 1.5);
  EXPECT_STREQ(decoded.value(0, 2).u.charVal, "hello");
  EXPECT_EQ(decoded.value(0, 3).u.enumVal, 3u);
  EXPECT_EQ(decoded.value(0, 4).u.timeVal, 1700000000);
  EXPECT_EQ(decoded.value(0, 5).u.dateVal, 2460000);
  EXPECT_EQ(decoded.value(0, 6).u.timeOfDayVal, 3600);
  EXPECT_EQ(decoded.value(0, 7).dataType, uint32_t{KQ_DATA_TYPE_KEYWORD});
  EXPECT_EQ(decoded.value(0, 7).u.keyNum, 12u);
  EXPECT_STREQ(decoded.value(0, 8).u.decimalVal, "12.50");
  // Unsigned and coordinate values keep their type and no value.
  EXPECT_EQ(decoded.value(0, 9).dataType, uint32_t{KQ_DATA_TYPE_ULONG});
  EXPECT_EQ(decoded.value(0, 9).u.ulongVal, 0u);
  // The value "1\2\3" contains backslashes, but its declared length of 5 covers them, so they do
  // not break the parse even though no coordinates are produced.
  EXPECT_EQ(decoded.value(0, 10).dataType, uint32_t{KQ_DATA_TYPE_COORDS});
  EXPECT_EQ(decoded.value(0, 10).u.coordListVal, nullptr);
}

// Field 1 is the entry id field. It takes no value bytes: its char value is the whole id line. The
// second entry's last value ends in '\n' instead of a backslash, and its empty text still decodes.
TEST(EntryListText, EntryIdFieldTakesNoBytesAndKeepsAJoinId) {
  const std::string text = Header(2, 2, {1, 8}) + "0001|00000000000000000042\n" +
                           Value(4, "first") + "0002\n" + Value(4, "", '\n');
  DecodedList decoded;
  Decode(text, decoded);
  ASSERT_EQ(decoded.result, 0);
  ASSERT_EQ(decoded.list.numItems, 2u);
  const KQEntryIdList &id = decoded.list.items[0].entryId;
  ASSERT_EQ(id.numItems, 2u);
  EXPECT_STREQ(id.items[0], "0001");
  EXPECT_STREQ(id.items[1], "000000000000000");  // cut to 15 characters
  EXPECT_EQ(decoded.value(0, 0).dataType, uint32_t{KQ_DATA_TYPE_CHAR});
  EXPECT_STREQ(decoded.value(0, 0).u.charVal, "0001|00000000000000000042");
  EXPECT_STREQ(decoded.value(0, 1).u.charVal, "first");
  EXPECT_STREQ(decoded.value(1, 0).u.charVal, "0002");
  EXPECT_STREQ(decoded.value(1, 1).u.charVal, "");  // an empty text
}

// The byte list "5\3\a\\\0" declares type 5 and length 3. Its three bytes include a backslash and
// a NUL, and both survive because the inner length is counted.
TEST(EntryListText, ByteListsAndAttachments) {
  const std::string text = Header(1, 1, {9, 9, 11, 11}) + "1\n" +
                           Value(9, std::string("5\\3\\a\\\0", 7)) + Value(9, "7") +
                           Value(11, "1000;250;report.pdf") + Value(11, "12");
  DecodedList decoded;
  Decode(text, decoded);
  ASSERT_EQ(decoded.result, 0);
  const KQByteList *bytes = decoded.value(0, 0).u.byteListVal;
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes->type, 5u);
  ASSERT_EQ(bytes->numItems, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes->bytes), 3), std::string("a\\\0", 3));
  // A missing separator leaves the members after it at 0.
  const KQByteList *partial = decoded.value(0, 1).u.byteListVal;
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(partial->type, 0u);
  EXPECT_EQ(partial->numItems, 0u);
  // "1000;250;report.pdf" fills origSize, compSize and name in that order, split at ';'. No
  // location is read from the text, so locType is KQ_LOC_NULL.
  const KQAttachStruct *attachment = decoded.value(0, 2).u.attachVal;
  ASSERT_NE(attachment, nullptr);
  EXPECT_EQ(attachment->origSize, 1000);
  EXPECT_EQ(attachment->compSize, 250);
  EXPECT_STREQ(attachment->name, "report.pdf");
  EXPECT_EQ(attachment->loc.locType, uint32_t{KQ_LOC_NULL});
  // As with the byte list, text with no ';' keeps even the first number at 0: "12" gives origSize
  // 0, not 12.
  const KQAttachStruct *bare = decoded.value(0, 3).u.attachVal;
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->origSize, 0);
  EXPECT_EQ(bare->name, nullptr);
}

// A Latin-1 server with a UTF-8 client converts both the id line, which becomes field 1's value,
// and the ordinary char values. For example, the single byte E9 becomes C3 A9.
TEST(EntryListText, TextsAreConvertedFromTheServersCharacterSet) {
  EntryListTextContext latin = Plain();
  latin.serverCharSet = kLatin1;
  const std::string text = Header(1, 1, {1, 8}) + "caf\xe9\n" + Value(4, "na\xefve");
  DecodedList decoded;
  Decode(text, decoded, latin);
  ASSERT_EQ(decoded.result, 0);
  EXPECT_STREQ(decoded.value(0, 0).u.charVal, "caf\xc3\xa9");
  EXPECT_STREQ(decoded.value(0, 1).u.charVal, "na\xc3\xafve");

  // Text that does not convert (not UTF-8, or no Latin-1 form) reaches the
  // caller as it came rather than empty.
  EntryListTextContext toLatin = Plain();
  // The reverse direction is a UTF-8 server and a Latin-1 client. The last value shows that
  // conversion still happens where it can: the decision is made per value, not for the whole list.
  toLatin.clientCharSet = kLatin1;
  const std::string unconvertible =
      Header(1, 1, {1, 8, 8}) + "a\xff\n" + Value(4, "\xe2\x82\xac 5") + Value(4, "caf\xc3\xa9");
  DecodedList kept;
  Decode(unconvertible, kept, toLatin);
  ASSERT_EQ(kept.result, 0);
  EXPECT_STREQ(kept.list.items[0].entryId.items[0], "a\xff");
  EXPECT_STREQ(kept.value(0, 0).u.charVal, "a\xff");
  EXPECT_STREQ(kept.value(0, 1).u.charVal, "\xe2\x82\xac 5");
  EXPECT_STREQ(kept.value(0, 2).u.charVal, "caf\xe9");
}

// Reals as a server writes them: base64 of the XDR form, made by Python.
TEST(EntryListText, RealsProducedByPython) {
  const std::vector<double> reals = {1.5, -0.0, 3.141592653589793, 1e308, -2.5e-300, 0.1};
  std::string script = "import base64, struct\n";
  for (double real : reals) {
    char number[64];
    // Seventeen significant digits are enough for Python's float() to rebuild exactly the same
    // double, so the bytes Python packs are those of reals[i]; -0.0 prints as "-0" and keeps its
    // sign.
    std::snprintf(number, sizeof number, "%.17g", real);
    script += std::string("print(base64.b64encode(struct.pack('>d', float('") + number +
              "'))).decode())\n";
  }
  std::string output;
  ASSERT_EQ(test::RunPython(KQ_PYTHON, script, output), 0);
  // Six fields, all with id 3, so the single entry carries one real per element of reals, in
  // order.
  std::vector<uint32_t> fields(reals.size(), 3);
  std::string text = Header(1, 1, fields) + "1\n";
  size_t start = 0;
  for (size_t i = 0; i < reals.size(); ++i) {
    // Python prints each base64 result on its own line, so splitting the output at '\n' yields
    // them in the order of reals.
    const size_t end = output.find('\n', start);
    text += Value(3, output.substr(start, end - start));
    start = end + 1;
  }
  DecodedList decoded;
  Decode(text, decoded);
  ASSERT_EQ(decoded.result, 0);
  for (size_t i = 0; i < reals.size(); ++i) {
    // Comparing bits rather than values means a -0.0 decoded as 0.0 fails the test, which
    // EXPECT_EQ on doubles would let pass.
    EXPECT_EQ(std::memcmp(&decoded.value(0, static_cast<uint32_t>(i)).u.realVal, &reals[i],
                          sizeof(double)),
              0)
        << i;
  }
}

// An empty text, a base64 text too short for eight bytes, and characters outside base64 each give
// 0.0 without failing the list.
TEST(EntryListText, RealsThatDoNotDecodeAreZero) {
  const std::string text =
      Header(1, 1, {3, 3, 3}) + "1\n" + Value(3, "") + Value(3, "AAAA") + Value(3, "!!!!");
  DecodedList decoded;
  Decode(text, decoded);
  ASSERT_EQ(decoded.result, 0);
  for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(decoded.value(0, j).u.realVal, 0.0) << j;
}

// Texts that do not hold what they announce.
TEST(EntryListText, MalformedTextsAreRefused) {
  // One entry: an id line and one char value of three bytes.
  const std::string entry = "1\n" + Value(4, "abc");
  // Each case announces more than its bytes hold. "id fields beyond the bytes" asks for six
  // no-byte id fields per entry over four entries, but only two id lines exist. The last case's
  // inner length 9 exceeds the six bytes of its value.
  const struct {
    const char *what;
    std::string text;
  } cases[] = {
      {"no count lines", "3"},
      {"more entries than bytes", Header(1000, 1, {8}) + entry},
      {"more fields than lines", "1\n1\n900\n8\n" + entry},
      {"length past the end", Header(1, 1, {8}) + "1\n4\\99\\abc"},
      {"negative length", Header(1, 1, {8}) + "1\n4\\-3\\abc\\"},
      {"negative count", "-1\n0\n0\n"},
      {"no id line end", Header(1, 1, {1}) + "0001"},
      {"id fields beyond the bytes", Header(4, 1, {1, 1, 1, 1, 1, 1}) + "1\n2\n"},
      {"byte list longer than its value", Header(1, 1, {9}) + "1\n" + Value(9, "1\\9\\ab")},
  };
  // A refusal must leave no partial list behind: numItems 0 and items null.
  for (const auto &c : cases) {
    DecodedList decoded;
    Decode(c.text, decoded);
    EXPECT_EQ(decoded.result, KQ_ERROR_MALFORMED_TEXT) << c.what;
    EXPECT_EQ(decoded.list.numItems, 0u) << c.what;
    EXPECT_EQ(decoded.list.items, nullptr) << c.what;
  }
}

// Every cut of a valid text decodes or is refused; nothing reads past it.
TEST(EntryListText, EveryTruncationIsSafe) {
  // Covers a joined id, char, byte list, attachment and real values, then empty values of the same
  // types in the second entry, so that cuts fall inside every kind of value.
  const std::string text = Header(2, 5, {1, 4, 9, 11, 3}) + "0001|0002\n" + Value(4, "value") +
                           Value(9, "1\\2\\xy") + Value(11, "10;5;a.txt") +
                           Value(3, "P/gAAAAAAAA=") + "0003\n" + Value(4, "x") + Value(9, "") +
                           Value(11, "") + Value(3, "");
  // The loop includes the full length. Any cut may decode or be refused, but no other result is
  // allowed.
  for (size_t length = 0; length <= text.size(); ++length) {
    // A copy of exactly the cut length, so that ASan sees any read beyond it.
    std::vector<char> cut(text.begin(), text.begin() + static_cast<ptrdiff_t>(length));
    DecodedList decoded;
    decoded.result =
        DecodeEntryListText(Plain(), cut.data(), cut.size(), &decoded.list, &decoded.matches);
    EXPECT_TRUE(decoded.result == 0 || decoded.result == KQ_ERROR_MALFORMED_TEXT) << length;
  }
}

// The Latin-1 server makes text conversion allocate as well as the list itself.
TEST(EntryListText, AllocationFailuresReleaseEverything) {
  EntryListTextContext latin = Plain();
  latin.serverCharSet = kLatin1;
  const std::string text = Header(2, 2, {1, 4, 9, 11}) + "0001|0002\n" + Value(4, "caf\xe9") +
                           Value(9, "1\\2\\xy") + Value(11, "10;5;a.txt") + "0003\n" +
                           Value(4, "x") + Value(9, "") + Value(11, "1;1;b");
  test::ForEachAllocationFailure([&](test::CountingAllocatorScope &scope) {
    {
      DecodedList decoded;
      Decode(text, decoded, latin);
      EXPECT_TRUE(decoded.result == 0 || decoded.result == KQ_ERROR_OUT_OF_MEMORY);
      if (decoded.result != 0) {
        EXPECT_EQ(decoded.list.items, nullptr);
      }
    }
    EXPECT_EQ(scope.live(), 0u);
  });
}

// Currency values in the server text form, read by the currency text's
// decoder; one that does not decode fails the list.
TEST(EntryListText, CurrencyValuesDecodeOrFailTheList) {
  // A currency text holds a length-prefixed value, a length-prefixed code, the conversion date, a
  // count of functional currencies, then each of those as a length-prefixed value and code. The
  // second entry has one: 2.75 USD.
  DecodedList good;
  Decode(Header(2, 2, {12}) + "1\n" + Value(12, "4\\1.00\\3\\USD\\99\\0\\") + "2\n" +
             Value(12, "4\\2.50\\3\\EUR\\7\\1\\4\\2.75\\3\\USD\\"),
         good);
  ASSERT_EQ(good.result, 0);
  const KQCurrencyStruct *first = good.value(0, 0).u.currencyVal;
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->value, "1.00");
  EXPECT_STREQ(first->currencyCode, "USD");
  EXPECT_EQ(first->conversionDate, 99);
  const KQCurrencyStruct *second = good.value(1, 0).u.currencyVal;
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->funcList.numItems, 1u);
  EXPECT_STREQ(second->funcList.items[0].value, "2.75");
  // Without the byte that follows every value, a currency with no
  // functional currencies lacks its closing backslash.
  const std::string last = Value(12, "4\\1.00\\3\\USD\\99\\0\\");
  // The first text declares a code of three bytes but supplies two. Either fault fails the whole
  // list, leaving items null.
  for (const std::string &text : {Header(1, 1, {12}) + "1\n" + Value(12, "4\\1.00\\3\\US"),
                                  Header(1, 1, {12}) + "1\n" + last.substr(0, last.size() - 1)}) {
    DecodedList bad;
    Decode(text, bad);
    EXPECT_EQ(bad.result, KQ_ERROR_MALFORMED_TEXT) << text;
    EXPECT_EQ(bad.list.items, nullptr);
  }
}

// The same ownership pattern as DecodedList, for the multi-form decoder's rows.
struct DecodedRows {
  KQMultiSchemaFieldFuncValueListList rows{0, nullptr};
  uint32_t matches = 0;
  int result = -1;
  ~DecodedRows() {
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQMultiSchemaFieldFuncValueListList), &rows);
  }
};

// Multi-form text has row count, match count and field count lines, then one field line per field:
// "id\alias" before version 17 and "id\func\alias" from 17. The alias may contain spaces. Rows
// have no id line, only one value per field.
TEST(EntryListText, MultiFormFieldLinesCarryFunctionCodesFromVersion17) {
  const std::string rowsText = Value(2, "5") + Value(4, "x") + Value(2, "6") + Value(4, "y");
  for (int version : {16, 17}) {
    const std::string fields =
        version >= 17 ? "7\\0\\Orders\n8\\3\\Cust omers\n" : "7\\Orders\n8\\Cust omers\n";
    const std::string text = "2\n9\n2\n" + fields + rowsText;
    DecodedRows decoded;
    decoded.result = DecodeMultiSchemaEntryListText(Plain(version), text.data(), text.size(),
                                                    &decoded.rows, &decoded.matches);
    ASSERT_EQ(decoded.result, 0) << version;
    EXPECT_EQ(decoded.matches, 9u);
    ASSERT_EQ(decoded.rows.numItems, 2u);
    const KQMultiSchemaFieldFuncValueList &second = decoded.rows.items[1];
    ASSERT_EQ(second.numItems, 2u);
    EXPECT_EQ(second.items[0].fieldFunc.fieldId, 7u);
    EXPECT_STREQ(second.items[0].fieldFunc.queryFromAlias, "Orders");
    EXPECT_EQ(second.items[1].fieldFunc.funcId, version >= 17 ? 3 : 0);
    EXPECT_STREQ(second.items[1].fieldFunc.queryFromAlias, "Cust omers");
    EXPECT_EQ(second.items[0].value.u.intVal, 6);
    EXPECT_STREQ(second.items[1].value.u.charVal, "y");
  }
}

TEST(EntryListText, MultiFormTextsThatDoNotFitAreRefused) {
  // A 300-character alias is cut to 254 characters and still decodes. Every cut up to two bytes
  // short must be refused; the cut that drops only the final byte after the value is not checked.
  const std::string good = "1\n1\n1\n7\\0\\" + std::string(300, 'a') + "\n" + Value(4, "x");
  DecodedRows decoded;
  decoded.result = DecodeMultiSchemaEntryListText(Plain(), good.data(), good.size(), &decoded.rows,
                                                  &decoded.matches);
  ASSERT_EQ(decoded.result, 0);
  EXPECT_EQ(std::strlen(decoded.rows.items[0].items[0].fieldFunc.queryFromAlias), 254u);
  for (size_t length = 0; length < good.size() - 1; ++length) {
    std::vector<char> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(length));
    DecodedRows partial;
    partial.result = DecodeMultiSchemaEntryListText(Plain(), cut.data(), cut.size(), &partial.rows,
                                                    &partial.matches);
    EXPECT_EQ(partial.result, KQ_ERROR_MALFORMED_TEXT) << length;
  }
  // 100000 rows of three fields are announced, but only one value follows, so the text is refused.
  // Version 16 is used because these field lines carry no function code.
  const std::string huge = "100000\n1\n3\n1\\a\n2\\b\n3\\c\n" + Value(4, "x");
  DecodedRows refused;
  refused.result = DecodeMultiSchemaEntryListText(Plain(16), huge.data(), huge.size(),
                                                  &refused.rows, &refused.matches);
  EXPECT_EQ(refused.result, KQ_ERROR_MALFORMED_TEXT);
}

// Rows of a query that names no fields take no bytes of the text: each is
// an empty row. How many a text may announce is held to what decoding a
// reply of its size may allocate.
TEST(EntryListText, MultiFormRowsWithoutFieldsAreEmptyRows) {
  // With no fields, a row consumes no bytes, so the announced row count alone decides the
  // allocation. Four billion rows exceed the budget and are reported as out of memory, not as
  // malformed text.
  struct Case {
    const char *what;
    std::string text;
    int result;
    uint32_t rows;
  } cases[] = {
      {"three rows", "3\n7\n0\n", 0, 3},
      {"no rows", "0\n7\n0\n", 0, 0},
      {"as many as the budget holds", "1000000\n7\n0\n", 0, 1000000},
      {"more than it holds", "4000000000\n7\n0\n", KQ_ERROR_OUT_OF_MEMORY, 0},
  };
  // Every row must be empty with null items. The match count is checked only where decoding
  // succeeded.
  for (const Case &c : cases) {
    DecodedRows decoded;
    decoded.result = DecodeMultiSchemaEntryListText(Plain(), c.text.data(), c.text.size(),
                                                    &decoded.rows, &decoded.matches);
    EXPECT_EQ(decoded.result, c.result) << c.what;
    ASSERT_EQ(decoded.rows.numItems, c.rows) << c.what;
    for (uint32_t i = 0; i < c.rows; ++i) {
      ASSERT_EQ(decoded.rows.items[i].numItems, 0u) << c.what;
      ASSERT_EQ(decoded.rows.items[i].items, nullptr) << c.what;
    }
    if (c.result == 0) {
      EXPECT_EQ(decoded.matches, 7u) << c.what;
    }
  }
}

// "" splits into one empty part, and "x||y|" into four, with empty parts between and after the
// separators. Each split is released by the test with a single free of items.
TEST(EntryListText, SplitAndCompareEntryIds) {
  KQEntryIdList a{0, nullptr};
  KQEntryIdList b{0, nullptr};
  ASSERT_EQ(SplitEntryId("", &a), 0);
  ASSERT_EQ(a.numItems, 1u);
  EXPECT_STREQ(a.items[0], "");
  std::free(a.items);
  ASSERT_EQ(SplitEntryId("x||y|", &a), 0);
  ASSERT_EQ(a.numItems, 4u);
  EXPECT_STREQ(a.items[0], "x");
  EXPECT_STREQ(a.items[1], "");
  EXPECT_STREQ(a.items[2], "y");
  EXPECT_STREQ(a.items[3], "");
  ASSERT_EQ(SplitEntryId("x||y|", &b), 0);
  EXPECT_TRUE(EqualEntryIdLists(&a, &b));
  // Overwriting "y" with "z" in place keeps the part's length, so only the content differs and the
  // lists must compare unequal.
  std::strcpy(b.items[2], "z");
  EXPECT_FALSE(EqualEntryIdLists(&a, &b));
  // A null list never equals a non-null one.
  EXPECT_FALSE(EqualEntryIdLists(&a, nullptr));
  std::free(a.items);
  std::free(b.items);
}

}  // namespace
}  // namespace kq::entry
