// The exported calls of status lists, message texts and system error texts
// (kq/session.h), over the status layer and the session's text buffers.
#include "kq/session.h"
#include "session/core/session_texts.h"
#include "session/status/message_catalog.h"
#include "session/status/status_list.h"
#include "session/status/system_error_text.h"

extern "C" {

// The catalogue kept open by KQReopenCatalog (-1: none); the message
// catalogue's lookups read it under their own lock.
KQ_API int KQCatalogDescriptor = -1;

KQ_API int KQAddStatus(KQStatusList *status, unsigned int messageType, int messageNum,
                       const char *appendedText) {
  return kq::AddStatus(status, messageType, messageNum, appendedText);
}

KQ_API int KQAddStatusNumber(KQStatusList *status, unsigned int messageType, int messageNum,
                             unsigned int value) {
  return kq::AddStatusNumber(status, messageType, messageNum, value);
}

KQ_API void KQMergeStatusLists(KQStatusList *first, KQStatusList *second, KQStatusList *out) {
  kq::MergeStatusLists(first, second, out);
}

KQ_API void KQGetMessageText(int messageNum, char *buffer) {
  kq::GetMessageText(messageNum, buffer);
}

KQ_API char *KQGetCatalogText(unsigned int set, unsigned int number) {
  return kq::SessionCatalogText(set, number);
}

KQ_API int KQReopenCatalog(void) {
  return kq::ReopenCatalog();
}

KQ_API KQBoolean KQIsSpecialMessageNumber(int messageNum) {
  return kq::IsSpecialMessageNumber(messageNum);
}

KQ_API int KQGetErrnoText(int errorNumber, char *buffer, size_t size) {
  return kq::GetErrnoText(errorNumber, buffer, size);
}

KQ_API const char *KQGetSystemErrorText(const char *path) {
  return kq::SessionSystemErrorText(path);
}

KQ_API const char *KQFormatVersionString(const char *versionText) {
  return kq::SessionVersionString(versionText);
}

}  // extern "C"
