// Definitions across the step between versions 8 and 7, on single records
// without a server: character menus of every kind, field limits of every
// data type and field mappings, compound forms, views, container owners and
// references, export items. A request goes down from its version-8 stub, a
// reply comes up from its version-7 stub; each case checks what the older
// or newer layout holds, and the bytes version 7 is sent where the layouts
// disagree on more than names.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compat/conversion_frame.h"
#include "compat_fixture.h"
#include "platform/message_numbers.h"
#include "platform/rpc_runtime.h"
#include "stubs/client_stubs.h"
#include "wire/wire_filters.h"

namespace kq::compat {
namespace {

using test::Record;

// XDR words (big-endian) of an expected wire form.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  // Each word becomes four bytes, most significant first, from shifts of 24, 16, 8 and 0. For
  // example, Words({34, 5}) gives 00 00 00 22 00 00 00 05, so n words always make 4n bytes. That
  // is the form the column-limit case compares with test::Encoded.
  std::vector<uint8_t> bytes;
  for (uint32_t word : words)
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes.push_back(static_cast<uint8_t>(word >> shift));
  return bytes;
}

// A text of the runtime's heap, as a decoded reply holds it.
char *HeapText(const char *text) {
  // The copy comes from the runtime's zeroing allocator, not from new or malloc, so the reply's
  // release can treat it like decoded text. The length is strlen plus one so that strcpy's
  // terminator fits.
  auto *copy = static_cast<char *>(rpc::AllocateZeroed(std::strlen(text) + 1));
  std::strcpy(copy, text);
  return copy;
}

template <class T>
T *HeapArray(uint32_t count) {
  // The elements come back zeroed. Members a test leaves unset are therefore 0 or null, and the
  // reply tests rely on this: an unset owner, data source or locale is expected to arrive as 0 or
  // as an empty string.
  return rpc::AllocateZeroedArray<T>(count);
}

// Down and Up each run one conversion step on a fresh CallContext bound to the fixture's session.
// refusal_ keeps the last step's conversionError so a test can check it after a null result. up_
// and upStub_ remember only the last converted reply. A second Up without ReleaseUp in between
// overwrites them, so tests that convert several replies call ReleaseUp before the next one. Only
// Up's result is recorded for release; the fixture never frees the record Down returns.
class ToVersion7 : public ::testing::Test {
 protected:
  // The request of a version-8 stub through step 8/7: the record sent, or
  // null when the step refused it (Refusal() says with what).
  template <class Older>
  Older *Down(ClientStub stub, ClientStub expected, void *request) {
    // The context is built anew for each call. A context that was refused once passes every later
    // step untouched, so reusing one would carry an earlier case's refusal into the next.
    CallContext context{stub, &scope_.session()};
    // Step 7 takes a version-8 request down to the version-7 layout. The returned record, not the
    // caller's request, is what a test inspects.
    void *record = ConvertArgumentsStep(7, context, request);
    // This is copied on every call, successes included. Refusal() then reads 0 after a request
    // that went down, which the default-view loop checks, and never keeps a stale code from an
    // earlier case.
    refusal_ = context.conversionError;
    // A refused call leaves ConversionErrorStub as the current stub. Returning null here lets a
    // test spot the refusal directly, and it skips the expected-stub check, which could not pass.
    if (context.currentStub == ConversionErrorStub) return nullptr;
    // On success the step must have switched to the version-7 stub the caller named. A step that
    // leaves the version-8 stub or maps to another call fails here.
    EXPECT_EQ(context.currentStub, expected);
    return static_cast<Older *>(record);
  }
  // The reply of a version-7 stub through step 7/8, in the version-8 layout.
  template <class Newer>
  Newer *Up(ClientStub stub, ClientStub expected, void *reply) {
    CallContext context{stub, &scope_.session()};
    // Step 8 takes a version-7 reply up to the version-8 layout.
    void *record = ConvertResultStep(8, context, reply);
    refusal_ = context.conversionError;
    if (context.currentStub == ConversionErrorStub) return nullptr;
    EXPECT_EQ(context.currentStub, expected);
    // The stub is kept so that ReleaseUp can use its result filter. That filter matches the
    // version-8 layout the converted record is in, not the version-7 layout the test built.
    upStub_ = expected;
    up_ = record;
    return static_cast<Newer *>(record);
  }
  // The converted reply belongs to the caller: released as the exported
  // calls release it.
  void ReleaseUp() {
    // FreeDecoded walks the record with the version-8 result filter and frees it the way the
    // exported calls release a converted reply. The null check covers tests that never called Up
    // or whose Up was refused.
    if (up_ != nullptr) xdr::FreeDecoded(FindStubInfo(upStub_)->resultFilter, up_);
    // Clearing the pointer keeps TearDown from freeing a reply that the test already released
    // itself.
    up_ = nullptr;
  }
  void TearDown() override { ReleaseUp(); }
  int Refusal() const { return refusal_; }

