// The attachment arm of KQValueStruct. In memory an attachment value always
// has data type 11; on the wire its tag and layout follow the protocol
// version of the current server.
#include <algorithm>

#include "platform/xdr_runtime.h"
#include "wire/protocol_version.h"
#include "wire/wire_filters.h"

namespace {

constexpr int kLastVersionWithV7Attachments = 7;
constexpr int kLastVersionWithV8Attachments = 11;

bool_t CodeAttachment(XDR *xdrs, KQValueStruct *value, xdrproc_t layout) {
  return kq::xdr::Pointer(xdrs, reinterpret_cast<void **>(&value->u.attachVal),
                          sizeof(KQAttachStruct), layout);
}

xdrproc_t LayoutForVersion(int version) {
  if (version <= kLastVersionWithV7Attachments) {
    return reinterpret_cast<xdrproc_t>(xdr_KQAttachStructV7);
  }
  if (version <= kLastVersionWithV8Attachments) {
    return reinterpret_cast<xdrproc_t>(xdr_KQAttachStructV8);
  }
  return reinterpret_cast<xdrproc_t>(xdr_KQAttachStruct);
}

// The older layouts always carry the contents in a buffer; say so in memory,
// so that the value is released correctly whatever layout frees it later.
void MarkBufferLocator(KQValueStruct *value, xdrproc_t layout) {
  if (value->u.attachVal != nullptr && layout != reinterpret_cast<xdrproc_t>(xdr_KQAttachStruct)) {
    value->u.attachVal->loc.locType = KQ_LOC_BUFFER;
  }
}

bool_t Encode(XDR *xdrs, KQValueStruct *value) {
  const int version = GetServerRPCVersion();
  // The older layouts carry only a buffer; coding a file name there would
  // read its pointer as a length and a buffer.
  if (version <= kLastVersionWithV8Attachments && value->u.attachVal != nullptr &&
      value->u.attachVal->loc.locType == KQ_LOC_FILENAME) {
    return FALSE;
  }
  uint32_t tag =
      version <= kLastVersionWithV7Attachments ? KQ_DATA_TYPE_ATTACH : KQ_DATA_TYPE_ATTACH_WIRE;
  return xdr_u_int(xdrs, &tag) && CodeAttachment(xdrs, value, LayoutForVersion(version));
}

bool_t Decode(XDR *xdrs, KQValueStruct *value) {
  xdrproc_t layout;
  switch (value->dataType) {
    case KQ_DATA_TYPE_ATTACH:
      layout = reinterpret_cast<xdrproc_t>(xdr_KQAttachStructV7);
      break;
    case KQ_DATA_TYPE_ATTACH_WIRE:
      layout = LayoutForVersion(std::max(GetServerRPCVersion(), kLastVersionWithV7Attachments + 1));
      break;
    default:
      layout = reinterpret_cast<xdrproc_t>(xdr_KQAttachStructV8);
      break;
  }
  value->dataType = KQ_DATA_TYPE_ATTACH;
  value->u.attachVal = nullptr;
  const bool_t ok = CodeAttachment(xdrs, value, layout);
  MarkBufferLocator(value, layout);
  return ok;
}

// Releases through the layout that matches what memory holds: a file name
// only in the newest layout's locator type 1, a buffer otherwise.
bool_t Free(XDR *xdrs, KQValueStruct *value) {
  const bool fileName =
      value->u.attachVal != nullptr && value->u.attachVal->loc.locType == KQ_LOC_FILENAME;
  return CodeAttachment(xdrs, value,
                        fileName ? reinterpret_cast<xdrproc_t>(xdr_KQAttachStruct)
                                 : reinterpret_cast<xdrproc_t>(xdr_KQAttachStructV8));
}

}  // namespace

bool_t CodeValueAttachment(XDR *xdrs, KQValueStruct *value) {
  bool_t ok;
  switch (xdrs->x_op) {
    case XDR_ENCODE:
      ok = Encode(xdrs, value);
      break;
    case XDR_DECODE:
      ok = Decode(xdrs, value);
      break;
    default:
      ok = Free(xdrs, value);
      break;
  }
  value->dataType = KQ_DATA_TYPE_ATTACH;
  return ok;
}
