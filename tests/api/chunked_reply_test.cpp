// Every call whose exchanges run in chunks, against a server that refuses
// the request with an error and no last-chunk mark (as a server answers a
// form it does not know): the call sends one request, or for an upload its
// first piece only, and reports the server's status once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calls/call_table.h"
#include "kq/admin.h"
#include "kq/entries.h"
#include "kq/export_import.h"
#include "kq/images.h"
#include "kq/menus.h"
#include "kq/release.h"
#include "kq/server_files.h"
#include "session/first_contact_fixture.h"
#include "stubs/client_stub.h"

namespace kq::test {
namespace {

// Checks that every chunked call stops after one exchange when the server answers with an error
// and no last-chunk mark. For each row, the loopback serves the row's stub procedure with
// `ErrorWithoutEnd`, which encodes a zeroed reply in that stub's layout holding status 303 and
// `lastChunk` 0; the row's closure then makes the call. The fixture shrinks the response size to
// 4096 bytes, so the 16384-byte incompressible upload would take several pieces and any second
// request would show. Each row must return the error level, send exactly one request of its
// procedure and report 303 once, as its first status.
constexpr int32_t kNoSuchForm = 303;
constexpr uint32_t kSmallChunk = 4096;

// Answers with an error status and no last-chunk mark, in the reply layout
// of the stub the call sends.
FirstContactServer::Inner ErrorWithoutEnd(const StubInfo &info) {
  // The StubInfo is captured by reference, so it must stay alive as long as the server can call
  // this handler.
  return [&info](const ReceivedCall &, std::vector<uint8_t> &results) {
    // calloc gives a zeroed record of the stub's reply size, and the unique_ptr frees it on each
    // return, the SYSTEM_ERR ones included.
    std::unique_ptr<void, decltype(&std::free)> storage(std::calloc(1, info.resultSize),
                                                        &std::free);
    void *record = storage.get();
    if (record == nullptr) return SYSTEM_ERR;
    // Treating the record's start as the control struct relies on each reply layout beginning with
    // it; `transferId` 1 with `lastChunk` 0 marks a chunk that is not the last.
    auto *control = static_cast<RPCControlStruct *>(record);
    control->transferId = 1;
    control->lastChunk = 0;
    // Static because the status entry holds a non-const pointer to it that must stay valid until
    // the record is encoded.
    static char text[] = "Form does not exist on server";
    KQStatusStruct entry{KQ_MESSAGE_ERROR, kNoSuchForm, text, nullptr};
    // The status list sits at a different place in each stub's layout, so the stub's information
    // finds it; a layout without one ends in SYSTEM_ERR.
    KQStatusList *status = ReplyStatusList(info, record);
    if (status == nullptr) return SYSTEM_ERR;
    *status = KQStatusList{1, &entry};
    // `entry` and `text` need only last until encoding has written the record's bytes into
    // `results`, which happens before the lambda returns.
    return EncodeRecord(info.resultFilter, record, results) ? SUCCESS : SYSTEM_ERR;
  };
}

// Printable text that does not compress much: an upload of it takes several
// pieces of the small chunk size.
std::string Incompressible(std::size_t bytes) {
  std::string text;
  uint32_t state = 2166136261u;
  for (std::size_t i = 0; i < bytes; ++i) {
    // A linear congruential step: the top byte modulo 90, added to '!' (33), gives characters from
    // '!' to 'z' (122). For example, a top byte of 200 gives 200 % 90 = 20 and the character '5'.
    state = state * 1664525u + 1013904223u;
    text.push_back(static_cast<char>('!' + (state >> 24) % 90));
  }
  return text;
}

class ChunkedErrorTest : public FirstContactTest {
 protected:
  void SetUp() override {
    FirstContactTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Start(ServerPlay{}));
    KQValueStruct size{};
    size.dataType = KQ_DATA_TYPE_INTEGER;
    size.u.intVal = kSmallChunk;
    OwnedStatus status;
    // 4096 replaces the session's response size, so exchanges split at that size.
    ASSERT_EQ(KQSetSessionVariable(&control_, KQ_SESS_RPC_RESPONSE_SIZE, &size, &status), 0);
  }
};

TEST_F(ChunkedErrorTest, OneRequestAndTheServersStatusOnce) {
  // 4 × 4096 = 16384 bytes, several pieces at the small size.
  const std::string upload = Incompressible(4 * kSmallChunk);
  std::FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(upload.data(), 1, upload.size(), file), upload.size());
  // Rewound so the first reader starts at byte 0.
  std::rewind(file);
  KQEntryIdType id = "000000000000001";
  KQEntryIdList ids{1, &id};
  KQEntryIdListList idLists{1, &ids};
  KQStructItemStruct item{1, "Orders", {0, nullptr}};
  KQStructItemList items{1, &item};
  KQMultiSchemaFuncQueryFromStruct source{};
  std::strcpy(source.queryFrom.u.formName, "Orders");
  std::strcpy(source.queryFromAlias, "O");
  KQMultiSchemaFuncQueryFromList sources{1, &source};
  KQMultiSchemaFieldFuncStruct fieldItem{"O", 1, 0};
  KQMultiSchemaFieldFuncList fields{1, &fieldItem};
  KQCharMenuStruct menu{};
  menu.menuType = KQ_CHAR_MENU_FILE;
  menu.u.menuFile.fileLocation = 1;  // on the server
  menu.u.menuFile.filename = const_cast<char *>("colours.mnu");