  test::CurrentSessionScope scope_{7};
  // All three stay at their zero values until a step runs. upStub_ and up_ change only when an Up
  // succeeds or a test sets them by hand.
  int refusal_ = 0;
  ClientStub upStub_ = nullptr;
  void *up_ = nullptr;
};

// ---- character menus

TEST_F(ToVersion7, CharMenuOfEachKindGoesDown) {
  // The 40-character label is longer than the version-7 label. The list case expects it cut to 30
  // characters, while the caller's copy keeps all 40.
  char value[] = "High", sql[] = "select a from b", file[] = "/menus/prio";
  const std::string longLabel(40, 'L');
  // This file menu hangs under the second list item. The check requires the version-7 list to
  // point at a converted copy of it, never at this version-8 record.
  KQCharMenuStructV8 child{};
  child.menuType = 3;
  child.u.menuFile = KQCharMenuFileStruct{2, file};
  KQCharMenuItemStructV8 items[2] = {};
  std::strcpy(items[0].label, longLabel.c_str());
  items[0].item.itemType = 1;
  items[0].item.u.value = value;
  std::strcpy(items[1].label, "More");
  items[1].item.itemType = 2;
  items[1].item.u.childMenu = &child;

  struct Case {
    uint32_t type;
    std::function<void(KQCharMenuStructV8 &)> fill;
    // A null check marks a refused case. The loop then expects no record and the not-supported
    // status instead of calling check.
    std::function<void(const KQCharMenuStructV7 &)> check;  // null: refused with 288
  };
  const Case cases[] = {
      {0, [](KQCharMenuStructV8 &) {}, [](const KQCharMenuStructV7 &) {}},
      {1,
       [&](KQCharMenuStructV8 &m) {
         m.u.menuList = KQCharMenuListV8{2, items};
       },
       [&](const KQCharMenuStructV7 &m) {
         ASSERT_EQ(m.u.menuList.numItems, 2u);
         // Only the first 30 of the 40 'L' characters arrive, each followed by a terminator that
         // the version-7 string functions need.
         EXPECT_EQ(std::string(m.u.menuList.items[0].label), std::string(30, 'L'));
         EXPECT_STREQ(m.u.menuList.items[0].item.u.value, "High");
         const KQCharMenuStructV7 *sub = m.u.menuList.items[1].item.u.childMenu;
         ASSERT_NE(sub, nullptr);
         // The sub-menu must be a new version-7 record, since the older layout of a nested menu
         // differs from the caller's version-8 child.
         EXPECT_NE(static_cast<const void *>(sub), &child);
         EXPECT_EQ(sub->menuType, 3u);
         EXPECT_STREQ(sub->u.menuFile.filename, "/menus/prio");
       }},
      {2,
       [](KQCharMenuStructV8 &m) {
         std::strcpy(m.u.menuQuery.schema, "Priorities");
         std::strcpy(m.u.menuQuery.server, "srv");
         // The query menu has five label fields, 11 to 15. The check expects only the first, 11,
         // in version 7's single label field.
         for (uint32_t i = 0; i < 5; ++i) m.u.menuQuery.labelField[i] = 11 + i;
         m.u.menuQuery.valueField = 20;
         m.u.menuQuery.sortOnLabel = 1;
       },
       [](const KQCharMenuStructV7 &m) {
         EXPECT_STREQ(m.u.menuQuery.schema, "Priorities");
         EXPECT_STREQ(m.u.menuQuery.server, "srv");
         EXPECT_EQ(m.u.menuQuery.labelField, 11u);
         EXPECT_EQ(m.u.menuQuery.valueField, 20u);
         EXPECT_EQ(m.u.menuQuery.sortOnLabel, 1);
       }},
      {3,
       [&](KQCharMenuStructV8 &m) {
         m.u.menuFile = KQCharMenuFileStruct{1, file};
       },
       [](const KQCharMenuStructV7 &m) {
         EXPECT_EQ(m.u.menuFile.fileLocation, 1u);
         EXPECT_STREQ(m.u.menuFile.filename, "/menus/prio");
       }},
      {4,
       [&](KQCharMenuStructV8 &m) {
         m.u.menuSQL.sqlCommand = sql;
         // Label indexes 3 to 7 are given. Version 7 has one label index, and the check expects it
         // to hold 3.
         for (int32_t i = 0; i < 5; ++i) m.u.menuSQL.labelIndex[i] = 3 + i;
         m.u.menuSQL.valueIndex = 9;
       },
       [](const KQCharMenuStructV7 &m) {
         EXPECT_STREQ(m.u.menuSQL.sqlCommand, "select a from b");
         EXPECT_EQ(m.u.menuSQL.labelIndex, 3);
         EXPECT_EQ(m.u.menuSQL.valueIndex, 9);
       }},
      // Server-side and data-dictionary menus have no layout below 8: sent
      // as an empty menu they would be stored empty.
      {5, [](KQCharMenuStructV8 &) {}, nullptr},
      {6, [](KQCharMenuStructV8 &) {}, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    // The name is a fresh writable array for each case because the request holds a char pointer to
    // it.
    char name[] = "Priorities";
    SetCharMenuArgsV8 request{};
    request.name = name;
    request.menu.menuType = c.type;
    c.fill(request.menu);
    const auto *sent = Down<SetCharMenuArgsV7>(kqsetcharmenu_8, kqsetcharmenu_7, &request);
    if (c.check == nullptr) {
      EXPECT_EQ(sent, nullptr);
      EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
      continue;
    }
    ASSERT_NE(sent, nullptr);
    EXPECT_STREQ(sent->name, "Priorities");
    EXPECT_EQ(sent->menu.menuType, c.type);
    c.check(sent->menu);
    // Besides the field checks, the converted record must encode with the version-7 filter. Every
    // member the older wire form reads must therefore be in a state the filter accepts.
    EXPECT_FALSE(test::Encoded(reinterpret_cast<xdrproc_t>(xdr_SetCharMenuArgsV7),
                               const_cast<SetCharMenuArgsV7 *>(sent))
                     .empty());
  }
  // A server-side menu nested in a list is refused as well.
  child.menuType = 5;
  // The shared child has just become a server-side menu. This list of two items is refused only
  // because of that nested item; at the top level the list kind goes down.
  SetCharMenuArgsV8 nested{};
  nested.menu.menuType = 1;
  nested.menu.u.menuList = KQCharMenuListV8{2, items};
  EXPECT_EQ((Down<SetCharMenuArgsV7>(kqsetcharmenu_8, kqsetcharmenu_7, &nested)), nullptr);
  EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  // The caller's menu is as it was.
  EXPECT_EQ(std::string(items[0].label), longLabel);
  // The refused conversion and the earlier ones left the caller's pointers alone. Together with
  // the label check this shows that going down copies what it changes rather than editing the
  // request in place.
  EXPECT_EQ(items[1].item.u.childMenu, &child);
}

// The SQL menu's one label column comes up as the first of five; the query
// menu's too, and list labels are widened.
TEST_F(ToVersion7, CharMenuRepliesWidenToTheNewerLayout) {
  // The older reply lives in a Record of the version-7 size. Its list and texts come from the
  // runtime's heap through HeapArray and HeapText, as a decoded reply's would.
  Record reply(sizeof(GetCharMenuResultV7));
  auto *older = reply.as<GetCharMenuResultV7>();
  older->menu.menuType = 1;
  auto *items = HeapArray<KQCharMenuItemStructV7>(1);
  // The check expects 31 'x' characters and then a terminator. The widened label must therefore
  // stop at the end of the older array rather than read past it for a terminator that is not
  // there.
  std::memset(items[0].label, 'x', sizeof items[0].label);  // no terminator
  items[0].item.itemType = 2;
  auto *sub = HeapArray<KQCharMenuStructV7>(1);
  sub->menuType = 4;
  // An SQL sub-menu with the single label index 7. Coming up, it must fill the first of five
  // indexes and leave the other four at zero.
  sub->u.menuSQL.sqlCommand = HeapText("select 1");
  sub->u.menuSQL.labelIndex = 7;
  sub->u.menuSQL.valueIndex = 8;
  items[0].item.u.childMenu = sub;
  older->menu.u.menuList = KQCharMenuListV7{1, items};
  const auto *got = Up<GetCharMenuResultV8>(kqgetcharmenu_7, kqgetcharmenu_8, reply.get());
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(got->menu.menuType, 1u);
  ASSERT_EQ(got->menu.u.menuList.numItems, 1u);
  const KQCharMenuItemStructV8 &item = got->menu.u.menuList.items[0];
  EXPECT_EQ(std::string(item.label), std::string(31, 'x'));
  const KQCharMenuStructV8 *child = item.item.u.childMenu;
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->menuType, 4u);
  EXPECT_STREQ(child->u.menuSQL.sqlCommand, "select 1");
  EXPECT_EQ(child->u.menuSQL.labelIndex[0], 7);
  // Indexes 1 to 4 have no source in version 7 and must come up as zero, not as leftover bytes.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(child->u.menuSQL.labelIndex[i], 0);
  EXPECT_EQ(child->u.menuSQL.valueIndex, 8);

  Record expand(sizeof(ExpandCharMenuArgsV8));
  auto *ask = expand.as<ExpandCharMenuArgsV8>();
  std::strcpy(ask->query.schema, "Parts");
  // Two label fields are set. Version 7 takes one, so only 4 goes down, and the 5 is dropped.
  ask->query.labelField[0] = 4;
  ask->query.labelField[1] = 5;
  const auto *asked =
      Down<ExpandCharMenuArgsV7>(kqexpandcharmenu_8, kqexpandcharmenu_7, expand.get());
  ASSERT_NE(asked, nullptr);
  EXPECT_STREQ(asked->query.schema, "Parts");
  EXPECT_EQ(asked->query.labelField, 4u);
}

// The whole chain: a menu built for version 20 reaches version 7 through
// every step, and a version-7 reply comes up to the newest layout.
TEST_F(ToVersion7, CharMenuCrossesEveryStep) {
  char name[] = "Priorities", sql[] = "select a, b from c";
  CreateCharMenuArgs request{};
  request.name = name;
  request.menu.menuType = 4;
  request.menu.u.menuSQL.sqlCommand = sql;
  for (int32_t i = 0; i < 5; ++i) request.menu.u.menuSQL.labelIndex[i] = 2 + i;
  request.menu.u.menuSQL.valueIndex = 1;
  CallContext down{kqcreatecharmenu_20, &scope_.session()};
  void *record = &request;
  // Each step takes the record the previous one returned. Steps 19 down to 7 make 13 conversions,
  // and the stub moves one version lower at each step where the call has a mapping.
  for (int step = 19; step >= 7; --step) record = ConvertArgumentsStep(step, down, record);
  ASSERT_EQ(down.currentStub, kqcreatecharmenu_7);
  const auto *sent = static_cast<CreateCharMenuArgsV7 *>(record);
  EXPECT_STREQ(sent->name, "Priorities");
  ASSERT_EQ(sent->menu.menuType, 4u);
  EXPECT_STREQ(sent->menu.u.menuSQL.sqlCommand, "select a, b from c");
  // Label indexes 2 to 6 went in at version 20. After every step only the first, 2, is left in
  // version 7's single index.
  EXPECT_EQ(sent->menu.u.menuSQL.labelIndex, 2);
  EXPECT_EQ(sent->menu.u.menuSQL.valueIndex, 1);

  Record reply(sizeof(GetCharMenuResultV7));
  auto *older = reply.as<GetCharMenuResultV7>();
  older->menu.menuType = 2;
  std::strcpy(older->menu.u.menuQuery.schema, "Parts");
  older->menu.u.menuQuery.labelField = 8;
  older->menu.u.menuQuery.valueField = 9;
  std::strcpy(older->owner, "Demo");
  CallContext up{kqgetcharmenu_7, &scope_.session()};
  void *got = reply.get();
  // Steps 8 to 20 make 13 conversions upward. The loop stops early on a null record so that a
  // refusal does not pass null to the next step.
  for (int step = 8; step <= 20 && got != nullptr; ++step) got = ConvertResultStep(step, up, got);
  ASSERT_EQ(up.currentStub, kqgetcharmenu_20);
  // The chain bypasses Up, so the fixture's members are set by hand. TearDown then frees the
  // newest reply with the version-20 result filter that matches its layout.
  upStub_ = kqgetcharmenu_20;
  up_ = got;
  const auto *newest = static_cast<GetCharMenuResult *>(got);
  ASSERT_EQ(newest->menu.menuType, 2u);
  EXPECT_STREQ(newest->menu.u.menuQuery.schema, "Parts");
  // Version 7's single label field 8 comes up as the first of the newer list, with the rest zero,
  // after passing every step in between.
  EXPECT_EQ(newest->menu.u.menuQuery.labelField[0], 8u);
  EXPECT_EQ(newest->menu.u.menuQuery.labelField[1], 0u);
  EXPECT_EQ(newest->menu.u.menuQuery.valueField, 9u);
  EXPECT_STREQ(newest->owner, "Demo");
}

// ---- field limits and mappings

TEST_F(ToVersion7, FieldLimitOfEachDataTypeGoesDown) {
  char pattern[] = "[0-9]", low[] = "1.5", high[] = "9.5";
  KQNameTypeV8 enumNames[2] = {"Open", "Closed"};
  // The second value name is 31 'c' characters. The case using it is refused, because cutting the
  // name would change which value it names.
  KQNameTypeV8 longEnumNames[2] = {"Open", {}};
  std::memset(longEnumNames[1], 'c', 31);
  struct Case {
    uint32_t tag;
    std::function<void(KQFieldLimitStructV8 &)> fill;
    // A nonzero status is the code the refusal must carry. Zero means the limit goes down and
    // check runs on the record sent.
    int status;  // 0: sent; the check runs on what is sent
    std::function<void(const KQFieldLimitStructV7 &)> check;
  };
  // A tag whose limit carries nothing needs no fill or check. Only its data type and the call's
  // own fields are compared.
  const auto nothing = [](KQFieldLimitStructV8 &) {};
  const auto none = [](const KQFieldLimitStructV7 &) {};
  const Case cases[] = {
      {0, nothing, 0, none},
      {2,
       [](KQFieldLimitStructV8 &l) {
         l.u.intLimits = KQIntegerLimitsStruct{-5, 5};
       },
       0,
       [](const KQFieldLimitStructV7 &l) {
         EXPECT_EQ(l.u.intLimits.x, -5);
         EXPECT_EQ(l.u.intLimits.y, 5);
       }},
      {3,
       [](KQFieldLimitStructV8 &l) {
         l.u.realLimits = KQRealLimitsStruct{0.5, 2.5, 3};
       },
       0,
       [](const KQFieldLimitStructV7 &l) {
         EXPECT_EQ(l.u.realLimits.rangeHigh, 2.5);
         EXPECT_EQ(l.u.realLimits.precision, 3);
       }},
      {4,
       [&](KQFieldLimitStructV8 &l) {
         l.u.charLimits.maxLength = 80;
         l.u.charLimits.menuStyle = 2;
         // The 40 'm' characters have no terminator within what is set. Version 7 keeps 30 of
         // them, and the check compares the whole string, so it would catch a cut that was too
         // long or missing.
         std::memset(l.u.charLimits.charMenu, 'm', 40);
         l.u.charLimits.pattern = pattern;
         l.u.charLimits.fullTextOptions = 1;
       },
       0,
       [](const KQFieldLimitStructV7 &l) {
         EXPECT_EQ(l.u.charLimits.maxLength, 80u);
         EXPECT_EQ(l.u.charLimits.menuStyle, 2u);
         EXPECT_EQ(std::string(l.u.charLimits.charMenu), std::string(30, 'm'));
         EXPECT_STREQ(l.u.charLimits.pattern, "[0-9]");
         EXPECT_EQ(l.u.charLimits.fullTextOptions, 1u);
       }},
      {5, [](KQFieldLimitStructV8 &l) { l.u.diaryLimits.fullTextOptions = 1; }, 0,
       [](const KQFieldLimitStructV7 &l) { EXPECT_EQ(l.u.diaryLimits.fullTextOptions, 1u); }},
      {6,
       [&](KQFieldLimitStructV8 &l) {
         l.u.enumLimits.listStyle = 1;
         // A regular list, listStyle 1, is the one enum form version 7 takes. It arrives as a flat
         // list of the same two names in order.
         l.u.enumLimits.u.regularList = KQNameListV8{2, enumNames};
       },
       0,
       [](const KQFieldLimitStructV7 &l) {
         ASSERT_EQ(l.u.enumLimits.numItems, 2u);
         EXPECT_STREQ(l.u.enumLimits.items[0], "Open");
         EXPECT_STREQ(l.u.enumLimits.items[1], "Closed");
       }},
      // A value name that does not fit would renumber or rename the values.
      {8,
       [&](KQFieldLimitStructV8 &l) {
         l.u.enumLimits.listStyle = 1;
         l.u.enumLimits.u.regularList = KQNameListV8{2, longEnumNames};
       },
       KQ_ERROR_NOT_SUPPORTED_BY_SERVER, nullptr},
      {6, [](KQFieldLimitStructV8 &l) { l.u.enumLimits.listStyle = 2; },
       KQ_ERROR_BAD_ENUM_LIMIT_KIND, nullptr},
      {8, [](KQFieldLimitStructV8 &l) { l.u.enumLimits.listStyle = 3; },
       KQ_ERROR_BAD_ENUM_LIMIT_KIND, nullptr},
      {7, nothing, 0, none},
      {9, nothing, 0, none},
      {10,
       [&](KQFieldLimitStructV8 &l) {
         l.u.decimalLimits = KQDecimalLimitsStruct{low, high, 2};
       },
       0,
       [](const KQFieldLimitStructV7 &l) {
         EXPECT_STREQ(l.u.decimalLimits.rangeLow, "1.5");
         EXPECT_EQ(l.u.decimalLimits.precision, 2);
       }},
      {11,
       [](KQFieldLimitStructV8 &l) {
         l.u.attachLimits = KQStatHistoryValue{1000, 1};
       },
       0, [](const KQFieldLimitStructV7 &l) { EXPECT_EQ(l.u.attachLimits.enumVal, 1000u); }},
      {33,
       [](KQFieldLimitStructV8 &l) {
         l.u.tableLimits.numColumns = 4;
         l.u.tableLimits.maxRetrieve = 50;
         // The 33 't' characters leave the schema name unterminated within those bytes. Version 7
         // receives the first 30 followed by a terminator.
         std::memset(l.u.tableLimits.schema, 't', 33);
         std::strcpy(l.u.tableLimits.server, "srv");
       },
       0,
       [](const KQFieldLimitStructV7 &l) {
         EXPECT_EQ(l.u.tableLimits.numColumns, 4u);
         EXPECT_EQ(l.u.tableLimits.maxRetrieve, 50u);
         EXPECT_EQ(std::string(l.u.tableLimits.schema), std::string(30, 't'));
         EXPECT_STREQ(l.u.tableLimits.server, "srv");
       }},
      {34,
       [](KQFieldLimitStructV8 &l) {
         // The four members are 5, 6, 7 and 8. The check finds 5, 6 and 8 in the version-7 record
         // and the words 34, 5, 6, 8 on the wire, so the third member, 7, is the one left behind.
         l.u.columnLimits = KQColumnLimitsStruct{5, 6, 7, 8};
       },
       0,
       [](const KQFieldLimitStructV7 &l) {
         EXPECT_EQ(l.u.columnLimits.parent, 5u);
         EXPECT_EQ(l.u.columnLimits.dataField, 6u);
         EXPECT_EQ(l.u.columnLimits.colLength, 8u);
         // The parent, the data field and the length to display: the data
         // source is version 8's.
         KQFieldLimitStructV7 copy = l;
         // The record is copied because Encoded takes a non-const pointer while the check receives
         // a const reference.
         EXPECT_EQ(test::Encoded(reinterpret_cast<xdrproc_t>(xdr_KQFieldLimitStructV7), &copy),
                   Words({34, 5, 6, 8}));
       }},
      {12, nothing, KQ_ERROR_NOT_SUPPORTED_BY_SERVER, nullptr},
      {13, nothing, KQ_ERROR_NOT_SUPPORTED_BY_SERVER, nullptr},
      {42, nothing, KQ_ERROR_NOT_SUPPORTED_BY_SERVER, nullptr},
      {43, nothing, KQ_ERROR_NOT_SUPPORTED_BY_SERVER, nullptr},
      {44, nothing, KQ_ERROR_BAD_TYPE, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tag);
    char form[] = "Tickets";
    SetFieldArgsV8 request{};
    request.formName = form;
    // The field id goes through unchanged, and each case checks it on the record sent.
    request.id = 536870913;
    request.limit.dataType = c.tag;
    c.fill(request.limit);
    const auto *sent = Down<SetFieldArgsV7>(kqsetfield_8, kqsetfield_7, &request);
    // A refused case must return null with exactly the expected code. Not-supported and bad-type
    // are told apart, so a tag the step does not know at all is not reported as merely
    // unsupported.
    if (c.status != 0) {
      EXPECT_EQ(sent, nullptr);
      EXPECT_EQ(Refusal(), c.status);
      continue;
    }
    ASSERT_NE(sent, nullptr);
    EXPECT_STREQ(sent->formName, "Tickets");
    EXPECT_EQ(sent->id, 536870913u);
    EXPECT_EQ(sent->limit.dataType, c.tag);
    c.check(sent->limit);
    EXPECT_FALSE(test::Encoded(reinterpret_cast<xdrproc_t>(xdr_SetFieldArgsV7),
                               const_cast<SetFieldArgsV7 *>(sent))
                     .empty());
  }
}

TEST_F(ToVersion7, FieldMappingsGoDownAndComeUp) {
  struct Case {
    uint32_t type, sentType;
    const char *viewName, *sentName;
  };
  // The 35-character view name arrives cut to 30 'v' characters, the last case's expected name.
  const std::string longName(35, 'v');
  const Case cases[] = {{0, 0, "", ""},
                        {1, 1, "", ""},
                        {3, 3, "ext_col", "ext_col"},
                        {3, 3, longName.c_str(), "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    char form[] = "Tickets", field[] = "Status";
    CreateFieldArgsV8 request{};
    request.formName = form;
    request.fieldName = field;
    request.dataType = 2;
    request.mapping.fieldType = c.type;
    // Only the view mapping, type 3, carries a column name. The other types leave the union
    // zeroed.
    if (c.type == 3) std::strcpy(request.mapping.u.view.fieldName, c.viewName);
    const auto *sent = Down<CreateFieldArgsV7>(kqcreatefield_8, kqcreatefield_7, &request);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->mapping.fieldType, c.sentType);
    if (c.type == 3) {
      EXPECT_STREQ(sent->mapping.u.view.fieldName, c.sentName);
    }
  }
  char form[] = "Tickets", field[] = "Status";
  // Version 7 takes no vendor mapping: sent as a regular one, the field
  // would be made otherwise than asked.
  CreateFieldArgsV8 vendor{};
  vendor.formName = form;
  vendor.fieldName = field;
  vendor.mapping.fieldType = 4;
  std::strcpy(vendor.mapping.u.view.fieldName, "ext_col");
  EXPECT_EQ((Down<CreateFieldArgsV7>(kqcreatefield_8, kqcreatefield_7, &vendor)), nullptr);
  EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);

