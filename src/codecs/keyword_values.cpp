/*
 * Computes the current value of each keyword into a caller's kKeywordTextSize buffer:
 * GetKeywordValue dispatches to helpers that read the session of the context's control record, the
 * form context, the local clock, uname or the server. Server-backed values go through
 * ServerCallControl, which copies the session's remembered control record for one call and wipes
 * the copy afterwards, and through the session seams' server-info and group-list calls; every list
 * these calls return is freed before its helper returns. DEFAULT re-enters keyword expansion on
 * its own text with the default cleared, so it recurses at most one level. Most helpers empty the
 * buffer first, so a failed lookup yields an empty value.
 */
#include "codecs/keyword_values.h"

#include <sys/utsname.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "codecs/date_format.h"
#include "codecs/keyword_expansion.h"
#include "kq/admin.h"
#include "kq/codes.h"
#include "kq/dates.h"
#include "kq/release.h"
#include "kq/server_info.h"
#include "platform/clock.h"
#include "session/core/session_context.h"
#include "session/core/session_seams.h"
#include "session/core/session_texts.h"

namespace kq::codecs {
namespace {

// The library's own version, in the form the server's versions are shown in.
constexpr char kLibraryVersion[] = "8.1.00.002 201308272305Hotfix";
// Passed as the buffer size to the date formatters, so time texts stay within 30 characters.
constexpr int kTimeTextLimit = 31;  // 30 characters and the NUL

// Server information items the keywords read.
constexpr uint32_t kServerInfoDatabaseType = KQ_SERVER_INFO_DB_TYPE;
constexpr uint32_t kServerInfoDatabaseVersion = KQ_SERVER_INFO_DB_VERSION;
constexpr uint32_t kServerInfoServerTime = KQ_SERVER_INFO_CURRENT_SERVER_TIME;

// Copies the text, or an empty text for null, truncated to 255 characters so the buffer always
// ends in a NUL.
char *Put(char *buffer, const char *text) {
  std::snprintf(buffer, kKeywordTextSize, "%s", text != nullptr ? text : "");
  return buffer;
}

// The session keyword values read: the control record's. Without a record
// there is none (the caller named no session), as for a record whose session
// is gone.
SessionContext *KeywordSession(KQControlStruct *control) {
  return control != nullptr ? GetSessionContext(control, nullptr) : nullptr;
}

// The remembered control record of the session, copied for a server call
// and wiped when the call is done.
class ServerCallControl {
 public:
  // ready_ stays false without a session or when the remembered record cannot be copied; callers
  // then make no server call.
  explicit ServerCallControl(SessionContext *session) {
    ready_ = session != nullptr && session->rememberedControl.CopyTo(&control_);
  }
  // The copy is wiped whether or not a call used it.
  ~ServerCallControl() { WipeControlCopy(&control_); }
  ServerCallControl(const ServerCallControl &) = delete;
  ServerCallControl &operator=(const ServerCallControl &) = delete;
  bool ready() const { return ready_; }
  KQControlStruct *get() { return &control_; }

