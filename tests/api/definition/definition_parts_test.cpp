// The pieces the definition calls share, without a server: name lists
// between counted texts and 255-byte names, text lists from counted texts,
// archive settings on the wire, names copied into caller buffers, and the
// requests of the calls on several fields (with every allocation failing in
// turn).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/definition/definition_parts_support.h"
#include "api/definition/multiple_fields_request.h"
#include "api/definition/name_lists.h"
#include "api/definition/tagged_pointer_list.h"
#include "kq/release.h"
#include "kq/structure_memory.h"
#include "platform/rpc_runtime.h"
#include "session/status/message_numbers.h"
#include "support/counting_allocator.h"

namespace kq::test {
namespace {

using namespace kq::api::definition;

// A counted text list as a reply brings it: every text on the runtime's heap,
// with the length word given (a null text for length 0 when `absent`). Under
// a failing allocator a list or text that cannot be made is left out.
struct ReplyTexts {
  KQCountedStringList list{};
  ReplyTexts(const std::vector<std::pair<uint32_t, std::string>> &items, bool absent = false) {
    list.items = static_cast<KQCountedString *>(
        rpc::AllocateZeroed(std::max<size_t>(items.size(), 1) * sizeof(KQCountedString)));
    if (list.items == nullptr) return;
    list.numItems = static_cast<uint32_t>(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      if (absent && items[i].first == 0) continue;
      list.items[i].text = static_cast<char *>(rpc::AllocateZeroed(items[i].second.size() + 1));
      if (list.items[i].text == nullptr) continue;
      list.items[i].length = items[i].first;
      std::memcpy(list.items[i].text, items[i].second.data(), items[i].second.size());
    }
  }
  ~ReplyTexts() { FreeTaggedPointerList(&list, false); }
};

// A length word counts the terminating NUL, so 254 is the longest word accepted and 255 fails the
// whole list.
TEST(NameLists, UnpackTakesNamesUpTo254Characters) {
  const std::string longest(253, 'x');  // 253 characters and the NUL: length word 254
  const struct {
    const char *what;
    std::vector<std::pair<uint32_t, std::string>> items;
    int result;
    std::vector<std::string> names;
  } cases[] = {
      {"nothing", {}, 0, {}},
      {"one character and an empty name", {{2, "a"}, {0, ""}}, 0, {"a", ""}},
      {"a length word of 254", {{254, longest}}, 0, {longest}},
      // A server that counts the NUL of a 254-character name sends 255.
      {"a length word of 255", {{1, ""}, {255, std::string(254, 'y')}}, KQ_ERROR_NAME_TOO_LONG, {}},
  };
  // Each case builds its own reply list on the runtime's heap and unpacks it into a fresh output.
  for (const auto &c : cases) {
    ReplyTexts in(c.items);
    // The output starts with a count of 7 and no array, so the count checks below show that
    // unpacking overwrites whatever the caller's list held.
    KQNameList out{7, nullptr};
    EXPECT_EQ(UnpackNameList(&in.list, &out), c.result) << c.what;
    // Unpacking consumes the reply in success and in failure alike: its count is 0 afterwards, and
    // the destructor of ReplyTexts then has nothing left to release.
    EXPECT_EQ(in.list.numItems, 0u) << c.what;
    // In the failing case the expected names are empty, so the valid first element is dropped too
    // and the output holds 0 names.
    ASSERT_EQ(out.numItems, c.names.size()) << c.what;
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(out.items[i], c.names[i]) << c.what;
    FreeKQNameList(&out, 0);
  }
}

// Packing adds one for the NUL, so "a" has the length word 2 and "" has 1; unpacking those words
// gives back the same two names.
TEST(NameLists, PackCountsTheNulAndUnpacksToTheSameNames) {
  KQNameType names[2] = {"a", ""};
  KQNameList list{2, names};
  KQCountedStringList packed{};
  ASSERT_EQ(PackNameList(&list, &packed), 0);
  ASSERT_EQ(packed.numItems, 2u);
  EXPECT_EQ(packed.items[0].length, 2u);
  EXPECT_STREQ(packed.items[0].text, "a");
  EXPECT_EQ(packed.items[1].length, 1u);
  EXPECT_STREQ(list.items[0], "a");  // the caller's names stay as they were

  // The packed list read back as a reply would bring it.
  ReplyTexts reply({{packed.items[0].length, packed.items[0].text},
                    {packed.items[1].length, packed.items[1].text}});
  KQNameList back{};
  ASSERT_EQ(UnpackNameList(&reply.list, &back), 0);
  ASSERT_EQ(back.numItems, 2u);
  EXPECT_STREQ(back.items[0], "a");
  EXPECT_STREQ(back.items[1], "");
  FreeKQNameList(&back, 0);
  ReleasePackedNameList(&packed);

  // The packed list can be reused after its release; a list of 0 names packs to a count of 0 and
  // no array.
  KQNameList empty{0, nullptr};
  EXPECT_EQ(PackNameList(&empty, &packed), 0);
  EXPECT_EQ(packed.numItems, 0u);
  EXPECT_EQ(packed.items, nullptr);
}

TEST(NameLists, EveryFailedAllocationLeavesNothingBehind) {
  KQNameType names[3] = {"first", "second", "third"};
  KQNameList list{3, names};
  // The lambda runs once for each allocation it makes, with that allocation failing in turn, so
  // every early exit of the conversions is reached.
  ForEachAllocationFailure([&](CountingAllocatorScope &scope) {
    KQCountedStringList packed{};
    const int packedResult = PackNameList(&list, &packed);
    // Running out of memory is the only failure allowed here, and then nothing may stay allocated.
    ASSERT_TRUE(packedResult == 0 || packedResult == KQ_ERROR_OUT_OF_MEMORY);
    if (packedResult != 0) {
      EXPECT_EQ(packed.items, nullptr);
      EXPECT_EQ(scope.live(), 0u);
      return;
    }
    ReleasePackedNameList(&packed);
    {
      // The reply itself is made through the same failing allocator, so it can come out with fewer
      // texts or with none.
      ReplyTexts reply({{6, "first"}, {7, "second"}});
      KQNameList out{};
      const int result = UnpackNameList(&reply.list, &out);
      EXPECT_TRUE(result == 0 || result == KQ_ERROR_OUT_OF_MEMORY);
      // Whatever the unpack result was, the reply must be emptied; the scope check below then
      // shows that the texts it owned were released.
      EXPECT_EQ(reply.list.numItems, 0u);
      FreeKQNameList(&out, 0);
    }
    EXPECT_EQ(scope.live(), 0u);
  });
}

// The form lists of workflow objects as a get-several reply brings them:
// each element's names given as (length word, text); an element without
// names is of type 0. Under a failing allocator what cannot be made is
// left out.
WorkflowConnectWireList ReplyFormLists(
    const std::vector<std::vector<std::pair<uint32_t, std::string>>> &elements) {
  WorkflowConnectWireList list{};
  // The buffer is zero-filled, so an element that is left out stays of type 0 with no name list.
  list.items = static_cast<WorkflowConnectWire *>(
      rpc::AllocateZeroed(elements.size() * sizeof(WorkflowConnectWire)));
  if (list.items == nullptr) return list;
  list.numItems = static_cast<uint32_t>(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].empty()) continue;
    // The type is set before the name list is allocated, so if that allocation fails the element
    // is of type 1 with a null name list.
    list.items[i].type = 1;
    auto *names =
        static_cast<KQCountedStringList *>(rpc::AllocateZeroed(sizeof(KQCountedStringList)));
    if (names == nullptr) continue;
    ReplyTexts texts(elements[i]);
    *names = texts.list;
    // The texts now belong to the wire list; emptying ReplyTexts keeps its destructor from
    // releasing them a second time.
    texts.list = KQCountedStringList{};
    list.items[i].u.schemaList = names;
  }
  return list;
}

