// KQEnumQueryStruct and its older layout KQEnumQueryStructV8: callers hold
// the qualifier in place, the wire carries it as an optional object (a
// presence flag, then the qualifier). A qualifier with operation 0 (no
// condition) travels as absent, and an absent one arrives as operation 0.
#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"
#include "wire/xdr_text.h"

namespace {

constexpr uint32_t kNoCondition = 0;

bool_t CodeQualifierAsOptional(XDR *xdrs, KQQualifierStruct *qualifier) {
  if (xdrs->x_op == XDR_FREE) {
    return xdr_KQQualifierStruct(xdrs, qualifier);
  }
  uint32_t present = qualifier->operation != kNoCondition ? 1u : 0u;
  if (!xdr_u_int(xdrs, &present)) {
    return FALSE;
  }
  if (present == 0) {
    if (xdrs->x_op == XDR_DECODE) {
      *qualifier = KQQualifierStruct{};
    }
    return TRUE;
  }
  if (present != 1) {
    return FALSE;
  }
  // The qualifier is a tree: it counts as one level of nesting, as an
  // object behind a pointer would.
  kq::xdr::DepthGuard depth(xdrs);
  return depth.entered() && xdr_KQQualifierStruct(xdrs, qualifier);
}

template <typename EnumQuery, typename NameFilter>
bool_t CodeEnumQuery(XDR *xdrs, EnumQuery *objp, NameFilter codeName) {
  return codeName(xdrs, objp->schema) &&
         xdr_ConvertedOpaque(xdrs, objp->server, sizeof objp->server) &&
         CodeQualifierAsOptional(xdrs, &objp->qualifier) &&
         xdr_KQInternalId(xdrs, &objp->nameField) && xdr_KQInternalId(xdrs, &objp->numberField);
}

}  // namespace

bool_t xdr_KQEnumQueryStruct(XDR *xdrs, KQEnumQueryStruct *objp) {
  return CodeEnumQuery(xdrs, objp, xdr_KQNameType);
}

bool_t xdr_KQEnumQueryStructV8(XDR *xdrs, KQEnumQueryStructV8 *objp) {
  return CodeEnumQuery(xdrs, objp, xdr_KQNameTypeV8);
}