 private:
  KQControlStruct control_{};
  bool ready_ = false;
};

// The server's information for the items; an empty list when the call fails.
KQServerInfoList ServerInfo(SessionContext *session, std::initializer_list<uint32_t> items) {
  // Zero-initialised, so every early return gives a list of no items.
  KQServerInfoList result{};
  ServerCallControl control(session);
  if (!control.ready()) return result;
  // Room for four items; the callers in this file pass one or two.
  uint32_t tags[4];
  uint32_t count = 0;
  for (uint32_t item : items) tags[count++] = item;
  KQServerInfoRequestList request{count, tags};
  KQStatusList status{};
  // A return at error level or above discards any partial list; the status list is released either
  // way, so no status reaches the caller.
  if (CurrentSessionSeams().getServerInfo(control.get(), &request, &result, &status) >=
      KQ_MESSAGE_ERROR)
    FreeKQServerInfoList(&result, 0);
  FreeKQStatusList(&status, 0);
  return result;
}

// Joins the character values of the database type and version items, each followed by a blank
// while room remains, cut at 255 characters: type "X" and version "9" give "X 9 " with a trailing
// blank.
char *DatabaseValue(SessionContext *session, char *buffer) {
  constexpr std::size_t kLimit = kKeywordTextSize - 1;
  KQServerInfoList info =
      ServerInfo(session, {kServerInfoDatabaseType, kServerInfoDatabaseVersion});
  std::size_t length = 0;
  buffer[0] = '\0';
  for (uint32_t index = 0; index < info.numItems; ++index) {
    const KQValueStruct &value = info.items[index].value;
    if (value.dataType != KQ_DATA_TYPE_CHAR || value.u.charVal == nullptr) continue;
    // Once the buffer is full, room is 0 and later items copy nothing.
    const std::size_t room = kLimit - length;
    const std::size_t copied = std::min(std::strlen(value.u.charVal), room);
    std::memcpy(buffer + length, value.u.charVal, copied);
    length += copied;
    if (length < kLimit) buffer[length++] = ' ';
    buffer[length] = '\0';
  }
  FreeKQServerInfoList(&info, 0);
  return buffer;
}

// Second 0 when the call fails or the item is not a time value; TimeText then formats second 0
// instead of leaving the value empty.
std::time_t ServerTimestamp(SessionContext *session) {
  KQServerInfoList info = ServerInfo(session, {kServerInfoServerTime});
  std::time_t seconds = 0;
  if (info.numItems > 0 && info.items[0].value.dataType == KQ_DATA_TYPE_TIME)
    seconds = info.items[0].value.u.timeVal;
  FreeKQServerInfoList(&info, 0);
  return seconds;
}

// The remembered user's groups, through the group-list call with that
// user's name and password; an empty list when the call fails.
KQGroupInfoList UserGroups(SessionContext *session) {
  KQGroupInfoList groups{};
  ServerCallControl control(session);
  if (!control.ready()) return groups;
  KQStatusList status{};
  // The copied record's own user and password name the user whose groups are listed.
  if (CurrentSessionSeams().listGroups(control.get(), control.get()->user, control.get()->password,
                                       &groups, &status) >= KQ_MESSAGE_ERROR)
    FreeKQGroupInfoList(&groups, 0);
  FreeKQStatusList(&status, 0);
  return groups;
}

// The group names joined by blanks, as many whole names as fit.
char *GroupNames(SessionContext *session, char *buffer) {
  constexpr std::size_t kLimit = kKeywordTextSize - 1;
  KQGroupInfoList groups = UserGroups(session);
  std::size_t length = 0;
  buffer[0] = '\0';
  bool full = false;
  // Stops at the first name that does not fit, across all groups, instead of skipping on to
  // shorter names.
  for (uint32_t group = 0; group < groups.numItems && !full; ++group) {
    const KQNameList &names = groups.items[group].groupName;
    for (uint32_t index = 0; index < names.numItems && !full; ++index) {
      // Bounded by the name type's size, so a name without a NUL is still read no further than its
      // field.
      const std::size_t size = strnlen(names.items[index], sizeof(KQNameType) - 1);
      const std::size_t separator = length > 0 ? 1 : 0;
      // With 250 characters written, a blank and a 5-character name make 256, over 255, so the
      // list ends there.
      if (length + separator + size > kLimit) {
        full = true;
        break;
      }
      if (separator != 0) buffer[length++] = ' ';
      std::memcpy(buffer + length, names.items[index], size);
      length += size;
      buffer[length] = '\0';
    }
  }
  FreeKQGroupInfoList(&groups, 0);
  return buffer;
}

// ";" before each group id and one closing it, as many ids as fit.
char *GroupIds(SessionContext *session, char *buffer) {
  constexpr std::size_t kLimit = kKeywordTextSize - 1;
  KQGroupInfoList groups = UserGroups(session);
  std::size_t length = 0;
  buffer[0] = '\0';
  for (uint32_t group = 0; group < groups.numItems; ++group) {
    char piece[16];
    const int size = std::snprintf(piece, sizeof piece, ";%" PRIu32, groups.items[group].groupId);
    // The extra 1 keeps room for the closing semicolon: ids 3 and 12 give ";3;12;", and no ids
    // leave the text empty.
    if (length + static_cast<std::size_t>(size) + 1 > kLimit) break;
    // Copies the piece's NUL too, so the buffer stays terminated after each id.
    std::memcpy(buffer + length, piece, static_cast<std::size_t>(size) + 1);
    length += static_cast<std::size_t>(size);
  }
  if (length > 0) std::memcpy(buffer + length, ";", 2);
  FreeKQGroupInfoList(&groups, 0);
  return buffer;
}

using TimeFormatter = int (*)(char *, int, const struct tm *);

// Empty when the local-time conversion fails; the formatter receives 31 bytes.
char *TimeText(std::time_t seconds, TimeFormatter format, char *buffer) {
  std::tm local{};
  buffer[0] = '\0';
  if (platform::LocalTime(seconds, &local)) format(buffer, kTimeTextLimit, &local);
  return buffer;
}

// Whole seconds of the platform clock; the local time of day for TIMESTAMP, TIME, DATE and
// WEEKDAY.
std::time_t Now() {
  return static_cast<std::time_t>(platform::GetTimeOfDay().seconds);
}

// The day's name as strftime writes it, in the process's time locale.
char *WeekdayValue(char *buffer) {
  std::tm local{};
  buffer[0] = '\0';
  // strftime returns 0 when the name does not fit, leaving the buffer's contents unspecified,
  // hence the reset.
  if (platform::LocalTime(Now(), &local) &&
      std::strftime(buffer, kKeywordTextSize, "%A", &local) == 0)
    buffer[0] = '\0';
  return buffer;
}

// The processor families a host may name, with the words the keyword gives.
struct Processor {
  const char *machine;
  const char *text;
};
constexpr Processor kProcessors[] = {
    {"i386", "Intel 386"},  {"i486", "Intel 486"},    {"i586", "Intel Pentium"},
    {"mips", "MIPS R4000"}, {"alpha", "Alpha 21064"},
};

// Exact match on the machine name from uname; any machine name not in the table gives an empty
// value.
char *HardwareValue(char *buffer) {
  utsname host{};
  buffer[0] = '\0';
  if (uname(&host) != 0) return buffer;
  for (const Processor &processor : kProcessors)
    if (std::strcmp(host.machine, processor.machine) == 0) return Put(buffer, processor.text);
  return buffer;
}

// Sysname "Linux" and release "5.15.0" give "Linux 5.15"; a release not starting with two
// dot-separated numbers gives an empty value.
char *SystemValue(char *buffer) {
  utsname host{};
  buffer[0] = '\0';
  int major = 0, minor = 0;
  if (uname(&host) != 0 || std::sscanf(host.release, "%d.%d", &major, &minor) != 2) return buffer;
  std::snprintf(buffer, kKeywordTextSize, "%s %d.%d", host.sysname, major, minor);
  return buffer;
}

char *DefaultValue(const KeywordContext &context, const char *fallback, int *statusCell,
                   char *buffer) {
  // Without a default text the value is the fallback.
  if (context.defaultText == nullptr) return Put(buffer, fallback);
  char text[kKeywordTextSize];
  // A default text is cut to 255 characters before it is expanded.
  Put(text, context.defaultText);
  // The default text is expanded without a default of its own, so a
  // default that names DEFAULT ends there instead of expanding forever.
  KeywordContext inner = context;
  inner.defaultText = nullptr;
  char work[kKeywordTextSize];
  uint32_t dataType = KQ_DATA_TYPE_CHAR;
  char *allocated = nullptr;
  const char *expanded =
      ExpandKeywords(inner, work, text, &dataType, kExpandToValues, &allocated, statusCell);
  // A default that is exactly one keyword leaves that keyword's number in work, which atoi
  // recovers, so its value is computed directly: a default of "$USER$" gives the user's name.
  if (dataType == KQ_DATA_TYPE_KEYWORD) {
    std::free(allocated);
    return GetKeywordValue(inner, std::atoi(expanded), fallback, statusCell, buffer);
  }
  // The null keyword alone gives an empty value.
  if (dataType == KQ_DATA_TYPE_NULL) expanded = "";
  // Otherwise the expanded text, or the default itself when it names no keyword, cut to 255
  // characters.
  Put(buffer, expanded);
  std::free(allocated);
  return buffer;
}

}  // namespace

char *GetKeywordValue(const KeywordContext &context, int keyword, const char *fallback,
                      int *statusCell, char *buffer) {
  SessionContext *session = nullptr;
  switch (keyword) {
    case kKeywordDEFAULT:
      return DefaultValue(context, fallback, statusCell, buffer);
    case kKeywordUSER: {
      buffer[0] = '\0';
      if ((session = KeywordSession(context.control)) == nullptr) return buffer;
      // The user name is read from a copy of the remembered record, which is wiped once the name
      // is copied out.
      KQControlStruct remembered;
      session->rememberedControl.CopyTo(&remembered);
      Put(buffer, remembered.user);
      WipeControlCopy(&remembered);
      return buffer;
    }
    case kKeywordTIMESTAMP:
      return TimeText(Now(), FormatDateTime, buffer);
    case kKeywordTIME:
      return TimeText(Now(), FormatTime, buffer);
    case kKeywordDATE:
      return TimeText(Now(), FormatDate, buffer);
    case kKeywordSCHEMA:
      return Put(buffer, context.form != nullptr ? context.form->form : "");
    case kKeywordSERVER:
      return Put(buffer, context.form != nullptr ? context.form->server : "");
    case kKeywordVUI:
      return Put(buffer, context.form != nullptr ? context.form->viewLabel : "");
    case kKeywordWEEKDAY:
      return WeekdayValue(buffer);
    case kKeywordOPERATION:
      return Put(buffer, "QUERY");
    case kKeywordHARDWARE:
      return HardwareValue(buffer);
    case kKeywordOS:
      return SystemValue(buffer);
    case kKeywordDATABASE:
      return DatabaseValue(KeywordSession(context.control), buffer);
    case kKeywordLASTID:
      session = KeywordSession(context.control);
      // The precision stops the read at the end of the lastEntryId field even when it holds no
      // NUL; with no session the value is empty.
      std::snprintf(buffer, kKeywordTextSize, "%.*s",
                    session != nullptr ? static_cast<int>(sizeof session->lastEntryId) : 0,
                    session != nullptr ? session->lastEntryId : "");
      return buffer;
    case kKeywordLASTCOUNT:
      session = KeywordSession(context.control);
      if (session == nullptr) return Put(buffer, "");
      std::snprintf(buffer, kKeywordTextSize, "%d", session->lastCount);
      return buffer;
    case kKeywordVERSION:
      // The shown version comes from SessionVersionString given the library's own version text.
      return Put(buffer, SessionVersionString(kLibraryVersion));
    case kKeywordROLES:
      return buffer;
    case kKeywordINBULKTRANSACTION:
      session = KeywordSession(context.control);
      if (session == nullptr) return Put(buffer, "");
      // "1" while the session holds a bulk queue, else "0".
      return Put(buffer, session->bulkQueue != nullptr ? "1" : "0");
    case kKeywordFIELDID:
    case kKeywordFIELDNAME:
    case kKeywordFIELDLABEL:
    case kKeywordERRNO:
    case kKeywordERRMSG:
    case kKeywordERRAPPENDMSG:
      return Put(buffer, "");
    case kKeywordSERVERTIMESTAMP:
      return TimeText(ServerTimestamp(KeywordSession(context.control)), FormatDateTime, buffer);
    case kKeywordGROUPS:
      return GroupNames(KeywordSession(context.control), buffer);
    case kKeywordGROUPIDS:
      return GroupIds(KeywordSession(context.control), buffer);
    // Any other keyword gives the fallback, or an empty value when the fallback is null.
    default:
      return Put(buffer, fallback);
  }
}

}  // namespace kq::codecs