// A caller's form list of two forms.
struct CallerForms {
  KQNameType names[2] = {"Orders", "Tickets"};
  KQNameList list{2, names};
  // Type 1 carries the name list in the schemaList member of the union.
  KQWorkflowConnectStruct forms{1, {&list}};
};

TEST(NameLists, FormListsPackForTheWireAndUnpackForTheCaller) {
  CallerForms caller;
  // The bindings refer to the members of caller, so the checks below look at the caller's own
  // structure after packing.
  auto &[names, list, forms] = caller;
  WorkflowConnectWire packed{};
  ASSERT_EQ(PackWorkflowConnectNames(&forms, &packed), 0);
  ASSERT_EQ(packed.type, 1u);
  ASSERT_NE(packed.u.schemaList, nullptr);
  ASSERT_EQ(packed.u.schemaList->numItems, 2u);
  // "Orders" has 6 characters and a NUL, so its length word is 7; "Tickets" gives 8.
  EXPECT_EQ(packed.u.schemaList->items[0].length, 7u);
  EXPECT_STREQ(packed.u.schemaList->items[1].text, "Tickets");
  EXPECT_EQ(packed.u.schemaList->items[1].length, 8u);
  // The caller's structure is read, never changed.
  EXPECT_EQ(forms.u.schemaList, &list);
  EXPECT_EQ(list.items, names);
  EXPECT_STREQ(names[1], "Tickets");
  // Releasing resets the packed element to type 0, and a null caller structure packs to that same
  // empty type 0 without error.
  ReleasePackedWorkflowConnect(&packed);
  EXPECT_EQ(packed.type, 0u);
  EXPECT_EQ(PackWorkflowConnectNames(nullptr, &packed), 0);
  EXPECT_EQ(packed.type, 0u);

  // One faulty element costs only its own names.
  WorkflowConnectWireList reply =
      ReplyFormLists({{{255, std::string(254, 'x')}}, {{7, "Orders"}, {1, ""}}, {}});
  KQWorkflowConnectList out{};
  // The too-long name is reported as the result, yet all three elements are still handed to the
  // caller.
  EXPECT_EQ(UnpackWorkflowConnectList(&reply, &out), KQ_ERROR_NAME_TOO_LONG);
  EXPECT_EQ(reply.numItems, 0u);
  EXPECT_EQ(reply.items, nullptr);
  ASSERT_EQ(out.numItems, 3u);
  EXPECT_EQ(out.items[0].type, 1u);
  ASSERT_NE(out.items[0].u.schemaList, nullptr);
  // The faulty element keeps its type 1 but gets an empty name list, while its neighbours get
  // their names.
  EXPECT_EQ(out.items[0].u.schemaList->numItems, 0u);
  ASSERT_NE(out.items[1].u.schemaList, nullptr);
  ASSERT_EQ(out.items[1].u.schemaList->numItems, 2u);
  EXPECT_STREQ(out.items[1].u.schemaList->items[0], "Orders");
  EXPECT_STREQ(out.items[1].u.schemaList->items[1], "");
  EXPECT_EQ(out.items[2].type, 0u);
  FreeKQWorkflowConnectList(&out, 0);
}

