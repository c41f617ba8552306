// Filters of the workflow-debugger breakpoint, whose condition the caller
// holds through a pointer while the wire carries it in place, and of the one
// char that some records send behind a presence flag.
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"
#include "wire/xdr_text.h"

namespace {

constexpr uint32_t kBreakpointNameBound = 255;
constexpr uint32_t kNoCondition = 0;

// A null condition travels as operation 0, and operation 0 arrives as null.
// A decoded condition is allocated from the C heap; the free pass releases
// it, also after a failed decode.
bool_t CodeConditionInPlace(XDR *xdrs, KQQualifierStruct **condition) {
  if (xdrs->x_op == XDR_FREE) {
    if (*condition != nullptr) {
      xdr_KQQualifierStruct(xdrs, *condition);
      kq::rpc::Release(*condition);
      *condition = nullptr;
    }
    return TRUE;
  }
  // The qualifier is a tree: it counts as one level of nesting, as an
  // object behind a pointer would.
  kq::xdr::DepthGuard depth(xdrs);
  if (!depth.entered()) {
    return FALSE;
  }
  if (xdrs->x_op == XDR_ENCODE) {
    KQQualifierStruct none{};
    none.operation = kNoCondition;
    return xdr_KQQualifierStruct(xdrs, *condition != nullptr ? *condition : &none);
  }
  auto *decoded =
      static_cast<KQQualifierStruct *>(kq::rpc::AllocateZeroed(sizeof(KQQualifierStruct)));
  if (decoded == nullptr) {
    return FALSE;
  }
  *condition = decoded;
  if (!xdr_KQQualifierStruct(xdrs, decoded)) {
    return FALSE;
  }
  if (decoded->operation == kNoCondition) {
    kq::rpc::Release(decoded);
    *condition = nullptr;
  }
  return TRUE;
}

}  // namespace

bool_t xdr_KQWfdBreakpointStruct(XDR *xdrs, KQWfdBreakpointStruct *objp) {
  return xdr_u_int(xdrs, &objp->breakpointNumber) && xdr_KQBoolean(xdrs, &objp->flag) &&
         xdr_u_int(xdrs, &objp->secondNumber) && CodeConditionInPlace(xdrs, &objp->condition) &&
         xdr_ConvertedString(xdrs, &objp->firstName, kBreakpointNameBound) &&
         xdr_ConvertedString(xdrs, &objp->secondName, kBreakpointNameBound) &&
         xdr_u_int(xdrs, &objp->thirdNumber) && xdr_u_int(xdrs, &objp->fourthNumber) &&
         xdr_KQBoolean(xdrs, &objp->secondFlag);
}

// The char is coded as xdr_char codes it: a signed four-byte item.
bool_t xdr_CharItem(XDR *xdrs, CharItem *objp) {
  return xdr_char(xdrs, reinterpret_cast<char *>(objp));
}