  // The set call carries no mapping below 8: one left out goes down, one
  // given is refused, as the field would keep its old one.
  SetFieldArgsV8 set{};
  // Left at zero, the mapping is "left out", and the set call goes down. The loop below gives each
  // nonzero type and expects a refusal.
  set.formName = form;
  set.id = 536870913;
  EXPECT_NE((Down<SetFieldArgsV7>(kqsetfield_8, kqsetfield_7, &set)), nullptr);
  for (const uint32_t type : {1u, 2u, 3u}) {
    SCOPED_TRACE(type);
    set.mapping.fieldType = type;
    EXPECT_EQ((Down<SetFieldArgsV7>(kqsetfield_8, kqsetfield_7, &set)), nullptr);
    EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  }

  CreateFieldArgsV8 join{};
  join.formName = form;
  join.fieldName = field;
  join.mapping.fieldType = 2;
  // A join mapping keeps its schema index and field id unchanged on the way down.
  join.mapping.u.join = KQJoinMappingStruct{1, 536870914};
  const auto *sent = Down<CreateFieldArgsV7>(kqcreatefield_8, kqcreatefield_7, &join);
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->mapping.u.join.schemaIndex, 1u);
  EXPECT_EQ(sent->mapping.u.join.fieldId, 536870914u);

  Record reply(sizeof(GetFieldResultV7));
  auto *older = reply.as<GetFieldResultV7>();
  std::strcpy(older->fieldName, "Status");
  older->mapping.fieldType = 3;
  // The view column name fills the whole older array without a terminator. It comes up as 31 'e'
  // characters and a terminator.
  std::memset(older->mapping.u.view.fieldName, 'e', sizeof older->mapping.u.view.fieldName);
  older->limit.dataType = 6;
  auto *names = HeapArray<KQAccessNameType>(2);
  std::strcpy(names[0], "New");
  // This name also lacks a terminator and must come up as 31 'n' characters, the same as the view
  // name above.
  std::memset(names[1], 'n', sizeof names[1]);  // no terminator
  older->limit.u.enumLimits = KQAccessNameList{2, names};
  const auto *got = Up<GetFieldResultV8>(kqgetfield_7, kqgetfield_8, reply.get());
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got->fieldName, "Status");
  EXPECT_EQ(got->mapping.fieldType, 3u);
  EXPECT_EQ(std::string(got->mapping.u.view.fieldName), std::string(31, 'e'));
  ASSERT_EQ(got->limit.dataType, 6u);
  // The older enum limit is a flat list. Coming up, it becomes the regular-list style, 1, holding
  // the same names.
  ASSERT_EQ(got->limit.u.enumLimits.listStyle, 1u);
  const KQNameListV8 &values = got->limit.u.enumLimits.u.regularList;
  ASSERT_EQ(values.numItems, 2u);
  EXPECT_STREQ(values.items[0], "New");
  EXPECT_EQ(std::string(values.items[1]), std::string(31, 'n'));
  // Had the array stayed in the older reply, releasing that reply and the converted one would free
  // the same names twice.
  EXPECT_EQ(older->limit.u.enumLimits.items, nullptr);  // taken over, not left twice
}

