/*
 * Prints server settings, server statistics, full-text settings and the group, role, user and
 * object-change lists. Each list is a count line followed by its items at fixed indentation. The
 * names of setting and statistic tags come from two tables, filled at compile time from the
 * included name lists and looked up by tag, with null for a tag that no row names. Settings and
 * statistics share one item printer, which masks the value of a setting marked secret.
 */
#include "recording/print_admin.h"

#include <algorithm>
#include <array>

#include "recording/print_values.h"

namespace kq::recording {
namespace {

struct TagName {
  uint32_t tag;
  const char *name;
};

// The names of the tags, in the same table as their public names.
constexpr TagName kInfoRows[] = {
#define SERVER_INFO_NAME(tag, name) {tag, name},
#include "recording/server_info_names.inc"
#undef SERVER_INFO_NAME
};
// Built the same way from the statistic name list: each SERVER_STATISTIC_NAME row expands to one
// {tag, name} entry.
constexpr TagName kStatisticRows[] = {
#define SERVER_STATISTIC_NAME(tag, name) {tag, name},
#include "recording/server_statistic_names.inc"
#undef SERVER_STATISTIC_NAME
};

// The names of one table, indexed by tag up to its highest tag.
template <const auto &kRows>
class TagNames {
 public:
  // Fills the array by tag in row order, so a tag listed twice keeps its last name. Slots that no
  // row names stay null from the value-initialized array. For example, rows with tags 1 and 4 give
  // five slots, with 0, 2 and 3 null.
  constexpr TagNames() {
    for (const TagName &row : kRows) names_[row.tag] = row.name;
  }
  // A tag beyond the highest one in the table returns null instead of reading past the array.
  const char *operator[](uint32_t tag) const { return tag < names_.size() ? names_[tag] : nullptr; }

