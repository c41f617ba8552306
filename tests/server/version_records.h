// The stores of the loopback server answering a procedure in the records of
// the protocol version each call arrives with, as a server of that version
// reads and writes them: a call's answer is written once over the record
// types and instantiated for the argument and result record of every
// version that has the procedure (stubs/stub_records.h, generated from the
// procedure table). Decoding and encoding use that version's own filters,
// never the library's version steps, so that a fault in a step shows on the
// wire instead of being undone on the server's side.
//
// Also the parts of a reply that every store needs: owned texts and arrays,
// the server's statuses, and members written whatever their layout (fixed
// or pointer texts, counted texts, the name lists of each version).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/xdr_runtime.h"
#include "server/loopback_server.h"
#include "server/server_messages.h"
#include "stubs/client_stub.h"
#include "stubs/client_stubs.h"
#include "stubs/stub_records.h"
#include "wire/wire_records.h"

namespace kq::test {

// ------------------------------------------------------------ records by version

template <uint32_t kVersion, class ArgsRecord, class ResultRecord>
struct VersionRecords {
  static constexpr uint32_t version = kVersion;
  using Args = ArgsRecord;
  using Result = ResultRecord;
};
struct NoMoreVersions {};
template <uint32_t kProcedure, class... Versions>
struct RecordsByVersion {
  static constexpr uint32_t procedure = kProcedure;
};

#define KQ_VERSION_RECORDS_ROW(version, Args, Result) \
  ::kq::test::VersionRecords<version, Args, Result>,
// The argument and result records of every version of a procedure, named by
// its constant (KQ_RECORDS_OF(KQGETFIELD)).
#define KQ_RECORDS_OF(CONSTANT)                            \
  ::kq::test::RecordsByVersion<::kq::CONSTANT,             \
                               KQ_STUB_RECORDS_##CONSTANT( \
                                   KQ_VERSION_RECORDS_ROW)::kq::test::NoMoreVersions>

// Runs answer.template operator()<Args, Result>() with the records of
// `version`; PROC_UNAVAIL when the procedure has no stub in that version.
template <uint32_t kProcedure, class... Versions, class Answer>
accept_stat WithRecordsOf(RecordsByVersion<kProcedure, Versions...>, uint32_t version,
                          Answer &&answer) {
  accept_stat outcome = PROC_UNAVAIL;
  auto one = [&]<class V>() {
    if constexpr (!std::is_same_v<V, NoMoreVersions>) {
      if (V::version != version) return false;
      outcome = answer.template operator()<typename V::Args, typename V::Result>();
      return true;
    }
    return false;
  };
  (one.template operator()<Versions>() || ...);
  return outcome;
}

// Whether a version's stub of a procedure codes the same records as the
// newest one's: a handler written over the newest records serves only there.
bool SameRecordsAsNewest(uint32_t procedure, uint32_t version);

// A record decoded on the heap, released with its filter; a store keeps the
// requests whose members its objects point into.
class DecodedRecord {
 public:
  template <class Record>
  static std::unique_ptr<DecodedRecord> Make(xdrproc_t filter) {
    return std::unique_ptr<DecodedRecord>(new DecodedRecord(
        new Record{}, filter, [](void *record) { delete static_cast<Record *>(record); }));
  }
  ~DecodedRecord() {
    xdr::FreeDecoded(filter_, record_);
    drop_(record_);
  }
  DecodedRecord(const DecodedRecord &) = delete;
  DecodedRecord &operator=(const DecodedRecord &) = delete;
  void *get() const { return record_; }
  xdrproc_t filter() const { return filter_; }

 private:
  DecodedRecord(void *record, xdrproc_t filter, void (*drop)(void *))
      : record_(record), filter_(filter), drop_(drop) {}
  void *record_;
  xdrproc_t filter_;
  void (*drop_)(void *);
};

// ------------------------------------------------------------ reply parts

// What a reply points into (texts, arrays, statuses), alive until the reply
// is encoded.
class ReplyParts {
 public:
  char *Text(const std::string &text) { return texts_.emplace_back(text).data(); }
  template <class T>
  T *Array(size_t count) {
    blocks_.emplace_back(std::max<size_t>(count, 1) * sizeof(T), '\0');
    return reinterpret_cast<T *>(blocks_.back().data());
  }
  template <class List>
  List ListOf(size_t count) {
    List list{};
    list.numItems = static_cast<uint32_t>(count);
    list.items = Array<std::remove_pointer_t<decltype(list.items)>>(count);
    return list;
  }
  KQCountedString Counted(const std::string &text) {
    return KQCountedString{static_cast<uint32_t>(text.size() + 1), Text(text)};
  }
  // An error with the server's text; `appended` names what failed.
  void Error(int32_t number, const std::string &appended) {
    statuses_.push_back(KQStatusStruct{KQ_MESSAGE_ERROR, number,
                                       const_cast<char *>(ServerMessageText(number)),
                                       appended.empty() ? nullptr : Text(appended)});
  }
  bool failed() const { return !statuses_.empty(); }
  KQStatusList Statuses() {
    return KQStatusList{static_cast<uint32_t>(statuses_.size()), statuses_.data()};
  }

