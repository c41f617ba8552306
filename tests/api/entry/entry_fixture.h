// The fixture of the entry-call tests: a session whose server is the
// loopback server keeping entries (EntryStore) behind first contact with
// encryption required, a form to work on, and helpers for ids and values.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kq/entries.h"
#include "kq/release.h"
#include "platform/xdr_runtime.h"
#include "server/entry_store.h"
#include "session/first_contact_fixture.h"
#include "wire/wire_filters.h"

namespace kq::test {

inline constexpr char kForm[] = "Orders";
inline constexpr uint32_t kShortDescription = 8;
inline constexpr uint32_t kStatusField = 7;
inline constexpr uint32_t kCountField = 536870913;
inline constexpr uint32_t kFileField = 536870914;
inline constexpr uint32_t kNoteField = 536870915;

// An entry id of one part, as the calls take it.
struct EntryId {
  KQEntryIdType part{};
  KQEntryIdList list{1, &part};
  explicit EntryId(const std::string &id) { id.copy(part, sizeof part - 1); }
};

// A text value of a field, as the calls take it (the text stays the
// caller's).
inline KQFieldValueStruct Text(uint32_t field, const char *text) {
  KQFieldValueStruct item{};
  item.fieldId = field;
  item.value.dataType = KQ_DATA_TYPE_CHAR;
  item.value.u.charVal = const_cast<char *>(text);
  return item;
}

// An integer value of a field.
inline KQFieldValueStruct Integer(uint32_t field, int32_t number) {
  KQFieldValueStruct item{};
  item.fieldId = field;
  item.value.dataType = KQ_DATA_TYPE_INTEGER;
  item.value.u.intVal = number;
  return item;
}

inline StoredValue TextValue(const std::string &text) {
  StoredValue value;
  value.dataType = KQ_DATA_TYPE_CHAR;
  value.text = text;
  return value;
}

inline StoredValue NumberValue(uint32_t type, int64_t number) {
  StoredValue value;
  value.dataType = type;
  value.number = number;
  return value;
}

// A list a call handed back, released at the end of the scope with the
// filter of its type.
template <class List, auto Filter>
struct Owned : List {
  Owned() : List{} {}
  ~Owned() { xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(Filter), static_cast<List *>(this)); }
  Owned(const Owned &) = delete;
  Owned &operator=(const Owned &) = delete;
};
using OwnedValues = Owned<KQFieldValueList, xdr_KQFieldValueList>;
using OwnedEntryList = Owned<KQEntryListList, xdr_KQEntryListList>;
using OwnedFieldEntries = Owned<KQEntryListFieldValueList, xdr_KQEntryListFieldValueList>;
using OwnedRows =
    Owned<KQMultiSchemaFieldFuncValueListList, xdr_KQMultiSchemaFieldFuncValueListList>;

// The form kForm with its fields, in a store.
inline void DefineTestForm(EntryStore &store) {
  store.DefineForm(kForm, {{1, KQ_DATA_TYPE_CHAR},
                           {kStatusField, KQ_DATA_TYPE_ENUM},
                           {kShortDescription, KQ_DATA_TYPE_CHAR},
                           {kCountField, KQ_DATA_TYPE_INTEGER},
                           {kFileField, KQ_DATA_TYPE_ATTACH},
                           {kNoteField, KQ_DATA_TYPE_CHAR}});
}

class EntryTest : public FirstContactTest {
 protected:
  void SetUp() override {
    FirstContactTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Start(play_, highestVersion_));
    store_ = std::make_unique<EntryStore>(*server_);
    DefineTestForm(*store_);
  }
  void TearDown() override {
    store_.reset();
    FirstContactTest::TearDown();
  }

  // A note that does not compress: printable characters from a generator
  // seeded by the entry's number.
  static std::string NoteText(int i, size_t bytes) {
    std::string note;
    uint32_t state = 2166136261u ^ static_cast<uint32_t>(i);
    for (size_t k = 0; k < bytes; ++k) {
      state = state * 1664525u + 1013904223u;
      note.push_back(static_cast<char>('!' + (state >> 24) % 90));
    }
    return note;
  }

  // Entries "entry <i>" with counts i and a note of `noteBytes` characters.
  std::vector<std::string> AddEntries(int count, size_t noteBytes = 10) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
      ids.push_back(
          store_->AddEntry(kForm, {{kShortDescription, TextValue("entry " + std::to_string(i))},
                                   {kCountField, NumberValue(KQ_DATA_TYPE_INTEGER, i)},
                                   {kStatusField, NumberValue(KQ_DATA_TYPE_ENUM, i % 3)},
                                   {kNoteField, TextValue(NoteText(i, noteBytes))}}));
    }
    return ids;
  }

  std::vector<ReceivedCall> CallsOf(uint32_t procedure) {
    std::vector<ReceivedCall> found;
    for (const ReceivedCall &call : loopback_.Calls())
      if ((call.procedure & ~kEncryptedCall) == procedure) found.push_back(call);
    return found;
  }

  // What the server plays; a test fixture changes them in its constructor.
  ServerPlay play_;
  uint32_t highestVersion_ = 20;
  std::unique_ptr<EntryStore> store_;
};

// A relation "field <op> integer" as a qualifier tree, owned by the object.
struct FieldRelation {
  KQRelOpStruct relation{};
  KQQualifierStruct qualifier{};
  FieldRelation(uint32_t field, uint32_t operation, int32_t value) {
    relation.operation = operation;
    relation.left.tag = 1;
    relation.left.u.fieldId = field;
    relation.right.tag = 2;
    relation.right.u.value.dataType = KQ_DATA_TYPE_INTEGER;
    relation.right.u.value.u.intVal = value;
    qualifier.operation = 4;
    qualifier.u.relOp = &relation;
  }
};

}  // namespace kq::test