TEST(NameLists, FormListConversionsLeaveNothingBehindWhenMemoryRunsOut) {
  CallerForms caller;
  ForEachAllocationFailure([&](CountingAllocatorScope &scope) {
    WorkflowConnectWire packed{};
    const int packedResult = PackWorkflowConnectNames(&caller.forms, &packed);
    EXPECT_TRUE(packedResult == 0 || packedResult == KQ_ERROR_OUT_OF_MEMORY);
    // The release runs whether or not packing succeeded, so it must accept a partly built or empty
    // element.
    ReleasePackedWorkflowConnect(&packed);
    {
      WorkflowConnectWireList reply = ReplyFormLists({{{7, "Orders"}}, {}, {{8, "Tickets"}}});
      KQWorkflowConnectList out{};
      const int result = UnpackWorkflowConnectList(&reply, &out);
      EXPECT_TRUE(result == 0 || result == KQ_ERROR_OUT_OF_MEMORY);
      // The reply's array is taken over even when unpacking fails, leaving nothing for the test to
      // free.
      EXPECT_EQ(reply.items, nullptr);
      FreeKQWorkflowConnectList(&out, 0);
    }
    EXPECT_EQ(scope.live(), 0u);
  });
}

TEST(TaggedPointerLists, UnwrapGivesNullForAbsentItemsAndOwnsTheTexts) {
  KQTextStringList out{};
  // An empty list unwraps to an empty list with no array.
  KQCountedStringList none{};
  EXPECT_EQ(UnwrapPointerList(&out, &none), 0);
  EXPECT_EQ(out.numItems, 0u);
  EXPECT_EQ(out.items, nullptr);

  // An absent item with no text, and one whose decoder left an empty buffer.
  ReplyTexts absent({{5, "help"}, {0, ""}}, true);
  ASSERT_EQ(UnwrapPointerList(&out, &absent.list), 0);
  ASSERT_EQ(out.numItems, 2u);
  EXPECT_STREQ(out.items[0], "help");
  EXPECT_EQ(out.items[1], nullptr);
  EXPECT_EQ(absent.list.numItems, 0u);
  FreeKQTextStringList(&out, 0);

  // Here the item with length word 0 does have an empty buffer, and it still unwraps to null: the
  // length word decides, not the buffer.
  ReplyTexts buffered({{0, ""}, {6, "diary"}});
  ASSERT_EQ(UnwrapPointerList(&out, &buffered.list), 0);
  EXPECT_EQ(out.items[0], nullptr);
  EXPECT_STREQ(out.items[1], "diary");
  FreeKQTextStringList(&out, 0);
}

