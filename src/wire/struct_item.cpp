// KQStructItemStruct, an item of export and import: callers name its
// elements as 255-byte names (a KQNameList); on the wire each name travels
// as a counted string that includes its terminating NUL.
#include <cstdlib>
#include <cstring>

#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"
#include "wire/xdr_text.h"

namespace {

constexpr size_t kNameBytes = sizeof(KQNameType);

// One element name as a counted string. A received name that does not fit
// the 255-byte name (with its NUL) fails.
bool_t CodeNameAsCountedString(XDR *xdrs, char *name) {
  if (xdrs->x_op == XDR_FREE) {
    return TRUE;
  }
  if (xdrs->x_op == XDR_ENCODE) {
    char *text = name;
    uint32_t length = static_cast<uint32_t>(strnlen(name, kNameBytes - 1)) + 1;
    if (name[length - 1] != '\0') {
      return FALSE;  // not terminated within the name
    }
    return xdr_ConvertedBytes(xdrs, &text, &length, kq::xdr::kUnbounded);
  }
  char *text = nullptr;
  uint32_t length = 0;
  bool_t ok = xdr_ConvertedBytes(xdrs, &text, &length, kq::xdr::kUnbounded);
  if (ok) {
    const size_t used = text == nullptr ? 0 : strnlen(text, length);
    ok = used < kNameBytes;
    if (ok) {
      memset(name, 0, kNameBytes);
      if (used > 0) {
        memcpy(name, text, used);
      }
    }
  }
  kq::rpc::Release(text);
  return ok;
}

}  // namespace

bool_t xdr_KQStructItemStruct(XDR *xdrs, KQStructItemStruct *objp) {
  return xdr_u_int(xdrs, &objp->type) && xdr_KQNameTypeV8(xdrs, objp->name) &&
         kq::xdr::Array(xdrs, reinterpret_cast<void **>(&objp->selectedElements.items),
                        &objp->selectedElements.numItems, kq::xdr::kUnbounded, kNameBytes,
                        reinterpret_cast<xdrproc_t>(CodeNameAsCountedString));
}
