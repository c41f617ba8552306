// Export and import: payloads built by Python (struct and zlib) rejoined from
// their chunks, short and oversized chunks refused, how texts declare their
// character set, the pieces of an import, and an export imported back into
// the loopback server, in chunks both ways.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "api/definition/definition_fixture.h"
#include "api/definition/definition_text.h"
#include "api/definition/export_payload.h"
#include "fuzz/definition_text_inputs.h"
#include "platform/charset.h"
#include "platform/xml_declaration.h"
#include "session/status/message_numbers.h"

namespace kq::test {
namespace {

using namespace kq::api::definition;

// Chunks of export payloads made by Python: per case a line of hex chunks
// separated by blanks, then a line with the text the payload must give.
std::vector<std::pair<std::vector<std::string>, std::string>> PythonPayloads() {
  // Each case is packed as two big-endian 32-bit words, a flag and the body length, then the body;
  // the flag is 1 only for the zlib body. The loop slices the data by the listed sizes, skips
  // sizes that start past the end and appends any rest as one more chunk. For the plain 3826-byte
  // text the data is 3834 bytes, so sizes of 1000 give chunks of 1000, 1000, 1000 and 834. The
  // header-only case sends its 8 bytes as a single chunk.
  const char *script = R"(
import struct, zlib
text = b"# definitions\nform Orders\n" + bytes(range(32, 127)) * 40
compressed = zlib.compress(text)
cases = [
    (struct.pack(">II", 0, 5) + b"hello", [13], b"hello"),
    (struct.pack(">II", 1, len(compressed)) + compressed, [8, 100, 57, 4096], text),
    (struct.pack(">II", 0, len(text)) + text, [1000, 1000, 1000, 1000], text),
    (struct.pack(">II", 0, 0), [8], b""),
]
for data, sizes, expected in cases:
    chunks, at = [], 0
    for size in sizes:
        if at < len(data):
            chunks.append(data[at:at + size].hex())
        at += size
    if at < len(data):
        chunks.append(data[at:].hex())
    print(" ".join(chunks))
    print(expected.hex())
)";
  std::string output;
  // EXPECT rather than ASSERT, since gtest's fatal assertions only compile in functions returning
  // void; a failed run leaves fewer cases, and the caller's size check catches that.
  EXPECT_EQ(RunPython(KQ_PYTHON, script, output), 0) << output;
  std::vector<std::pair<std::vector<std::string>, std::string>> cases;
  std::istringstream lines(output);
  // Lines are read in pairs, chunks and then expected text; an unpaired last line is dropped
  // because the second getline fails. The empty payload's expected line is blank, and getline
  // still accepts it.
  for (std::string chunks, expected;
       std::getline(lines, chunks) && std::getline(lines, expected);) {
    std::vector<std::string> pieces;
    std::istringstream words(chunks);
    // Stream extraction splits on whitespace, so the blank-separated hex words become one decoded
    // chunk each.
    for (std::string word; words >> word;) pieces.push_back(FromHex(word));
    cases.emplace_back(pieces, FromHex(expected));
  }
  return cases;
}

TEST(ExportPayloads, RejoinFromTheirChunksAndInflateOnce) {
  const auto cases = PythonPayloads();
  // Four cases, in the script's order: a 5-byte text in one chunk, a zlib body after a header-only
  // chunk, a plain text in four chunks, and a header announcing no body.
  ASSERT_EQ(cases.size(), 4u);
  for (const auto &[chunks, expected] : cases) {
    ExportPayload payload;
    // Every chunk must be accepted, including a first chunk that holds only the 8-byte header.
    for (const std::string &chunk : chunks) ASSERT_EQ(payload.Take(chunk.data(), chunk.size()), 0);
    ASSERT_EQ(payload.Finish(), 0);
    const bool compressed = payload.compressed();
    const size_t size = payload.size();
    // Release hands the buffer to the caller, who frees it with std::free below; the check on the
    // next line lets the buffer be null.
    char *bytes = payload.Release();
    std::string text(bytes != nullptr ? bytes : "", size);
    if (compressed) {
      char *inflated = nullptr;
      size_t length = 0;
      // The compressed flag chooses a single inflate of the rejoined body; the inflated buffer is
      // also freed with std::free.
      ASSERT_EQ(platform::InflateBuffer(bytes, size, 0, &inflated, &length),
                platform::CompressionResult::Ok);
      text.assign(inflated, length);
      std::free(inflated);
    }
    std::free(bytes);
    EXPECT_EQ(text, expected);
  }
}

TEST(ExportPayloads, ShortHeadersAndExtraBytesAreRefused) {
  // A header with flag 0 and an announced length of 5, reused by the cases that send "hello" with
  // one byte too many or too few.
  const std::string header5 = std::string("\0\0\0\0\0\0\0\5", 8);
  const struct {
    const char *what;
    std::vector<std::string> chunks;
    int takeResult;  // of the last chunk
    int finishResult;
  } cases[] = {
      {"a first chunk shorter than its header",
       {std::string("\0\0\0", 3)},
       KQ_ERROR_MALFORMED_TEXT,
       KQ_ERROR_MALFORMED_TEXT},
      {"more bytes than announced in one chunk", {header5 + "hello!"}, KQ_ERROR_MALFORMED_TEXT, 0},
      {"more bytes than announced in a later chunk",
       {header5 + "hel", "lo!"},
       KQ_ERROR_MALFORMED_TEXT,
       0},
      {"fewer bytes than announced", {header5 + "hell"}, 0, KQ_ERROR_MALFORMED_TEXT},
      {"a length beyond what any reply holds",
       {std::string("\0\0\0\1\x80\0\0\0", 8)},
       KQ_ERROR_MALFORMED_TEXT,
       KQ_ERROR_MALFORMED_TEXT},
  };
  for (const auto &c : cases) {
    ExportPayload payload;
    int result = 0;
    // Only the result of the last Take is kept. Each case either fails on its last chunk or passes
    // every chunk, so this is the first failure, if any.
    for (const std::string &chunk : c.chunks) result = payload.Take(chunk.data(), chunk.size());
    EXPECT_EQ(result, c.takeResult) << c.what;
    // Finish is called only after a successful Take. A refused chunk already ends the payload, so
    // finishResult is not checked for those cases.
    if (result == 0) {
      EXPECT_EQ(payload.Finish(), c.finishResult) << c.what;
    }
    // Holds for every case, including the header whose length word has its top bit set: however
    // large the announced length, no more than the five announced bytes are ever kept.
    EXPECT_LE(payload.size(), 5u) << c.what;  // nothing written beyond the announced length
  }
  // A header announcing nearly 2 GiB ahead of a few bytes takes no more
  // memory than what arrives calls for.
  size_t held = 0;
  const std::string input = std::string("\0\x10\0\0\0\0\x7f\xff\xff\xfe", 10) + "abcdefgh";
  // held is what the fuzz target reports the payload kept. ExportPayloadBudget bounds it by the
  // input's size, not by the announced length.
  fuzz::ExportChunksInput(reinterpret_cast<const uint8_t *>(input.data()), input.size(), &held);
  EXPECT_LE(held, fuzz::ExportPayloadBudget(input.size()));
}

TEST(DefinitionTexts, LinesXmlAndCharsetLines) {
  const char *text = "first\r\nsecond\nlast";
  const char *cursor = text;
  char line[8];
  std::vector<std::string> lines;
  while (ReadTextLine(&cursor, 7, line) != nullptr) lines.push_back(line);
  lines.push_back(line);  // the last line stays in the buffer
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "", "second", "last"}));
  cursor = "overlong line";
  // The limit of 7 leaves room for the NUL in the 8-byte buffer. A longer line is cut after 7
  // characters and still counts as a line.
  ASSERT_NE(ReadTextLine(&cursor, 7, line), nullptr);
  EXPECT_STREQ(line, "overlon");
  EXPECT_EQ(ReadTextLine(nullptr, 7, line), nullptr);

  // Leading whitespace is skipped, and a declaration after an element is still found: at offset 3
  // here, but not at offset 100 in the next case. Text other than whitespace before the first '<'
  // means no XML.
  EXPECT_TRUE(IsXmlDocument("  \n<?xml version=\"1.0\"?><a/>"));
  EXPECT_TRUE(IsXmlDocument("<a><?xml version"));
  EXPECT_FALSE(IsXmlDocument(("<" + std::string(99, 'a') + "<?xml version").c_str()));
  EXPECT_FALSE(IsXmlDocument("x<?xml version=\"1.0\"?>"));

  const int utf8 = platform::kCharSetUtf8;
  const int latin1 = platform::CharSetCode("ISO-8859-1");
  const struct {
    const char *text;
    int set;
  } declared[] = {
      {"# comment\n\n#another\nchar-set: ISO-8859-1\nform A\n", latin1},
      {"char-set:   UTF-8  \n", utf8},
      {"# comment\nform A\nchar-set: ISO-8859-1\n", 12345},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><definitions/>", latin1},
      {"# only comments", 12345},
  };
  // Comment lines and blank lines are skipped while looking for the char-set line, and spaces
  // around the name are trimmed. A char-set line after the first other line, such as "form A", is
  // not honoured, and neither is a text of comments only; both give the default passed in, 12345.
  for (const auto &d : declared) EXPECT_EQ(DeclaredCharSet(d.text, 12345), d.set) << d.text;
  // An unknown set name gives a negative result, not the default.
  EXPECT_LT(DeclaredCharSet("char-set: no such set\n", utf8), 0);

  // The buffer holds "a\nb" with length 3. The prefixed result is longer than the 6 bytes
  // allocated, so the pointer is passed by address and the freed pointer must be the one the call
  // leaves behind.
  char *prefixed = static_cast<char *>(std::malloc(6));
  std::memcpy(prefixed, "a\nb\0", 4);
  size_t length = 3;
  ASSERT_EQ(PrefixCharsetLine(&prefixed, &length, latin1), 0);
  EXPECT_STREQ(prefixed, "char-set: ISO-8859-1\na\nb");
  // The new length counts the added line but not the terminating NUL.
  EXPECT_EQ(length, std::strlen(prefixed));
  std::free(prefixed);
}

