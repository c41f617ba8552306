#include "api/definition/report_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "api/folder_files.h"
#include "kq/server_files.h"
#include "kq/session.h"
#include "memory/allocation.h"
#include "session/status/message_numbers.h"
#include "session/status/status_list.h"

namespace kq::api::definition {

namespace {

constexpr std::string_view kReportLine = "\nReport: ";
constexpr char kItemStart = '\x01';
constexpr uint32_t kMacroAction = 1;
constexpr uint32_t kOpenWindowAction = 10;
// Support files of active links are of this type, under no second id.
constexpr unsigned int kActiveLinkFile = 1;
// The longest report file name opened.
constexpr std::size_t kFileNameLimit = 255;
// Room for a marker: '!', the number and '!'.
constexpr std::size_t kMarkerRoom = 20;

// Where an item's value starts (after "\x01<number>="), searching from
// `from`; npos when there is none.
std::size_t FindItem(std::string_view text, std::size_t from, std::string_view number) {
  std::string key(1, kItemStart);
  key.append(number).push_back('=');
  const std::size_t at = text.find(key, from);
  return at == std::string_view::npos ? at : at + key.size();
}

// A decimal number as the C library reads one: leading white space and a
// sign allowed, digits up to the first other character; none gives 0.
long ItemNumber(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' ||
                              text[at] == '\r' || text[at] == '\f' || text[at] == '\v'))
    ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    value = std::min<long>(value * 10 + (text[at] - '0'), 0x7fffffff);
  return negative ? -value : value;
}

// The number of a marker "!N!" at `at` (N at least 1) and the marker's
// length; 0 when there is none.
uint32_t Marker(std::string_view text, std::size_t at, std::size_t *length) {
  if (at >= text.size() || text[at] != '!') return 0;
  std::size_t end = at + 1;
  uint64_t number = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9' && number <= 0xffffffffu)
    number = number * 10 + static_cast<uint64_t>(text[end++] - '0');
  if (end == at + 1 || end >= text.size() || text[end] != '!' || number == 0 ||
      number > 0xffffffffu)
    return 0;
  *length = end + 1 - at;
  return static_cast<uint32_t>(number);
}

// The text member an action's report lines are in, or null.
char **ReportText(KQActiveLinkActionStruct &action) {
  if (action.action == kMacroAction) return &action.u.macro.macroText;
  if (action.action == kOpenWindowAction) return &action.u.openDialog.reportString;
  return nullptr;
}

}  // namespace

int ReportFiles::Find(char **text, bool macro) {
  const std::string_view view(*text);
  const std::size_t slot = slots_.size();
  slots_.push_back(Slot{text, *text, nullptr});
  long item30 = -1;
  for (std::size_t at = view.find(kReportLine); at != std::string_view::npos;
       at = view.find(kReportLine, at)) {
    const std::size_t start = at + 1;
    std::size_t end = view.find('\n', start);
    if (end == std::string_view::npos) end = view.size();
    at = end;
    const std::string_view line = view.substr(0, end);
    // Item 30 may be found past the line's end; an open window needs it in
    // the line.
    const std::size_t found30 = FindItem(view, start, "30");
    if (!macro && (found30 == std::string_view::npos || found30 > end)) continue;
    if (found30 != std::string_view::npos) item30 = ItemNumber(view, found30);
    const std::size_t found21 = FindItem(line, start, "21");
    if (found21 == std::string_view::npos) continue;
    if (macro && ItemNumber(line, found21) == 1) continue;
    std::size_t value = FindItem(line, start, "22");
    if (value == std::string_view::npos) continue;
    while (value < end && (view[value] == ' ' || view[value] == '\t')) ++value;
    std::size_t markerLength = 0;
    if (const uint32_t number = Marker(line, value, &markerLength); number != 0) {
      highest_ = std::max(highest_, number);
      if (item30 > 0)
        references_.insert(references_.begin(),
                           ReportReference{ReportReference::kGiveUp, number, {}, value, slot});
      continue;
    }
    if (!macro && item30 != 0) continue;
    std::size_t fileEnd = line.find(kItemStart, value);
    if (fileEnd == std::string_view::npos) fileEnd = end;
    const std::string file(line.substr(value, std::min(fileEnd - value, kFileNameLimit)));
    references_.insert(references_.begin(),
                       ReportReference{ReportReference::kUpload, 0, file, value, slot});
  }
  return 0;
}

