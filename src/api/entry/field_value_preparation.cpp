/*
 * Builds the list an entry change sends. Prepare deep-copies the caller's values into a working
 * list, loads attachments into it, can then reject attachments above the server's largest size,
 * and finally lets the password step build a re-encoded list. sent() picks which of the two lists
 * goes out, and the destructor releases both, so any failure part-way needs no cleanup here.
 */
#include "api/entry/field_value_preparation.h"

#include <cstdlib>

#include "api/entry/attachment_values.h"
#include "api/entry/password_values.h"
#include "api/version_gate.h"
#include "kq/release.h"
#include "memory/structure_memory.h"
#include "platform/message_numbers.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"

namespace kq::entry {

namespace {

int Fail(KQStatusList *status, int number) {
  return KQAddStatus(status, KQ_MESSAGE_ERROR, number, nullptr);
}

// An attachment whose compressed content is larger than the server takes.
bool AboveLimit(const KQFieldValueStruct &item, uint32_t limit) {
  const KQValueStruct &value = item.value;
  return value.dataType == KQ_DATA_TYPE_ATTACH && value.u.attachVal != nullptr &&
         static_cast<uint32_t>(value.u.attachVal->compSize) > limit;
}

}  // namespace

OutgoingValues::~OutgoingValues() {
  FreeTranscodedFieldValueList(&passwords_, 0);
  FreeKQFieldValueList(&working_, 0);
}

int OutgoingValues::Prepare(SessionContext &session, const KQControlStruct &control,
                            const KQFieldValueList *callers, AttachmentLimit limit,
                            KQStatusList *status) {
  if (callers == nullptr || callers->numItems == 0) return 0;
  working_.items =
      static_cast<KQFieldValueStruct *>(std::calloc(callers->numItems, sizeof(KQFieldValueStruct)));
  if (working_.items == nullptr) return Fail(status, KQ_ERROR_OUT_OF_MEMORY);
  for (uint32_t i = 0; i < callers->numItems; ++i) {
    // numItems grows as each item is filled, so when a copy fails the destructor releases only the
    // values already copied.
    KQFieldValueStruct &item = working_.items[working_.numItems++];
    item.fieldId = callers->items[i].fieldId;
    if (int error = CopyValueStruct(&item.value, &callers->items[i].value))
      return Fail(status, error);
  }
  if (int result = LoadAttachmentValues(callers, &working_, status)) return result;
  if (limit == AttachmentLimit::kServers) {
    const ServerInfoRecord *info = FindServerInfo(&session, control.server);
    // An unknown server or a size of 0 leaves largest at 0, which skips the check entirely.
    const uint32_t largest = info != nullptr ? static_cast<uint32_t>(info->maxAttachmentSize) : 0;
    for (uint32_t i = 0; largest != 0 && i < working_.numItems; ++i) {
      if (AboveLimit(working_.items[i], largest))
        return Fail(status, KQ_ERROR_ATTACHMENT_TOO_LARGE);
    }
  }
  // The password step runs last and on the working list, so it sees attachments already loaded;
  // its result is Prepare's result.
  return PreparePasswordFieldValues(session, api::NegotiatedVersion(session), working_, &passwords_,
                                    status);
}

KQFieldValueList OutgoingValues::sent() const {
  // An empty password list means the password step made none, so the working list goes out as it
  // is.
  return passwords_.numItems != 0 ? passwords_ : working_;
}

}  // namespace kq::entry