TEST(DefinitionTexts, XmlDeclarationsAreReadAndRewritten) {
  const std::string xml = "<?xml version=\"1.0\" encoding='ISO-8859-1' ?>\n<a encoding=\"x\"/>";
  char name[32];
  // Only the declaration is read; the element's own encoding attribute is ignored. The
  // single-quoted value is found as well.
  ASSERT_TRUE(platform::FindXmlEncoding(xml.data(), xml.size(), name, sizeof name));
  EXPECT_STREQ(name, "ISO-8859-1");
  // A buffer of 5 cannot hold "ISO-8859-1" and its NUL, so the call fails instead of cutting the
  // name.
  EXPECT_FALSE(platform::FindXmlEncoding(xml.data(), xml.size(), name, 5));  // does not fit
  size_t length = 0;
  // The result is a new buffer, freed with std::free below. Only the value inside the declaration
  // changes, and its single quotes stay.
  char *rewritten = platform::ReplaceXmlEncoding(xml.data(), xml.size(), "UTF-8", &length);
  ASSERT_NE(rewritten, nullptr);
  EXPECT_EQ(std::string(rewritten, length),
            "<?xml version=\"1.0\" encoding='UTF-8' ?>\n<a encoding=\"x\"/>");
  // A new name equal to the present one apart from case gives null.
  EXPECT_EQ(platform::ReplaceXmlEncoding(rewritten, length, "utf-8", &length), nullptr);
  std::free(rewritten);
  // No encoding is found when the declaration has none (even if an element does), when there is no
  // declaration, when the value is empty, or when the declaration never closes.
  for (const char *none : {"<?xml version=\"1.0\"?><a encoding=\"x\"/>", "<a/>",
                           "<?xml version=\"1.0\" encoding=\"\"?>", "<?xml encoding=\"x\""})
    EXPECT_FALSE(platform::FindXmlEncoding(none, std::strlen(none), name, sizeof name)) << none;
}