int ReportFiles::RewriteOne(ReportReference &reference, uint32_t &counter) {
  Slot &slot = slots_[reference.slot];
  const std::string_view text(*slot.text);
  auto *rewritten = static_cast<char *>(memory::Allocate(text.size() + kMarkerRoom + 1));
  if (rewritten == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  std::string_view rest = text.substr(reference.offset);
  std::memcpy(rewritten, text.data(), reference.offset);
  std::size_t length = reference.offset;
  if (reference.kind == ReportReference::kGiveUp) {
    std::size_t markerLength = 0;
    Marker(rest, 0, &markerLength);
    rest.remove_prefix(markerLength);
  } else {
    reference.number = ++counter;
    length += static_cast<std::size_t>(
        std::snprintf(rewritten + length, kMarkerRoom, "!%u!", reference.number));
  }
  std::memcpy(rewritten + length, rest.data(), rest.size());
  rewritten[length + rest.size()] = '\0';
  memory::Free(slot.rewritten);
  slot.rewritten = rewritten;
  *slot.text = rewritten;
  return 0;
}

int ReportFiles::Rewrite(KQActiveLinkActionList *ifActions, KQActiveLinkActionList *elseActions) {
  try {
    for (KQActiveLinkActionList *list : {ifActions, elseActions}) {
      if (list == nullptr || list->items == nullptr) continue;
      for (uint32_t i = 0; i < list->numItems; ++i) {
        KQActiveLinkActionStruct &action = list->items[i];
        char **text = ReportText(action);
        if (text == nullptr || *text == nullptr || std::strstr(*text, "Report: ") == nullptr)
          continue;
        Find(text, action.action == kMacroAction);
      }
    }
    // From the reference found last to the first: the offsets of a text's
    // earlier references stay valid, and the client file found last gets
    // the lowest new number.
    uint32_t counter = highest_;
    for (ReportReference &reference : references_) {
      if (const int result = RewriteOne(reference, counter); result != 0) {
        Restore();
        return result;
      }
    }
    return 0;
  } catch (const std::bad_alloc &) {
    Restore();
    return KQ_ERROR_OUT_OF_MEMORY;
  }
}

void ReportFiles::Sync(KQControlStruct *control, const char *activeLink, const std::string &folder,
                       KQStatusList *status) {
  for (const ReportReference &reference : references_) {
    if (FirstStatusType(status) >= KQ_MESSAGE_ERROR) break;
    KQStatusList own{};
    int result = 0;
    if (reference.kind == ReportReference::kGiveUp) {
      result = KQDeleteSupportFile(control, kActiveLinkFile, activeLink, 0, reference.number, &own);
    } else {
      int fd = -1;
      const int failed = OpenInsideFolder(folder, reference.file, &fd);
      std::FILE *stream = failed == 0 ? fdopen(fd, "rb") : nullptr;
      if (stream == nullptr) {
        if (fd >= 0) close(fd);
        errno = failed != 0 ? failed : errno;
        KQAddStatus(status, KQ_MESSAGE_WARNING, KQ_WARN_REPORT_FILE_UNREADABLE,
                    KQGetSystemErrorText(reference.file.c_str()));
        continue;
      }
      result =
          KQSetSupportFile(control, kActiveLinkFile, activeLink, 0, reference.number, stream, &own);
      std::fclose(stream);
    }
    // A support file that could not follow does not fail the change.
    if (result >= KQ_MESSAGE_ERROR)
      for (uint32_t i = 0; i < own.numItems; ++i)
        if (own.items[i].messageType >= KQ_MESSAGE_ERROR)
          own.items[i].messageType = KQ_MESSAGE_WARNING;
    KQMergeStatusLists(status, &own, status);
    if (result != 0)
      KQAddStatus(status, KQ_MESSAGE_WARNING, KQ_WARN_REPORT_FILE_NOT_SYNCED, nullptr);
  }
  Restore();
}

void ReportFiles::Restore() {
  for (Slot &slot : slots_) {
    if (slot.rewritten == nullptr) continue;
    *slot.text = slot.callers;
    memory::Free(slot.rewritten);
    slot.rewritten = nullptr;
  }
}

}  // namespace kq::api::definition