// Several fields at once: names widened, the lists of mappings and limits
// converted item by item, the column limit gaining an empty data source.
TEST_F(ToVersion7, SeveralFieldsComeUp) {
  Record reply(sizeof(GetMultipleFieldsResultV7));
  auto *older = reply.as<GetMultipleFieldsResultV7>();
  auto *names = HeapArray<KQAccessNameType>(2);
  std::strcpy(names[0], "Status");
  std::strcpy(names[1], "Rows");
  older->names = KQAccessNameList{2, names};
  auto *mappings = HeapArray<KQFieldMappingStructV7>(2);
  mappings[0].fieldType = 1;
  mappings[1].fieldType = 2;
  mappings[1].u.join = KQJoinMappingStruct{0, 7};
  older->mappings = KQFieldMappingListV7{2, mappings};
  auto *limits = HeapArray<KQFieldLimitStructV7>(2);
  limits[0].dataType = 4;
  std::strcpy(limits[0].u.charLimits.charMenu, "Colours");
  limits[1].dataType = 34;
  // The version-7 column limit has three members. Coming up, parent, data field and length keep 3,
  // 4 and 40, and the data source, which version 7 lacks, is set to zero.
  limits[1].u.columnLimits = KQColumnLimitsStructV7{3, 4, 40};
  older->limits = KQFieldLimitListV7{2, limits};
  const auto *got =
      Up<GetMultipleFieldsResultV8>(kqgetmultiplefields_7, kqgetmultiplefields_8, reply.get());
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(got->names.numItems, 2u);
  EXPECT_STREQ(got->names.items[1], "Rows");
  ASSERT_EQ(got->mappings.numItems, 2u);
  EXPECT_EQ(got->mappings.items[1].u.join.fieldId, 7u);
  ASSERT_EQ(got->limits.numItems, 2u);
  EXPECT_STREQ(got->limits.items[0].u.charLimits.charMenu, "Colours");
  const KQColumnLimitsStruct &column = got->limits.items[1].u.columnLimits;
  EXPECT_EQ(column.parent, 3u);
  EXPECT_EQ(column.dataField, 4u);
  EXPECT_EQ(column.dataSource, 0u);
  EXPECT_EQ(column.colLength, 40u);
}