 private:
  std::deque<std::string> texts_;
  std::deque<std::string> blocks_;
  std::vector<KQStatusStruct> statuses_;
};

// A text member of any layout: a pointer, a fixed array (which need not end
// in a NUL when full) or a counted text.
template <class Text>
std::string TextOf(const Text &text) {
  if constexpr (std::is_array_v<Text>)
    return std::string(text, strnlen(text, std::extent_v<Text>));
  else if constexpr (std::is_same_v<Text, KQCountedString>)
    return text.text != nullptr ? std::string(text.text, strnlen(text.text, text.length)) : "";
  else
    return text != nullptr ? std::string(text) : std::string();
}

// Writes a fixed text array: what fits, then a NUL.
template <size_t kSize>
void PutFixed(char (&member)[kSize], const std::string &text) {
  const size_t length = std::min(text.size(), kSize - 1);
  std::memcpy(member, text.data(), length);
  member[length] = '\0';
}

// Writes a text member of any layout; a fixed array takes what fits.
template <class Text>
void Put(ReplyParts &reply, Text &member, const std::string &text) {
  if constexpr (std::is_array_v<Text>) {
    PutFixed(member, text);
  } else if constexpr (std::is_same_v<Text, KQCountedString>) {
    member = reply.Counted(text);
  } else {
    member = reply.Text(text);
  }
}

// A counted text of a reply (text and length with the NUL).
inline void PutCounted(ReplyParts &reply, const std::string &text, char *&member,
                       uint32_t &length) {
  member = reply.Text(text);
  length = static_cast<uint32_t>(text.size() + 1);
}

// A list of names in the list layout of the reply's version.
template <class List>
void PutNames(ReplyParts &reply, List &list, const std::vector<std::string> &names) {
  list = reply.ListOf<List>(names.size());
  for (size_t i = 0; i < names.size(); ++i) Put(reply, list.items[i], names[i]);
}

template <class List>
std::vector<std::string> NamesOf(const List &list) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < list.numItems; ++i) names.push_back(TextOf(list.items[i]));
  return names;
}

// The reply's control record: the request's session, operation time and
// transfer members, whatever the layout.
template <class Control, class RequestControl>
void ReplyControl(Control &control, const RequestControl &request) {
  control.sessionId = request.sessionId;
  control.operationTime = request.operationTime;
  control.chunkSize = request.chunkSize;
  control.transferId = request.transferId;
}

// Decodes a call's arguments in the records of its version, lets
// answer(arguments, result, reply) fill the zeroed result under `lock` and
// encodes it with the reply's statuses. `keep` receives the decoded
// arguments when it is given (the store's objects then point into them).
template <class Records, class Lock, class Answer>
accept_stat ServeInVersion(Records records, const ReceivedCall &call, std::vector<uint8_t> &results,
                           Lock &lock, Answer &&answer,
                           std::vector<std::unique_ptr<DecodedRecord>> *keep = nullptr) {
  return WithRecordsOf(records, call.version, [&]<class Args, class Result>() {
    const StubInfo *stub =
        FindStubByProcedure(Records::procedure, static_cast<int32_t>(call.version));
    // An answer that cannot take a version's records leaves it unserved.
    if constexpr (!std::is_invocable_v<Answer &, Args &, Result &, ReplyParts &>) {
      return PROC_UNAVAIL;
    } else {
      if (stub == nullptr) return PROC_UNAVAIL;
      std::unique_ptr<DecodedRecord> decoded = DecodedRecord::Make<Args>(stub->argumentFilter);
      auto &args = *static_cast<Args *>(decoded->get());
      if (!DecodeWholeRecord(call.arguments, stub->argumentFilter, &args)) return GARBAGE_ARGS;
      Result result{};
      ReplyParts reply;
      // Encoded under the lock: a reply may point into the store's objects.
      std::lock_guard<Lock> hold(lock);
      ReplyControl(result.control, args.control);
      answer(args, result, reply);
      result.status = reply.Statuses();
      if (keep != nullptr) keep->push_back(std::move(decoded));
      return EncodeRecord(stub->resultFilter, &result, results) ? SUCCESS : SYSTEM_ERR;
    }
  });
}

}  // namespace kq::test
