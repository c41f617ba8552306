// Release functions: every type, fully populated, leaves nothing behind;
// the shells left with the flag false read as documented, also where a
// release deliberately leaves a pointer in place.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "memory/memory_registry.h"
#include "memory/structure_memory.h"
#include "memory_fixture.h"
#include "support/counting_allocator.h"

namespace {

using namespace kq::test::memory;
using kq::test::CountingAllocatorScope;

// Pointer lists whose items are records the caller owns: the release takes
// what the records own, not the records.
const std::set<std::string> kCallerOwnedItems = {"KQValuePtrList", "KQPermissionListPtrList",
                                                 "KQFieldLimitPtrList",
                                                 "KQDisplayInstanceListPtrList"};

// Releases that leave count and array pointer in place with the flag false
// (the server-side menu: those of its qualifier list).
const std::set<std::string> kKeepCountAndArray = {"FreeKQQualifierList", "FreeKQReferenceTypeList",
                                                  "FreeKQContainerOwnerObjListList",
                                                  "FreeKQCharMenuSSStruct"};

struct PointerList {
  uint32_t numItems;
  void **items;
};

// Releases a sample of the layout with the release function, then frees the
// item records of a caller-owned pointer list; afterwards the scope holds
// only what `kept` says (the object itself, when the flag was false).
template <class ReleaseFunction>
void ReleaseSample(const char *what, const kq::wire::LayoutInfo &layout, uint32_t seed, bool flag,
                   ReleaseFunction release) {
  CountingAllocatorScope scope;
  void *object = NewSample(layout, seed);
  ASSERT_NE(object, nullptr);
  std::vector<void *> records;
  if (kCallerOwnedItems.count(layout.name) != 0) {
    const auto *list = static_cast<PointerList *>(object);
    for (uint32_t i = 0; i < list->numItems; ++i) records.push_back(list->items[i]);
  }
  release(object, flag);
  for (void *record : records) kq::rpc::Release(record);
  if (!CountingAllocatorScope::CountsStructureMemory()) {
    if (!flag) kq::rpc::Release(object);
    return;  // LeakSanitizer still checks at exit
  }
  EXPECT_EQ(scope.live(), flag ? 0u : 1u) << what << " seed " << seed;
  if (!flag) kq::rpc::Release(object);
}

TEST(StructureRelease, EveryExportedReleaseLeavesNothingOfAPopulatedStructure) {
  kq::test::FakeWireSession session(65, 65);
  for (size_t i = 0; i < kq::memory::kReleaseFunctionCount; ++i) {
    const auto &entry = kq::memory::kReleaseFunctions[i];
    const auto &layout = Layout(entry.layout);
    for (uint32_t seed = 0; seed < kSeeds; ++seed) {
      for (const bool flag : {true, false}) {
        ReleaseSample(entry.name, layout, seed, flag, [&](void *object, bool freeStruct) {
          entry.release(object, freeStruct ? 1 : 0);
          // A shell may be released again, unless the release left a
          // released array in place.
          if (!freeStruct && kKeepCountAndArray.count(entry.name) == 0) entry.release(object, 0);
        });
      }
    }
  }
}

TEST(StructureRelease, EveryTypeThatOwnsMemoryIsReleasedWhole) {
  kq::test::FakeWireSession session(65, 65);
  for (size_t i = 0; i < kq::memory::kOwningTypeCount; ++i) {
    const auto &type = kq::memory::kOwningTypes[i];
    for (uint32_t seed = 0; seed < kSeeds; ++seed)
      ReleaseSample(type.layout, Layout(type.layout), seed, true, type.release);
  }
}

// ------------------------------------------------------------ values

TEST(StructureRelease, AValueReleasedWithTheFlagFalseReadsAsNull) {
  KQValueStruct integer{};
  integer.dataType = KQ_DATA_TYPE_INTEGER;
  integer.u.intVal = 42;
  FreeKQValueStruct(&integer, 0);
  EXPECT_EQ(integer.dataType, KQ_DATA_TYPE_NULL);
  EXPECT_EQ(integer.u.intVal, 0);

  KQValueStruct currency{};
  currency.dataType = KQ_DATA_TYPE_CURRENCY;
  currency.u.currencyVal = Zeroed<KQCurrencyStruct>();
  currency.u.currencyVal->value = Text("12.50");
  currency.u.currencyVal->funcList.numItems = 2;
  currency.u.currencyVal->funcList.items = Zeroed<KQFuncCurrencyStruct>(2);
  currency.u.currencyVal->funcList.items[0].value = Text("10.00");
  currency.u.currencyVal->funcList.items[1].value = Text("11.00");
  FreeKQValueStruct(&currency, 0);
  EXPECT_EQ(currency.dataType, KQ_DATA_TYPE_NULL);
  EXPECT_EQ(currency.u.currencyVal, nullptr);

  FreeKQValueStruct(nullptr, 1);
}

// A list of count 0 owns no array, whatever its pointer says (freeing one
// not on the heap would show under ASan).
TEST(StructureRelease, ListsOfCountZeroLeaveTheirArraysAlone) {
  unsigned char bytes[4] = {};
  KQByteList byteList{0, 0, bytes};
  FreeKQByteList(&byteList, 0);
  EXPECT_EQ(byteList.bytes, nullptr);

  KQStatusStruct statuses[1] = {};
  KQStatusList statusList{0, statuses};
  FreeKQStatusList(&statusList, 0);
  EXPECT_EQ(statusList.items, nullptr);
}

TEST(StructureRelease, AnAttachmentShellHasNoNameSizesOrLocator) {
  KQAttachStruct attachment{};
  attachment.name = Text("report");
  attachment.origSize = 10;
  attachment.compSize = 7;
  attachment.loc.locType = KQ_LOC_BUFFER;
  attachment.loc.u.buf.length = 3;
  attachment.loc.u.buf.buffer = Text("abc");
  FreeKQAttachStruct(&attachment, 0);
  EXPECT_EQ(attachment.name, nullptr);
  EXPECT_EQ(attachment.origSize, 0);
  EXPECT_EQ(attachment.compSize, 0);
  EXPECT_EQ(attachment.loc.locType, KQ_LOC_NULL);
  EXPECT_EQ(attachment.loc.u.buf.buffer, nullptr);
  EXPECT_EQ(attachment.loc.u.buf.length, 0u);
}

// ------------------------------------------------------------ qualifiers and assignments

KQQualifierStruct *Relation(KQFieldValueOrArithStruct left, KQFieldValueOrArithStruct right) {
  auto *node = Zeroed<KQQualifierStruct>();
  node->operation = 4;
  node->u.relOp = Zeroed<KQRelOpStruct>();
  node->u.relOp->operation = 1;
  node->u.relOp->left = left;
  node->u.relOp->right = right;
  return node;
}

// The same node held in place (in a list or as a member).
KQQualifierStruct InPlace(KQQualifierStruct *node) {
  KQQualifierStruct copy = *node;
  std::free(node);
  return copy;
}

KQFieldValueOrArithStruct CharOperand(const char *text) {
  KQFieldValueOrArithStruct operand{};
  operand.tag = 2;
  operand.u.value.dataType = KQ_DATA_TYPE_CHAR;
  operand.u.value.u.charVal = Text(text);
  return operand;
}

TEST(StructureRelease, AQualifierTreeIsReleasedByOneCall) {
  // AND(NOT(field = "x"), value set < arithmetic)
  KQFieldValueOrArithStruct field{};
  field.tag = 1;
  field.u.fieldId = 8;
  auto *notNode = Zeroed<KQQualifierStruct>();
  notNode->operation = 3;
  notNode->u.notQual = Relation(field, CharOperand("x"));

  KQFieldValueOrArithStruct valueSet{};
  valueSet.tag = 5;
  valueSet.u.valueSet.numItems = 1;
  valueSet.u.valueSet.items = Zeroed<KQValueStruct>();
  valueSet.u.valueSet.items[0].dataType = KQ_DATA_TYPE_DIARY;
  valueSet.u.valueSet.items[0].u.diaryVal = Text("diary");
  KQFieldValueOrArithStruct arithmetic{};
  arithmetic.tag = 3;
  arithmetic.u.arithOp = Zeroed<KQArithOpStruct>();
  arithmetic.u.arithOp->operation = 6;  // negation: the left operand is there all the same
  arithmetic.u.arithOp->left = CharOperand("left");
  arithmetic.u.arithOp->right = CharOperand("right");

  auto *root = Zeroed<KQQualifierStruct>();
  root->operation = 1;
  root->u.andor.left = notNode;
  root->u.andor.right = Relation(valueSet, arithmetic);
  FreeKQQualifierStruct(root, 1);  // leaks show under LeakSanitizer
}

TEST(StructureRelease, AnOperandKeepsItsTagAndLosesItsPointers) {
  KQFieldValueOrArithStruct currency{};
  currency.tag = 54;
  currency.u.currencyField = Zeroed<KQCurrencyPartStruct>();
  FreeKQFieldValueOrArithStruct(&currency, 0);
  EXPECT_EQ(currency.tag, 54u);
  EXPECT_EQ(currency.u.currencyField, nullptr);

  KQFieldValueOrArithStruct query{};
  query.tag = 53;
  query.u.queryValue = Zeroed<KQQueryValueStruct>();
  query.u.queryValue->qualifier = Relation(CharOperand("a"), CharOperand("b"));
  FreeKQFieldValueOrArithStruct(&query, 0);
  EXPECT_EQ(query.tag, 53u);
  EXPECT_EQ(query.u.queryValue, nullptr);

  // What an operand holds in place stays: it still names the same field,
  // status and variable.
  KQFieldValueOrArithStruct field{};
  field.tag = 1;
  field.u.fieldId = 8;
  FreeKQFieldValueOrArithStruct(&field, 0);
  EXPECT_EQ(field.tag, 1u);
  EXPECT_EQ(field.u.fieldId, 8u);
  KQFieldValueOrArithStruct variable{};
  variable.tag = 52;
  variable.u.variable = 3;
  FreeKQFieldValueOrArithStruct(&variable, 0);
  EXPECT_EQ(variable.tag, 52u);
  EXPECT_EQ(variable.u.variable, 3u);

  KQRelOpStruct relation{};
  relation.operation = 5;
  relation.left = CharOperand("l");
  relation.right.tag = 4;
  relation.right.u.statHistory = KQStatHistoryValue{2, 1};
  FreeKQRelOpStruct(&relation, 0);
  EXPECT_EQ(relation.operation, 5u);
  EXPECT_EQ(relation.left.tag, 2u);
  EXPECT_EQ(relation.left.u.value.dataType, KQ_DATA_TYPE_NULL);
  EXPECT_EQ(relation.right.tag, 4u);
  EXPECT_EQ(relation.right.u.statHistory.enumVal, 2u);
  EXPECT_EQ(relation.right.u.statHistory.userOrTime, 1u);
}

TEST(StructureRelease, AnAssignmentFieldShellNamesAPlainField) {
  KQAssignFieldStruct field{};
  field.qualifier = InPlace(Relation(CharOperand("a"), CharOperand("b")));
  field.dataField.tag = 6;
  field.dataField.u.currencyField = Zeroed<KQCurrencyPartStruct>();
  FreeKQAssignFieldStruct(&field, 0);
  EXPECT_EQ(field.dataField.tag, 1u);
  EXPECT_EQ(field.dataField.u.currencyField, nullptr);
  EXPECT_EQ(field.qualifier.operation, 0u);
  // A plain field stays the same field.
  field.dataField.u.fieldId = 7;
  FreeKQAssignFieldStruct(&field, 0);
  EXPECT_EQ(field.dataField.tag, 1u);
  EXPECT_EQ(field.dataField.u.fieldId, 7u);

  KQAssignSQLStruct sql{};
  std::strcpy(sql.server, "server");
  sql.sqlCommand = Text("SELECT 1");
  FreeKQAssignSQLStruct(&sql, 0);
  EXPECT_EQ(sql.server[0], '\0');
  EXPECT_EQ(sql.sqlCommand, nullptr);
}

// ------------------------------------------------------------ shells of the exceptions

TEST(StructureRelease, TheReleasesThatKeepCountAndArrayKeepThem) {
  KQQualifierList qualifiers{2, Zeroed<KQQualifierStruct>(2)};
  qualifiers.items[1] = InPlace(Relation(CharOperand("a"), CharOperand("b")));
  KQQualifierStruct *const array = qualifiers.items;
  FreeKQQualifierList(&qualifiers, 0);
  EXPECT_EQ(qualifiers.numItems, 2u);
  EXPECT_EQ(qualifiers.items, array);

  // The qualifier list frees its array whatever the count says (a leak
  // would show under LeakSanitizer), and so does the push-fields list.
  KQQualifierList countless{0, Zeroed<KQQualifierStruct>(1)};
  FreeKQQualifierList(&countless, 0);
  KQPushFieldsList pushes{0, Zeroed<KQPushFieldsStruct>(1)};
  FreeKQPushFieldsList(&pushes, 0);
  EXPECT_EQ(pushes.items, nullptr);

  KQReferenceTypeList types{3, Zeroed<int32_t>(3)};
  int32_t *const typesArray = types.items;
  FreeKQReferenceTypeList(&types, 0);
  EXPECT_EQ(types.numItems, 3u);
  EXPECT_EQ(types.items, typesArray);

  // The container-type list is the same shape and empties its shell.
  KQContainerTypeList containers{3, Zeroed<int32_t>(3)};
  FreeKQContainerTypeList(&containers, 0);
  EXPECT_EQ(containers.numItems, 0u);
  EXPECT_EQ(containers.items, nullptr);
}

TEST(StructureRelease, TheAdvancedNotifyBlockIsReleasedThroughItsPointer) {
  KQFilterActionNotifyAdvanced *none = nullptr;
  FreeKQFilterActionNotifyAdvanced(&none, 1);
  FreeKQFilterActionNotifyAdvanced(nullptr, 1);

  auto *block = Zeroed<KQFilterActionNotifyAdvanced>();
  block->from = Text("from");
  block->contentTemplate = Text("template");
  KQFilterActionNotifyAdvanced *pointer = block;
  FreeKQFilterActionNotifyAdvanced(&pointer, 1);
  EXPECT_EQ(pointer, nullptr);

  // With the flag false the texts go and the block keeps its pointers.
  block = Zeroed<KQFilterActionNotifyAdvanced>();
  block->from = Text("from");
  char *const from = block->from;
  pointer = block;
  FreeKQFilterActionNotifyAdvanced(&pointer, 0);
  EXPECT_EQ(pointer, block);
  EXPECT_EQ(block->from, from);
  std::free(block);
}

TEST(StructureRelease, ANotifyActionReleasesItsFieldListWhateverItsType) {
  for (const uint32_t listType : {1u, 2u}) {
    auto *action = Zeroed<KQFilterActionStruct>();
    action->action = 1;
    KQFilterActionNotify &notify = action->u.notify;
    notify.user = Text("user");
    notify.notifyText = Text("text");
    notify.subjectText = Text("subject");
    notify.fieldIdListType = listType;
    notify.fieldIdList.numItems = 2;
    notify.fieldIdList.items = Zeroed<KQInternalId>(2);
    notify.notifyAdvanced = Zeroed<KQFilterActionNotifyAdvanced>();
    notify.notifyAdvanced->mailboxName = Text("mailbox");
    FreeKQFilterActionStruct(action, 1);
  }
}

TEST(StructureRelease, FieldLimitsReleaseWhatTheirDataTypeHolds) {
  KQFieldLimitStruct bitmask{};
  bitmask.dataType = KQ_DATA_TYPE_BITMASK;
  bitmask.u.enumLimits.listStyle = 3;
  bitmask.u.enumLimits.u.queryList.qualifier =
      InPlace(Relation(CharOperand("a"), CharOperand("b")));
  FreeKQFieldLimitStruct(&bitmask, 0);
  EXPECT_EQ(bitmask.dataType, 0u);

  KQFieldLimitStruct integer{};
  integer.dataType = KQ_DATA_TYPE_INTEGER;
  integer.u.intLimits.x = 5;
  FreeKQFieldLimitStruct(&integer, 0);
  EXPECT_EQ(integer.dataType, 0u);
}

TEST(StructureRelease, AValuePointerListKeepsTheCallersValueRecords) {
  KQValueStruct first{};
  first.dataType = KQ_DATA_TYPE_CHAR;
  first.u.charVal = Text("first");
  KQValueStruct second{};
  second.dataType = KQ_DATA_TYPE_INTEGER;
  second.u.intVal = 3;
  auto *list = Zeroed<KQValuePtrList>();
  list->numItems = 3;
  list->items = Zeroed<KQValueStruct *>(3);
  list->items[0] = &first;  // records on the stack: freeing one would show
  list->items[2] = &second;
  FreeKQValuePtrList(list, 1);
  EXPECT_EQ(first.dataType, KQ_DATA_TYPE_NULL);
  EXPECT_EQ(first.u.charVal, nullptr);

  // A text pointer list owns its texts.
  KQTextStringList texts{2, Zeroed<char *>(2)};
  texts.items[1] = Text("help");
  FreeKQTextStringList(&texts, 0);
  EXPECT_EQ(texts.numItems, 0u);
}

// Names that share one shape behave alike.
TEST(StructureRelease, ListsOfOneShapeReleaseAlike) {
  KQNameList names{2, Zeroed<KQNameType>(2)};
  KQSortList sorts{2, Zeroed<KQPermissionStruct>(2)};
  FreeKQNameList(&names, 0);
  FreeKQSortList(&sorts, 0);
  EXPECT_EQ(names.numItems, sorts.numItems);
  EXPECT_EQ(names.items, nullptr);
  EXPECT_EQ(sorts.items, nullptr);
  // Two plain lists the protocol never carries: the array goes, the list
  // stays empty or goes too.
  KQDisplayList display{3, Zeroed<uint32_t>(3)};
  FreeKQDisplayList(&display, 0);
  EXPECT_EQ(display.numItems, 0u);
  EXPECT_EQ(display.items, nullptr);
  auto *hosts = Zeroed<KQHostIDTypeList>();
  *hosts = KQHostIDTypeList{2, Zeroed<uint32_t>(2)};
  FreeKQHostIDTypeList(hosts, 1);

  KQServerInfoList settings{1, Zeroed<KQServerInfoStruct>()};
  settings.items[0].value.dataType = KQ_DATA_TYPE_CHAR;
  settings.items[0].value.u.charVal = Text("9.1");
  KQFieldValueList values{1, Zeroed<KQFieldValueStruct>()};
  values.items[0].value = settings.items[0].value;
  values.items[0].value.u.charVal = Text("9.1");
  FreeKQServerInfoList(&settings, 0);
  FreeKQFieldValueList(&values, 0);
  EXPECT_EQ(settings.numItems, values.numItems);
}

// ------------------------------------------------------------ menus

KQCharMenuStruct *ListMenu(const char *label, const char *value) {
  auto *menu = Zeroed<KQCharMenuStruct>();
  menu->menuType = 1;
  menu->u.menuList.numItems = 1;
  menu->u.menuList.items = Zeroed<KQCharMenuItemStruct>();
  std::strcpy(menu->u.menuList.items[0].label, label);
  menu->u.menuList.items[0].item.itemType = 1;
  menu->u.menuList.items[0].item.u.value = Text(value);
  return menu;
}

TEST(StructureRelease, MenuListsReleaseEveryMenuAndItsItems) {
  auto *list = Zeroed<KQCharMenuStructList>();
  list->numItems = 2;
  list->items = Zeroed<KQCharMenuStruct>(2);
  for (uint32_t i = 0; i < 2; ++i) {
    KQCharMenuStruct *menu = ListMenu("label", "value");
    list->items[i] = *menu;
    std::free(menu);
  }
  // An item holding a sub-menu.
  auto &item = list->items[1].u.menuList.items[0].item;
  std::free(item.u.value);
  item.itemType = 2;
  item.u.childMenu = ListMenu("child", "child value");
  FreeKQCharMenuStructList(list, 1);
}

TEST(StructureRelease, FreeListKQCharMenuStructEmptiesAListMenu) {
  KQCharMenuStruct *menu = ListMenu("a", "b");
  FreeListKQCharMenuStruct(menu, 0);
  EXPECT_EQ(menu->menuType, 0u);
  EXPECT_EQ(menu->u.menuList.numItems, 0u);
  EXPECT_EQ(menu->u.menuList.items, nullptr);
  FreeListKQCharMenuStruct(menu, 1);

  // Another kind of menu is left as it is, or released whole.
  auto *file = Zeroed<KQCharMenuStruct>();
  file->menuType = 3;
  file->u.menuFile.filename = Text("menu.txt");
  FreeListKQCharMenuStruct(file, 0);
  EXPECT_EQ(file->menuType, 3u);
  EXPECT_NE(file->u.menuFile.filename, nullptr);
  FreeListKQCharMenuStruct(file, 1);

  KQCharMenuItemStruct kept{};
  std::strcpy(kept.label, "label");
  kept.item.itemType = 1;
  kept.item.u.value = Text("v");
  FreeKQCharMenuItemStruct(&kept, 0);
  EXPECT_TRUE(AllZero(&kept, sizeof kept));
}

}  // namespace
