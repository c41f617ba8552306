// The codec calls: texts of qualifiers and assignments in the server's form,
// status histories and diaries, alert messages and currency ratios. They
// run on the client, through the call frame like every call (status list,
// session, checks, recording, results section); the coding itself lives in
// src/codecs.
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "api/call_frame.h"
#include "api/text_budget.h"
#include "checks/assignment_checks.h"
#include "checks/control_checks.h"
#include "checks/qualifier_checks.h"
#include "codecs/alert_message.h"
#include "codecs/assign_text.h"
#include "codecs/currency_ratio.h"
#include "codecs/julian_date.h"
#include "codecs/keyword_expansion.h"
#include "codecs/qualifier_text.h"
#include "codecs/record_text.h"
#include "codecs/server_text.h"
#include "codecs/value_text.h"
#include "kq/codecs.h"
#include "kq/release.h"

namespace kq::api {
namespace {

using codecs::CodecContext;
using codecs::TextCursor;

// Adds an error status for an output pointer the caller left null and hands back KQAddStatus's
// return as the call's result.
int MissingResult(KQStatusList *status) {
  return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_MISSING_RESULT_ARGUMENT, nullptr);
}

// A codec call: the frame's steps, with the session's fault description
// (which a codec fills when a text does not code) emptied first.
template <class Call, class Body>
int RunCodec(KQControlStruct *control, KQStatusList *status, Body &&body) {
  // Every codec call goes through RunCall first, so the status list is emptied and the session
  // found before the body clears the fault description.
  return RunCall<Call>(control, status, [&](auto &call) {
    // Cleared only once the session is found; a codec that fails writes its description here, and
    // Failed passes it on as the status text.
    call.session().codec.detail[0] = '\0';
    return body(call);
  });
}

// The coding of one server-text call: the character sets of the control
// record's server, and the codec set the caller names (-2: the server's)
// held for the call's length.
class ServerTextCoding {
 public:
  // With a control record the measure comes from it; without one it falls back to the session's
  // wire client and server sets.
  ServerTextCoding(SessionContext &session, const KQControlStruct *control, int charSet)
      : measure_(control != nullptr
                     ? checks::MeasureForCall(session, *control)
                     : checks::TextMeasure{session.wire.clientCharSet, session.wire.serverCharSet}),
        session_(session),
        saved_(session.codec.charSet) {
    // kServerCharSetArgument picks the server set from the measure, any other value is used as
    // given; the previous codec set is kept for the destructor.
    session.codec.charSet = charSet == kServerCharSetArgument ? measure_.serverSet : charSet;
  }
  // Restores the session's codec set on every way out, including a bad_alloc unwinding towards
  // InServerText.
  ~ServerTextCoding() { session_.codec.charSet = saved_; }
  ServerTextCoding(const ServerTextCoding &) = delete;
  ServerTextCoding &operator=(const ServerTextCoding &) = delete;

  const checks::TextMeasure &measure() const { return measure_; }
  CodecContext context() const {
    // Gives the codec the chosen codec set, the measure's client set and the session's buffer for
    // a fault description.
    return CodecContext{session_.codec.charSet, measure_.clientSet, session_.codec.detail};
  }
  // The codec's error as the call's status, with the fault description.
  int Failed(KQStatusList *status, int error) const {
    return KQAddStatus(status, KQ_MESSAGE_ERROR, error, session_.codec.detail);
  }
  // Same report, with the status added through the text budget.
  int Failed(KQStatusList *status, int error, const api::TextBudget &budget) const {
    return budget.Failed(status, error, session_.codec.detail);
  }

