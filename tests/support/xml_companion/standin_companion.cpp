// A stand-in XML companion library for the bridge tests. Every function
// records its arguments and returns the answer a test set for it (0 unless
// set); the generated xml_companion_functions.cpp holds the functions, this
// file the record and the two functions that make and release a parser
// handle. Built twice: complete, and lacking PullGetListEntryFromXML.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "standin_control.h"
#include "standin_record.h"

namespace kq::test {
namespace {

// The reply a function gives: result is returned, and a warningNumber above 0 first appends that
// warning to the caller's status list; the defaults mean a function with no answer set returns 0
// and adds nothing.
struct Answer {
  int result = 0;
  int warningNumber = 0;
};

// One record for the whole process, every member guarded by mutex. Answers are keyed by function
// name, so setting a function twice keeps the later answer; handlesAlive rises on each handle made
// and falls on each release, while handlesMade only rises.
struct Record {
  std::mutex mutex;
  std::vector<XmlStandinCall> calls;
  std::map<std::string, Answer> answers;
  int handlesAlive = 0;
  int handlesMade = 0;
  void (*hook)(const XmlStandinCall *call) = nullptr;
};

// A function-local static, so the record is built on first use by whichever function reaches it
// first.
Record &TheRecord() {
  static Record record;
  return record;
}

// Appends one warning entry by growing items with realloc; a list of zero items is treated as
// owning no block, so its items pointer is never handed to realloc. A null list drops the warning,
// and a failed allocation aborts rather than leaving the list half grown.
void AddWarning(KQStatusList *status, int number) {
  if (status == nullptr) return;
  auto *items =
      static_cast<KQStatusStruct *>(std::realloc(status->numItems == 0 ? nullptr : status->items,
                                                 (status->numItems + 1) * sizeof(KQStatusStruct)));
  if (items == nullptr) std::abort();
  items[status->numItems] = {KQ_MESSAGE_WARNING, number, strdup("stand-in warning"), nullptr};
  status->items = items;
  ++status->numItems;
}

// Handle counts are left alone so a test can still compare them after a reset; pointers from
// CallAt refer into calls and are gone once it is cleared.
void Reset() {
  Record &record = TheRecord();
  std::lock_guard<std::mutex> hold(record.mutex);
  record.calls.clear();
  record.answers.clear();
  record.hook = nullptr;
}

int CallCount() {
  Record &record = TheRecord();
  std::lock_guard<std::mutex> hold(record.mutex);
  return static_cast<int>(record.calls.size());
}

const XmlStandinCall *CallAt(int index) {
  Record &record = TheRecord();
  std::lock_guard<std::mutex> hold(record.mutex);
  if (index < 0 || index >= static_cast<int>(record.calls.size())) return nullptr;
  return &record.calls[static_cast<std::size_t>(index)];
}

void SetAnswer(const char *function, int result, int warningNumber) {
  Record &record = TheRecord();
  std::lock_guard<std::mutex> hold(record.mutex);
  record.answers[function] = {result, warningNumber};
}

int HandlesAlive() {
  Record &record = TheRecord();
  std::lock_guard<std::mutex> hold(record.mutex);
  return record.handlesAlive;
}

int HandlesMade() {
  Record &record = TheRecord();
  std::lock_guard<std::mutex> hold(record.mutex);
  return record.handlesMade;
}

void SetHook(void (*hook)(const XmlStandinCall *call)) {
  Record &record = TheRecord();
  std::lock_guard<std::mutex> hold(record.mutex);
  record.hook = hook;
}

// Positional, so the order must follow the fields of XmlStandinControl: reset, callCount, call,
// answer, handlesAlive, handlesMade, setHook.
const XmlStandinControl kControl = {Reset,        CallCount,   CallAt, SetAnswer,
                                    HandlesAlive, HandlesMade, SetHook};

// A parser handle: a block of the C heap with a recognisable first word.
constexpr std::uintptr_t kHandleMark = 0x4A4E444C;

}  // namespace

// Copies at most kStandinMaxWords words while wordCount keeps the full count (40 arguments give
// wordCount 40 and 32 stored words). The hook and the warning run after the lock is let go, so a
// hook may call the control functions, which take the same mutex, without deadlocking.
int RecordWords(const char *function, KQStatusList *status,
                std::initializer_list<std::uintptr_t> words) {
  Answer answer;
  XmlStandinCall call{function, static_cast<int>(words.size()), {}};
  void (*hook)(const XmlStandinCall *call) = nullptr;
  {
    Record &record = TheRecord();
    std::lock_guard<std::mutex> hold(record.mutex);
    int i = 0;
    for (std::uintptr_t word : words)
      if (i < kStandinMaxWords) call.words[i++] = word;
    record.calls.push_back(call);
    if (auto found = record.answers.find(function); found != record.answers.end())
      answer = found->second;
    hook = record.hook;
  }
  // The hook sees the local copy of the call, not the entry stored in calls.
  if (hook != nullptr) hook(&call);
  if (answer.warningNumber > 0) AddWarning(status, answer.warningNumber);
  return answer.result;
}

}  // namespace kq::test

using namespace kq::test;

extern "C" {

KQ_STANDIN_EXPORT const XmlStandinControl *kqtest_xml_standin() {
  return &kControl;
}

KQ_STANDIN_EXPORT int CreateXMLParserHandle(KQXMLParserHandle *handle, KQStatusList *status) {
  const int result = RecordCall("CreateXMLParserHandle", status, handle, status);
  // An answer of KQ_MESSAGE_ERROR or above, or a null handle pointer, makes no handle and leaves
  // the counts as they were; the call is recorded either way.
  if (result >= KQ_MESSAGE_ERROR || handle == nullptr) return result;
  auto *made = static_cast<std::uintptr_t *>(std::malloc(sizeof(std::uintptr_t)));
  if (made == nullptr) std::abort();
  *made = kHandleMark;
  *handle = made;
  Record &record = TheRecord();
  std::lock_guard<std::mutex> hold(record.mutex);
  ++record.handlesAlive;
  ++record.handlesMade;
  return result;
}

KQ_STANDIN_EXPORT int FreeKQXMLParserHandleInternal(KQXMLParserHandle *handle,
                                                    KQBoolean freeStruct) {
  const int result = RecordCall("FreeKQXMLParserHandleInternal", nullptr, handle, freeStruct);
  // A null pointer or null handle is recorded but changes no count; setting *handle to null below
  // sends a second release of the same variable down this path.
  if (handle == nullptr || *handle == nullptr) return result;
  auto *made = static_cast<std::uintptr_t *>(*handle);
  if (*made != kHandleMark) std::abort();  // not a handle of this library
  std::free(made);
  *handle = nullptr;
  Record &record = TheRecord();
  std::lock_guard<std::mutex> hold(record.mutex);
  --record.handlesAlive;
  return result;
}

}  // extern "C"
