// A counted list that names items but has no array is refused by the
// argument checks of every exported call that takes one, never handed on to
// the encoder. The calls are every exported call of the public headers
// (generated list, support/exported_calls.py) whose first argument is the
// control record and one of whose arguments is a counted list; the harness
// makes each argument from its type, so a call added later is covered too.
//
// Oracle: the session records (a seam notes every call that passed its
// checks, the step before its control record is built) and its server is a
// port nobody listens on. A list given as {1, NULL} that a call let through
// its checks unchanged is a fault; a list the call cleared was an output.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "kqapi.h"
#include "platform/message_numbers.h"
#include "session/core/session_seams.h"
#include "session/session_fixture.h"

namespace kq::test {
namespace {

template <class T>
concept CountedList = !std::is_same_v<T, KQStatusList> && requires(T list) {
  list.numItems;
  list.items;
};

KQControlStruct *harnessControl = nullptr;
bool passedChecks = false;

void NoteCall(SessionContext &, const CallRow &, const RecordedValue *, std::size_t) {
  passedChecks = true;
}
void NoResults(SessionContext &, const CallRow &, int, const KQStatusList *, const RecordedValue *,
               std::size_t) {}

// Valid values of the types some calls require to be present or non-empty
// (a list of one item, a structure of a valid kind); every other list and
// structure starts zeroed.
KQEntryIdType sampleEntryId = "000000000000001";
KQEntryIdList sampleEntryIdList{1, &sampleEntryId};
uint32_t sampleNumber = 4;
KQInternalId sampleId = 1;
KQBoolean sampleFlag = 0;
KQStructItemStruct sampleItem{1, "f", {0, nullptr}};
KQSignalStruct sampleSignal{};
char sampleText[] = "f";
KQFieldValueStruct sampleFieldValue{1, {}};
KQNameType sampleFormName = "f";
KQNameList sampleForms{1, &sampleFormName};
KQCharMenuItemStruct sampleMenuItem{"f", {KQ_MENU_ITEM_VALUE, {sampleText}}};
KQFilterActionStruct sampleFilterAction{5, {.process = sampleText}};        // run a process
KQActiveLinkActionStruct sampleActiveLinkAction{11, {}};                    // commit changes
KQMultiSchemaFuncQueryFromStruct sampleSource{{0, {"f"}}, "", 0, nullptr};  // a form
KQServerInfoStruct sampleSetting{2, {}};  // an integer setting, given null
KQFullTextInfoStruct sampleFullTextSetting{1, {}};
KQDiaryStruct sampleDiaryEntry{"f", 1, sampleText};
KQStatusHistoryStruct sampleHistoryEntry{"f", 1};

template <class T>
void FillSample(T &) {}
void FillSample(KQEntryIdList &list) {
  list = sampleEntryIdList;
}
void FillSample(KQEntryIdListList &list) {
  list = KQEntryIdListList{1, &sampleEntryIdList};
}
void FillSample(KQInternalIdList &list) {
  list = KQInternalIdList{1, &sampleId};
}
void FillSample(KQBooleanList &list) {
  list = KQBooleanList{1, &sampleFlag};
}
void FillSample(KQUnsignedIntList &list) {
  list = KQUnsignedIntList{1, &sampleNumber};
}
void FillSample(KQStructItemList &list) {
  list = KQStructItemList{1, &sampleItem};
}
void FillSample(KQSignalList &list) {
  list = KQSignalList{1, &sampleSignal};
}
void FillSample(KQFieldValueList &list) {
  list = KQFieldValueList{1, &sampleFieldValue};
}
void FillSample(KQWorkflowConnectStruct &forms) {
  forms.type = 1;
  forms.u.schemaList = &sampleForms;
}
void FillSample(KQEscalationTmStruct &time) {
  time.escalationTmType = KQ_ESCALATION_TIME_INTERVAL;
  time.u.interval = 60;
}
void FillSample(KQCharMenuStruct &menu) {
  menu.menuType = KQ_CHAR_MENU_LIST;
  menu.u.menuList = KQCharMenuList{1, &sampleMenuItem};
}
void FillSample(KQImageDataStruct &image) {
  image = KQImageDataStruct{1, sampleText};
}
void FillSample(KQCompoundSchema &form) {
  form.schemaType = KQ_SCHEMA_REGULAR;
}
void FillSample(KQFilterActionList &list) {
  list = KQFilterActionList{1, &sampleFilterAction};
}
void FillSample(KQActiveLinkActionList &list) {
  list = KQActiveLinkActionList{1, &sampleActiveLinkAction};
}
void FillSample(KQLocStruct &locator) {
  locator.locType = KQ_LOC_BUFFER;
}
void FillSample(KQMultiSchemaFuncQueryFromList &list) {
  list = KQMultiSchemaFuncQueryFromList{1, &sampleSource};
}
void FillSample(KQServerInfoList &list) {
  list = KQServerInfoList{1, &sampleSetting};
}
void FillSample(KQFullTextInfoList &list) {
  list = KQFullTextInfoList{1, &sampleFullTextSetting};
}
void FillSample(KQDiaryList &list) {
  list = KQDiaryList{1, &sampleDiaryEntry};
}
void FillSample(KQStatusHistoryList &list) {
  list = KQStatusHistoryList{1, &sampleHistoryEntry};
}

// What some calls need beyond their types' samples: a number of a valid
// kind. Each is the call, the argument (from 1) and what to put into its
// storage.
struct Preparation {
  const char *call;
  std::size_t argument;
  void (*prepare)(void *storage);
};
template <uint32_t N>
void Number(void *storage) {
  *static_cast<uint32_t *>(storage) = N;
}
// A list of the one number N (for a list of one number per field).
template <uint32_t N>
void OneNumber(void *storage) {
  static uint32_t number = N;
  *static_cast<KQUnsignedIntList *>(storage) = KQUnsignedIntList{1, &number};
}
const Preparation kPreparations[] = {
    {"KQCreateCharMenu", 3, Number<1>},  // refresh code
    {"KQSetCharMenu", 4, Number<1>},
    {"KQCreateField", 7, Number<KQ_DATA_TYPE_CHAR>},
    {"KQCreateField", 8, Number<1>},  // option
    {"KQCreateField", 9, Number<1>},  // create mode
    {"KQSetField", 6, Number<1>},
    {"KQSetField", 7, Number<1>},
    {"KQCreateMultipleFields", 9, OneNumber<1>},  // create modes
    {"KQGetEntryStatistics", 5, Number<1>},       // the count
};

// The storage of one argument of type A, made from its type alone: texts
// "f" (in a buffer large enough to be written), zeroed structures and
// lists (with the samples above), null callbacks, streams of a line,
// zero numbers, the harness's control record and a status list of its own.
template <class A>
struct Argument {
  A value{};
  void *place() { return &value; }
  A get() { return value; }
  bool IsMissingArray() const { return false; }
  void MakeMissingArray() {}
};
template <class T>
struct Argument<T *> {
  using Pointee = std::remove_cv_t<T>;
  static constexpr bool kText = std::is_same_v<Pointee, char>;
  static constexpr bool kStream = std::is_same_v<Pointee, FILE>;
  static constexpr bool kOpaque =
      std::is_void_v<Pointee> || std::is_function_v<Pointee> || std::is_pointer_v<Pointee>;
  using Storage = std::conditional_t<kText || kOpaque || kStream, std::array<char, 4096>, Pointee>;
  Storage storage{};
  OwnedStatus status;
  FILE *stream = nullptr;

