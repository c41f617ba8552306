/*
 * Decides which values a server-information, statistics or full-text setting may take, and checks
 * the lists of such settings and requests. kRanges names every tag that does not take an integer.
 * MakeKindTable expands those ranges at compile time into a table indexed by tag, and
 * static_asserts reject a build where ranges overlap or leave 1 to kLastServerSetting. Each public
 * check passes its list to CheckEveryItem together with a fault function, which returns a message
 * number or 0, and a function that gives the tag to report. Every item is tested, and each faulty
 * one is added to the status.
 */
#include "checks/server_setting_checks.h"

#include <array>
#include <iterator>

#include "kq/codes.h"

namespace kq::checks {

namespace {

using Kind = ServerSettingKind;

// Every tag not named here takes an integer.
constexpr ServerSettingRange kRanges[] = {
    // Reported by the server, never set by a client.
    {1, 1, Kind::kReadOnly},
    {4, 4, Kind::kReadOnly},
    {9, 9, Kind::kReadOnly},
    {11, 14, Kind::kReadOnly},
    {23, 25, Kind::kReadOnly},
    {27, 27, Kind::kReadOnly},
    {41, 41, Kind::kReadOnly},
    {43, 44, Kind::kReadOnly},
    {48, 49, Kind::kReadOnly},
    {51, 55, Kind::kReadOnly},
    {67, 77, Kind::kReadOnly},
    {91, 91, Kind::kReadOnly},
    {101, 101, Kind::kReadOnly},
    {116, 116, Kind::kReadOnly},
    {127, 127, Kind::kReadOnly},
    {138, 139, Kind::kReadOnly},
    {149, 150, Kind::kReadOnly},
    {177, 178, Kind::kReadOnly},
    {185, 188, Kind::kReadOnly},
    {198, 198, Kind::kReadOnly},
    {200, 201, Kind::kReadOnly},
    {203, 203, Kind::kReadOnly},
    {205, 206, Kind::kReadOnly},
    {209, 209, Kind::kReadOnly},
    {222, 222, Kind::kReadOnly},
    {263, 271, Kind::kReadOnly},
    {283, 283, Kind::kReadOnly},
    {312, 312, Kind::kReadOnly},
    {343, 343, Kind::kReadOnly},
    // Not settings a client may name.
    {272, 279, Kind::kNotSettable},
    {292, 294, Kind::kNotSettable},
    {296, 296, Kind::kNotSettable},
    {298, 298, Kind::kNotSettable},
    {300, 301, Kind::kNotSettable},
    {305, 305, Kind::kNotSettable},
    {315, 315, Kind::kNotSettable},
    {321, 321, Kind::kNotSettable},
    {342, 342, Kind::kNotSettable},
    {353, 354, Kind::kNotSettable},
    {356, 356, Kind::kNotSettable},
    // Texts.
    {10, 10, Kind::kText},
    {16, 17, Kind::kText},
    {21, 22, Kind::kText},
    {31, 31, Kind::kText},
    {34, 34, Kind::kText},
    {46, 47, Kind::kText},
    {57, 57, Kind::kText},
    {59, 59, Kind::kText},
    {85, 87, Kind::kText},
    {89, 90, Kind::kText},
    {93, 93, Kind::kText},
    {97, 98, Kind::kText},
    {104, 105, Kind::kText},
    {123, 123, Kind::kText},
    {126, 126, Kind::kText},
    {135, 135, Kind::kText},
    {141, 141, Kind::kText},
    {144, 144, Kind::kText},
    {151, 155, Kind::kText},
    {158, 158, Kind::kText},
    {160, 165, Kind::kText},
    {167, 167, Kind::kText},
    {169, 169, Kind::kText},
    {174, 174, Kind::kText},
    {176, 176, Kind::kText},
    {179, 179, Kind::kText},
    {189, 189, Kind::kText},
    {193, 193, Kind::kText},
    {196, 196, Kind::kText},
    {202, 202, Kind::kText},
    {217, 217, Kind::kText},
    {219, 219, Kind::kText},
    {225, 225, Kind::kText},
    {229, 229, Kind::kText},
    {231, 233, Kind::kText},
    {238, 238, Kind::kText},
    {251, 251, Kind::kText},
    {256, 261, Kind::kText},
    {303, 304, Kind::kText},
    {308, 308, Kind::kText},
    {316, 318, Kind::kText},
    {320, 320, Kind::kText},
    {336, 336, Kind::kText},
    {341, 341, Kind::kText},
    {344, 346, Kind::kText},
    {350, 351, Kind::kText},
    {357, 358, Kind::kText},
    // Reals.
    {327, 329, Kind::kReal},
};

// The kind of every tag, indexed by tag; built once, at compile time, from
// the ranges, whose overlaps it counts.
struct KindTable {
  // Value-initialised, so every tag starts as kInteger, the first enumerator. Index 0 is never
  // named by a range.
  std::array<Kind, kLastServerSetting + 1> kinds{};
  // Both counts are read only by the static_asserts below and must end at 0.
  int overlaps = 0;
  int outside = 0;
};

constexpr KindTable MakeKindTable() {
  KindTable table;
  // Marks the tags already classified, so that a second range covering the same tag is counted.
  std::array<bool, kLastServerSetting + 1> named{};
  for (const ServerSettingRange &range : kRanges)
    for (uint32_t tag = range.first; tag <= range.last; ++tag) {
      // A range that reaches tag 0 or a tag above 358 is counted here rather than written to the
      // table.
      if (tag < 1 || tag > kLastServerSetting) {
        ++table.outside;
        continue;
      }
      // The later range still overwrites the kind, but the count makes the build fail.
      if (named[tag]) ++table.overlaps;
      named[tag] = true;
      table.kinds[tag] = range.kind;
    }
  return table;
}

// A constexpr initialiser, so any overlap or out-of-range tag stops compilation rather than
// appearing at run time.
constexpr KindTable kKinds = MakeKindTable();
static_assert(kKinds.overlaps == 0, "a server-setting tag is classified twice");
static_assert(kKinds.outside == 0, "a server-setting range leaves tags 1 to 358");

constexpr uint32_t kNotGivenOut = KQ_SERVER_INFO_DB_PASSWORD;
constexpr uint32_t kLastStatistic = 76;
constexpr uint32_t kLastFullTextSetting = 9;

// A null value is accepted for every kind.
bool IsNullOr(const KQValueStruct &value, uint32_t dataType) {
  return value.dataType == KQ_DATA_TYPE_NULL || value.dataType == dataType;
}

// Both bounds are inclusive. For example, (0, 4) accepts integers 0 to 4 and null, and refuses 5
// or any non-integer.
bool IsNullOrIntegerIn(const KQValueStruct &value, int32_t first, int32_t last) {
  if (value.dataType == KQ_DATA_TYPE_NULL) return true;
  return value.dataType == KQ_DATA_TYPE_INTEGER && value.u.intVal >= first &&
         value.u.intVal <= last;
}

bool IsStopWordList(const KQValueList &words) {
  // An empty list passes, but a nonzero count with no items does not.
  if (words.numItems > 0 && words.items == nullptr) return false;
  for (uint32_t i = 0; i < words.numItems; ++i)
    if (words.items[i].dataType != KQ_DATA_TYPE_CHAR || IsEmpty(words.items[i].u.charVal))
      return false;
  return true;
}

// The number of a faulty full-text setting, or 0.
int FullTextFault(const KQFullTextInfoStruct &setting) {
  // The single value is read only in the cases that take one. The stop-word case reads the list
  // member instead.
  const KQValueStruct &value = setting.u.value;
  switch (setting.optionTag) {
    case KQ_FULL_TEXT_COLLECTION_DIRECTORY:
    case 9:
      return IsNullOr(value, KQ_DATA_TYPE_CHAR) ? 0 : KQ_ERROR_BAD_FULL_TEXT_SETTING;
    case KQ_FULL_TEXT_STOP_WORDS:
      return IsStopWordList(setting.u.valueList) ? 0 : KQ_ERROR_BAD_FULL_TEXT_SETTING;
    case KQ_FULL_TEXT_REINDEX:
      // Reindexing accepts only 1 or null.
      return IsNullOrIntegerIn(value, 1, 1) ? 0 : KQ_ERROR_BAD_FULL_TEXT_SETTING;
    case KQ_FULL_TEXT_CASE_INSENSITIVE:
    case KQ_FULL_TEXT_STATE:
      return IsNullOrIntegerIn(value, 0, 1) ? 0 : KQ_ERROR_BAD_FULL_TEXT_SETTING;
    case KQ_FULL_TEXT_MATCH_OPERATOR:
      return IsNullOrIntegerIn(value, 0, 4) ? 0 : KQ_ERROR_BAD_FULL_TEXT_SETTING;
    default:
      // Any tag not listed above is reported as unknown rather than as a bad value.
      return KQ_ERROR_UNKNOWN_FULL_TEXT_SETTING;
  }
}

// The number of a faulty server setting, or 0.
int ServerSettingFault(const KQServerInfoStruct &setting) {
  const uint32_t tag = setting.operation;
  // This check comes first: ServerSettingKindOf maps tag 0 to kInteger, so 0 must be refused here.
  if (tag < 1 || tag > kLastServerSetting) return KQ_ERROR_SERVER_INFO_ITEM_UNKNOWN;
  switch (ServerSettingKindOf(tag)) {
    case Kind::kReadOnly:
      return KQ_ERROR_SERVER_SETTING_READ_ONLY;
    case Kind::kNotSettable:
      return KQ_ERROR_SERVER_INFO_ITEM_UNKNOWN;
    case Kind::kText:
      return IsNullOr(setting.value, KQ_DATA_TYPE_CHAR) ? 0 : KQ_ERROR_SERVER_SETTING_BAD_TYPE;
    case Kind::kReal:
      return IsNullOr(setting.value, KQ_DATA_TYPE_REAL) ? 0 : KQ_ERROR_SERVER_SETTING_BAD_TYPE;
    case Kind::kInteger:
      return IsNullOr(setting.value, KQ_DATA_TYPE_INTEGER) ? 0 : KQ_ERROR_SERVER_SETTING_BAD_TYPE;
  }
  // Reached only if the kind holds a value outside the enumerators.
  return 0;
}

// Checks every item with `fault` (a message number, or 0) and reports each
// faulty one with `tagOf(item)` appended.
template <class List, class Fault, class Tag>
int CheckEveryItem(const List *list, int emptyNumber, Fault fault, Tag tagOf,
                   KQStatusList *status) {
  // When OpenList yields a result, as for a missing or empty list, it is returned without looking
  // at any items.
  if (auto done = OpenList(list, false, emptyNumber, status)) return *done;
  int result = 0;
  // The loop does not stop at a fault. If items 1 and 3 of three are faulty, two statuses are
  // added and the result is the one from item 3. It stays 0 only when every item passes.
  for (uint32_t i = 0; i < list->numItems; ++i)
    if (const int number = fault(list->items[i]))
      result = FailWithNumber(status, number, tagOf(list->items[i]));
  return result;
}

// For lists of plain numbers, the number reported with a fault is the item itself.
uint32_t Itself(uint32_t number) {
  return number;
}

}  // namespace

ServerSettingKind ServerSettingKindOf(uint32_t tag) {
  // Tags above 358 count as not settable. Tag 0 reads kinds[0], which is kInteger, so callers must
  // refuse 0 themselves.
  return tag <= kLastServerSetting ? kKinds.kinds[tag] : Kind::kNotSettable;
}

ServerSettingRanges ServerSettingClassification() {
  // Points into the static array, so the ranges stay valid for the whole program.
  return {kRanges, std::size(kRanges)};
}

int CheckServerInfoRequestList(const KQServerInfoRequestList *list, KQStatusList *status) {
  return CheckEveryItem(
      list, KQ_ERROR_REQUEST_LIST_EMPTY,
      [](uint32_t item) -> int {
        // Zero is refused. Any other number passes unless it is the one setting that is never
        // given out; there is no upper bound.
        if (item == 0) return KQ_ERROR_SERVER_INFO_ITEM_UNKNOWN;
        return item == kNotGivenOut ? KQ_ERROR_SERVER_SETTING_NOT_READABLE : 0;
      },
      Itself, status);
}

int CheckServerStatisticsRequest(const KQUnsignedIntList *list, KQStatusList *status) {
  return CheckEveryItem(
      list, KQ_ERROR_REQUEST_LIST_EMPTY,
      [](uint32_t item) -> int {
        // Statistics 1 to 76 inclusive pass.
        return item >= 1 && item <= kLastStatistic ? 0 : KQ_ERROR_BAD_STATISTICS_REQUEST;
      },
      Itself, status);
}

int CheckServerInfoList(const KQServerInfoList *list, KQStatusList *status) {
  return CheckEveryItem(
      list, KQ_ERROR_SERVER_SETTING_LIST_EMPTY, ServerSettingFault,
      [](const KQServerInfoStruct &setting) { return setting.operation; }, status);
}

int CheckFullTextInfoList(const KQFullTextInfoList *list, KQStatusList *status) {
  return CheckEveryItem(
      list, KQ_ERROR_FULL_TEXT_SETTING_LIST_EMPTY, FullTextFault,
      [](const KQFullTextInfoStruct &setting) { return setting.optionTag; }, status);
}

int CheckFullTextInfoRequestList(const KQUnsignedIntList *list, KQStatusList *status) {
  return CheckEveryItem(
      list, KQ_ERROR_REQUEST_LIST_EMPTY,
      [](uint32_t item) -> int {
        // Any full-text tag from 1 to 9 may be asked for.
        return item >= 1 && item <= kLastFullTextSetting ? 0 : KQ_ERROR_UNKNOWN_FULL_TEXT_SETTING;
      },
      Itself, status);
}

}  // namespace kq::checks
