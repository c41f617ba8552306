// Deep copies through a record's own filter keep the bytes of its texts,
// whatever character sets the thread's session converts between.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_wire_session.h"
#include "platform/charset.h"
#include "wire/record_copy.h"
#include "wire/wire_filters.h"

namespace kq::test {
namespace {

const auto kListFilter = reinterpret_cast<xdrproc_t>(xdr_KQFieldValueList);

TEST(RecordCopy, TextsKeepTheirBytesAndTheViewItsCounts) {
  FakeWireSession session(platform::CharSetCode("UTF-8"), platform::CharSetCode("ISO-8859-1"));
  char text[] = "caf\xc3\xa9";
  KQFieldValueStruct item{};
  item.fieldId = 8;
  item.value.dataType = KQ_DATA_TYPE_CHAR;
  item.value.u.charVal = text;
  KQFieldValueList source{1, &item};
  KQFieldValueList copy{};
  ASSERT_TRUE(wire::CopyThroughFilter(kListFilter, &source, &copy));
  ASSERT_EQ(copy.numItems, 1u);
  EXPECT_EQ(copy.items[0].fieldId, 8u);
  EXPECT_NE(copy.items[0].value.u.charVal, text);
  EXPECT_EQ(std::string(copy.items[0].value.u.charVal), text);
  EXPECT_EQ(wire::ThreadConversionSuspension().text, 0);
  EXPECT_EQ(wire::ThreadConversionSuspension().bytes, 0);
  xdr::FreeDecoded(kListFilter, &copy);
}

TEST(RecordCopy, ARecordTheFilterRefusesGivesNothing) {
  KQFieldValueStruct item{};
  item.value.dataType = 0xdead;  // no arm of the value union
  KQFieldValueList source{1, &item};
  KQFieldValueList copy{};
  EXPECT_FALSE(wire::CopyThroughFilter(kListFilter, &source, &copy));
  EXPECT_EQ(copy.items, nullptr);
}

}  // namespace
}  // namespace kq::test