// ---- forms and views

TEST_F(ToVersion7, CompoundFormsGoDown) {
  char name[] = "Joined", view[] = "Main";
  struct Case {
    uint32_t type, sentType;
  };
  // Form types 0 to 4 keep their type going down. Type 5, vendor, and type 6, unknown, are refused
  // below with different codes.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 4}}) {
    SCOPED_TRACE(c.type);
    SetSchemaArgsV8 request{};
    request.name = name;
    request.schema.schemaType = c.type;
    if (c.type == 2) {
      // Member A holds 40 'a' characters and is cut to 30 going down. Member B and the join option
      // pass unchanged.
      std::memset(request.schema.u.join.memberA, 'a', 40);
      std::strcpy(request.schema.u.join.memberB, "B");
      request.schema.u.join.option = 1;
    } else if (c.type == 3) {
      std::strcpy(request.schema.u.view.viewTableName, "dbo.tickets");
      std::memset(request.schema.u.view.name, 'k', 31);
    }
    const auto *sent = Down<SetSchemaArgsV7>(kqsetschema_8, kqsetschema_7, &request);
    ASSERT_NE(sent, nullptr);
    EXPECT_STREQ(sent->name, "Joined");
    ASSERT_EQ(sent->schema.schemaType, c.sentType);
    if (c.type == 2) {
      EXPECT_EQ(std::string(sent->schema.u.join.memberA), std::string(30, 'a'));
      EXPECT_STREQ(sent->schema.u.join.memberB, "B");
      EXPECT_EQ(sent->schema.u.join.option, 1u);
    } else if (c.type == 3) {
      EXPECT_STREQ(sent->schema.u.view.viewTableName, "dbo.tickets");
      EXPECT_EQ(std::string(sent->schema.u.view.name), std::string(30, 'k'));
      // The version-7 view has a text member the request has no source for. It goes down null.
      EXPECT_EQ(sent->schema.u.view.text, nullptr);
    }
    EXPECT_FALSE(test::Encoded(reinterpret_cast<xdrproc_t>(xdr_SetSchemaArgsV7),
                               const_cast<SetSchemaArgsV7 *>(sent))
                     .empty());
  }
  // Version 7 takes no vendor form: sent as a regular one, it would change
  // the form's kind.
  SetSchemaArgsV8 vendor{};
  vendor.name = name;
  vendor.schema.schemaType = 5;
  std::strcpy(vendor.schema.u.vendor.vendorName, "Vendor");
  EXPECT_EQ((Down<SetSchemaArgsV7>(kqsetschema_8, kqsetschema_7, &vendor)), nullptr);
  EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);

  SetSchemaArgsV8 unknown{};
  unknown.name = name;
  unknown.schema.schemaType = 6;
  // An unknown type gets the bad-type code, not not-supported. The step tells a kind version 7
  // lacks apart from a kind no version has.
  EXPECT_EQ((Down<SetSchemaArgsV7>(kqsetschema_8, kqsetschema_7, &unknown)), nullptr);
  EXPECT_EQ(Refusal(), KQ_ERROR_BAD_TYPE);

  // Version 7 has no default view: an empty one goes down, a named one is
  // refused, in the set and the create call alike.
  char empty[] = "";
  SetSchemaArgsV8 set{};
  set.name = name;
  CreateSchemaArgsV8 create{};
  create.name = name;
  for (char *defaultView : {empty, view}) {
    SCOPED_TRACE(defaultView);
    set.defaultView = create.defaultView = defaultView;
    // Only an empty default view goes down. A named one would be lost, so both the set and the
    // create call must refuse it.
    const bool sent = defaultView[0] == '\0';
    EXPECT_EQ((Down<SetSchemaArgsV7>(kqsetschema_8, kqsetschema_7, &set)) != nullptr, sent);
    EXPECT_EQ(Refusal(), sent ? 0 : KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
    EXPECT_EQ((Down<CreateSchemaArgsV7>(kqcreateschema_8, kqcreateschema_7, &create)) != nullptr,
              sent);
    EXPECT_EQ(Refusal(), sent ? 0 : KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  }
}

TEST_F(ToVersion7, CompoundFormsComeUp) {
  {
    Record reply(sizeof(GetSchemaResultV7));
    auto *older = reply.as<GetSchemaResultV7>();
    older->schema.schemaType = 3;
    std::strcpy(older->schema.u.view.viewTableName, "dbo.tickets");
    std::memset(older->schema.u.view.name, 'k', sizeof older->schema.u.view.name);
    // The view text is on the runtime's heap. Conversion empties the older reply's pointer, and
    // the checks below expect that.
    older->schema.u.view.text = HeapText("carried by the oldest servers");
    const auto *got = Up<GetSchemaResultV8>(kqgetschema_7, kqgetschema_8, reply.get());
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->schema.schemaType, 3u);
    EXPECT_STREQ(got->schema.u.view.viewTableName, "dbo.tickets");
    EXPECT_EQ(std::string(got->schema.u.view.name), std::string(31, 'k'));
    EXPECT_EQ(got->defaultView[0], '\0');
    // The text is released with the older reply (the leak check sees it).
    EXPECT_EQ(older->schema.u.view.text, nullptr);
    // The reply is released inside the block. Otherwise the second Up would overwrite up_, and
    // this reply would never be freed.
    ReleaseUp();
  }
  Record reply(sizeof(GetSchemaResultV7));
  auto *older = reply.as<GetSchemaResultV7>();
  older->schema.schemaType = 5;
  std::strcpy(older->schema.u.vendor.vendorName, "Vendor");
  const auto *got = Up<GetSchemaResultV8>(kqgetschema_7, kqgetschema_8, reply.get());
  ASSERT_NE(got, nullptr);
  // A vendor form from version 7 comes up as type 0 with an empty vendor name, not as a vendor
  // form.
  EXPECT_EQ(got->schema.schemaType, 0u);
  EXPECT_EQ(got->schema.u.vendor.vendorName[0], '\0');
}

