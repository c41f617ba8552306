// The plain variants that carry field definitions: the caller's layout in,
// the companion's layout out, and back; a failed conversion never passes
// for success and leaves nothing behind.
#include "xml/field_list_conversion.h"

#include <cstring>
#include <vector>

#include "memory/memory_fixture.h"
#include "memory/structure_memory.h"
#include "platform/message_numbers.h"
#include "support/counting_allocator.h"
#include "xml_fixture.h"

namespace kq::test {
namespace {

using memory::Encoding;
using memory::Layout;
using memory::NewSample;

struct PlainVariant {
  const char *call;
  const char *companion;
  int fieldArgument;  // the caller's KQFieldInfoList
  int companionWord;  // where the companion finds its list among its arguments
  bool receives;      // the companion fills the list (else it is given one)
};

const PlainVariant kVariants[] = {
    {"KQGetSchemaFromXML", "GetSchemaFromXML", 17, 18, true},
    {"KQGetVUIFromXML", "GetVUIFromXML", 6, 4, true},
    {"KQSetSchemaToXML", "SetSchemaToXML", 17, 15, false},
    {"KQSetVUIToXML", "SetVUIToXML", 6, 4, false},
};

constexpr std::uint32_t kSeed = 4;

// What the stand-in's hook does: fill the companion's list with a prepared
// one (taken over, so that the hook allocates nothing), or keep a copy of
// the list the companion was given, in the caller's layout.
struct HookState {
  const PlainVariant *variant = nullptr;
  KQExportFieldInfoList prepared{0, nullptr};
  KQFieldInfoList given{0, nullptr};
  std::uintptr_t givenAddress = 0;
};
HookState hookState;

void CompanionHook(const XmlStandinCall *call) {
  const PlainVariant *variant = hookState.variant;
  if (variant == nullptr || std::strcmp(call->function, variant->companion) != 0) return;
  const std::uintptr_t word = call->words[variant->companionWord];
  hookState.givenAddress = word;
  auto *list = reinterpret_cast<KQExportFieldInfoList *>(word);
  if (list == nullptr) return;
  if (variant->receives) {
    *list = hookState.prepared;
    hookState.prepared = {0, nullptr};
  } else {
    ASSERT_EQ(ConvertExportFieldInfoListToFieldInfoList(&hookState.given, list), 0);
  }
}

// A fully populated list of a layout, taken out of its sample's record.
template <typename List>
List SampleList(const char *layout) {
  void *record = NewSample(Layout(layout), kSeed);
  List list = *static_cast<List *>(record);
  rpc::Release(record);
  return list;
}

class FieldListConversionTest : public XmlBridgeTest {
 protected:
  void SetUp() override {
    XmlBridgeTest::SetUp();
    ASSERT_EQ(xml::LoadXMLLibrary(), 0);
    hookState = HookState{};
    Standin().setHook(CompanionHook);
  }
  void TearDown() override {
    Standin().setHook(nullptr);
    FreeKQExportFieldInfoList(&hookState.prepared, 0);
    FreeKQFieldInfoList(&hookState.given, 0);
    XmlBridgeTest::TearDown();
  }
  static std::vector<std::uint8_t> Bytes(KQFieldInfoList *list) {
    return Encoding(Layout("KQFieldInfoList"), list);
  }

