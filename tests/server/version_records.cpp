/*
 * True only when the procedure has a stub in both this version and kHighestVersion and the two
 * share argument and result filters.
 */
#include "server/version_records.h"

namespace kq::test {

bool SameRecordsAsNewest(uint32_t procedure, uint32_t version) {
  const StubInfo *stub = FindStubByProcedure(procedure, static_cast<int32_t>(version));
  const StubInfo *newest = FindStubByProcedure(procedure, static_cast<int32_t>(kHighestVersion));
  return stub != nullptr && newest != nullptr && stub->argumentFilter == newest->argumentFilter &&
         stub->resultFilter == newest->resultFilter;
}

}  // namespace kq::test