 private:
  checks::TextMeasure measure_;
  SessionContext &session_;
  int saved_;
};

// What differs between the two trees that have a server text.
struct QualifierTree {
  using Tree = KQQualifierStruct;
  static constexpr const char *kTextLabel = "Qualifier Text:";
  // A null tree or operation 0 counts as empty: it encodes to no text with result 0.
  static bool Empty(const Tree *tree) { return tree == nullptr || tree->operation == 0; }
  // Only the operation is reset; the tree's other members are left as they were.
  static void Clear(Tree *tree) { tree->operation = 0; }
  static int Check(Tree *tree, const checks::TextMeasure &measure, KQStatusList *status) {
    return checks::CheckQualifier(tree, true, measure, status);
  }
  static int Encode(const CodecContext &context, const Tree *tree, char **text) {
    return codecs::EncodeQualifierText(context, tree, text);
  }
  // The text must end with the qualifier's last backslash; text after it
  // is a warning with its offset.
  static int Decode(const ServerTextCoding &coding, const char *text, Tree *tree,
                    KQStatusList *status) {
    // The cursor moves through the text as the qualifier is read; the budget spans the whole
    // text's length for the decode.
    TextCursor cursor(text);
    const api::TextBudget budget(std::strlen(text));
    if (const int error = codecs::DecodeQualifier(coding.context(), cursor, tree); error != 0)
      return coding.Failed(status, error, budget);
    // last points at the final character the decoder consumed; the text is complete only when that
    // backslash is the text's last character.
    const char *last = cursor.position() - 1;
    if (std::strcmp(last, "\\") == 0) return 0;
    char offset[16];
    // For example, in a 12-character text whose decode ends with a backslash at offset 9, the two
    // characters after it give the warning with the text "9".
    std::snprintf(offset, sizeof offset, "%d", static_cast<int>(last - text));
    // A warning, not an error: the decoded tree stays with the caller.
    return KQAddStatus(status, KQ_MESSAGE_WARNING, KQ_WARN_TEXT_AFTER_QUALIFIER, offset);
  }
};

struct AssignTree {
  using Tree = KQAssignStruct;
  static constexpr const char *kTextLabel = "Assign Text:";
  // A null tree or assignType 0 counts as empty.
  static bool Empty(const Tree *tree) { return tree == nullptr || tree->assignType == 0; }
  static void Clear(Tree *tree) { tree->assignType = 0; }
  static int Check(Tree *tree, const checks::TextMeasure &measure, KQStatusList *status) {
    return checks::CheckAssign(tree, measure, status);
  }
  static int Encode(const CodecContext &context, const Tree *tree, char **text) {
    return codecs::EncodeAssignText(context, tree, text);
  }
  // A text that does not decode leaves no part of the tree behind.
  static int Decode(const ServerTextCoding &coding, const char *text, Tree *tree,
                    KQStatusList *status) {
    TextCursor cursor(text);
    const api::TextBudget budget(std::strlen(text));
    const int error = codecs::DecodeAssign(coding.context(), cursor, tree);
    if (error == 0) return 0;
    // Whatever the decoder attached is freed and the tree marked empty, so the caller has no
    // partial tree to release.
    FreeKQAssignStruct(tree, 0);
    Clear(tree);
    return coding.Failed(status, error, budget);
  }
};

// The server-text codecs report running out of memory as 300, not 154.
template <class Body>
int InServerText(KQStatusList *status, Body &&body) {
  // Catches bad_alloc before RunBody would, so the codecs report KQ_ERROR_NO_MEMORY instead of the
  // frame's out-of-memory error.
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NO_MEMORY, nullptr);
  }
}

// A tree to its server text (C heap, the caller's), after the tree's checks.
template <class Call, class Shape>
int EncodeTree(KQControlStruct *control, int charSet, typename Shape::Tree *tree, char **text,
               KQStatusList *status) {
  // Cleared before the frame runs, so a call that fails on its status list or session still leaves
  // a null text.
  if (text != nullptr) *text = nullptr;
  return RunCodec<Call>(control, status, [&](auto &call) {
    return InServerText(status, [&] {
      // The missing-output error comes after the frame's steps, so it lands in the freshly emptied
      // status list.
      if (text == nullptr) return MissingResult(status);
      // An empty tree ends the call with 0 before checks, recording or the results section, and
      // the text stays null.
      if (Shape::Empty(tree)) return 0;
      ServerTextCoding coding(call.session(), control, charSet);
      // The lambda's assignment keeps the check's value here, so a warning that does not stop the
      // call is returned when encoding succeeds.
      int result = 0;  // a warning of the checks stays the call's result
      if (call.Checks([&] { return result = Shape::Check(tree, coding.measure(), status); }))
        return call.result();
      call.Record(charSet, tree);
      call.Print(Shape::kTextLabel, text);
      // An encoding error replaces any warning from the checks with the codec's error and its
      // fault description.
      if (const int error = Shape::Encode(coding.context(), tree, text); error != 0)
        result = coding.Failed(status, error);
      return result;
    });
  });
}