TEST(TaggedPointerLists, AFailedUnwrapReleasesTheTexts) {
  ForEachAllocationFailure([](CountingAllocatorScope &scope) {
    {
      ReplyTexts in({{2, "a"}, {2, "b"}});
      KQTextStringList out{};
      const int result = UnwrapPointerList(&out, &in.list);
      EXPECT_TRUE(result == 0 || result == KQ_ERROR_OUT_OF_MEMORY);
      // When the unwrap fails, the caller's list is left empty, yet the input is consumed in every
      // case.
      if (result != 0) {
        EXPECT_EQ(out.numItems, 0u);
      }
      EXPECT_EQ(in.list.numItems, 0u);
      FreeKQTextStringList(&out, 0);
    }
    // The list's release is counted only where structure memory is.
    if (CountingAllocatorScope::CountsStructureMemory()) {
      EXPECT_EQ(scope.live(), 0u);
    }
  });
}

TEST(ArchiveSettings, TypeTravelsInTwoMembersAndComesBackWhole) {
  const struct {
    uint32_t type;
    uint32_t wireType;
    uint32_t fromKind;
  } cases[] = {{0x61, 0x1, 3}, {0x21, 0x1, 1}, {0x44, 0x4, 2}, {0x2, 0x2, 0}, {0, 0, 0}};
  for (const auto &c : cases) {
    KQArchiveInfoStruct settings{};
    settings.enable = 1;
    settings.archiveType = c.type;
    std::strcpy(settings.archiveFrom, "Source");
    // A form name is set only when bit 0x1 is on, and only then is it checked on the way back.
    if (c.type & 1) std::strcpy(settings.archiveDest.u.formName, "Archive");
    const KQArchiveInfoStruct wire = SendArchive(settings);
    EXPECT_EQ(wire.archiveDest.type, c.wireType) << c.type;
    EXPECT_EQ(wire.archiveType, c.fromKind) << c.type;
    EXPECT_EQ(wire.enable, 1u);
    EXPECT_EQ(settings.archiveType, c.type);  // the caller's settings are not changed

    // ReceiveArchive gets a copy, so the wire value is kept apart from what comes back.
    KQArchiveInfoStruct received = wire;
    KQArchiveInfoStruct out{};
    ReceiveArchive(out, received);
    // The type comes back masked with 0x6F; each type in the cases has no bits outside that mask,
    // so every one comes back whole.
    EXPECT_EQ(out.archiveType, c.type & 0x6F) << c.type;
    if (c.type & 1) {
      EXPECT_STREQ(out.archiveDest.u.formName, "Archive");
    }
    EXPECT_STREQ(out.archiveFrom, "Source");
  }
}

