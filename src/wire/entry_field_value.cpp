// KQEntryFieldValueStruct: a field value of an entry. The value of field 102
// is sent without conversion; on decode it is converted like any other.
#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"
#include "wire/wire_session_view.h"

namespace {

constexpr KQInternalId kUnconvertedField = 102;

}  // namespace

bool_t xdr_KQEntryFieldValueStruct(XDR *xdrs, KQEntryFieldValueStruct *objp) {
  kq::wire::WireSessionView *view = kq::wire::CurrentWireSession();
  if (view == nullptr) {
    if (xdrs->x_op != XDR_FREE) {
      return FALSE;
    }
    return xdr_KQValueStruct(xdrs, &objp->value);
  }
  kq::wire::ScopedTextCount saved(kq::wire::ThreadConversionSuspension().text);
  if (!xdr_KQInternalId(xdrs, &objp->fieldId)) {
    return FALSE;
  }
  if (xdrs->x_op == XDR_ENCODE && objp->fieldId == kUnconvertedField) {
    kq::wire::ThreadConversionSuspension().text = 1;
  }
  return xdr_KQValueStruct(xdrs, &objp->value);
}
