// Checks of the server-information, statistics and full-text settings and
// requests. Unlike the other checks these test every item and report every
// faulty one, its tag or number appended; the result is that of the last
// status added.
#ifndef KQ_CHECKS_SERVER_SETTING_CHECKS_H
#define KQ_CHECKS_SERVER_SETTING_CHECKS_H

#include <cstdint>

#include "checks/check_support.h"
#include "kq/wire_types.h"

namespace kq::checks {

inline constexpr uint32_t kLastServerSetting = 358;

// What KQSetServerInfo accepts for a server-setting tag.
enum class ServerSettingKind : uint8_t {
  kInteger,      // an integer or a null value
  kText,         // a text or a null value
  kReal,         // a real or a null value
  kReadOnly,     // never set by a client (217)
  kNotSettable,  // not a setting a client may name (123)
};

// The kind of a tag from 1 to 358 (other tags are refused before this).
ServerSettingKind ServerSettingKindOf(uint32_t tag);

// The ranges of tags whose kind is not kInteger, each tag in at most one
// (the rest are integers).
struct ServerSettingRange {
  uint16_t first;
  uint16_t last;
  ServerSettingKind kind;
};
struct ServerSettingRanges {
  const ServerSettingRange *ranges;
  std::size_t count;
};
ServerSettingRanges ServerSettingClassification();

// The items KQGetServerInfo asks for: not empty (122); 0 is no item (123),
// 10 is never given out (218).
int CheckServerInfoRequestList(const KQServerInfoRequestList *list, KQStatusList *status);
// The statistics KQGetServerStatistics asks for: 1 to 76 (256).
int CheckServerStatisticsRequest(const KQUnsignedIntList *list, KQStatusList *status);
// The settings KQSetServerInfo changes: not empty (216); each tag 1 to 358
// (123), settable (217 or 123) and with a value of its kind or null (219).
int CheckServerInfoList(const KQServerInfoList *list, KQStatusList *status);
// The full-text settings KQSetFullTextInfo changes: not empty (651); each
// value as its tag requires (652), tags 1 to 6 and 9 only (654).
int CheckFullTextInfoList(const KQFullTextInfoList *list, KQStatusList *status);
// The full-text settings KQGetFullTextInfo asks for: 1 to 9 (654).
int CheckFullTextInfoRequestList(const KQUnsignedIntList *list, KQStatusList *status);

}  // namespace kq::checks

#endif