  Argument() {
    if constexpr (kText) std::strcpy(storage.data(), "f");
    if constexpr (kStream) {
      stream = std::tmpfile();  // a stream with something in it to read
      if (stream != nullptr) {
        std::fputs("f\n", stream);
        std::rewind(stream);
      }
    }
    if constexpr (!kText && !kOpaque && !kStream) FillSample(storage);
  }
  ~Argument() {
    if (stream != nullptr) std::fclose(stream);
    // A text the call handed back is the caller's to release.
    if constexpr (std::is_same_v<Pointee, char *>)
      std::free(*reinterpret_cast<char **>(storage.data()));
  }
  Argument(const Argument &) = delete;
  Argument &operator=(const Argument &) = delete;
  void *place() { return &storage; }
  T *get() {
    if constexpr (std::is_same_v<Pointee, KQControlStruct>) {
      return harnessControl;
    } else if constexpr (std::is_same_v<Pointee, KQStatusList>) {
      return &status;
    } else if constexpr (kText) {
      return storage.data();
    } else if constexpr (kStream) {
      return stream;
    } else if constexpr (std::is_pointer_v<Pointee>) {
      return reinterpret_cast<T *>(storage.data());  // a null pointer to fill in
    } else if constexpr (kOpaque) {
      return nullptr;
    } else {
      return &storage;
    }
  }
  bool IsMissingArray() const {
    if constexpr (CountedList<Pointee>)
      return storage.numItems == 1 && storage.items == nullptr;
    else
      return false;
  }
  void MakeMissingArray() {
    if constexpr (CountedList<Pointee>) {
      storage.numItems = 1;
      storage.items = nullptr;
    }
  }
};

template <class A>
constexpr bool IsCountedListPointer() {
  if constexpr (std::is_pointer_v<A>)
    return CountedList<std::remove_cv_t<std::remove_pointer_t<A>>>;
  else
    return false;
}

struct Findings {
  std::vector<std::string> letThrough;  // "call: argument n"
  std::set<std::string> neverPassed;    // calls whose plain arguments fail their own checks
  int listsTried = 0;
};

// Runs the call with every argument made from its type; with `target`, that
// argument (a counted list) is {1, NULL}. True when the call passed its
// checks; `missing` tells whether the target came back unchanged.
template <class... A, std::size_t... I>
bool Run(const char *name, int (*call)(A...), std::size_t target, bool *missing,
         std::index_sequence<I...>) {
  std::tuple<Argument<A>...> arguments;
  void *places[] = {std::get<I>(arguments).place()...};
  for (const Preparation &preparation : kPreparations)
    if (std::strcmp(preparation.call, name) == 0)
      preparation.prepare(places[preparation.argument - 1]);
  if (target != SIZE_MAX) ((I == target ? std::get<I>(arguments).MakeMissingArray() : void()), ...);
  std::tuple<A...> values{std::get<I>(arguments).get()...};
  passedChecks = false;
  std::apply(call, values);
  // A call that does not record itself passed its checks when it tried the
  // server.
  const KQStatusList *status = std::get<sizeof...(A) - 1>(values);
  for (uint32_t i = 0; status != nullptr && i < status->numItems; ++i)
    if (status->items[i].messageNum == KQ_ERROR_CANNOT_CONNECT) passedChecks = true;

  if (target != SIZE_MAX)
    *missing = ((I == target && std::get<I>(arguments).IsMissingArray()) || ...);
  return passedChecks;
}

template <class R, class... A>
void Probe(const char *name, R (*call)(A...), Findings &findings) {
  if constexpr (std::is_same_v<R, int> && sizeof...(A) > 0 && (IsCountedListPointer<A>() || ...)) {
    using First = std::tuple_element_t<0, std::tuple<A...>>;
    if constexpr (std::is_same_v<First, KQControlStruct *>) {
      const auto indexes = std::index_sequence_for<A...>{};
      bool ignored = false;
      if (!Run(name, call, SIZE_MAX, &ignored, indexes)) findings.neverPassed.insert(name);
      constexpr bool kLists[] = {IsCountedListPointer<A>()...};
      for (std::size_t i = 0; i < sizeof...(A); ++i) {
        if (!kLists[i]) continue;
        ++findings.listsTried;
        bool missing = false;
        if (Run(name, call, i, &missing, indexes) && missing)
          findings.letThrough.push_back(std::string(name) + ": argument " + std::to_string(i + 1));
      }
    }
  }
}

// A TCP port of 127.0.0.1 that refuses connections: bound, then let go.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

class ListArgumentsTest : public PrivateEnvironment {
 protected:
  void SetUp() override {
    PrivateEnvironment::SetUp();
    previousFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);  // whatever a call writes stays in the folder
    ASSERT_NO_FATAL_FAILURE(OpenLoopbackSession(control_, ClosedPort(), "pw", session_));
    SessionSeams seams = DefaultSessionSeams();
    seams.recordCall = NoteCall;
    seams.writeCallResults = NoResults;
    ReplaceSessionSeams(seams);
    session_->recordingOn = true;
    harnessControl = &control_;
  }
  void TearDown() override {
    session_->recordingOn = false;
    ReplaceSessionSeams(DefaultSessionSeams());
    CloseSession(control_);
    harnessControl = nullptr;
    std::filesystem::current_path(previousFolder_);
    PrivateEnvironment::TearDown();
  }