TEST(ImportPieces, OldServersGetWholeCharactersAndTheNul) {
  // Chunk size 4096: pieces of 3596 bytes at most, cut back to whole
  // characters of the text's set; the last piece carries the NUL.
  std::string text;
  // Every seventh character is one byte and the others two. That is 429 single bytes and 2571
  // two-byte characters, so 5571 bytes, and 5572 with the NUL.
  for (int i = 0; i < 3000; ++i) text += i % 7 == 0 ? "x" : "\xc3\xa9";  // 'é' in UTF-8
  const size_t total = text.size() + 1;
  std::vector<size_t> pieces;
  for (size_t at = 0; at < total;) {
    const size_t piece =
        NextPieceLength(text.c_str() + at, total - at, 3596, true, platform::kCharSetUtf8);
    ASSERT_LE(piece, 3596u);
    pieces.push_back(piece);
    at += piece;
    if (at < total) {
      // The byte after a cut must not be a UTF-8 continuation byte (10xxxxxx), so no two-byte
      // character is split between pieces.
      EXPECT_NE(static_cast<unsigned char>(text[at]) & 0xC0, 0x80u) << at;
    }
  }
  EXPECT_GE(pieces.size(), 2u);
  // Newer servers get pieces of exactly the piece size, and the rest.
  EXPECT_EQ(NextPieceLength(text.c_str(), total, 3596, false, 0), 3596u);
  EXPECT_EQ(NextPieceLength(text.c_str(), 10, 3596, false, 0), 10u);
  // Bytes that hold no whole character still move on.
  EXPECT_EQ(NextPieceLength("\xff\xff\xff\xff", 4, 2, true, platform::kCharSetUtf8), 2u);
}

