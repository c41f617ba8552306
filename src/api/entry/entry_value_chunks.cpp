#include "api/entry/entry_value_chunks.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "memory/structure_memory.h"
#include "platform/message_numbers.h"

namespace kq::entry {

namespace {

// The status-history field is never joined: its values are not texts cut
// by a chunk's end.
constexpr uint32_t kStatusHistoryField = 15;

bool IsText(uint32_t dataType) {
  switch (dataType) {
    case KQ_DATA_TYPE_CHAR:
    case KQ_DATA_TYPE_DIARY:
    case KQ_DATA_TYPE_DECIMAL:
    case KQ_DATA_TYPE_VIEW:
    case KQ_DATA_TYPE_DISPLAY:
      return true;
    default:
      return false;
  }
}

// True when `next`, the first value of a chunk, may be the rest of `last`,
// the value before it.
bool MayContinue(const KQFieldValueStruct &last, const KQFieldValueStruct &next) {
  if (last.fieldId != next.fieldId || next.fieldId == 0 || next.fieldId == kStatusHistoryField)
    return false;
  const uint32_t a = last.value.dataType;
  const uint32_t b = next.value.dataType;
  const bool textOrNull =
      (IsText(a) || a == KQ_DATA_TYPE_NULL) && (IsText(b) || b == KQ_DATA_TYPE_NULL);
  return textOrNull && (a == b || a == KQ_DATA_TYPE_NULL || b == KQ_DATA_TYPE_NULL);
}

const char *TextOf(const KQValueStruct &value) {
  return IsText(value.dataType) && value.u.charVal != nullptr ? value.u.charVal : "";
}

// The texts of values [first, last] as one new text on the C heap, or null.
char *Joined(const std::vector<KQFieldValueStruct> &values, std::size_t first, std::size_t last) {
  std::size_t length = 0;
  for (std::size_t i = first; i <= last; ++i) length += std::strlen(TextOf(values[i].value));
  auto *text = static_cast<char *>(std::malloc(length + 1));
  if (text == nullptr) return nullptr;
  std::size_t at = 0;
  for (std::size_t i = first; i <= last; ++i) {
    const char *part = TextOf(values[i].value);
    const std::size_t partLength = std::strlen(part);
    std::memcpy(text + at, part, partLength);
    at += partLength;
  }
  text[at] = '\0';
  return text;
}

// One value cut into pieces: the places of its first and last piece.
struct CutValue {
  std::size_t first;
  std::size_t last;
  char *text = nullptr;
};

}  // namespace

GatheredEntryValues::~GatheredEntryValues() {
  for (KQFieldValueStruct &value : values_) memory::Release(&value, false);
}

int GatheredEntryValues::TakeChunk(KQFieldValueListList &chunk) {
  std::size_t count = 0;
  for (uint32_t i = 0; i < chunk.numItems; ++i) count += chunk.items[i].numItems;
  try {
    values_.reserve(values_.size() + count);
    candidates_.reserve(candidates_.size() + 1);
  } catch (const std::bad_alloc &) {
    return KQ_ERROR_OUT_OF_MEMORY;
  }
  bool first = true;
  for (uint32_t i = 0; i < chunk.numItems; ++i) {
    KQFieldValueList &list = chunk.items[i];
    for (uint32_t j = 0; j < list.numItems; ++j) {
      if (first && !values_.empty() && MayContinue(values_.back(), list.items[j]))
        candidates_.push_back(values_.size());
      first = false;
      values_.push_back(list.items[j]);
    }
    // The values are the gatherer's now; only the array goes.
    std::free(list.items);
    list = KQFieldValueList{};
  }
  std::free(chunk.items);
  chunk = KQFieldValueListList{};
  return 0;
}

int GatheredEntryValues::JoinCuts() {
  // A value may be cut more than once: consecutive candidates continue one
  // value. Every joined text is made first, so that running out of memory
  // changes nothing.
  std::vector<CutValue> cuts;
  std::vector<KQFieldValueStruct> joined;
  try {
    for (std::size_t at : candidates_) {
      if (!cuts.empty() && cuts.back().last == at - 1)
        cuts.back().last = at;
      else
        cuts.push_back(CutValue{at - 1, at});
    }
    joined.reserve(values_.size() - candidates_.size());
  } catch (const std::bad_alloc &) {
    return KQ_ERROR_OUT_OF_MEMORY;
  }
  for (CutValue &cut : cuts) {
    cut.text = Joined(values_, cut.first, cut.last);
    if (cut.text == nullptr) {
      for (CutValue &made : cuts) std::free(made.text);
      return KQ_ERROR_OUT_OF_MEMORY;
    }
  }
  std::size_t i = 0;
  for (const CutValue &cut : cuts) {
    for (; i < cut.first; ++i) joined.push_back(values_[i]);
    // The value takes the text type of its pieces (a null piece has none).
    KQFieldValueStruct whole{};
    whole.fieldId = values_[cut.first].fieldId;
    whole.value.dataType = KQ_DATA_TYPE_NULL;
    for (i = cut.first; i <= cut.last; ++i) {
      if (whole.value.dataType == KQ_DATA_TYPE_NULL)
        whole.value.dataType = values_[i].value.dataType;
      memory::Release(&values_[i], false);
    }
    if (whole.value.dataType == KQ_DATA_TYPE_NULL)
      std::free(cut.text);  // null pieces make a null value
    else
      whole.value.u.charVal = cut.text;
    joined.push_back(whole);
  }
  for (; i < values_.size(); ++i) joined.push_back(values_[i]);
  values_.swap(joined);
  candidates_.clear();
  return 0;
}

int GatheredEntryValues::Split(uint32_t entries, int32_t valuesPerEntry,
                               const KQInternalIdList *fieldIds, KQFieldValueListList *out) {
  *out = KQFieldValueListList{};
  if (valuesPerEntry < 0) return KQ_ERROR_MALFORMED_TEXT;
  const uint64_t expected = uint64_t{entries} * static_cast<uint32_t>(valuesPerEntry);
  if (values_.size() < expected) return KQ_ERROR_MALFORMED_TEXT;
  const uint64_t cut = values_.size() - expected;
  if (cut != 0) {
    if (cut != candidates_.size()) return KQ_ERROR_MALFORMED_TEXT;
    if (const int joined = JoinCuts(); joined != 0) return joined;
  }
  if (entries == 0) {
    candidates_.clear();
    return 0;
  }
  const uint32_t perEntry = static_cast<uint32_t>(valuesPerEntry);
  auto *lists = static_cast<KQFieldValueList *>(std::calloc(entries, sizeof(KQFieldValueList)));
  if (lists == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  if (perEntry != 0) {
    for (uint32_t e = 0; e < entries; ++e) {
      lists[e].items =
          static_cast<KQFieldValueStruct *>(std::malloc(perEntry * sizeof(KQFieldValueStruct)));
      if (lists[e].items == nullptr) {
        for (uint32_t made = 0; made < e; ++made) std::free(lists[made].items);
        std::free(lists);
        return KQ_ERROR_OUT_OF_MEMORY;
      }
    }
  }
  std::size_t at = 0;
  for (uint32_t e = 0; e < entries; ++e) {
    lists[e].numItems = perEntry;
    for (uint32_t j = 0; j < perEntry; ++j) {
      KQFieldValueStruct &value = lists[e].items[j];
      value = values_[at++];
      if (value.fieldId == 0 && fieldIds != nullptr && fieldIds->items != nullptr &&
          j < fieldIds->numItems)
        value.fieldId = fieldIds->items[j];
    }
  }
  values_.clear();
  candidates_.clear();
  *out = KQFieldValueListList{entries, lists};
  return 0;
}

}  // namespace kq::entry