// Version 7 views have no locale or type: a view goes down only without
// them, else the call is refused before anything is sent.
TEST_F(ToVersion7, ViewsGoDownOnlyWithoutLocaleOrType) {
  char form[] = "Tickets", name[] = "Default", locale[] = "de_DE", noLocale[] = "";
  struct Case {
    char *locale;
    uint32_t type;
    bool sent;
  };
  // Only a null or empty locale with type 0 goes down. A locale with any text, or a nonzero type,
  // is refused whether it comes alone or with the other.
  for (const Case &c : {Case{nullptr, 0, true}, Case{noLocale, 0, true}, Case{locale, 0, false},
                        Case{nullptr, 2, false}, Case{locale, 2, false}}) {
    SCOPED_TRACE(testing::Message() << (c.locale ? c.locale : "(none)") << " " << c.type);
    SetVUIArgsV8 request{};
    request.formName = form;
    request.newName = name;
    request.locale = c.locale;
    request.vuiType = c.type;
    // The mask is given to show that the fields both layouts share pass through unchanged in the
    // cases sent.
    request.givenMask = 5;
    const auto *sent = Down<SetVUIArgsV7>(kqsetvui_8, kqsetvui_7, &request);
    if (!c.sent) {
      EXPECT_EQ(sent, nullptr);
      EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
      continue;
    }
    ASSERT_NE(sent, nullptr);
    EXPECT_STREQ(sent->formName, "Tickets");
    EXPECT_STREQ(sent->newName, "Default");
    EXPECT_EQ(sent->givenMask, 5u);
  }

  Record reply(sizeof(GetVUIResultV7));
  std::strcpy(reply.as<GetVUIResultV7>()->name, "Default");
  const auto *got = Up<GetVUIResultV8>(kqgetvui_7, kqgetvui_8, reply.get());
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got->name, "Default");
  // The newer reply's locale and type have no source in version 7. They come up empty and zero.
  EXPECT_EQ(got->locale[0], '\0');
  EXPECT_EQ(got->vuiType, 0u);
}