class ExportImportTest : public DefinitionTest {
 protected:
  // A form of many fields and a view, so that its text fills several chunks.
  void DefineBigForm() {
    constexpr uint32_t kCount = 300;
    // Field 1 is a character field; with the 300 integer fields added below the form has 301,
    // which the round trip checks.
    std::vector<FormField> fields{{1, KQ_DATA_TYPE_CHAR}};
    std::vector<KQInternalId> ids;
    std::vector<KQNameType> names(kCount);
    std::vector<KQNameType *> nameItems;
    for (uint32_t i = 0; i < kCount; ++i) {
      fields.push_back({536870913 + i, KQ_DATA_TYPE_INTEGER});
      ids.push_back(536870913 + i);
      // snprintf writes into the fixed KQNameType buffer and cuts a longer name there; these names
      // of about 37 characters make the export text long.
      std::snprintf(names[i], sizeof names[i], "Quantity of part %u with a long name", i);
      nameItems.push_back(&names[i]);
    }
    entries_->DefineForm(kOrders, fields);
    // Both lists point into ids and nameItems, which must stay alive until KQSetMultipleFields
    // returns.
    KQInternalIdList idList{kCount, ids.data()};
    KQNamePtrList newNames{kCount, nameItems.data()};
    KQStatusListList perField{};
    OwnedStatus named;
    // Only the new names are given; the null arguments leave every other property unchanged.
    ASSERT_EQ(KQSetMultipleFields(&control_, kOrders, &idList, &newNames, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, &perField, &named),
              0)
        << Describe(named);
    FreeKQStatusListList(&perField, 0);
    KQInternalId view = 0;
    OwnedStatus viewMade;
    ASSERT_EQ(KQCreateVUI(&control_, kOrders, &view, "Default", nullptr, 1, nullptr, nullptr,
                          nullptr, nullptr, nullptr, &viewMade),
              0);
  }
  // The one item names the form "Orders" with type 1. items_ wraps it in a list that the export
  // and unimport calls take.
  KQStructItemStruct item_{1, "Orders", {0, nullptr}};
  KQStructItemList items_{1, &item_};
};

