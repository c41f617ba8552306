// Deep copies case by case: capacities, null arguments, locators, menus, the
// converters' own statuses and the field-definition converters.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "memory/memory_registry.h"
#include "memory/structure_memory.h"
#include "memory_fixture.h"
#include "support/counting_allocator.h"

namespace {

using namespace kq::test::memory;
using kq::test::CountingAllocatorScope;

// ------------------------------------------------------------ capacities

template <class List>
List FilledList(uint32_t count) {
  // Zeroed items and a count; a count of zero leaves items null, the same shape an empty list's
  // copy is expected to take.
  List list{};
  list.numItems = count;
  list.items = count > 0 ? Zeroed<std::remove_pointer_t<decltype(list.items)>>(count) : nullptr;
  return list;
}

// The room a copy gives its array, read from the largest allocation it made.
template <class List>
size_t CopiedRoom(int (*copy)(List *, const List *), const List &source) {
  // Without counting of structure memory no allocation size can be read, so 0 is returned; the
  // tests that rely on the room skip first.
  if (!CountingAllocatorScope::CountsStructureMemory()) return 0;
  CountingAllocatorScope scope;
  List destination{};
  EXPECT_EQ(copy(&destination, &source), 0);
  // The largest allocation inside the scope is taken to be the copy's array, so dividing by the
  // item size gives its room in items: 20 names' worth of bytes gives 20.
  const size_t room = scope.largest() / sizeof(*source.items);
  // Everything beyond the count is zero.
  const auto *bytes = reinterpret_cast<const unsigned char *>(destination.items);
  // From the end of the counted items to the end of that allocation, every byte must be zero, so
  // spare room never holds stale data.
  for (size_t i = sizeof(*source.items) * source.numItems; i < scope.largest(); ++i)
    EXPECT_EQ(bytes[i], 0) << "byte " << i;
  std::free(destination.items);
  return room;
}

TEST(StructureCopyCases, NameIdAndItemListsGetRoomInSteps) {
  if (!CountingAllocatorScope::CountsStructureMemory()) GTEST_SKIP();
  const struct {
    uint32_t count;
    size_t names, ids, items;
  } cases[] = {{1, 10, 100, 10}, {9, 10, 100, 10}, {10, 20, 100, 20}, {100, 110, 200, 110}};
  for (const auto &c : cases) {
    KQNameList names = FilledList<KQNameList>(c.count);
    // A text in the last name gives the copy contents beyond zeros to carry.
    std::strcpy(names.items[c.count - 1], "last");
    EXPECT_EQ(CopiedRoom(KQCopyNameList, names), c.names) << c.count;
    EXPECT_EQ(CopiedRoom(KQCopyNameListExact, names), c.count) << c.count;
    KQInternalIdList ids = FilledList<KQInternalIdList>(c.count);
    EXPECT_EQ(CopiedRoom(KQCopyInternalIdList, ids), c.ids) << c.count;
    EXPECT_EQ(CopiedRoom(KQCopyInternalIdListExact, ids), c.count) << c.count;
    KQStructItemList items = FilledList<KQStructItemList>(c.count);
    EXPECT_EQ(CopiedRoom(KQCopyStructItemList, items), c.items) << c.count;
    std::free(names.items);
    std::free(ids.items);
    std::free(items.items);
  }
  // An empty list gets no array.
  KQNameList empty{};
  KQNameList copy{};
  EXPECT_EQ(KQCopyNameList(&copy, &empty), 0);
  EXPECT_EQ(copy.items, nullptr);
}

// The copy of an enumeration's name list follows the same steps as a plain name list, checked here
// without the allocation counter by touching the spare room.
TEST(StructureCopyCases, AnEnumerationLimitsNamesGetRoomInStepsToo) {
  KQFieldLimitStruct limit{};
  limit.dataType = KQ_DATA_TYPE_ENUM;
  limit.u.enumLimits.listStyle = 1;
  // Ten names: by the steps above the copy gets room for 20, so item 19 exists but is empty.
  limit.u.enumLimits.u.regularList = FilledList<KQNameList>(10);
  KQFieldLimitStruct copy{};
  ASSERT_EQ(KQCopyFieldLimitStruct(&copy, &limit), 0);
  EXPECT_EQ(copy.u.enumLimits.u.regularList.numItems, 10u);
  EXPECT_EQ(copy.u.enumLimits.u.regularList.items[19][0], '\0');  // room for 20 (ASan checks)
  FreeKQFieldLimitStruct(&copy, 0);
  FreeKQFieldLimitStruct(&limit, 0);
}

TEST(StructureCopyCases, AClientLogNoteGetsRoomInBlocksOf8192Bytes) {
  if (!CountingAllocatorScope::CountsStructureMemory()) GTEST_SKIP();
  const std::string text(10000, 'n');
  // Only the note with type 0 and number 8914 is rounded up to blocks of 8192 bytes: 10000
  // characters plus the terminator is 10001 bytes, two blocks make 16384. Changing either the type
  // or the number gives exactly 10001.
  for (const auto &[type, number, room] :
       {std::tuple{0u, 8914, size_t{16384}}, std::tuple{1u, 8914, size_t{10001}},
        std::tuple{0u, 8913, size_t{10001}}}) {
    KQStatusStruct status{type, number, Text(text.c_str()), nullptr};
    KQStatusStruct copy{};
    {
      CountingAllocatorScope scope;
      ASSERT_EQ(KQCopyStatusStruct(&copy, &status), 0);
      // The text's buffer is the largest allocation the copy makes, so its size is read straight
      // from the scope.
      EXPECT_EQ(scope.largest(), room) << type << " " << number;
    }
    // Whatever room was given, the text itself must arrive whole.
    EXPECT_EQ(std::string(copy.messageText), text);
    std::free(copy.messageText);
    std::free(status.messageText);
  }
}

// ------------------------------------------------------------ null arguments

enum class OnNull { kClear, kIgnore, kRefuse };

// What each exported copy does with a null source or destination.
const std::map<std::string, OnNull> kNullHandling = {
    {"KQCopyPermissionList", OnNull::kClear},
    {"KQCopyNameList", OnNull::kClear},
    {"KQCopyNameListExact", OnNull::kClear},
    {"KQCopyInternalIdListExact", OnNull::kClear},
    {"KQCopyEnumItemList", OnNull::kClear},
    {"KQCopySortList", OnNull::kClear},
    {"KQCopyIndexList", OnNull::kClear},
    {"KQCopyEntryListFieldList", OnNull::kClear},
    {"KQCopyEntryIdList", OnNull::kClear},
    {"KQCopyContainerOwnerObjList", OnNull::kClear},
    {"KQCopyCurrencyDetailList", OnNull::kClear},
    {"KQCopyTextStringList", OnNull::kClear},
    {"KQCopyCurrencyStruct", OnNull::kClear},
    {"KQCopyFieldLimitStruct", OnNull::kClear},
    {"KQCopyArchiveInfoStruct", OnNull::kClear},
    {"KQCopyCharMenuItemStruct", OnNull::kClear},
    {"KQCopyCharMenuStruct", OnNull::kClear},
    {"KQCopyWorkflowConnectStruct", OnNull::kClear},
    {"KQCopyActiveLinkActionStruct", OnNull::kClear},
    {"KQCopyActiveLinkActionList", OnNull::kClear},
    {"KQCopyReferenceList", OnNull::kClear},
    {"KQCopySupportFileInfoStruct", OnNull::kClear},
    {"KQCopySupportFileInfoList", OnNull::kClear},
    {"KQCopyFieldValueList", OnNull::kClear},
    {"KQCopyEntryListFieldValueList", OnNull::kClear},
    {"KQCopyInternalIdList", OnNull::kIgnore},
};

// Each registered copy is called with a null source and then a null destination, and its result is
// checked against what the map expects.
TEST(StructureCopyCases, NullArgumentsAreClearedIgnoredOrRefused) {
  for (size_t i = 0; i < kq::memory::kCopyFunctionCount; ++i) {
    const auto &entry = kq::memory::kCopyFunctions[i];
    const std::string name = entry.name;
    // Only names starting with KQCopy are exported; every other copy, and any exported one left
    // out of the map, is expected to refuse both calls with 233.
    const bool exported = name.rfind("KQCopy", 0) == 0;
    const auto found = kNullHandling.find(name);
    const OnNull expected =
        !exported || found == kNullHandling.end() ? OnNull::kRefuse : found->second;
    const auto &layout = Layout(entry.layout);
    // The 0xa5 fill tells a copy that clears its destination from one that leaves it untouched.
    std::vector<unsigned char> destination(layout.size, 0xa5);
    const int fromNull = entry.copy(destination.data(), nullptr);
    // The filled buffer only stands in as a source here; the null destination is the case under
    // test.
    const int intoNull = entry.copy(nullptr, destination.data());
    switch (expected) {
      case OnNull::kClear:
        EXPECT_EQ(fromNull, 0) << name;
        EXPECT_TRUE(AllZero(destination.data(), layout.size)) << name;
        EXPECT_EQ(intoNull, 0) << name;
        break;
      case OnNull::kIgnore:
        EXPECT_EQ(fromNull, 0) << name;
        // An ignoring copy returns 0 and writes nothing, so the first byte still holds the fill.
        EXPECT_EQ(destination[0], 0xa5) << name;
        EXPECT_EQ(intoNull, 0) << name;
        break;
      case OnNull::kRefuse:
        EXPECT_EQ(fromNull, 233) << name;
        EXPECT_EQ(intoNull, 233) << name;
        break;
    }
  }
}

// ------------------------------------------------------------ values

KQValueStruct Attachment(uint32_t locType, const char *bytes, uint32_t length) {
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_ATTACH;
  value.u.attachVal = Zeroed<KQAttachStruct>();
  value.u.attachVal->name = Text("a.txt");
  value.u.attachVal->loc.locType = locType;
  if (locType == KQ_LOC_FILENAME) {
    value.u.attachVal->loc.u.filename = bytes != nullptr ? Text(bytes) : nullptr;
  } else {
    value.u.attachVal->loc.u.buf.buffer = bytes != nullptr ? Text(bytes) : nullptr;
    value.u.attachVal->loc.u.buf.length = length;
  }
  return value;
}

TEST(StructureCopyCases, AnAttachmentCopiesOnlyALocatorThatPointsAtSomething) {
  // Per case: the exported copy keeps a buffer locator only when it has both bytes and a non-zero
  // length, and a file name only when it is set; the adapter copy keeps the buffer or file-name
  // type even with nothing behind it; an unknown type becomes null in both.
  const struct {
    uint32_t locType;
    const char *bytes;
    uint32_t length;
    uint32_t exported, adapter;  // the copy's locator type in each family
  } cases[] = {
      {KQ_LOC_BUFFER, "abc", 3, KQ_LOC_BUFFER, KQ_LOC_BUFFER},
      {KQ_LOC_BUFFER, "abc", 0, KQ_LOC_NULL, KQ_LOC_NULL},
      {KQ_LOC_BUFFER, nullptr, 5, KQ_LOC_NULL, KQ_LOC_BUFFER},
      {KQ_LOC_FILENAME, "/tmp/a.txt", 0, KQ_LOC_FILENAME, KQ_LOC_FILENAME},
      {KQ_LOC_FILENAME, nullptr, 0, KQ_LOC_NULL, KQ_LOC_FILENAME},
      {7, nullptr, 0, KQ_LOC_NULL, KQ_LOC_NULL},
  };
  for (const auto &c : cases) {
    KQValueStruct source = Attachment(c.locType, c.bytes, c.length);
    KQValueStruct exported{};
    KQValueStruct adapter{};
    ASSERT_EQ(KQCopyValueStruct(&exported, &source), 0);
    ASSERT_EQ(kq::CopyValueStruct(&adapter, &source), 0);
    EXPECT_EQ(exported.u.attachVal->loc.locType, c.exported) << c.locType << " " << c.length;
    EXPECT_EQ(adapter.u.attachVal->loc.locType, c.adapter) << c.locType << " " << c.length;
    EXPECT_STREQ(exported.u.attachVal->name, "a.txt");
    // Only where a name exists can its separate ownership be checked.
    if (c.locType == KQ_LOC_FILENAME && c.bytes != nullptr) {
      // Each copy owns its own file name.
      EXPECT_NE(adapter.u.attachVal->loc.u.filename, source.u.attachVal->loc.u.filename);
      EXPECT_STREQ(adapter.u.attachVal->loc.u.filename, c.bytes);
    }
    FreeKQValueStruct(&source, 0);  // before the copies: they must not need it
    FreeKQValueStruct(&exported, 0);
    FreeKQValueStruct(&adapter, 0);
  }
}

TEST(StructureCopyCases, ValuesHeldInPlaceAllocateNothing) {
  if (!CountingAllocatorScope::CountsStructureMemory()) GTEST_SKIP();
  KQValueStruct integer{};
  integer.dataType = KQ_DATA_TYPE_INTEGER;
  integer.u.intVal = -7;
  // A text value with a null text: nothing to duplicate.
  KQValueStruct noText{};
  noText.dataType = KQ_DATA_TYPE_CHAR;
  for (const KQValueStruct *source : {&integer, &noText}) {
    CountingAllocatorScope scope;
    KQValueStruct copy{};
    ASSERT_EQ(KQCopyValueStruct(&copy, source), 0);
    EXPECT_EQ(scope.allocations(), 0u);
    // With nothing allocated, the copy must equal the source byte for byte.
    EXPECT_EQ(std::memcmp(&copy, source, sizeof copy), 0);
  }
}

TEST(StructureCopyCases, ACurrencyValueCopiesEachFunctionalCurrency) {
  KQCurrencyStruct source{};
  source.value = Text("10.00");
  std::strcpy(source.currencyCode, "EUR");
  source.funcList = FilledList<KQFuncCurrencyList>(3);
  const char *values[] = {"1.00", "2.00", "3.00"};
  for (int i = 0; i < 3; ++i) {
    source.funcList.items[i].value = Text(values[i]);
    std::strcpy(source.funcList.items[i].currencyCode, i == 0 ? "USD" : "GBP");
  }
  KQCurrencyStruct copy{};
  // Each functional currency's value must be a fresh string with the same text, and each code must
  // match.
  ASSERT_EQ(KQCopyCurrencyStruct(&copy, &source), 0);
  ASSERT_EQ(copy.funcList.numItems, 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(copy.funcList.items[i].value, source.funcList.items[i].value);
    EXPECT_STREQ(copy.funcList.items[i].value, values[i]);
    EXPECT_STREQ(copy.funcList.items[i].currencyCode, source.funcList.items[i].currencyCode);
  }
  // False releases the members only; both structures live on the stack.
  kq::memory::Release(&source, false);
  kq::memory::Release(&copy, false);
}

// ------------------------------------------------------------ menus

KQCharMenuItemStruct Item(const char *label, uint32_t kind) {
  KQCharMenuItemStruct item{};
  std::strcpy(item.label, label);
  item.item.itemType = kind;
  // Only kind 1 carries a value text, a copy of the label; other kinds carry no member that is set
  // here.
  if (kind == 1) item.item.u.value = Text(label);
  return item;
}

TEST(StructureCopyCases, AMenuOfAnUnknownKindIsRefusedAndLeftEmpty) {
  KQCharMenuStruct unknown{};
  unknown.menuType = 7;
  KQCharMenuStruct copy{};
  copy.menuType = 3;
  // Status 206 for the unknown menu type, and the destination's earlier menuType of 3 is reset to
  // 0, so a failed copy never keeps old contents.
  EXPECT_EQ(KQCopyCharMenuStruct(&copy, &unknown), 206);
  EXPECT_EQ(copy.menuType, 0u);

  // A list menu whose second item is of an unknown kind: nothing is kept.
  KQCharMenuStruct list{};
  list.menuType = 1;
  list.u.menuList = FilledList<KQCharMenuList>(3);
  list.u.menuList.items[0] = Item("first", 1);
  list.u.menuList.items[1] = Item("second", 3);
  list.u.menuList.items[2] = Item("third", 1);
  // An unknown item kind gives 131 and leaves the whole destination zero, the first item's copy
  // included.
  EXPECT_EQ(KQCopyCharMenuStruct(&copy, &list), 131);
  EXPECT_TRUE(AllZero(&copy, sizeof copy));

  // A sub-menu of an unknown kind fails the whole menu.
  list.u.menuList.items[1].item.itemType = 2;
  list.u.menuList.items[1].item.u.childMenu = Zeroed<KQCharMenuStruct>();
  list.u.menuList.items[1].item.u.childMenu->menuType = 9;
  // The sub-menu's own status, 206, comes back through the item and the list.
  EXPECT_EQ(KQCopyCharMenuStruct(&copy, &list), 206);
  // With type 0 the sub-menu is accepted, so the whole list copies with its three items.
  list.u.menuList.items[1].item.u.childMenu->menuType = 0;
  EXPECT_EQ(KQCopyCharMenuStruct(&copy, &list), 0);
  EXPECT_EQ(copy.u.menuList.numItems, 3u);
  FreeKQCharMenuStruct(&copy, 0);
  FreeKQCharMenuStruct(&list, 0);

  KQCharMenuItemStruct item = Item("odd", 4);
  KQCharMenuItemStruct itemCopy{};
  // A single item of an unknown kind is refused on its own with the same 131 and a zeroed
  // destination.
  EXPECT_EQ(KQCopyCharMenuItemStruct(&itemCopy, &item), 131);
  EXPECT_TRUE(AllZero(&itemCopy, sizeof itemCopy));
}

// ------------------------------------------------------------ the converters' copies

TEST(StructureCopyCases, TheConvertersCopiesReportTheirOwnStatuses) {
  if (!CountingAllocatorScope::CountsStructureMemory()) GTEST_SKIP();
  KQFieldAssignList assignments = FilledList<KQFieldAssignList>(2);
  KQMacroParmList parameters = FilledList<KQMacroParmList>(1);
  parameters.items[0].value = Text("value");
  // The index picks which allocation of the copy fails; each case must return its family's status,
  // 154 from the converters' own copies and 300 from the exported one.
  for (const auto &[name, copy, failing, status] :
       {std::tuple{"field assignments", std::function<int()>([&] {
                     KQFieldAssignList d{};
                     const int s = kq::CopyFieldAssignList(&d, &assignments);
                     kq::memory::Release(&d, false);
                     return s;
                   }),
                   0, 154},
        std::tuple{"macro parameter value", std::function<int()>([&] {
                     KQMacroParmList d{};
                     const int s = kq::CopyMacroParmList(&d, &parameters);
                     kq::memory::Release(&d, false);
                     return s;
                   }),
                   1, 154},
        std::tuple{"exported field assignments", std::function<int()>([&] {
                     KQFieldAssignList d{};
                     const int s = KQCopyFieldAssignList(&d, &assignments);
                     kq::memory::Release(&d, false);
                     return s;
                   }),
                   0, 300}}) {
    CountingAllocatorScope scope;
    scope.FailAllocation(failing);
    EXPECT_EQ(copy(), status) << name;
    // Nothing the copy allocated before the failure may stay live.
    EXPECT_EQ(scope.live(), 0u) << name;
  }
  kq::memory::Release(&assignments, false);
  kq::memory::Release(&parameters, false);
}

TEST(StructureCopyCases, AnUnknownAutomationDataKindFailsOnlyTheConvertersCopy) {
  KQCOMValueStruct value{};
  value.valueData.valueType = 3;
  KQCOMValueStruct copy{};
  // The converter's copy refuses automation data of kind 3 with 310 and leaves its destination
  // zero.
  EXPECT_EQ(kq::CopyCOMValueStruct(&copy, &value), 310);
  EXPECT_TRUE(AllZero(&copy, sizeof copy));

  KQActiveLinkActionStruct action{};
  action.action = 9;
  action.u.automation.methodList = FilledList<KQCOMMethodList>(1);
  action.u.automation.methodList.items[0].methodValue = value;
  KQActiveLinkActionStruct actionCopy{};
  // Inside an action of type 9 the exported copy succeeds and carries the kind 3 value over
  // unchanged.
  EXPECT_EQ(KQCopyActiveLinkActionStruct(&actionCopy, &action), 0);
  EXPECT_EQ(actionCopy.u.automation.methodList.items[0].methodValue.valueData.valueType, 3u);
  FreeKQActiveLinkActionStruct(&actionCopy, 0);
  FreeKQActiveLinkActionStruct(&action, 0);
}

// ------------------------------------------------------------ definitions

TEST(StructureCopyCases, DisplayPropertiesCommonToAllViewsAreCopied) {
  KQDisplayInstanceList source{};
  source.commonProps = FilledList<KQPropList>(1);
  source.commonProps.items[0].fieldId = 20;
  source.commonProps.items[0].value.dataType = KQ_DATA_TYPE_CHAR;
  source.commonProps.items[0].value.u.charVal = Text("Label");
  KQDisplayInstanceList copy{};
  ASSERT_EQ(KQCopyDisplayInstanceList(&copy, &source), 0);
  ASSERT_EQ(copy.commonProps.numItems, 1u);
  EXPECT_STREQ(copy.commonProps.items[0].value.u.charVal, "Label");
  // No views were given, so the copy has no instances, only the common properties.
  EXPECT_EQ(copy.instances.numItems, 0u);
  FreeKQDisplayInstanceList(&copy, 0);
  FreeKQDisplayInstanceList(&source, 0);
}

TEST(StructureCopyCases, FieldDefinitionsSurviveTheWayToTheXmlLayoutAndBack) {
  kq::test::FakeWireSession session(65, 65);
  const auto &fieldLayout = Layout("KQFieldInfoList");
  const auto &exportLayout = Layout("KQExportFieldInfoList");
  // Each seed builds a different sample list; the trip to the export layout and back must give
  // back the same encoding.
  for (uint32_t seed = 0; seed < kSeeds; ++seed) {
    auto *fields = static_cast<KQFieldInfoList *>(NewSample(fieldLayout, seed));
    KQExportFieldInfoList exported{};
    KQFieldInfoList back{};
    ASSERT_EQ(kq::ConvertFieldInfoListToExportFieldInfoList(&exported, fields), 0);
    for (uint32_t i = 0; i < exported.numItems; ++i) {
      // The trip adds no extra permissions, and keeps the items in order with their field ids.
      EXPECT_EQ(exported.items[i].extraPermList.numItems, 0u);
      EXPECT_EQ(exported.items[i].fieldId, fields->items[i].fieldId);
    }
    ASSERT_EQ(kq::ConvertExportFieldInfoListToFieldInfoList(&back, &exported), 0);
    EXPECT_EQ(Encoding(fieldLayout, &back), Encoding(fieldLayout, fields)) << seed;
    (void)exportLayout;
    FreeKQExportFieldInfoList(&exported, 0);
    FreeKQFieldInfoList(&back, 0);
    // 1 also frees the list itself, which the sample allocated on the heap; the other two live on
    // the stack.
    FreeKQFieldInfoList(fields, 1);
  }
  // With both pointers null the conversion returns 0.
  EXPECT_EQ(kq::ConvertFieldInfoListToExportFieldInfoList(nullptr, nullptr), 0);
}

}  // namespace