// A server text to a tree the caller releases.
template <class Call, class Shape>
int DecodeTree(KQControlStruct *control, int charSet, const char *text, typename Shape::Tree *tree,
               KQStatusList *status) {
  // Cleared before the frame runs, so a call that fails early hands back an empty tree.
  if (tree != nullptr) Shape::Clear(tree);
  return RunCodec<Call>(control, status, [&](auto &call) {
    return InServerText(status, [&] {
      if (tree == nullptr) return MissingResult(status);
      // A null or empty text gives an empty tree and 0, with nothing recorded.
      if (text == nullptr || text[0] == '\0') return 0;
      call.Record(charSet, text);
      call.Print("", static_cast<const typename Shape::Tree *>(tree));
      // Set up after recording; its destructor restores the codec set once the decode returns.
      ServerTextCoding coding(call.session(), control, charSet);
      return Shape::Decode(coding, text, tree, status);
    });
  });
}

// Status histories and diaries: a list to its text (C heap, the caller's)
// and back.
template <class Call, class List, char *(*Encode)(const List &)>
int EncodeList(KQControlStruct *control, const List *list, char **text, const char *label,
               KQStatusList *status) {
  // Cleared before the frame runs, so every early way out leaves a null text.
  if (text != nullptr) *text = nullptr;
  return RunCodec<Call>(control, status, [&](auto &call) {
    if (text == nullptr) return MissingResult(status);
    // A null list or a zero count encodes to no text with result 0.
    if (list == nullptr || list->numItems == 0) return 0;
    // A nonzero count with no array is an error rather than an empty list.
    if (list->items == nullptr)  // a count is no empty list
      return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_LIST_ARRAY_MISSING, nullptr);
    call.Record(list);
    call.Print(label, text);
    *text = Encode(*list);
    // Encode reports failure only by returning null, which is taken as running out of memory.
    if (*text == nullptr)
      return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
    return 0;
  });
}

template <class Call, class List, int (*Decode)(const char *, List *)>
int DecodeList(KQControlStruct *control, const char *text, List *list, const char *label,
               KQStatusList *status) {
  // Only the count is cleared before the frame runs; the array pointer is set to null inside the
  // body, once the list is known to be there.
  if (list != nullptr) list->numItems = 0;
  return RunCodec<Call>(control, status, [&](auto &call) {
    if (list == nullptr) return MissingResult(status);
    list->items = nullptr;
    // A null or empty text leaves the list empty with result 0.
    if (text == nullptr || text[0] == '\0') return 0;
    call.Record(text);
    call.Print(label, static_cast<const List *>(list));
    const api::TextBudget budget(std::strlen(text));
    const int error = Decode(text, list);
    // A decode error is reported through the budget sized on the text's length.
    return error == 0 ? 0 : budget.Failed(status, error);
  });
}

}  // namespace
}  // namespace kq::api

using namespace kq;
using namespace kq::api;