TEST_F(ExportImportTest, AnExportImportedBackGivesTheSameDefinitions) {
  ASSERT_NO_FATAL_FAILURE(DefineBigForm());
  // With the response chunk size set, the loopback server sends the export reply in pieces of at
  // most 4096 bytes.
  session_->responseChunkSize = 4096;
  char *text = nullptr;
  OwnedStatus exported;
  ASSERT_EQ(KQExport(&control_, &items_, nullptr, 0, 0, nullptr, &text, &exported), 0)
      << Describe(exported);
  ASSERT_NE(text, nullptr);
  // rfind at position 0 is a prefix test. The client's char-set line comes first, then the
  // server's own text, which starts with its "# definitions" comment.
  EXPECT_EQ(std::string(text).rfind("char-set: UTF-8\n# definitions", 0), 0u) << text;
  EXPECT_NE(std::strstr(text, "Quantity of part 299 with a long name"), nullptr);
  // Read now, before the import below changes the store's counters.
  const size_t chunks = definitions_->ExportChunksSent();

  OwnedStatus deleted;
  ASSERT_EQ(KQDeleteSchema(&control_, kOrders, 0, nullptr, &deleted), 0);
  // The form is gone before the import, so the import has to recreate all 301 fields and their
  // names.
  ASSERT_FALSE(entries_->HasForm(kOrders));
  OwnedStatus imported;
  ASSERT_EQ(KQImport(&control_, nullptr, text, 0, nullptr, &imported), 0) << Describe(imported);
  EXPECT_EQ(entries_->Fields(kOrders).size(), 301u);
  EXPECT_EQ(definitions_->FieldName(kOrders, 536870913 + 299),
            "Quantity of part 299 with a long name");

  // The same text again, exported anew after the import.
  char *again = nullptr;
  OwnedStatus second;
  ASSERT_EQ(KQExport(&control_, &items_, nullptr, 0, 0, nullptr, &again, &second), 0);
  // A second export after the import gives the same text byte for byte, so nothing is lost on the
  // round trip.
  EXPECT_STREQ(again, text);
  KQFree(again);
  // Both texts came from the library, so they go back through KQFree, not std::free.
  KQFree(text);
  // The field names compress well: the text came in one chunk per 4096
  // bytes of compressed payload, the import went in pieces the same way.
  EXPECT_GE(chunks, 1u);
  EXPECT_GE(definitions_->ImportChunksReceived(), 1u);
}

TEST_F(ExportImportTest, PlainPayloadsTravelInManyChunksBothWays) {
  ASSERT_NO_FATAL_FAILURE(DefineBigForm());
  // The options here leave the export uncompressed. Some 20000 bytes of text at 4096 bytes per
  // chunk need at least five chunks.
  definitions_->SetOptions(DefinitionStoreOptions{0, false, 0});
  session_->responseChunkSize = 4096;
  char *text = nullptr;
  OwnedStatus exported;
  ASSERT_EQ(KQExport(&control_, &items_, nullptr, 0, 0, nullptr, &text, &exported), 0)
      << Describe(exported);
  EXPECT_GE(definitions_->ExportChunksSent(), 5u);  // some 20000 bytes of text
  // Only the chunks of this import are counted, so the export above cannot satisfy the check.
  const size_t before = definitions_->ImportChunksReceived();
  // A text that does not compress goes in pieces of chunk size less 500.
  std::string noise = "# ";
  uint32_t state = 7;
  for (int i = 0; i < 20000; ++i) {
    // A fixed linear congruential step from seed 7 gives the same noise on every run. The top byte
    // mod 90, added to '!', keeps each character between '!' and 'z'.
    state = state * 1664525u + 1013904223u;
    noise.push_back(static_cast<char>('!' + (state >> 24) % 90));
  }
  // The noise sits on one comment line after the exported text. About 20000 random bytes barely
  // compress, so at 3596 bytes a piece they alone need at least four pieces.
  const std::string bigText = std::string(text) + noise + "\n";
  KQFree(text);
  OwnedStatus imported;
  ASSERT_EQ(KQImport(&control_, nullptr, bigText.c_str(), 0, nullptr, &imported), 0)
      << Describe(imported);
  EXPECT_GE(definitions_->ImportChunksReceived() - before, 4u);
}

