// Release of values and tagged-value lists: everything a value owns goes
// (LeakSanitizer checks), and a structure kept by the caller reads empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "kq/release.h"

namespace {

// Copies the text onto the malloc heap with room for its NUL, so the release functions under test
// free it just as they would a string the library handed out.
char *Text(const char *text) {
  char *copy = static_cast<char *>(std::malloc(std::strlen(text) + 1));
  std::strcpy(copy, text);
  return copy;
}

// Memory comes from calloc, so every pointer and count the test does not set reads null or zero.
// The release code then meets only the members a test fills in.
template <class T>
T *Zeroed(size_t count = 1) {
  return static_cast<T *>(std::calloc(count, sizeof(T)));
}

// One value of each owning data type, as a call would hand them out.
void FillOwningValues(KQServerInfoStruct *items) {
  // Writes seven slots, so the caller's array must hold at least kItems entries. Slots 0 to 5 own
  // heap memory of different shapes, one or two levels deep. Slot 6 holds an integer and owns
  // nothing, so release must choose by dataType what to free.
  items[0].value.dataType = KQ_DATA_TYPE_CHAR;
  items[0].value.u.charVal = Text("9.1.02 Patch 003");
  items[1].value.dataType = KQ_DATA_TYPE_BYTES;
  items[1].value.u.byteListVal = Zeroed<KQByteList>();
  items[1].value.u.byteListVal->numItems = 3;
  // The count of 3 matches the three bytes allocated here.
  items[1].value.u.byteListVal->bytes = Zeroed<unsigned char>(3);
  items[2].value.dataType = KQ_DATA_TYPE_ATTACH;
  items[2].value.u.attachVal = Zeroed<KQAttachStruct>();
  items[2].value.u.attachVal->name = Text("a.txt");
  items[2].value.u.attachVal->loc.locType = KQ_LOC_BUFFER;
  items[2].value.u.attachVal->loc.u.buf.length = 4;
  // "abc" takes four bytes with its NUL, which matches the length of 4 set above.
  items[2].value.u.attachVal->loc.u.buf.buffer = Text("abc");
  items[3].value.dataType = KQ_DATA_TYPE_CURRENCY;
  items[3].value.u.currencyVal = Zeroed<KQCurrencyStruct>();
  items[3].value.u.currencyVal->value = Text("12.50");
  items[3].value.u.currencyVal->funcList.numItems = 2;
  // Both function entries own their own text, so releasing the currency must walk its list as well
  // as free the value text.
  items[3].value.u.currencyVal->funcList.items = Zeroed<KQFuncCurrencyStruct>(2);
  items[3].value.u.currencyVal->funcList.items[0].value = Text("10.00");
  items[3].value.u.currencyVal->funcList.items[1].value = Text("11.00");
  items[4].value.dataType = KQ_DATA_TYPE_COORDS;
  items[4].value.u.coordListVal = Zeroed<KQCoordList>();
  items[4].value.u.coordListVal->numItems = 2;
  items[4].value.u.coordListVal->items = Zeroed<KQCoordStruct>(2);
  items[5].value.dataType = KQ_DATA_TYPE_DIARY;
  items[5].value.u.diaryVal = Text("diary");
  items[6].value.dataType = KQ_DATA_TYPE_INTEGER;
  items[6].value.u.intVal = 7;
}

// Must equal the number of slots FillOwningValues writes; a smaller count would have it write past
// the array.
constexpr uint32_t kItems = 7;

TEST(ValueMemory, AServerInfoListReleasesEveryValueAndItself) {
  auto *list = Zeroed<KQServerInfoList>();
  list->numItems = kItems;
  list->items = Zeroed<KQServerInfoStruct>(kItems);
  FillOwningValues(list->items);
  // Flag 1 has the list structure itself freed along with every value, so nothing reads the list
  // afterwards.
  FreeKQServerInfoList(list, 1);  // leaks or double frees show under ASan
}

TEST(ValueMemory, AKeptListAndValueReadEmpty) {
  // The list lives on the stack, so the flag must leave the structure in place. 0x100 has a low
  // byte of 0, so it acts as 0, and the members are reset instead.
  KQServerInfoList list{kItems, Zeroed<KQServerInfoStruct>(kItems)};
  FillOwningValues(list.items);
  FreeKQServerInfoList(&list, 0x100);  // only the low byte of the flag counts
  EXPECT_EQ(list.numItems, 0u);
  EXPECT_EQ(list.items, nullptr);

  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_CHAR;
  value.u.charVal = Text("text");
  // With flag 0 the value stays in place: its text is freed, its type reads NULL and its pointer
  // reads null.
  FreeKQValueStruct(&value, 0);
  EXPECT_EQ(value.dataType, KQ_DATA_TYPE_NULL);
  EXPECT_EQ(value.u.charVal, nullptr);

  // Null structures are passed with both flag values; the test expects each call to return without
  // touching memory.
  FreeKQServerInfoList(nullptr, 1);
  FreeKQValueStruct(nullptr, 0);
}

// A list of count 0 owns no array, whatever its pointer says (freeing one
// not on the heap would show under ASan).
TEST(ValueMemory, ListsOfCountZeroLeaveTheirArraysAlone) {
  unsigned char bytes[4] = {};
  // The count is zero while the pointer aims at a stack array. Release must clear the pointer
  // without freeing it.
  KQByteList kept{0, 0, bytes};
  FreeKQByteList(&kept, 0);
  EXPECT_EQ(kept.bytes, nullptr);

  KQCoordStruct coords[2] = {};
  KQFuncCurrencyStruct functional[1] = {};
  // Each list structure comes from the heap with a count of zero, but its items point at stack
  // arrays. The heap structure must go, and the stack arrays must stay.
  KQValueStruct values[3] = {};
  values[0].dataType = KQ_DATA_TYPE_BYTES;
  values[0].u.byteListVal = Zeroed<KQByteList>();
  values[0].u.byteListVal->bytes = bytes;
  values[1].dataType = KQ_DATA_TYPE_COORDS;
  values[1].u.coordListVal = Zeroed<KQCoordList>();
  values[1].u.coordListVal->items = coords;
  values[2].dataType = KQ_DATA_TYPE_CURRENCY;
  values[2].u.currencyVal = Zeroed<KQCurrencyStruct>();
  values[2].u.currencyVal->funcList.items = functional;
  for (KQValueStruct &value : values) {
    FreeKQValueStruct(&value, 0);
    EXPECT_EQ(value.dataType, KQ_DATA_TYPE_NULL);
  }
}

TEST(ValueMemory, AFileLocatorReleasesItsName) {
  // A filename locator owns its path text. Release frees both the name and the path, then zeroes
  // origSize and the locator type.
  KQAttachStruct attachment{};
  attachment.name = Text("report");
  attachment.origSize = 10;
  attachment.loc.locType = KQ_LOC_FILENAME;
  attachment.loc.u.filename = Text("/tmp/report.txt");
  FreeKQAttachStruct(&attachment, 0);
  EXPECT_EQ(attachment.name, nullptr);
  EXPECT_EQ(attachment.origSize, 0);
  EXPECT_EQ(attachment.loc.locType, KQ_LOC_NULL);
}

}  // namespace
