// Where the status list of every stub's reply lies, for all stubs of
// versions 7 to 20, derived from the rules of the reply layouts rather than
// from the stub table: the last member, except the bare status lists (the
// reply itself), the replies whose status list trailing members follow, the
// bulk transaction's (right behind the control record), the set-and-get
// reply's (the first of two), and the replies the engine does not look
// into (none).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>

#include "stubs/client_stub.h"
#include "stubs/client_stubs.h"
#include "wire/wire_records.h"

namespace kq {
namespace {

constexpr std::size_t kList = sizeof(KQStatusList);

std::size_t AlignedForList(std::size_t offset) {
  return (offset + alignof(KQStatusList) - 1) / alignof(KQStatusList) * alignof(KQStatusList);
}

bool Unlocated(const StubInfo &stub) {
  static const std::set<uint32_t> procedures = [] {
    std::set<uint32_t> set{KQENCRYPTEDCALL,
                           KQGETENTRYIDLISTBYNAME2,
                           KQGETOBJECTCHANGETIMES,
                           KQGETLISTENTRYWITHMULTISCHEMAFIELDS,
                           KQENDCLIENTMANAGEDTRANSACTION,
                           KQPROC180};
    for (uint32_t p = 26; p <= 31; ++p) set.insert(p);
    for (uint32_t p = 137; p <= 150; ++p) set.insert(p);
    for (uint32_t p = KQCREATETASK; p <= KQREMOVEOBJECTS; ++p) set.insert(p);
    return set;
  }();
  return procedures.count(stub.procedure) > 0 ||
         (stub.procedure == KQBEGINCLIENTMANAGEDTRANSACTION && stub.version <= 17);
}

TEST(StatusListPlaces, EveryStubOfEveryVersion) {
  alignas(std::max_align_t) static unsigned char reply[1 << 16];
  std::size_t count = 0;
  const StubInfo *stubs = StubTable(&count);
  ASSERT_GT(count, 0u);
  for (std::size_t i = 0; i < count; ++i) {
    const StubInfo &stub = stubs[i];
    SCOPED_TRACE(stub.name);
    ASSERT_LE(stub.resultSize, sizeof reply);
    const KQStatusList *found = FindStatusList(stub.stub, reply);
    if (Unlocated(stub)) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    const std::size_t offset = reinterpret_cast<const unsigned char *>(found) - reply;
    const uint32_t p = stub.procedure;
    if (p >= KQCREATEUSER && p <= KQDELETEGROUP) {
      EXPECT_EQ(offset, 0u);
    } else if ((p == KQGETFILTER || p == KQGETMULTIPLEFILTERS) && stub.version >= 13) {
      EXPECT_LT(offset + kList, stub.resultSize);
    } else if ((p == KQGETACTIVELINK || p == KQGETMULTIPLEACTIVELINKS) && stub.version >= 14) {
      EXPECT_LT(offset + kList, stub.resultSize);
    } else if (p == KQENDBULKENTRYTRANSACTION) {
      const std::size_t control = stub.version == 10   ? sizeof(RPCControlStructV7)
                                  : stub.version == 11 ? sizeof(RPCControlStructV11)
                                                       : sizeof(RPCControlStruct);
      EXPECT_EQ(offset, AlignedForList(control));
    } else if (p == KQSETGETENTRY) {
      EXPECT_EQ(offset + 2 * kList, stub.resultSize);
    } else {
      EXPECT_EQ(offset + kList, stub.resultSize);
    }
  }
  EXPECT_EQ(FindStatusList(ConversionErrorStub, reply), nullptr);
}

}  // namespace
}  // namespace kq