  KQControlStruct control_{};
  SessionContext *session_ = nullptr;
  std::filesystem::path previousFolder_;
};

TEST_F(ListArgumentsTest, EveryCallRefusesACountWithoutAnArray) {
  Findings findings;
#define KQ_EXPORTED_CALL(name) Probe(#name, &name, findings);
#include "exported_calls.inc"
#undef KQ_EXPORTED_CALL
  EXPECT_GT(findings.listsTried, 300);
  std::string letThrough;
  for (const std::string &finding : findings.letThrough) letThrough += "\n  " + finding;
  EXPECT_TRUE(findings.letThrough.empty()) << "let through:" << letThrough;
  // A call whose arguments made from their types do not pass its own checks
  // proves nothing here: give its types a sample, or it a preparation.
  std::string never;
  for (const std::string &name : findings.neverPassed) never += " " + name;
  EXPECT_TRUE(findings.neverPassed.empty()) << "never passed their checks:" << never;
}

// Counted lists inside the values a call sends, and the calls the harness
// above cannot tell apart: each refused with 165 before anything is sent.
TEST_F(ListArgumentsTest, ListsInsideValuesAndSeveralFieldsAreRefused) {
  KQByteList bytes{0, 2, nullptr};
  KQCoordList points{2, nullptr};
  char amount[] = "1.00";
  KQCurrencyStruct currency{amount, "USD", 0, {1, nullptr}};
  auto value = [](uint32_t type, auto setter) {
    KQFieldValueStruct pair{};
    pair.fieldId = 536870913;
    pair.value.dataType = type;
    setter(pair.value);
    return pair;
  };
  KQFieldValueStruct pairs[] = {
      value(KQ_DATA_TYPE_BYTES, [&](KQValueStruct &v) { v.u.byteListVal = &bytes; }),
      value(KQ_DATA_TYPE_COORDS, [&](KQValueStruct &v) { v.u.coordListVal = &points; }),
      value(KQ_DATA_TYPE_CURRENCY, [&](KQValueStruct &v) { v.u.currencyVal = &currency; }),
  };
  KQInternalId fieldId = 536870913;
  KQInternalIdList fieldIds{1, &fieldId};
  KQUnsignedIntPtrList noOptions{1, nullptr};
  KQStatusListList fieldStatus{};
  KQEntryIdList noEntryId{1, nullptr};
  KQFieldValueList noValues{};
  KQDiaryList noDiary{1, nullptr};
  struct Case {
    const char *what;
    std::function<int(KQStatusList *)> call;
    std::vector<std::pair<unsigned, int>> statuses;
  };
  const std::vector<std::pair<unsigned, int>> refused{{2, KQ_ERROR_LIST_ARRAY_MISSING}};
  // The list's own status, then the value's (the later error stands first).
  const std::vector<std::pair<unsigned, int>> refusedValue{{2, KQ_ERROR_BAD_FIELD_VALUE_IN_LIST},
                                                           {2, KQ_ERROR_LIST_ARRAY_MISSING}};
  std::vector<Case> cases;
  for (KQFieldValueStruct &pair : pairs)
    cases.push_back({"a value's list",
                     [&](KQStatusList *status) {
                       KQFieldValueList values{1, &pair};
                       return KQCreateEntry(&control_, "f", &values, nullptr, status);
                     },
                     refusedValue});
  cases.push_back({"the options of several fields",
                   [&](KQStatusList *status) {
                     return KQSetMultipleFields(&control_, "f", &fieldIds, nullptr, nullptr,
                                                &noOptions, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, &fieldStatus, status);
                   },
                   refused});
  cases.push_back({"the optional entry id of a service",
                   [&](KQStatusList *status) {
                     return KQServiceEntry(&control_, "f", &noEntryId, &noValues, nullptr, nullptr,
                                           status);
                   },
                   refused});
  cases.push_back({"a diary to encode",
                   [&](KQStatusList *status) {
                     char *text = nullptr;
                     const int result = KQEncodeDiary(&control_, &noDiary, &text, status);
                     EXPECT_EQ(text, nullptr);
                     return result;
                   },
                   refused});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OwnedStatus status;
    passedChecks = false;
    EXPECT_EQ(c.call(&status), KQ_MESSAGE_ERROR);
    EXPECT_EQ(Entries(status), c.statuses);
    EXPECT_FALSE(passedChecks);
  }
}

}  // namespace
}  // namespace kq::test
