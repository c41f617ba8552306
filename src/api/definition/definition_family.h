// The definition calls as one family: the calls that read, list, create,
// change and delete the definitions that drive a server (forms, fields,
// views, tasks here; filters, active links, escalations, containers, menus,
// images and the rest build on the same pieces).
//
// Every definition call runs the call frame (api/call_frame.h). What the
// family shares beyond the frame:
//
// - A read (Get, GetMultiple) carries a wanted-output mask: one bit per
//   output the caller passed, so that the server sends only those. Step 1
//   clears each passed output; after the reply each is handed over (lists
//   and owned texts moved, names copied into the caller's buffers).
// - A change (Set) carries a given-part mask: one bit per optional input the
//   caller gave; a part not given travels neutral (the request is zeroed, an
//   absent text travels empty). A change that gives nothing adds warning 54
//   and returns 1 without calling the server (NothingToChange).
// - Each family's calls share one queue, time-out and time-out message: rows
//   of the call table (tools/procedures/call_table.py, `_family`).
// - Name lists travel as counted texts (name_lists.h); the text lists of the
//   get-several replies as counted texts too (tagged_pointer_list.h).
//
// Extension points, for a new family or call:
// 1. Its row in the call table (usually a `_family` line).
// 2. Its parts in tools/definitions/definition_parts.py: a `Read` row per
//    Get or GetMultiple call (each output: its mask bit, reply member, how it
//    is cleared and handed over, its results label) and a `Change` row per
//    Set or Create call (each optional input: its bit and request member).
//    The generator makes <Call>Outputs with ClearOutputs, WantedMask,
//    HandOver and PrintOutputs, and <Call>Parts with NothingGiven and
//    FillParts (definitions/definition_parts.h).
// 3. An Address overload below when its request names the object in a record
//    of its own.
// 4. The exported call: ReadOne or DeleteOne when it has their shape (then
//    the call is one line), else its own checks over the frame followed by
//    Exchange. Its argument checks are those of src/checks.
//
// Thread rules and ownership are the frame's: every output handed over
// belongs to the caller; the caller's inputs are borrowed for the call and
// never changed.
#ifndef KQ_API_DEFINITION_DEFINITION_FAMILY_H
#define KQ_API_DEFINITION_DEFINITION_FAMILY_H

#include <cstdint>

#include "api/call_frame.h"
#include "api/call_inputs.h"
#include "api/definition/name_lists.h"
#include "checks/control_checks.h"
#include "checks/list_checks.h"
#include "definitions/definition_parts.h"
#include "session/status/message_numbers.h"
#include "session/status/status_list.h"

namespace kq::api::definition {

using api::MeasureOf;
using api::OrEmpty;

// Warning 54 (a change that changes nothing): the call returns 1 and sends
// nothing.
inline int NothingToChange(KQStatusList *status) {
  return KQAddStatus(status, KQ_MESSAGE_WARNING, KQ_WARN_NOTHING_TO_CHANGE, nullptr);
}

// The names of a reply into the caller's list; a failed conversion is added
// as an error and leaves the list empty.
inline void TakeNames(KQCountedStringList &reply, KQNameList *out, KQStatusList *status) {
  const int result = UnpackNameList(&reply, out);
  if (result != 0) KQAddStatus(status, KQ_MESSAGE_ERROR, result, nullptr);
}

// How a request names its object: the form's name, the form and the id of a
// field or view, and the trailing word (a wanted-output mask or an option).
inline void Address(ObjectNameArgs &request, const char *name, uint32_t word) {
  request.name = const_cast<char *>(name);
  request.number = word;
}
inline void Address(FieldIdArgs &request, const char *form, KQInternalId id, uint32_t word) {
  request.formName = const_cast<char *>(form);
  request.id = id;
  request.number = word;
}
inline void Address(DeleteObjectArgs &request, const char *name, uint32_t option,
                    const char *text) {
  request.name = const_cast<char *>(name);
  request.deleteOption = option;
  request.objectText = const_cast<char *>(text);
}
inline void Address(DeleteVUIArgs &request, const char *form, KQInternalId id) {
  request.formName = const_cast<char *>(form);
  request.id = id;
}

// Steps 7 to 13 once the call's checks have passed and its inputs are
// recorded: the request is built (`fill` puts the call's members in), sent,
// its reply handed to `take`, the server's statuses merged.
template <class Call, class Fill, class Take>
int Exchange(Frame<Call> &call, Fill &&fill, Take &&take) {
  auto *request = call.BuildRequest();
  if (request == nullptr) return call.result();
  fill(*request);
  auto *reply = call.Send();
  if (reply == nullptr) return call.result();
  take(*request, *reply);
  return call.MergeStatus();
}
template <class Call, class Fill>
int Exchange(Frame<Call> &call, Fill &&fill) {
  return Exchange(call, static_cast<Fill &&>(fill), [](auto &, auto &) {});
}

// A read of one definition, named by `name` and the rest of its address:
// step 1 clears the outputs, the control record and the name are checked,
// the name and address are recorded, the request carries them and the
// wanted-output mask, and the reply's parts go to the outputs.
template <class Call, class Outputs, class... Rest>
int ReadOne(KQControlStruct *control, KQStatusList *status, const Outputs &outputs,
            const char *name, Rest... rest) {
  ClearOutputs(outputs);
  return RunCall<Call>(control, status, [&](Frame<Call> &call) {
    if (call.Checks([&] { return checks::CheckControlAndName(call.texts(), name, false, status); }))
      return call.result();
    call.Record(name, rest...);
    PrintOutputs(call, outputs);
    return Exchange(
        call, [&](auto &request) { Address(request, name, rest..., WantedMask(outputs)); },
        [&](auto &request, auto &reply) { HandOver(request, reply, outputs, status); });
  });
}

// A delete of one definition: the control record and the name are checked,
// the name and the rest of the address (ids, options, texts) recorded and
// sent.
template <class Call, class... Rest>
int DeleteOne(KQControlStruct *control, KQStatusList *status, const char *name, Rest... rest) {
  return RunCall<Call>(control, status, [&](Frame<Call> &call) {
    if (call.Checks([&] { return checks::CheckControlAndName(call.texts(), name, false, status); }))
      return call.result();
    call.Record(name, rest...);
    return Exchange(call, [&](auto &request) { Address(request, name, rest...); });
  });
}

// Several objects of a family by name (all for a null or empty list).
template <class Call, class Outputs>
int ReadSeveral(KQControlStruct *control, KQStatusList *status, const Outputs &outputs,
                KQTimestamp changedSince, KQNameList *names) {
  ClearOutputs(outputs);
  // What the results section prints object by object (alive until the call
  // returns, when the section is written).
  const auto recorded = RecordedOutputs(names, outputs);
  const SeveralOutputs several{recorded.data(), recorded.size()};
  return RunCall<Call>(control, status, [&](Frame<Call> &call) {
    if (call.Checks(
            [&] { return checks::CheckControlStruct(call.texts(), status); },
            [&] { return checks::CheckNameListWhenGiven(names, true, MeasureOf(call), status); }))
      return call.result();
    call.Record(changedSince, names);
    call.FrameCore::Print(SeveralObjectsOutput(&several));
    return Exchange(
        call,
        [&](GetMultipleObjectsArgs &request) {
          request.names = OrEmpty(names);
          request.wantedMask = WantedMask(outputs);
          request.changedSince = changedSince;
        },
        [&](auto &request, auto &reply) { HandOver(request, reply, outputs, status); });
  });
}

}  // namespace kq::api::definition

#endif
