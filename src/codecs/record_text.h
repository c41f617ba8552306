// What the texts of status histories and diaries share: the bytes that
// separate their fields and end their records, and the user names they
// carry.
#ifndef KQ_CODECS_RECORD_TEXT_H
#define KQ_CODECS_RECORD_TEXT_H

#include <cstddef>
#include <cstring>

#include "kq/core_types.h"
#include "kq/wire_types.h"

namespace kq::codecs {

inline constexpr char kFieldMark = '\x04';
inline constexpr char kRecordEnd = '\x03';
// A user name of a record: what a name holds.
inline constexpr std::size_t kRecordUserLimit = sizeof(KQNameType) - 1;

// Copies the user name in [begin, end), at most kRecordUserLimit bytes,
// NUL-terminated.
inline void CopyRecordUser(char (&user)[sizeof(KQNameType)], const char *begin, const char *end) {
  std::size_t length = static_cast<std::size_t>(end - begin);
  if (length > kRecordUserLimit) length = kRecordUserLimit;
  std::memcpy(user, begin, length);
  user[length] = '\0';
}

// The texts of status histories and diaries (C heap; null when memory runs
// out).
char *EncodeStatusHistoryText(const KQStatusHistoryList &list);
char *EncodeDiaryText(const KQDiaryList &list);

// The texts of status histories and diaries into lists (the lists' arrays
// are allocated anew; on failure the list is empty). 0; 340 or 339 for a
// text the items or entries do not make up; 154 when memory runs out.
int DecodeStatusHistoryText(const char *text, KQStatusHistoryList *list);
int DecodeDiaryText(const char *text, KQDiaryList *list);

}  // namespace kq::codecs

#endif
