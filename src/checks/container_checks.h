// Checks of containers and overlays: owners, references and the objects an
// overlay is made for.
#ifndef KQ_CHECKS_CONTAINER_CHECKS_H
#define KQ_CHECKS_CONTAINER_CHECKS_H

#include "checks/check_support.h"
#include "kq/wire_types.h"

namespace kq::checks {

// An owner (null passes): types 0 and 1 need no name, any other a valid
// one (8800 after the name's status).
int CheckContainerOwner(const KQContainerOwnerObj *owner, const TextMeasure &measure,
                        KQStatusList *status);
// Every owner is checked and every faulty one reported; the result is that
// of the last fault.
int CheckContainerOwnerList(const KQContainerOwnerObjList *list, const TextMeasure &measure,
                            KQStatusList *status);
// A reference: present (8801), a label (8802) and a description (8803), and
// the object it refers to.
int CheckReference(KQReferenceStruct *reference, const TextMeasure &measure, KQStatusList *status);
int CheckExternalReference(KQExtReferenceStruct *reference, const TextMeasure &measure,
                           KQStatusList *status);
int CheckReferenceList(KQReferenceList *list, const TextMeasure &measure, KQStatusList *status);
// The object an overlay is made for: a type that can be overlaid (8857), a
// name not holding the overlay mark "__o" (8858) and, for types 14 and 15,
// a second name.
int CheckOverlayObject(const KQOverlayObjectStruct *object, const TextMeasure &measure,
                       KQStatusList *status);

}  // namespace kq::checks

#endif
