// Filters of the alert-registration records and of the localized-message
// request data, whose coding depends on run-time facts: the current server's
// protocol version bounds the server address, and the message type decides
// whether the two numbers travel.
#include "platform/xdr_runtime.h"
#include "wire/protocol_version.h"
#include "wire/wire_filters.h"
#include "wire/xdr_text.h"

namespace {

constexpr uint32_t kClientHostBound = 65;
// A message of this type carries no numbers.
constexpr uint32_t kMessageTypeWithoutNumbers = 0;

template <typename Record, typename Control>
bool_t CodeAlertRegistration(XDR *xdrs, Record *objp, bool_t (*codeControl)(XDR *, Control *)) {
  // The address bound follows the server the call goes to: the same record
  // accepts a longer address for a newer server.
  return codeControl(xdrs, &objp->control) &&
         xdr_ConvertedString(xdrs, &objp->clientHost, kClientHostBound) &&
         xdr_u_int(xdrs, &objp->port) && xdr_u_int(xdrs, &objp->flags) &&
         xdr_ConvertedString(xdrs, &objp->serverAddress, GetClientAddressLimit());
}

}  // namespace

bool_t xdr_AlertRegistrationArgs(XDR *xdrs, AlertRegistrationArgs *objp) {
  return CodeAlertRegistration(xdrs, objp, xdr_RPCControlStruct);
}

bool_t xdr_AlertRegistrationArgsV11(XDR *xdrs, AlertRegistrationArgsV11 *objp) {
  return CodeAlertRegistration(xdrs, objp, xdr_RPCControlStructV11);
}

bool_t xdr_AlertRegistrationArgsV8(XDR *xdrs, AlertRegistrationArgsV8 *objp) {
  return CodeAlertRegistration(xdrs, objp, xdr_RPCControlStructV7);
}

bool_t xdr_KQLocalizedRequestDataStruct(XDR *xdrs, KQLocalizedRequestDataStruct *objp) {
  if (!xdr_u_int(xdrs, &objp->messageType)) {
    return FALSE;
  }
  if (objp->messageType == kMessageTypeWithoutNumbers) {
    return TRUE;
  }
  return xdr_int(xdrs, &objp->firstNumber) && xdr_int(xdrs, &objp->secondNumber);
}
