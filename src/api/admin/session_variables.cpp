#include "api/admin/session_variables.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "session/core/record_text.h"
#include "session/core/session_context.h"
#include "session/identity/source_identifier.h"
#include "session/status/message_numbers.h"
#include "session/status/status_list.h"

namespace kq::api {
namespace {

using S = SessionContext;

// What a store makes of a value.
enum StoreResult : int { kStored = 0, kRefused = -1, kNoMemory = KQ_ERROR_OUT_OF_MEMORY };

constexpr uint32_t kUnreadable = 0xFFFFFFFFu;     // a read of the variable fails
constexpr uint32_t kTakesNothing = 0xFFFFFFFFu;   // a set of the variable fails
constexpr uint32_t kTakesAnything = 0xFFFFFFFEu;  // a set is accepted and dropped

struct Variable {
  uint32_t id;
  uint32_t takes;  // the data type a set needs (or one of the two marks above)
  uint32_t gives;  // the data type a read writes, or kUnreadable
  int (*store)(S &session, const KQValueStruct &value);  // a StoreResult
  int (*load)(S &session, KQValueStruct &value);         // 0 or 154
};

template <auto Member>
using MemberType = std::remove_reference_t<decltype(std::declval<S &>().*Member)>;

char *Duplicate(const char *text) {
  const std::size_t size = std::strlen(text) + 1;
  auto *copy = static_cast<char *>(std::malloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

int LoadText(const char *text, KQValueStruct &value) {
  value.u.charVal = Duplicate(text);
  return value.u.charVal != nullptr ? 0 : KQ_ERROR_OUT_OF_MEMORY;
}

// An integer kept whole.
template <auto Member>
constexpr Variable Integer(uint32_t id) {
  return {id, KQ_DATA_TYPE_INTEGER, KQ_DATA_TYPE_INTEGER,
          [](S &s, const KQValueStruct &v) {
            s.*Member = static_cast<MemberType<Member>>(v.u.intVal);
            return int{kStored};
          },
          [](S &s, KQValueStruct &v) {
            v.u.intVal = static_cast<int32_t>(s.*Member);
            return 0;
          }};
}

// An integer of which the low 8 bits are kept, read back as 0 to 255; with
// `flag`, only 0 and 1 are taken.
template <auto Member, bool flag = false>
constexpr Variable Byte(uint32_t id) {
  return {id, KQ_DATA_TYPE_INTEGER, KQ_DATA_TYPE_INTEGER,
          [](S &s, const KQValueStruct &v) {
            if (flag && v.u.intVal != 0 && v.u.intVal != 1) return int{kRefused};
            s.*Member = static_cast<uint8_t>(v.u.intVal);
            return int{kStored};
          },
          [](S &s, KQValueStruct &v) {
            v.u.intVal = s.*Member;
            return 0;
          }};
}

template <auto Member>
constexpr Variable Unsigned(uint32_t id) {
  return {id, KQ_DATA_TYPE_ULONG, KQ_DATA_TYPE_ULONG,
          [](S &s, const KQValueStruct &v) {
            s.*Member = v.u.ulongVal;
            return int{kStored};
          },
          [](S &s, KQValueStruct &v) {
            v.u.ulongVal = s.*Member;
            return 0;
          }};
}

// A text kept in a member of fixed size, cut to fit; NULL empties it.
template <auto Member>
constexpr Variable Text(uint32_t id) {
  return {id, KQ_DATA_TYPE_CHAR, KQ_DATA_TYPE_CHAR,
          [](S &s, const KQValueStruct &v) {
            CopyText(s.*Member, sizeof(s.*Member) - 1, v.u.charVal);
            return int{kStored};
          },
          [](S &s, KQValueStruct &v) { return LoadText(s.*Member, v); }};
}

// A text the session keeps behind a pointer and a caller only reads: NULL
// while there is none.
template <auto Member>
constexpr Variable ReadOnlyText(uint32_t id) {
  return {id, kTakesNothing, KQ_DATA_TYPE_CHAR, nullptr, [](S &s, KQValueStruct &v) {
            v.u.charVal = nullptr;
            return s.*Member != nullptr ? LoadText(s.*Member, v) : 0;
          }};
}

// The caller's pointer-sized value: set as an unsigned value whose union
// holds the whole of it, read back under the pointer type.
constexpr Variable UserPointer(uint32_t id) {
  return {id, KQ_DATA_TYPE_ULONG, KQ_DATA_TYPE_POINTER,
          [](S &s, const KQValueStruct &v) {
            static_assert(sizeof v.u >= sizeof s.recordingContext);
            std::memcpy(&s.recordingContext, &v.u, sizeof s.recordingContext);
            return int{kStored};
          },
          [](S &s, KQValueStruct &v) {
            std::memcpy(&v.u, &s.recordingContext, sizeof s.recordingContext);
            return 0;
          }};
}

// The client identity: the client address every request names and the
// source identifier it carries; a read gives the source identifier.
constexpr Variable ClientIdentity(uint32_t id) {
  return {id, KQ_DATA_TYPE_CHAR, KQ_DATA_TYPE_CHAR,
          [](S &s, const KQValueStruct &v) {
            return SetClientIdentity(s, v.u.charVal) ? int{kStored} : int{kNoMemory};
          },
          [](S &s, KQValueStruct &v) {
            v.u.charVal = CopySourceIdentifier(s);
            return v.u.charVal != nullptr ? 0 : KQ_ERROR_OUT_OF_MEMORY;
          }};
}

constexpr Variable kVariables[] = {
    Integer<&S::responseChunkSize>(KQ_SESS_RPC_RESPONSE_SIZE),
    Integer<&S::normalTimeout>(KQ_SESS_NORMAL_TIMEOUT),
    Integer<&S::longTimeout>(KQ_SESS_LONG_TIMEOUT),
    Integer<&S::extraLongTimeout>(KQ_SESS_XLONG_TIMEOUT),
    Unsigned<&S::fixedProgram>(KQ_SESS_RPC_PROGRAM),
    Byte<&S::callerManagedSessionIds>(KQ_SESS_CALLER_SESSION_ID),
    Integer<&S::clientKind>(KQ_SESS_CLIENT_KIND),
    Integer<&S::clientValue>(KQ_SESS_CLIENT_VALUE),
    Byte<&S::controlOption, true>(KQ_SESS_CONTROL_OPTION),
    ReadOnlyText<&S::commandFileName>(KQ_SESS_COMMAND_LOG_NAME),
    ReadOnlyText<&S::resultsFileName>(KQ_SESS_RESULT_LOG_NAME),
    Text<&S::overlayGroup1>(KQ_SESS_OVERLAY_GROUP),
    Text<&S::overlayGroup2>(KQ_SESS_OVERLAY_GROUP_2),
    Integer<&S::propertyValue>(KQ_SESS_PROPERTY_VALUE),
    Byte<&S::serverInfoRetry>(KQ_SESS_SERVER_INFO_RETRY),
    Integer<&S::lastCount>(KQ_SESS_LAST_COUNT),
    {KQ_SESS_LAST_ID, kTakesNothing, KQ_DATA_TYPE_CHAR, nullptr,
     [](S &s, KQValueStruct &v) {
       char id[sizeof s.lastEntryId + 1] = {};
       std::memcpy(id, s.lastEntryId, sizeof s.lastEntryId);
       return LoadText(id, v);
     }},
    Integer<&S::programFixed>(KQ_SESS_RPC_PROGRAM_SET),
    UserPointer(KQ_SESS_USER_POINTER),
    ClientIdentity(KQ_SESS_CLIENT_ADDRESS),
    Text<&S::overlayGroup1>(KQ_SESS_OVERLAY_GROUP_ALIAS),
    Text<&S::overlayGroup2>(KQ_SESS_OVERLAY_GROUP_2_ALIAS),
    {KQ_SESS_IGNORED, kTakesAnything, kUnreadable, nullptr, nullptr},
};

const Variable *FindVariable(uint32_t id) {
  for (const Variable &variable : kVariables)
    if (variable.id == id) return &variable;
  return nullptr;
}

}  // namespace

int SetSessionVariable(SessionContext &session, uint32_t id, const KQValueStruct *value,
                       KQStatusList *status) {
  const Variable *variable = FindVariable(id);
  if (variable == nullptr || variable->takes == kTakesNothing) return KQ_MESSAGE_ERROR;
  if (variable->takes == kTakesAnything) return 0;
  if (value == nullptr || value->dataType != variable->takes) return KQ_MESSAGE_ERROR;
  const int stored = variable->store(session, *value);
  if (stored == kStored) return 0;
  if (stored == kRefused) return KQ_MESSAGE_ERROR;
  return KQAddStatus(status, KQ_MESSAGE_ERROR, stored, nullptr);
}

int GetSessionVariable(SessionContext &session, uint32_t id, KQValueStruct *value,
                       KQStatusList *status) {
  const Variable *variable = FindVariable(id);
  if (variable == nullptr || variable->gives == kUnreadable || value == nullptr)
    return KQ_MESSAGE_ERROR;
  value->dataType = variable->gives;
  const int loaded = variable->load(session, *value);
  return loaded == 0 ? 0 : KQAddStatus(status, KQ_MESSAGE_ERROR, loaded, nullptr);
}

}  // namespace kq::api
