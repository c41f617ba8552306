// The results sections of the calls that read several objects at once: per
// object its name or id (or "???"), whether it exists, and the parts the
// caller asked for, indented under it; a missing object shows no parts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recording/several_objects.h"
#include "recording_fixture.h"

namespace kq::test {
namespace {

using recording::Out;

std::string Printed(const char *call, const SeveralOutputs &several) {
  std::string text;
  {
    Out out(&text);
    EXPECT_TRUE(recording::PrintSeveralObjects(out, call, several));
  }
  return text;
}

TEST(SeveralObjects, FieldsByReturnedOrRequestedIdOrUnknown) {
  KQInternalId requestedIds[] = {7, 8, 9};
  KQInternalIdList requested{3, requestedIds};
  KQBoolean flags[] = {1, 0, 1};
  KQBooleanList exists{3, flags};
  KQInternalId returnedIds[] = {536870913};  // the server named only the first
  KQInternalIdList ids{1, returnedIds};
  KQNameType nameItems[] = {"Total", "", "Status"};
  KQNameList names{3, nameItems};
  uint32_t typeItems[] = {2, 0, 6};
  KQUnsignedIntList dataTypes{3, typeItems};
  KQTimestamp times[] = {1700000000, 0, 1700000100};
  KQTimestampList timestamps{3, times};
  // The outputs in the call's order after the requested list; those not
  // set stay absent.
  RecordedValue all[16] = {};
  all[0] = Output("", &requested);
  all[1] = Output("", &exists);
  all[2] = Output("", &ids);
  all[3] = Output("", &names);
  all[5] = Output("", &dataTypes);
  all[15] = Output("", &timestamps);
  EXPECT_EQ(Printed("KQGetMultipleFields", SeveralOutputs{all, 16}),
            "Field ID: 536870913\n"
            "   Exists?: TRUE\n"
            "   Field Name: Total\n"
            "   Data Type: 2\n"
            "   Last Update Time: 1700000000\n"
            "Field ID: 8\n"
            "   Exists?: FALSE\n"
            "Field ID: 9\n"
            "   Exists?: TRUE\n"
            "   Field Name: Status\n"
            "   Data Type: 6\n"
            "   Last Update Time: 1700000100\n");
  // Without the requested list or ids: "???".
  RecordedValue bare[] = {RecordedValue{}, Output("", &exists)};
  EXPECT_EQ(Printed("KQGetMultipleFields", SeveralOutputs{bare, 2}),
            "Field ID: ???\n   Exists?: TRUE\nField ID: ???\n   Exists?: FALSE\n"
            "Field ID: ???\n   Exists?: TRUE\n");
}

// An output of another type than the row expects is not read.
TEST(SeveralObjects, FormsWithTheirDefaultViewAndAMismatchedOutputLeftOut) {
  KQBoolean flags[] = {1};
  KQBooleanList exists{1, flags};
  KQNameType nameItems[] = {"Orders"};
  KQNameList names{1, nameItems};
  KQNameType viewItems[] = {"Default Admin View"};
  KQNameList views{1, viewItems};
  KQInternalId wrong[] = {5};
  KQInternalIdList notSchemas{1, wrong};
  RecordedValue all[14] = {};
  all[1] = Output("", &exists);
  all[2] = Output("", &names);
  all[3] = Output("", &notSchemas);
  all[13] = Output("", &views);
  EXPECT_EQ(Printed("KQGetMultipleSchemas", SeveralOutputs{all, 14}),
            "Schema Name: Orders\n   Exists?: TRUE\n   Default VUI: Default Admin View\n");
  std::string text;
  Out out(&text);
  EXPECT_FALSE(recording::PrintSeveralObjects(out, "KQGetEntry", SeveralOutputs{all, 14}));
}

// A menu that exists shows its refresh code and its menu three blanks in.
TEST(SeveralObjects, CharacterMenusWithTheirRefreshCodeAndMenu) {
  KQBoolean flags[] = {1, 0};
  KQBooleanList exists{2, flags};
  KQNameType nameItems[] = {"Status", "Gone"};
  KQNameList names{2, nameItems};
  uint32_t codes[] = {2, 0};
  KQUnsignedIntList refreshCodes{2, codes};
  RecordedValue all[11] = {};
  all[1] = Output("", &exists);
  all[2] = Output("", &names);
  all[3] = Output("", &refreshCodes);
  EXPECT_EQ(Printed("KQGetMultipleCharMenus", SeveralOutputs{all, 11}),
            "Char Menu Name: Status\n   Exists?: TRUE\n   Refresh Code: 2\n"
            "Char Menu Name: Gone\n   Exists?: FALSE\n");
}

}  // namespace
}  // namespace kq::test