TEST_F(ExportImportTest, AServerThatMiscountsItsPayloadFailsTheExport) {
  for (int32_t skew : {10, -10}) {
    // For both skews the server announces a length 10 bytes off from the payload it sends. Too
    // long and too short both end in KQ_ERROR_MALFORMED_TEXT, and the output text stays null.
    definitions_->SetOptions(DefinitionStoreOptions{0, true, skew});
    char *text = nullptr;
    OwnedStatus status;
    EXPECT_EQ(KQExport(&control_, &items_, nullptr, 0, 0, nullptr, &text, &status), 2) << skew;
    EXPECT_EQ(Numbers(status), std::vector<int>{KQ_ERROR_MALFORMED_TEXT}) << skew;
    EXPECT_EQ(text, nullptr);
  }
}

TEST_F(ExportImportTest, FilesAndStreams) {
  std::FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  OwnedStatus written;
  ASSERT_EQ(KQExportToFile(&control_, &items_, nullptr, 0, 0, nullptr, file, &written), 0)
      << Describe(written);
  // A position past 0 shows the export wrote to the stream.
  ASSERT_GT(std::ftell(file), 0);
  OwnedStatus deleted, imported;
  ASSERT_EQ(KQDeleteSchema(&control_, kOrders, 0, nullptr, &deleted), 0);
  // The file goes to the import without a rewind after the export.
  ASSERT_EQ(KQImportFromFile(&control_, nullptr, file, 0, &imported), 0) << Describe(imported);
  EXPECT_TRUE(entries_->HasForm(kOrders));
  std::fclose(file);

  std::FILE *empty = std::tmpfile();
  loopback_.ClearCalls();
  OwnedStatus none, noStream, noText, noOutput;
  // An empty stream is reported as a missing stream, not as a missing text.
  EXPECT_EQ(KQImportFromFile(&control_, nullptr, empty, 0, &none), 2);
  EXPECT_EQ(Numbers(none), std::vector<int>{KQ_ERROR_STREAM_MISSING});
  EXPECT_EQ(KQExportToFile(&control_, &items_, nullptr, 0, 0, nullptr, nullptr, &noStream), 2);
  EXPECT_EQ(Numbers(noStream), std::vector<int>{KQ_ERROR_STREAM_MISSING});
  EXPECT_EQ(KQImport(&control_, nullptr, "", 0, nullptr, &noText), 2);
  EXPECT_EQ(Numbers(noText), std::vector<int>{KQ_ERROR_IMPORT_TEXT_MISSING});
  EXPECT_EQ(KQExport(&control_, &items_, nullptr, 0, 0, nullptr, nullptr, &noOutput), 2);
  EXPECT_EQ(Numbers(noOutput), std::vector<int>{KQ_ERROR_MISSING_RESULT_ARGUMENT});
  // Counted from ClearCalls on, the two procedures saw no call, so every refusal above came before
  // anything was sent.
  EXPECT_EQ(CallsOf(34) + CallsOf(35), 0u);
  std::fclose(empty);

  // A stream that cannot be written.
  std::FILE *readOnly = std::fopen("/dev/null", "r");
  ASSERT_NE(readOnly, nullptr);
  OwnedStatus failed;
  EXPECT_EQ(KQExportToFile(&control_, &items_, nullptr, 0, 0, nullptr, readOnly, &failed), 2);
  ASSERT_EQ(Numbers(failed), std::vector<int>{KQ_ERROR_FILE_WRITE_FAILED});
  EXPECT_NE(failed.items[0].appendedText, nullptr);
  std::fclose(readOnly);
}