extern "C" {

KQ_API int KQEncodeKQQualifierStructC(KQControlStruct *control, int charSet,
                                      KQQualifierStruct *qualifier, char **text,
                                      KQStatusList *status) {
  return EncodeTree<calls::KQEncodeKQQualifierStructC, QualifierTree>(control, charSet, qualifier,
                                                                      text, status);
}

KQ_API int KQDecodeKQQualifierStructC(KQControlStruct *control, int charSet, const char *text,
                                      KQQualifierStruct *qualifier, KQStatusList *status) {
  return DecodeTree<calls::KQDecodeKQQualifierStructC, QualifierTree>(control, charSet, text,
                                                                      qualifier, status);
}

// The variants without a character set pass kServerCharSetArgument, so the codec set is the
// server's.
KQ_API int KQEncodeKQQualifierStruct(KQControlStruct *control, KQQualifierStruct *qualifier,
                                     char **text, KQStatusList *status) {
  return KQEncodeKQQualifierStructC(control, kServerCharSetArgument, qualifier, text, status);
}

KQ_API int KQDecodeKQQualifierStruct(KQControlStruct *control, const char *text,
                                     KQQualifierStruct *qualifier, KQStatusList *status) {
  return KQDecodeKQQualifierStructC(control, kServerCharSetArgument, text, qualifier, status);
}

KQ_API int KQEncodeKQAssignStructC(KQControlStruct *control, int charSet,
                                   KQAssignStruct *assignment, char **text, KQStatusList *status) {
  return EncodeTree<calls::KQEncodeKQAssignStructC, AssignTree>(control, charSet, assignment, text,
                                                                status);
}

KQ_API int KQDecodeKQAssignStructC(KQControlStruct *control, int charSet, const char *text,
                                   KQAssignStruct *assignment, KQStatusList *status) {
  return DecodeTree<calls::KQDecodeKQAssignStructC, AssignTree>(control, charSet, text, assignment,
                                                                status);
}

KQ_API int KQEncodeKQAssignStruct(KQControlStruct *control, KQAssignStruct *assignment, char **text,
                                  KQStatusList *status) {
  return KQEncodeKQAssignStructC(control, kServerCharSetArgument, assignment, text, status);
}

KQ_API int KQDecodeKQAssignStruct(KQControlStruct *control, const char *text,
                                  KQAssignStruct *assignment, KQStatusList *status) {
  return KQDecodeKQAssignStructC(control, kServerCharSetArgument, text, assignment, status);
}

KQ_API int KQEncodeStatusHistory(KQControlStruct *control, const KQStatusHistoryList *list,
                                 char **text, KQStatusList *status) {
  return EncodeList<calls::KQEncodeStatusHistory, KQStatusHistoryList,
                    codecs::EncodeStatusHistoryText>(control, list, text,
                                                     "Status History String:", status);
}

KQ_API int KQDecodeStatusHistory(KQControlStruct *control, const char *text,
                                 KQStatusHistoryList *list, KQStatusList *status) {
  return DecodeList<calls::KQDecodeStatusHistory, KQStatusHistoryList,
                    codecs::DecodeStatusHistoryText>(control, text, list,
                                                     "Status History List:", status);
}

KQ_API int KQEncodeDiary(KQControlStruct *control, const KQDiaryList *list, char **text,
                         KQStatusList *status) {
  return EncodeList<calls::KQEncodeDiary, KQDiaryList, codecs::EncodeDiaryText>(
      control, list, text, "Diary String:", status);
}

KQ_API int KQDecodeDiary(KQControlStruct *control, const char *text, KQDiaryList *list,
                         KQStatusList *status) {
  return DecodeList<calls::KQDecodeDiary, KQDiaryList, codecs::DecodeDiaryText>(
      control, text, list, "Diary List:", status);
}

KQ_API int KQDecodeAlertMessage(KQControlStruct *control, const char *message,
                                unsigned int messageLength, int *timestamp, int *sourceType,
                                int *priority, char **alertText, char **sourceTag,
                                char **serverName, char **serverAddress, char **formName,
                                char **objectId, KQStatusList *status) {
  // Filled through these arrays by ReadAlertFields; the texts follow the message's order, not the
  // parameters', which puts serverAddress last.
  int *const numbers[codecs::kAlertNumbers] = {timestamp, sourceType, priority};
  // In the order the text holds them.
  char **const texts[codecs::kAlertTexts] = {alertText, sourceTag, serverName,
                                             formName,  objectId,  serverAddress};
  // All outputs are reset before the frame runs, so every way out leaves zeros and nulls in what
  // the caller passed.
  for (int *number : numbers)
    if (number != nullptr) *number = 0;
  for (char **text : texts)
    if (text != nullptr) *text = nullptr;

  const int result = RunCodec<calls::KQDecodeAlertMessage>(control, status, [&](auto &call) {
    // The budget covers messageLength only when there is a message.
    const api::TextBudget budget(message != nullptr ? messageLength : 0);
    codecs::AlertText body;
    // When unwrapping fails, nothing is recorded or printed and the error goes through the budget.
    int error = codecs::UnwrapAlertMessage(message, messageLength, &body);
    if (error == 0) {
      call.Record(std::string_view(body.text, body.length));
      call.Print("Timestamp:", timestamp);
      call.Print("Source Type:", sourceType);
      call.Print("Priority:", priority);
      call.Print("Alert Text:", alertText);
      call.Print("Source Tag:", sourceTag);
      call.Print("Server Name:", serverName);
      call.Print("Server Address:", serverAddress);
      call.Print("Form Name:", formName);
      call.Print("Object Id:", objectId);
      error = codecs::ReadAlertFields(body.text, body.length, numbers, texts);
    }
    return error == 0 ? 0 : budget.Failed(status, error);
  });
  // A message that does not read hands back no text.
  if (result >= KQ_MESSAGE_ERROR)
    for (char **text : texts) {
      if (text == nullptr) continue;
      std::free(*text);
      *text = nullptr;
    }
  return result;
}

KQ_API int KQGetCurrencyRatio(KQControlStruct *control, const char *ratioSet,
                              const char *sourceCode, const char *targetCode, KQValueStruct *value,
                              KQStatusList *status) {
  // Set to the null type before the frame runs, so a failed call leaves no value to read.
  if (value != nullptr) value->dataType = KQ_DATA_TYPE_NULL;
  return RunCodec<calls::KQGetCurrencyRatio>(control, status, [&](auto &call) {
    if (value == nullptr) return MissingResult(status);
    call.Record(ratioSet, sourceCode, targetCode);
    call.Print("", static_cast<const KQValueStruct *>(value));
    // The budget is sized on the ratio set's length alone, 0 when there is none.
    const api::TextBudget budget(ratioSet != nullptr ? std::strlen(ratioSet) : 0);
    const int error = codecs::CurrencyRatio(ratioSet, sourceCode, targetCode, value);
    return error == 0 ? 0 : budget.Failed(status, error);
  });
}

// The Julian day calls need no session: only the status list is taken.
KQ_API int KQDateToJulianDate(KQControlStruct *control, const KQDateStruct *date,
                              unsigned int *julianDay, KQStatusList *status) {
  // Only TakeStatusList runs, so these calls work without a live session and record nothing.
  Frame<calls::KQDateToJulianDate> call(control, status);
  if (!call.TakeStatusList()) return call.result();
  // With a null date or output nothing is computed, and the call still returns 0.
  if (date != nullptr && julianDay != nullptr)
    *julianDay = static_cast<unsigned int>(codecs::DateToJulianDay(*date));
  return 0;
}

KQ_API int KQJulianDateToDate(KQControlStruct *control, unsigned int julianDay, KQDateStruct *date,
                              KQStatusList *status) {
  Frame<calls::KQJulianDateToDate> call(control, status);
  if (!call.TakeStatusList()) return call.result();
  // A null output is skipped and the call still returns 0.
  if (date != nullptr) *date = codecs::JulianDayToDate(julianDay);
  return 0;
}

// Runs with no frame and no status list: the codec's result is the call's result.
KQ_API int KQEncodeValueToText(const KQValueStruct *value, int *position, int limit, char *buffer) {
  return codecs::EncodeValueToText(value, position, limit, buffer);
}

KQ_API int KQDecodeValueFromText(char **cursor, KQValueStruct *value) {
  // Past the budget of its text the value fails as without memory (300).
  const rpc::TextDecodeBudget budget(cursor != nullptr && *cursor != nullptr ? std::strlen(*cursor)
                                                                             : 0);
  // The budget lives for the whole decode and spans the text left at the cursor, or 0 when the
  // cursor or its text is null.
  return codecs::DecodeValueFromText(cursor, value);
}

KQ_API const char *KQExpandKeywords(KQControlStruct *control, char *workBuffer, const char *text,
                                    unsigned int *dataType,
                                    const KQQualifierFormContext *formContext,
                                    const char *defaultText, int mode, char **allocated,
                                    int *statusCell) {
  // Runs with no frame: the control record, form context and default text are passed to the
  // expansion as they are.
  const codecs::KeywordContext context{control, formContext, defaultText};
  return codecs::ExpandKeywords(context, workBuffer, text, dataType, mode, allocated, statusCell);
}

}  // extern "C"
