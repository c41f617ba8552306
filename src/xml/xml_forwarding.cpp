/*
 * Holds the first step shared by the forwarding rules. It binds the companion, adding 8953 on
 * failure, and for Init::kFirst also runs parser set-up, whose result of 2 or more ends the call.
 */
#include "xml/xml_forwarding.h"

#include "session/status/status_list.h"

namespace kq::xml {

bool PrepareCall(KQStatusList *status, Init init, int *result) {
  if (LoadXMLLibrary() != 0) {
    *result = AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_XML_COMPANION_UNAVAILABLE, nullptr);
    return false;
  }
  if (init == Init::kFirst) {
    const int setUp = Companion<CompanionFunction::kInitXMLParser>()(status);
    if (setUp >= KQ_MESSAGE_ERROR) {
      *result = setUp;
      return false;
    }
  }
  return true;
}

}  // namespace kq::xml
