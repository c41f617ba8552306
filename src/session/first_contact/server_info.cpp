/*
 * Loads a server's settings into its ServerInfoRecord on first contact and keeps the process-wide
 * list of debug-queue programs that servers report. LoadServerInfo asks for seven items through
 * the session's fetchServerInfo seam and asks again with fewer while the server reports an unknown
 * item. It then fills the record from the reply, found tag by tag through ItemOfType, or from
 * defaults on failure. A successful load whose server's fixed program is on the debug-queue list
 * raises all three session time-outs.
 */
#include "session/first_contact/server_info.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/locks.h"
#include "platform/message_numbers.h"
#include "platform/xdr_runtime.h"
#include "session/connections/server_records.h"
#include "session/core/global_locks.h"
#include "session/core/record_text.h"
#include "session/core/session_context.h"
#include "session/core/session_seams.h"
#include "session/status/status_list.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"

namespace kq {
namespace {

// Bounds the major, minor and maintenance parts to at most 99; the major part must also be at
// least 1.
constexpr int kVersionPartLimit = 99;
constexpr char kFallbackLanguage[] = "en_US.ascii";

// The process-wide debug-queue list, under its process lock.
uint32_t debugQueues[kDebugQueueLimit];

// The decimal number at the start of text (after blanks, with a sign); 0
// when the text does not start with one. False only when the number does
// not fit.
bool LeadingNumber(const char *text, long &number) {
  char *end = nullptr;
  errno = 0;
  number = std::strtol(text, &end, 10);
  // Here strtol found no digits, so a text such as "Patch" or "" yields 0 and success; callers
  // reject that 0 by range where it matters.
  if (end == text) {
    number = 0;
    return true;
  }
  return errno == 0;
}

// The reply's item of a tag, when its value has the data type wanted. Found
// by its tag, not its place: a server that leaves an item out (the debug
// queues it does not have) shifts the items after it.
const KQValueStruct *ItemOfType(const KQServerInfoList &list, uint32_t tag, uint32_t type) {
  for (uint32_t i = 0; list.items != nullptr && i < list.numItems; ++i) {
    const KQServerInfoStruct &item = list.items[i];
    // Only the first item with the tag counts: a wrong data type gives nullptr rather than a
    // search further on.
    if (item.operation == tag) return item.value.dataType == type ? &item.value : nullptr;
  }
  return nullptr;
}

const char *TextOf(const KQValueStruct *value) {
  return value != nullptr && value->u.charVal != nullptr ? value->u.charVal : nullptr;
}

void StoreItems(const KQServerInfoList &list, ServerInfoRecord &record) {
  const char *language = TextOf(ItemOfType(list, kServerLanguageItem, KQ_DATA_TYPE_CHAR));
  // A missing or mistyped item stores an empty text or 0, not the record's earlier value.
  CopyText(record.language, kServerLanguageLength, language != nullptr ? language : "");
  const KQValueStruct *localized = ItemOfType(list, kLocalizedServerItem, KQ_DATA_TYPE_INTEGER);
  record.localizedServer = localized != nullptr ? static_cast<uint8_t>(localized->u.intVal) : 0;
  const char *schema = TextOf(ItemOfType(list, kAlertEventsSchemaItem, KQ_DATA_TYPE_CHAR));
  CopyText(record.alertEventsSchema, kAlertSchemaLength, schema != nullptr ? schema : "");
  const char *version = TextOf(ItemOfType(list, kServerVersionItem, KQ_DATA_TYPE_CHAR));
  ParseServerVersion(version != nullptr ? version : "", &record);
  const KQValueStruct *limit = ItemOfType(list, kRequestSizeLimitItem, KQ_DATA_TYPE_INTEGER);
  record.requestSizeLimit = limit != nullptr ? limit->u.intVal : 0;
  // Without a debug-queues item the process-wide list stays as it was, possibly from another
  // server's reply.
  if (const char *queues = TextOf(ItemOfType(list, kDebugQueuesItem, KQ_DATA_TYPE_CHAR));
      queues != nullptr)
    ParseDebugQueues(queues);
  const KQValueStruct *attachment = ItemOfType(list, kMaximumAttachmentItem, KQ_DATA_TYPE_INTEGER);
  record.maxAttachmentSize = attachment != nullptr ? attachment->u.intVal : 0;
}

void StoreDefaults(ServerInfoRecord &record) {
  CopyText(record.language, kServerLanguageLength, kFallbackLanguage);
  record.alertEventsSchema[0] = '\0';
  std::memset(record.serverVersion, 0, sizeof record.serverVersion);
  record.requestSizeLimit = 0;
  record.maxAttachmentSize = 0;
}

}  // namespace

void ParseServerVersion(const char *text, ServerInfoRecord *record) {
  // The record is zeroed first, so each early return below leaves four zeros and version7OrLater
  // 0.
  std::memset(record->serverVersion, 0, sizeof record->serverVersion);
  record->version7OrLater = 0;
  if (text == nullptr) return;
  long major = 0, minor = 0, maintenance = 0, patch = 0;
  if (!LeadingNumber(text, major) || major < 1 || major > kVersionPartLimit) return;
  const char *firstDot = std::strchr(text, '.');
  if (firstDot == nullptr) return;
  if (!LeadingNumber(firstDot + 1, minor) || minor < 0 || minor > kVersionPartLimit) return;
  if (const char *secondDot = std::strchr(firstDot + 1, '.'); secondDot != nullptr) {
    if (!LeadingNumber(secondDot + 1, maintenance) || maintenance < 0 ||
        maintenance > kVersionPartLimit)
      return;
  }
  // The patch mark is sought only after the leading run of digits and dots. For "9.1.02 Patch 003"
  // that run is 6 characters, so rest is " Patch 003". The mark then skips 5 letters and the
  // blank, and 003 gives patch 3.
  const char *rest = text + std::strspn(text, "0123456789.");
  const char *mark = std::strstr(rest, "patch");
  if (mark == nullptr) mark = std::strstr(rest, "Patch");
  if (mark != nullptr) {
    mark += 5;
    while (*mark == ' ' || *mark == '\t') ++mark;
    if (!LeadingNumber(mark, patch) || patch < 0 || patch > INT32_MAX) return;
  }
  record->serverVersion[0] = static_cast<int32_t>(major);
  record->serverVersion[1] = static_cast<int32_t>(minor);
  record->serverVersion[2] = static_cast<int32_t>(maintenance);
  record->serverVersion[3] = static_cast<int32_t>(patch);
  record->version7OrLater = major >= 7 ? 1 : 0;
}

void ParseDebugQueues(const char *text) {
  // The list is built on the stack and copied whole under the lock, so readers never see half of
  // it; unused slots stay 0.
  uint32_t parsed[kDebugQueueLimit] = {};
  int count = 0;
  for (const char *element = text;
       element != nullptr && *element != '\0' && count < kDebugQueueLimit;) {
    long number = 0;
    // An element that is not a number in range becomes 0, and since a 0 ends the list for
    // IsDebugQueueProgram, entries after it are never matched.
    if (!LeadingNumber(element, number) || number < 0 || number > UINT32_MAX) number = 0;
    parsed[count++] = static_cast<uint32_t>(number);
    const char *separator = std::strchr(element, ';');
    // For "390680;390694;" the text after the last separator is empty, which ends the loop with
    // two entries; entries past 24 are dropped.
    element = separator != nullptr ? separator + 1 : nullptr;
  }
  platform::LockGuard hold(GetProcessLock(ProcessLock::kDebugQueuePrograms));
  std::memcpy(debugQueues, parsed, sizeof debugQueues);
}

void CopyDebugQueues(uint32_t (&programs)[kDebugQueueLimit]) {
  platform::LockGuard hold(GetProcessLock(ProcessLock::kDebugQueuePrograms));
  std::memcpy(programs, debugQueues, sizeof programs);
}

bool IsDebugQueueProgram(const ServerRecord *server) {
  if (server == nullptr) return false;
  const uint32_t program = static_cast<uint32_t>(server->fixedProgram.load());
  uint32_t programs[kDebugQueueLimit];
  CopyDebugQueues(programs);
  for (uint32_t entry : programs) {
    if (entry == 0) break;
    if (entry == program) return true;
  }
  return false;
}

int LoadServerInfo(SessionContext &session, KQControlStruct *control, ServerInfoRecord *record,
                   CallLockState lock, KQStatusList *status) {
  // Each retry drops the items an older server may not know.
  static constexpr uint32_t kItems[] = {
      kServerLanguageItem,   kLocalizedServerItem, kAlertEventsSchemaItem, kServerVersionItem,
      kRequestSizeLimitItem, kDebugQueuesItem,     kMaximumAttachmentItem};
  // Counts of leading items asked on each try: 7 asks all, 6 drops the attachment size, 4 also
  // drops the size limit and debug queues, and 1 asks only the language.
  static constexpr uint32_t kCounts[] = {7, 6, 4, 1};
  uint32_t asked[7];
  std::memcpy(asked, kItems, sizeof asked);
  OwnedStatusList own;
  KQServerInfoList list{};
  int result = 0;
  for (uint32_t count : kCounts) {
    // Each try starts without the previous try's statuses and reply, so only the last try's
    // statuses are merged.
    FreeKQStatusList(&own.list, 0);
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQServerInfoList), &list);
    KQServerInfoRequestList request{count, asked};
    result = CurrentSessionSeams().fetchServerInfo(control, request, list, lock, &own.list);
    // Stops on success, or on a failure whose first status is not the unknown-item error; after
    // the single-item try the loop ends whatever the result.
    if (result < 2 || own.list.numItems == 0 ||
        own.list.items[0].messageNum != KQ_ERROR_SERVER_INFO_ITEM_UNKNOWN)
      break;
  }
  MergeStatusLists(status, &own.list, status);
  ServerInfoRecord loaded;
  if (result >= 2)
    StoreDefaults(loaded);
  else
    StoreItems(list, loaded);
  StoreServerInfo(session, record, loaded);
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQServerInfoList), &list);
  // Time-outs change only after a successful load, and only when the control record's server has a
  // record whose fixed program is on the list.
  if (result < 2 && IsDebugQueueProgram(GetServerRecord(&session, control->server))) {
    session.normalTimeout = kDebugQueueTimeout;
    session.longTimeout = kDebugQueueTimeout;
    session.extraLongTimeout = kDebugQueueTimeout;
  }
  return result;
}

}  // namespace kq