TEST(NameCopies, KeepRoomForTheTerminator) {
  KQNameType full;
  std::memset(full, 'n', sizeof full);  // no NUL anywhere
  KQNameType out;
  // A name filling all 255 bytes with no NUL is cut to 254 characters so that a terminator fits.
  CopyName(out, full);
  EXPECT_EQ(std::strlen(out), 254u);
  KQNameType empty = "";
  // An empty name is replaced by the id written in decimal, while a name that is not empty is kept
  // and the id is ignored.
  CopyNameOrId(out, empty, 536870913u);
  EXPECT_STREQ(out, "536870913");
  KQNameType named = "Serial";
  CopyNameOrId(out, named, 9u);
  EXPECT_STREQ(out, "Serial");
}

// The lists of a change of three fields where only the second has a help
// text, the first a new name and every field a property list.
struct ThreeFieldChange {
  KQInternalId ids[3] = {536870913, 536870914, 536870915};
  KQInternalIdList fieldIds{3, ids};
  KQNameType name = "Renamed";
  // A null entry means that this part is not given for that field; each list holds one entry per
  // field id, in the same order.
  KQNameType *names[3] = {&name, nullptr, nullptr};
  KQNamePtrList newNames{3, names};
  char help[5] = "Help";
  char *helpItems[3] = {nullptr, help, nullptr};
  KQTextStringList helpTexts{3, helpItems};
  uint32_t option = 2;
  uint32_t *optionItems[3] = {nullptr, nullptr, &option};
  KQUnsignedIntPtrList options{3, optionItems};
  KQPropList properties[3] = {};
  KQPropListList propertyLists{3, properties};
  // Parts that are not set here stay null in the inputs, which means they are not given for any
  // field.
  SetMultipleFieldsInputs Inputs() {
    SetMultipleFieldsInputs inputs{};
    inputs.fieldIds = &fieldIds;
    inputs.newNames = &newNames;
    inputs.options = &options;
    inputs.helpTexts = &helpTexts;
    inputs.properties = &propertyLists;
    return inputs;
  }
};

TEST(MultipleFieldRequests, EachFieldGetsTheBitsOfItsOwnParts) {
  ThreeFieldChange change;
  SetMultipleFieldsArgs request{};
  ASSERT_EQ(BuildSetMultipleFields(request, change.Inputs()), 0);
  ASSERT_EQ(request.givenParts.numItems, 3u);
  // Each field's mask joins the bits of its own given parts with 0x1000, because a property list
  // is given for every field: new name 0x1 for the first field, help 0x80 for the second, option
  // 0x2 for the third.
  EXPECT_EQ(request.givenParts.items[0], 0x1u | 0x1000u);
  EXPECT_EQ(request.givenParts.items[1], 0x80u | 0x1000u);
  EXPECT_EQ(request.givenParts.items[2], 0x2u | 0x1000u);
  ASSERT_EQ(request.helpTexts.numItems, 3u);
  // A field without help travels with length 0, and "Help" travels with length 5, its 4 characters
  // plus the NUL.
  EXPECT_EQ(request.helpTexts.items[0].length, 0u);
  EXPECT_EQ(request.helpTexts.items[1].length, 5u);
  EXPECT_EQ(request.helpTexts.items[1].text, change.help);  // pointed to, not copied
  EXPECT_EQ(request.helpTexts.items[2].length, 0u);
  EXPECT_STREQ(request.names.items[0], "Renamed");
  // A field without a new name gets an empty name, so the name array still has one entry per
  // field.
  EXPECT_STREQ(request.names.items[1], "");
  EXPECT_EQ(request.fieldOptions.items[2], 2u);
  // Parts not given have no array at all.
  EXPECT_EQ(request.owners.numItems, 0u);
  EXPECT_EQ(request.limits.items, nullptr);
  // This frees only what the build allocated; the help text stays the caller's, because it is
  // pointed to and not copied.
  FreeSetMultipleFieldsRequest(request);
}

