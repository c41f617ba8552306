// KQCharMenuSQLStruct: the six column indexes of an SQL menu (five label
// columns and the value column) are coded in one step when the stream offers
// an inline buffer for them, else one by one. The bytes are the same either
// way: six four-byte integers in network byte order.
#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"
#include "wire/xdr_text.h"

namespace {

constexpr u_int kColumnBlockBytes = 6 * 4;

bool_t CodeColumnsOneByOne(XDR *xdrs, KQCharMenuSQLStruct *menu) {
  for (int32_t &label : menu->labelIndex) {
    if (!xdr_int(xdrs, &label)) {
      return FALSE;
    }
  }
  return xdr_int(xdrs, &menu->valueIndex);
}

bool_t CodeColumns(XDR *xdrs, KQCharMenuSQLStruct *menu) {
  if (xdrs->x_op == XDR_FREE) {
    return TRUE;
  }
  // The inline buffer is offered only when all 24 bytes are at hand.
  int32_t *block = XDR_INLINE(xdrs, kColumnBlockBytes);
  if (block == nullptr) {
    return CodeColumnsOneByOne(xdrs, menu);
  }
  if (xdrs->x_op == XDR_ENCODE) {
    for (int32_t label : menu->labelIndex) {
      IXDR_PUT_INT32(block, label);
    }
    IXDR_PUT_INT32(block, menu->valueIndex);
  } else {
    for (int32_t &label : menu->labelIndex) {
      label = IXDR_GET_INT32(block);
    }
    menu->valueIndex = IXDR_GET_INT32(block);
  }
  return TRUE;
}

}  // namespace

bool_t xdr_KQCharMenuSQLStruct(XDR *xdrs, KQCharMenuSQLStruct *objp) {
  return xdr_ConvertedOpaque(xdrs, objp->server, sizeof objp->server) &&
         xdr_ConvertedString(xdrs, &objp->sqlCommand, kq::xdr::kUnbounded) &&
         CodeColumns(xdrs, objp);
}