// ---- containers

KQContainerOwnerObj Owner(uint32_t type, const std::string &name) {
  KQContainerOwnerObj owner{};
  owner.type = type;
  // At most the array's size is copied. A shorter name keeps the zero from the value-initialized
  // owner as its terminator.
  std::memcpy(owner.ownerName, name.data(), std::min(name.size(), sizeof owner.ownerName));
  return owner;
}

// Version 7 holds one owner: a container set there keeps a first owner that
// is a form, a listing asks for the first owner's type (and a form's name).
TEST_F(ToVersion7, ContainerOwnerListsBecomeOneOwner) {
  const std::string longForm(31, 'f');
  struct Case {
    std::vector<KQContainerOwnerObj> owners;
    uint32_t setType;
    const char *setName;  // null: refused with 288
    uint32_t listedType;
    const char *listedName;
  };
  // A set keeps the first owner only when it is a form, type 2; a first owner of type 1 gives type
  // 0 and an empty name. A listing takes the first owner's type, and the name only for a form. An
  // empty list gives type 0 and an empty name in both calls.
  const Case cases[] = {
      {{}, 0, "", 0, ""},
      {{Owner(2, "Tickets")}, 2, "Tickets", 2, "Tickets"},
      {{Owner(2, "Tickets"), Owner(2, "Other")}, 2, "Tickets", 2, "Tickets"},
      {{Owner(1, "ignored"), Owner(2, "Tickets")}, 0, "", 1, ""},
      {{Owner(0, "")}, 0, "", 0, ""},
      // Cut, a form name would name another form.
      {{Owner(2, longForm)}, 2, nullptr, 2, nullptr},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // The list points into this vector, so it must outlive both Down calls for the case.
    std::vector<KQContainerOwnerObj> owners = cases[i].owners;
    // An empty owner list is passed with a null items pointer, as a caller with no owners would
    // pass it.
    const KQContainerOwnerObjList list{static_cast<uint32_t>(owners.size()),
                                       owners.empty() ? nullptr : owners.data()};
    char name[] = "Guide";
    CreateContainerArgsV8 create{};
    create.name = name;
    create.ownerObjects = list;
    const auto *created =
        Down<CreateContainerArgsV7>(kqcreatecontainer_8, kqcreatecontainer_7, &create);
    GetListContainerArgsV8 listing{};
    listing.ownerObjects = list;
    listing.time = 99;
    // The too-long form name refuses the listing as well as the create call. Both run here before
    // the case ends.
    if (cases[i].setName == nullptr) {
      EXPECT_EQ(created, nullptr);
      EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
      EXPECT_EQ(
          (Down<GetListContainerArgsV7>(kqgetlistcontainer_8, kqgetlistcontainer_7, &listing)),
          nullptr);
      EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
      continue;
    }
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->ownerObjects.type, cases[i].setType);
    EXPECT_STREQ(created->ownerObjects.name, cases[i].setName);
    const auto *listed =
        Down<GetListContainerArgsV7>(kqgetlistcontainer_8, kqgetlistcontainer_7, &listing);
    ASSERT_NE(listed, nullptr);
    // The time, 99, passes through while the owners are reduced to one.
    EXPECT_EQ(listed->time, 99);
    EXPECT_EQ(listed->ownerObjects.type, cases[i].listedType);
    EXPECT_STREQ(listed->ownerObjects.name, cases[i].listedName);
  }
}