// A client in Latin-1 gets the server's UTF-8 text in Latin-1, and its own
// Latin-1 text reaches the server in UTF-8.
TEST_F(ExportImportTest, TextsAreConvertedBetweenTheClientsSetAndTheServers) {
  // From here the client's character set is Latin-1, so texts the library sends go to UTF-8 and
  // texts it returns come back in Latin-1.
  std::strcpy(control_.charSet, "ISO-8859-1");
  OwnedStatus set;
  // The literal is split after \xe8 because a hex escape takes every hex digit that follows, and
  // "ce" would otherwise join it.
  ASSERT_EQ(KQSetSchema(&control_, kOrders, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr,
                        "pi\xe8"
                        "ces",
                        nullptr, nullptr, nullptr, 0, nullptr, &set),
            0)
      << Describe(set);
  // On the server the Latin-1 byte 0xe8 is stored as the two UTF-8 bytes c3 a8.
  EXPECT_EQ(definitions_->FormHelp(kOrders),
            "pi\xc3\xa8"
            "ces");
  char *text = nullptr;
  OwnedStatus exported;
  ASSERT_EQ(KQExport(&control_, &items_, nullptr, 0, 0, nullptr, &text, &exported), 0)
      << Describe(exported);
  // The export text is converted to the client's set, and its char-set line names that set.
  EXPECT_EQ(std::string(text).rfind("char-set: ISO-8859-1\n", 0), 0u) << text;
  EXPECT_NE(std::strstr(text,
                        "help pi\xe8"
                        "ces\n"),
            nullptr)
      << text;
  KQFree(text);

  // The text declares Latin-1 itself, so its 0xe9 and 0xe0 reach the server as UTF-8, as the next
  // check shows.
  const std::string latin1 = "# again\nchar-set: ISO-8859-1\nform Orders\nhelp d\xe9j\xe0\nend\n";
  OwnedStatus imported;
  ASSERT_EQ(KQImport(&control_, nullptr, latin1.c_str(), 0, nullptr, &imported), 0)
      << Describe(imported);
  EXPECT_EQ(definitions_->FormHelp(kOrders), "d\xc3\xa9j\xc3\xa0");
  // A text that is not what it declares does not convert.
  OwnedStatus bad;
  // 0xe9 is no US-ASCII character, so the conversion fails. The failure is reported under the same
  // number as an empty text.
  EXPECT_EQ(KQImport(&control_, nullptr, "char-set: US-ASCII\nform \xe9\n", 0, nullptr, &bad), 2);
  EXPECT_EQ(Numbers(bad), std::vector<int>{KQ_ERROR_IMPORT_TEXT_MISSING});
}

TEST_F(ExportImportTest, UnimportRemovesWhatItsItemsName) {
  OwnedStatus status;
  // Only the form named by items_ and the text is removed.
  ASSERT_EQ(KQUnImport(&control_, &items_, "form Orders\n", 0, &status), 0) << Describe(status);
  EXPECT_FALSE(entries_->HasForm(kOrders));
}

TEST(DefinitionTextFuzzFindings, ReplayedInputs) {
  // Inputs of the fuzz targets kept for replay: chunk series with lengths
  // running past the input, and texts whose declarations never close.
  const std::vector<std::string> chunks = {std::string("\xff\xff\0\0\0\1", 6),
                                           std::string("\0\x08\0\0\0\0\0\0\0\0\0", 11),
                                           std::string("\0\x0a\0\0\0\1\0\0\0\2x\x9c", 12)};
  for (const std::string &input : chunks) {
    size_t held = 0;
    // For each chunk series, the memory held must stay within the budget for that input's size.
    fuzz::ExportChunksInput(reinterpret_cast<const uint8_t *>(input.data()), input.size(), &held);
    EXPECT_LE(held, fuzz::ExportPayloadBudget(input.size()));
  }
  for (const std::string &input :
       {std::string("\x03<?xml encoding=\"", 17), std::string("\x01\xc3", 2),
        std::string("\x00char-set:\n#\r\r", 14), std::string("\xff<?xml  encoding =  'a'?>", 24)})
    fuzz::ImportTextInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
}

}  // namespace
}  // namespace kq::test