 private:
  // The largest tag among the rows, computed at compile time. The array gets one slot more than
  // this so that the highest tag has a slot.
  static constexpr uint32_t kHighest = [] {
    uint32_t highest = 0;
    for (const TagName &row : kRows) highest = std::max(highest, row.tag);
    return highest;
  }();
  std::array<const char *, kHighest + 1> names_{};
};

// Both tables are built at compile time, so the lookups need no start-up work.
constexpr TagNames<kInfoRows> kInfoNames;
constexpr TagNames<kStatisticRows> kStatisticNames;

constexpr const char kSixBlanks[] = "      ";

// Writes the same "Server Info Struct" header for settings and statistics, and a tag with no name
// prints as an undefined operation. A secret setting shows the masked marker in place of its
// value, unless the value is of the null type, which is printed normally.
void PrintTaggedValue(Out &out, const char *name, uint32_t tag, const KQValueStruct &value,
                      bool secret) {
  out.Append("   Server Info Struct: ");
  if (name != nullptr)
    out.Format("%s\n", name);
  else
    out.Format("<undefined operation = %u>\n", tag);
  if (secret && value.dataType != KQ_DATA_TYPE_NULL)
    out.Format("%sValue: (char) %s\n", kSixBlanks, kMaskedSecret);
  else
    PrintValueStruct(out, kSixBlanks, &value);
}

}  // namespace

const char *ServerInfoName(uint32_t tag) {
  return kInfoNames[tag];
}

const char *ServerStatisticName(uint32_t tag) {
  return kStatisticNames[tag];
}

// Reads item without a null check, so callers pass a real item. The secret check uses the same
// operation tag that named it.
void PrintServerInfoStruct(Out &out, const KQServerInfoStruct *item) {
  PrintTaggedValue(out, ServerInfoName(item->operation), item->operation, item->value,
                   IsSecretServerSetting(item->operation));
}

void PrintServerInfoList(Out &out, const KQServerInfoList *list) {
  const uint32_t count = CountOf(list);
  out.Format("Server Info List: %u items\n", count);
  for (uint32_t i = 0; i < count; ++i) PrintServerInfoStruct(out, &list->items[i]);
}

void PrintServerStatisticsStruct(Out &out, const KQServerInfoStruct *item) {
  PrintTaggedValue(out, ServerStatisticName(item->operation), item->operation, item->value, false);
}

// Statistics are never masked, since their item printer passes false. Their list carries the same
// "Server Info List" heading as the settings list.
void PrintServerStatisticsList(Out &out, const KQServerInfoList *list) {
  const uint32_t count = CountOf(list);
  out.Format("Server Info List: %u items\n", count);
  for (uint32_t i = 0; i < count; ++i) PrintServerStatisticsStruct(out, &list->items[i]);
}

// Tag 0 has no name, so it, like any tag WordOf finds no word for, prints "<undefined infoType =
// N>" and no value. Tag 2, the stop-word list, holds a list of values in the union; every other
// named tag holds one value.
void PrintFullTextInfoStruct(Out &out, const KQFullTextInfoStruct *item) {
  static constexpr const char *kNames[] = {nullptr,
                                           "COLLECTION DIRECTORY",
                                           "STOPWORD LIST",
                                           "COLLECTION REINDEX",
                                           "CASE INSENSITIVE SEARCH",
                                           "FULLTEXT OPERATIONS STATE",
                                           "FULLTEXT SEARCH MATCH OPERATOR"};
  out.Append("   FullText Info Struct: ");
  const char *name = WordOf(kNames, item->optionTag);
  if (name == nullptr) {
    out.Format("<undefined infoType = %u>\n", item->optionTag);
    return;
  }
  out.Format("%s\n", name);
  if (item->optionTag == 2)
    PrintValueList(out, kSixBlanks, &item->u.valueList);
  else
    PrintValueStruct(out, kSixBlanks, &item->u.value);
}

void PrintFullTextInfoList(Out &out, const KQFullTextInfoList *list) {
  const uint32_t count = CountOf(list);
  out.Format("FullText Info List: %u items\n", count);
  for (uint32_t i = 0; i < count; ++i) PrintFullTextInfoStruct(out, &list->items[i]);
}

// Group type 1 prints VIEW and 2 prints CHANGE. The names go through PrintAccessNameList with six
// blanks as its prefix.
void PrintGroupInfoStruct(Out &out, const KQGroupInfoStruct *group) {
  out.Append("   Group Info Struct:\n");
  PrintUnsigned(out, "      Group id:", group->groupId);
  out.Append("      Group type: ");
  if (group->groupType == 1)
    out.Append("VIEW\n");
  else if (group->groupType == 2)
    out.Append("CHANGE\n");
  else
    out.Format("<undefined group type = %u>\n", group->groupType);
  PrintAccessNameList(out, "      Group name(s):", kSixBlanks, &group->groupName);
}

void PrintGroupInfoList(Out &out, const KQGroupInfoList *list) {
  const uint32_t count = CountOf(list);
  out.Format("Group Info List: %u items\n", count);
  for (uint32_t i = 0; i < count; ++i) PrintGroupInfoStruct(out, &list->items[i]);
}

void PrintRoleInfoList(Out &out, const KQRoleInfoList *list) {
  const uint32_t count = CountOf(list);
  out.Format("Role Info List: %u items\n", count);
  for (uint32_t i = 0; i < count; ++i) {
    out.Append("   Role Info Struct:\n");
    PrintUnsigned(out, "      Role id:", list->items[i].roleId);
    PrintText(out, "      Role name:", list->items[i].roleName);
  }
}

void PrintUserInfoStruct(Out &out, const KQUserInfoStruct *user) {
  out.Append("   User Info Struct:\n");
  PrintText(out, "      User name:", user->userName);
  PrintInteger(out, "      Connect time:", user->connectTime);
  PrintInteger(out, "      Last access:", user->lastAccess);
  PrintText(out, "      Email address:", user->emailAddr);
  PrintInteger(out,
               "      Default notify mechanism:", static_cast<int32_t>(user->defaultNotifyMech));
}

void PrintUserInfoList(Out &out, const KQUserInfoList *list) {
  const uint32_t count = CountOf(list);
  out.Format("User Info List: %u items\n", count);
  for (uint32_t i = 0; i < count; ++i) PrintUserInfoStruct(out, &list->items[i]);
}

// Writes no heading or count, only one tab-separated line per object. CountOf is evaluated again
// on every pass of the loop.
void PrintObjectChangeTimesList(Out &out, const KQObjectChangeTimesList *list) {
  for (uint32_t i = 0; i < CountOf(list); ++i) {
    const KQObjectChangeTimesStruct &times = list->items[i];
    out.Format("   Object %d \tcreated %d\tmodified %d\tdeleted %d\n",
               static_cast<int32_t>(times.objectKind), times.created, times.modified,
               times.deleted);
  }
}

}  // namespace kq::recording