  // Each row pairs a call-table row, whose stub names the procedure to fail, with a closure that
  // makes the call with minimal arguments and frees its outputs.
  struct Row {
    const char *name;
    const CallRow &row;
    std::function<int(KQStatusList *)> call;
  };
  const Row rows[] = {
      {"KQGetListEntry", calls::KQGetListEntry::kRow,
       [&](KQStatusList *s) {
         KQEntryListList out{};
         const int result = KQGetListEntry(&control_, "Nope", nullptr, nullptr, nullptr, 0, 0, 0,
                                           &out, nullptr, s);
         FreeKQEntryListList(&out, 0);
         return result;
       }},
      {"KQGetListEntryWithFields", calls::KQGetListEntryWithFields::kRow,
       [&](KQStatusList *s) {
         KQEntryListFieldValueList out{};
         const int result = KQGetListEntryWithFields(&control_, "Nope", nullptr, nullptr, nullptr,
                                                     0, 0, 0, &out, nullptr, s);
         FreeKQEntryListFieldValueList(&out, 0);
         return result;
       }},
      {"KQGetOneEntryWithFields", calls::KQGetOneEntryWithFields::kRow,
       [&](KQStatusList *s) {
         KQEntryListFieldValueList out{};
         const int result = KQGetOneEntryWithFields(&control_, "Nope", nullptr, nullptr, nullptr, 0,
                                                    &out, nullptr, s);
         FreeKQEntryListFieldValueList(&out, 0);
         return result;
       }},
      {"KQGetListEntryWithMultiSchemaFields", calls::KQGetListEntryWithMultiSchemaFields::kRow,
       [&](KQStatusList *s) {
         KQMultiSchemaFieldFuncValueListList out{};
         const int result =
             KQGetListEntryWithMultiSchemaFields(&control_, &sources, &fields, nullptr, nullptr, 0,
                                                 0, 0, nullptr, nullptr, &out, nullptr, s);
         FreeKQMultiSchemaFieldFuncValueListList(&out, 0);
         return result;
       }},
      {"KQGetMultipleEntries", calls::KQGetMultipleEntries::kRow,
       [&](KQStatusList *s) {
         KQBooleanList exists{};
         KQFieldValueListList values{};
         const int result =
             KQGetMultipleEntries(&control_, "Nope", &idLists, nullptr, &exists, &values, s);
         FreeKQBooleanList(&exists, 0);
         FreeKQFieldValueListList(&values, 0);
         return result;
       }},
      {"KQGetEntryBLOB", calls::KQGetEntryBLOB::kRow,
       [&](KQStatusList *s) {
         KQLocStruct locator{};
         locator.locType = KQ_LOC_BUFFER;
         const int result = KQGetEntryBLOB(&control_, "Nope", &ids, 536870913, &locator, s);
         KQFree(locator.u.buf.buffer);
         return result;
       }},
      {"KQGetSupportFile", calls::KQGetSupportFile::kRow,
       [&](KQStatusList *s) {
         KQTimestamp stamp = 0;
         return KQGetSupportFile(&control_, 0, "Nope", 0, 1, nullptr, &stamp, s);
       }},
      {"KQSetSupportFile", calls::KQSetSupportFile::kRow,
       [&](KQStatusList *s) {
         // Rewound on each run so the upload starts at its first byte, wherever an earlier use
         // left the position.
         std::rewind(file);
         return KQSetSupportFile(&control_, 0, "Nope", 0, 1, file, s);
       }},
      {"KQGetMultipleImages", calls::KQGetMultipleImages::kRow,
       [&](KQStatusList *s) {
         KQImageDataList images{};
         const int result =
             KQGetMultipleImages(&control_, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &images, s);
         FreeKQImageDataList(&images, 0);
         return result;
       }},
      {"KQExport", calls::KQExport::kRow,
       [&](KQStatusList *s) {
         char *text = nullptr;
         const int result = KQExport(&control_, &items, nullptr, 0, 0, nullptr, &text, s);
         KQFree(text);
         return result;
       }},
      {"KQExportToFile", calls::KQExportToFile::kRow,
       [&](KQStatusList *s) {
         return KQExportToFile(&control_, &items, nullptr, 0, 0, nullptr, file, s);
       }},
      {"KQImport", calls::KQImport::kRow,
       [&](KQStatusList *s) {
         return KQImport(&control_, nullptr, upload.c_str(), 0, nullptr, s);
       }},
      {"KQUnImport", calls::KQUnImport::kRow,
       [&](KQStatusList *s) { return KQUnImport(&control_, nullptr, upload.c_str(), 0, s); }},
      {"KQExpandCharMenu of a server's menu file", calls::GetServerMenuFile::kRow,
       [&](KQStatusList *s) {
         KQCharMenuStruct out{};
         const int result = KQExpandCharMenu(&control_, &menu, 0, &out, nullptr, s);
         FreeKQCharMenuStruct(&out, 0);
         return result;
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // The stub must be in the table; without it there is no procedure to serve.
    const StubInfo *info = FindStubInfo(row.row.stub);
    ASSERT_NE(info, nullptr);
    server_->Serve(info->procedure, ErrorWithoutEnd(*info));
    // Clearing the recorded calls makes the count below this row's alone.
    loopback_.ClearCalls();
    OwnedStatus status;
    const int result = row.call(&status);
    EXPECT_EQ(result, KQ_MESSAGE_ERROR);
    // One request only: after the error a download asks for no next chunk and an upload sends no
    // second piece.
    EXPECT_EQ(RequestsOf(info->procedure), 1u);
    size_t reported = 0;
    for (unsigned i = 0; i < status.numItems; ++i)
      if (status.items[i].messageNum == kNoSuchForm) ++reported;
    EXPECT_EQ(reported, 1u);
    // Asserted before items[0] is read; the server's status must be the first entry.
    ASSERT_NE(status.numItems, 0u);
    EXPECT_EQ(status.items[0].messageNum, kNoSuchForm);
  }
  std::fclose(file);
}

}  // namespace
}  // namespace kq::test