// A container's one owner, also of type 0, comes up as a list of one owner;
// so does every listing entry's.
TEST_F(ToVersion7, ContainerOwnersComeUpAsListsOfOne) {
  for (uint32_t type : {0u, 2u}) {
    SCOPED_TRACE(type);
    Record reply(sizeof(GetContainerResultV7));
    auto *older = reply.as<GetContainerResultV7>();
    older->ownerObjects.type = type;
    // The owner name fills the older array without a terminator and comes up as 31 'o' characters.
    // Type 0 still yields a list of one owner, not an empty list.
    std::memset(older->ownerObjects.name, 'o', sizeof older->ownerObjects.name);
    older->label = HeapText("Label");
    auto *references = HeapArray<KQReferenceStructV7>(1);
    references[0].description = HeapText("Guide step");
    references[0].reference.dataType = 0;
    std::strcpy(references[0].reference.u.name, "Escalate");
    older->references = KQReferenceListV7{1, references};
    const auto *got = Up<GetContainerResultV8>(kqgetcontainer_7, kqgetcontainer_8, reply.get());
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->ownerObjects.numItems, 1u);
    EXPECT_EQ(got->ownerObjects.items[0].type, type);
    EXPECT_EQ(std::string(got->ownerObjects.items[0].ownerName), std::string(31, 'o'));
    EXPECT_STREQ(got->label, "Label");
    ASSERT_EQ(got->references.numItems, 1u);
    EXPECT_STREQ(got->references.items[0].description, "Guide step");
    EXPECT_STREQ(got->references.items[0].reference.u.name, "Escalate");
    // Each pass releases its reply before the next Up replaces up_.
    ReleaseUp();
  }
  Record reply(sizeof(GetListContainerResultV7));
  // The first entry's extra word 2 and extra name become its single owner's type and name. The
  // second entry leaves both zero, so its single owner comes up with type 0 and an empty name.
  auto *entries = HeapArray<KQContainerInfoV7>(2);
  std::strcpy(entries[0].name, "Guide");
  entries[0].type = 1;
  entries[0].extraWord = 2;
  std::strcpy(entries[0].extraName, "Tickets");
  std::strcpy(entries[1].name, "Global");
  entries[1].type = 2;
  reply.as<GetListContainerResultV7>()->containers = KQContainerInfoListV7{2, entries};
  const auto *got =
      Up<GetListContainerResultV8>(kqgetlistcontainer_7, kqgetlistcontainer_8, reply.get());
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(got->containers.numItems, 2u);
  const KQContainerInfo &first = got->containers.items[0];
  EXPECT_STREQ(first.name, "Guide");
  EXPECT_EQ(first.type, 1u);
  ASSERT_EQ(first.owners.numItems, 1u);
  EXPECT_EQ(first.owners.items[0].type, 2u);
  EXPECT_STREQ(first.owners.items[0].ownerName, "Tickets");
  const KQContainerInfo &second = got->containers.items[1];
  ASSERT_EQ(second.owners.numItems, 1u);
  EXPECT_EQ(second.owners.items[0].type, 0u);
  EXPECT_EQ(second.owners.items[0].ownerName[0], '\0');
}

// References go down with their names cut, their texts borrowed: two calls
// in a row leave the caller's references as they were.
TEST_F(ToVersion7, ContainerReferencesLeaveTheCallersIntact) {
  char label[] = "Step one", description[] = "Opens the form";
  KQReferenceStruct references[2] = {};
  references[0].label = label;
  references[0].description = description;
  references[0].type = 32795;
  references[0].reference.dataType = 0;
  // The reference name is filled with 50 'r' characters. Going down it is cut to 30, while the
  // caller's name keeps all 50.
  std::memset(references[0].reference.u.name, 'r', 50);
  references[1].reference.dataType = 1;
  references[1].reference.u.external.value.dataType = 2;
  references[1].reference.u.external.value.u.intVal = 4;
  // The encoded form of the caller's first reference is taken before any conversion. It is
  // compared again after both calls, so any write to the caller's names or texts shows up as
  // different bytes.
  const std::vector<uint8_t> before =
      test::Encoded(reinterpret_cast<xdrproc_t>(xdr_KQReferenceStruct), &references[0]);
  char name[] = "Guide";
  // Two calls in a row prove the first left nothing taken or cut. The second must see the same
  // input and send the same record.
  for (int call = 0; call < 2; ++call) {
    SetContainerArgsV8 request{};
    request.name = name;
    request.references = KQReferenceList{2, references};
    const auto *sent = Down<SetContainerArgsV7>(kqsetcontainer_8, kqsetcontainer_7, &request);
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(sent->references.numItems, 2u);
    EXPECT_STREQ(sent->references.items[0].label, "Step one");
    EXPECT_EQ(sent->references.items[0].type, 32795u);
    EXPECT_EQ(std::string(sent->references.items[0].reference.u.name), std::string(30, 'r'));
    EXPECT_EQ(sent->references.items[1].reference.u.external.value.u.intVal, 4);
  }
  EXPECT_EQ(test::Encoded(reinterpret_cast<xdrproc_t>(xdr_KQReferenceStruct), &references[0]),
            before);
  EXPECT_STREQ(references[0].label, "Step one");
}

// ---- export and import items

TEST_F(ToVersion7, ExportItemsKeepTypeAndName) {
  char element[] = "chosen", tag[] = "Web";
  KQNameType selected[1] = {};
  std::strcpy(selected[0], element);
  KQStructItemStruct items[2] = {};
  items[0].type = 1;
  std::strcpy(items[0].name, "Tickets");
  items[0].selectedElements = KQNameList{1, selected};
  items[1].type = 5;
  // Exactly 30 'm' characters fit the older item name, so this item goes down whole.
  std::memset(items[1].name, 'm', 30);
  ExportArgsV8 request{};
  request.items = KQStructItemList{2, items};
  request.displayTag = tag;
  request.displayTagWord = 3;
  const auto *sent = Down<ExportArgsV7>(kqexport_8, kqexport_7, &request);
  ASSERT_NE(sent, nullptr);
  ASSERT_EQ(sent->items.numItems, 2u);
  EXPECT_EQ(sent->items.items[0].type, 1u);
  EXPECT_STREQ(sent->items.items[0].name, "Tickets");
  EXPECT_EQ(std::string(sent->items.items[1].name), std::string(30, 'm'));
  EXPECT_STREQ(sent->displayTag, "Web");

  // An item names the object exported or imported: cut, it would name
  // another one.
  items[1].name[30] = 'm';
  // The item name now reaches 31 characters, and export refuses it rather than send a cut name.
  EXPECT_EQ((Down<ExportArgsV7>(kqexport_8, kqexport_7, &request)), nullptr);
  EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  char data[] = "begin";
  ImportCommonArgsV8 import{};
  import.items = KQStructItemList{2, items};
  import.data = data;
  import.dataLength = 5;
  // Import takes the same item list and refuses it for the same reason, before its data is
  // considered.
  EXPECT_EQ((Down<ImportArgsV7>(kqimport_8, kqimport_7, &import)), nullptr);
  EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  // With the terminator back at position 30, the name fits again, and the import goes down with
  // its data and length unchanged.
  items[1].name[30] = '\0';
  const auto *imported = Down<ImportArgsV7>(kqimport_8, kqimport_7, &import);
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->items.numItems, 2u);
  EXPECT_STREQ(imported->data, "begin");
  EXPECT_EQ(imported->dataLength, 5u);
}

}  // namespace
}  // namespace kq::compat