TEST(MultipleFieldRequests, CreationsFillEveryFieldAndZeroWhatIsNotGiven) {
  KQInternalId ids[2] = {0, 536870920};
  KQInternalIdList fieldIds{2, ids};
  KQBoolean reserved[2] = {0, 1};
  KQBooleanList reservedIds{2, reserved};
  uint32_t numbers[2] = {4, 4};
  // The same four numbers serve all four lists, since only the number of items matters here.
  KQUnsignedIntList dataTypes{2, numbers}, options{2, numbers}, modes{2, numbers}, bits{2, numbers};
  KQFieldMappingList mappings{0, nullptr};
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_CHAR;
  value.u.charVal = const_cast<char *>("default");
  KQValueStruct *values[2] = {nullptr, &value};
  KQValuePtrList defaults{2, values};
  char diary[] = "why";
  char *diaries[2] = {diary, nullptr};
  KQTextStringList changeDiaries{2, diaries};
  // The null members are parts that are not given.
  const CreateMultipleFieldsInputs inputs{
      &fieldIds, &reservedIds, nullptr, &mappings, &dataTypes, &options, &modes,         &bits,
      &defaults, nullptr,      nullptr, nullptr,   nullptr,    nullptr,  &changeDiaries, nullptr};
  CreateMultipleFieldsArgs request{};
  ASSERT_EQ(BuildCreateMultipleFields(request, inputs), 0);
  ASSERT_EQ(request.defaultValues.numItems, 2u);
  // A null default becomes a value of data type 0 in its slot.
  EXPECT_EQ(request.defaultValues.items[0].dataType, 0u);
  EXPECT_STREQ(request.defaultValues.items[1].u.charVal, "default");
  // Names, help texts and object properties are not given, yet each gets one item per field, so
  // every array of a creation holds 2 items here.
  EXPECT_EQ(request.names.numItems, 2u);
  // "why" has 3 characters and a NUL, so its length is 4, while the field without a diary has
  // length 0.
  EXPECT_EQ(request.changeDiaries.items[0].length, 4u);
  EXPECT_EQ(request.changeDiaries.items[1].length, 0u);
  EXPECT_EQ(request.helpTexts.numItems, 2u);
  EXPECT_EQ(request.objectProperties.numItems, 2u);
  FreeMultipleFieldsRequest(request);
}

TEST(MultipleFieldRequests, EveryFailedAllocationIsReportedAndUndone) {
  ThreeFieldChange change;
  // ForEachAllocationFailure returns the number of allocations it took the build through.
  const size_t allocations = ForEachAllocationFailure([&](CountingAllocatorScope &scope) {
    SetMultipleFieldsArgs request{};
    const int result = BuildSetMultipleFields(request, change.Inputs());
    // A failed build leaves no array behind, so the free below works on a zeroed request just as
    // on a complete one.
    if (result != 0) {
      EXPECT_EQ(result, KQ_ERROR_OUT_OF_MEMORY);
      EXPECT_EQ(request.givenParts.items, nullptr);
      EXPECT_EQ(request.names.items, nullptr);
    }
    FreeSetMultipleFieldsRequest(request);
    EXPECT_EQ(scope.live(), 0u);
  });
  // At least five allocations are expected, but only where structure memory is counted.
  if (CountingAllocatorScope::CountsStructureMemory()) {
    EXPECT_GE(allocations, 5u);
  }
}

}  // namespace
}  // namespace kq::test