  FakeWireSession wire_{65, 65};
};

TEST_F(FieldListConversionTest, WhatTheCompanionFillsReachesTheCallerInItsLayout) {
  for (const PlainVariant &variant : kVariants) {
    if (!variant.receives) continue;
    SCOPED_TRACE(variant.call);
    hookState.variant = &variant;
    hookState.prepared = SampleList<KQExportFieldInfoList>("KQExportFieldInfoList");
    KQExportFieldInfoList source = SampleList<KQExportFieldInfoList>("KQExportFieldInfoList");
    KQFieldInfoList expected{0, nullptr};
    ASSERT_EQ(ConvertExportFieldInfoListToFieldInfoList(&expected, &source), 0);
    ASSERT_GT(expected.numItems, 0u);

    KQFieldInfoList fields{0, nullptr};
    OwnedStatus status;
    EXPECT_EQ(CallByName(variant.call, &status, nullptr, variant.fieldArgument, &fields), 0);
    EXPECT_EQ(Bytes(&fields), Bytes(&expected));
    EXPECT_EQ(status.numItems, 0u);
    FreeKQFieldInfoList(&fields, 0);
    FreeKQFieldInfoList(&expected, 0);
    FreeKQExportFieldInfoList(&source, 0);
  }
}

TEST_F(FieldListConversionTest, WithoutTheCallersListOrAfterAnErrorNothingIsConvertedOrKept) {
  for (const PlainVariant &variant : kVariants) {
    if (!variant.receives) continue;
    SCOPED_TRACE(variant.call);
    hookState.variant = &variant;
    // The companion fills its list either way; the bridge releases it (a
    // leak would show under the leak checker).
    hookState.prepared = SampleList<KQExportFieldInfoList>("KQExportFieldInfoList");
    OwnedStatus status;
    EXPECT_EQ(CallByName(variant.call, &status), 0);
    EXPECT_NE(hookState.givenAddress, 0u);  // the companion still gets a list

    hookState.prepared = SampleList<KQExportFieldInfoList>("KQExportFieldInfoList");
    Standin().answer(variant.companion, 2, 0);
    KQFieldInfoList fields{0, nullptr};
    OwnedStatus failed;
    EXPECT_EQ(CallByName(variant.call, &failed, nullptr, variant.fieldArgument, &fields), 2);
    EXPECT_EQ(fields.numItems, 0u);
    Standin().answer(variant.companion, 0, 0);
  }
}

TEST_F(FieldListConversionTest, TheCallersListReachesTheCompanionInItsLayout) {
  for (const PlainVariant &variant : kVariants) {
    if (variant.receives) continue;
    SCOPED_TRACE(variant.call);
    hookState.variant = &variant;
    KQFieldInfoList fields = SampleList<KQFieldInfoList>("KQFieldInfoList");
    const std::vector<std::uint8_t> before = Bytes(&fields);
    OwnedStatus status;
    EXPECT_EQ(CallByName(variant.call, &status, nullptr, variant.fieldArgument, &fields), 0);
    EXPECT_EQ(Bytes(&hookState.given), before);
    EXPECT_NE(hookState.givenAddress, reinterpret_cast<std::uintptr_t>(&fields));
    EXPECT_EQ(Bytes(&fields), before);  // the caller's list is not changed
    FreeKQFieldInfoList(&hookState.given, 0);
    FreeKQFieldInfoList(&fields, 0);

    // No list: the companion gets none.
    hookState.givenAddress = 1;
    EXPECT_EQ(CallByName(variant.call, &status), 0);
    EXPECT_EQ(hookState.givenAddress, 0u);
  }
}

TEST_F(FieldListConversionTest, EveryFailedAllocationOfAConversionEndsTheCallWithItsStatus) {
  if (!CountingAllocatorScope::CountsStructureMemory())
    GTEST_SKIP() << "conversions allocate from the C heap directly in this build";
  for (const PlainVariant &variant : kVariants) {
    SCOPED_TRACE(variant.call);
    hookState.variant = &variant;
    std::size_t allocations = 0;
    // Run 0 counts; run k fails allocation k - 1.
    for (std::size_t run = 0; run == 0 || run <= allocations; ++run) {
      SCOPED_TRACE(run);
      KQFieldInfoList fields{0, nullptr};
      if (variant.receives)
        hookState.prepared = SampleList<KQExportFieldInfoList>("KQExportFieldInfoList");
      else
        fields = SampleList<KQFieldInfoList>("KQFieldInfoList");
      // Only the bridge allocates in the scope: the hook that copies a given
      // list out would allocate too.
      Standin().reset();
      if (variant.receives) Standin().setHook(CompanionHook);
      {
        CountingAllocatorScope scope;
        if (run > 0) scope.FailAllocation(run - 1);
        OwnedStatus status;
        const int result =
            CallByName(variant.call, &status, nullptr, variant.fieldArgument, &fields);
        if (run == 0) {
          EXPECT_EQ(result, 0);
          allocations = scope.allocations();
        } else {
          EXPECT_EQ(result, 2);
          EXPECT_EQ(Entries(status), (Pairs{{2, KQ_ERROR_NO_MEMORY}}));
          // Given definitions that cannot be converted are not sent.
          if (!variant.receives) {
            EXPECT_TRUE(Received().empty());
          }
        }
        if (variant.receives) {
          if (run > 0) {
            EXPECT_EQ(fields.numItems, 0u);
          }
          FreeKQFieldInfoList(&fields, 0);
        }
        EXPECT_EQ(scope.live(), 0u);
      }
      if (!variant.receives) FreeKQFieldInfoList(&fields, 0);
    }
    EXPECT_GT(allocations, 0u);
  }
}

}  // namespace
}  // namespace kq::test
