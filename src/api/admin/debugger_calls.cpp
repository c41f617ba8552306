// The workflow debugger's calls and the escalation run. They share one
// shape: the control record checked, the outputs required, the request on
// the administration queue (the call table gives them a day-long time-out,
// as a call may wait at a breakpoint), the outputs moved out of the reply.
// Each call states only what it sends and what it hands back.
#include <cstdlib>
#include <initializer_list>

#include "api/call_frame.h"
#include "checks/control_checks.h"
#include "checks/value_checks.h"
#include "kq/debugger.h"
#include "session/status/status_list.h"

using namespace kq;

namespace {

// Leaves `from` empty, so releasing the reply does not free what *to now holds. `to` must be
// non-null; Debug checks every output first.
template <class T>
void Move(T &from, T *to) {
  *to = from;
  from = T{};
}

// One debugger call: `fill` completes the request, `take` moves the outputs
// out of the reply. Each of `outputs` must be given (105 otherwise); the
// values the call sends, when it sends any, are checked as any call's.
template <class Call, class Fill, class Take>
int Debug(KQControlStruct *control, KQStatusList *status,
          std::initializer_list<const void *> outputs, Fill fill, Take take,
          std::initializer_list<KQFieldValueList *> sent = {}) {
  // The checks run in order: the control record, then the outputs, then the values sent. No
  // request is built unless all three pass.
  return api::RunCall<Call>(control, status, [&](auto &call) {
    if (call.Checks(
            [&] { return checks::CheckControlStruct(call.texts(), status); },
            [&] {
              // For example, KQWfdExecute passes {first, second, third}: any one of them null
              // gives 105 and nothing is sent.
              for (const void *output : outputs)
                if (output == nullptr)
                  return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUTPUT_MISSING, nullptr);
              return 0;
            },
            [&] {
              const checks::TextMeasure measure = call.texts().measure;
              // Only lists named in `sent` are checked; the calls that send no values pass none,
              // so this loop does nothing for them.
              for (KQFieldValueList *values : sent)
                if (const int result = checks::CheckFieldValueList(values, true, measure, status);
                    checks::Stops(result))
                  return result;
              return 0;
            }))
      return call.result();
    call.Record();
    auto *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    fill(*request);
    auto *reply = call.Send();
    if (reply == nullptr) return call.result();
    // A take that fails with an error or worse returns its own result instead of the merged status
    // list.
    if (const int taken = take(*reply); taken >= KQ_MESSAGE_ERROR) return taken;
    return call.MergeStatus();
  });
}

// The calls that send one number (or none) and take nothing back.
template <class Call>
int SendNumber(KQControlStruct *control, uint32_t number, KQStatusList *status) {
  // No outputs to require; the number travels as the request's flag and the reply carries only
  // statuses.
  return Debug<Call>(
      control, status, {}, [&](FlagArgs &request) { request.flag = number; },
      [](StatusResult &) { return 0; });
}

// Every breakpoint handed back has a condition: the server's, or one of
// operation 0 where it gave none. 154 when one cannot be made (the list is
// then released).
int CompleteConditions(KQWfdBreakpointList &list, KQStatusList *status) {
  // calloc gives a zero-filled qualifier, which is the operation-0 condition. Breakpoints already
  // completed before an allocation failure keep their new condition.
  for (uint32_t i = 0; list.items != nullptr && i < list.numItems; ++i) {
    KQWfdBreakpointStruct &breakpoint = list.items[i];
    if (breakpoint.condition != nullptr) continue;
    breakpoint.condition =
        static_cast<KQQualifierStruct *>(std::calloc(1, sizeof(KQQualifierStruct)));
    if (breakpoint.condition == nullptr)
      return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
  }
  return 0;
}

}  // namespace

extern "C" {

KQ_API int KQWfdExecute(KQControlStruct *control, unsigned int mode, unsigned int *first,
                        unsigned int *second, unsigned int *third, KQStatusList *status) {
  // All three outputs are required and filled together from the reply's three numbers.
  return Debug<calls::KQWfdExecute>(
      control, status, {first, second, third}, [&](FlagArgs &request) { request.flag = mode; },
      [&](UintTripleResult &reply) {
        *first = reply.first;
        *second = reply.second;
        *third = reply.third;
        return 0;
      });
}

KQ_API int KQWfdGetCurrentLocation(KQControlStruct *control, unsigned int selector,
                                   KQWfdLocationStruct *location, KQStatusList *status) {
  return Debug<calls::KQWfdGetCurrentLocation>(
      control, status, {location}, [&](FlagArgs &request) { request.flag = selector; },
      [&](WfdGetCurrentLocationResult &reply) {
        Move(reply.location, location);
        return 0;
      });
}

KQ_API int KQWfdGetFieldValues(KQControlStruct *control, unsigned int selector,
                               KQFieldValueList *firstValues, KQFieldValueList *secondValues,
                               KQStatusList *status) {
  // Both lists are emptied before the checks, so they are empty when the call fails; their old
  // contents are not released.
  if (firstValues != nullptr) *firstValues = KQFieldValueList{};
  if (secondValues != nullptr) *secondValues = KQFieldValueList{};
  return Debug<calls::KQWfdGetFieldValues>(
      control, status, {firstValues, secondValues},
      [&](FlagArgs &request) { request.flag = selector; },
      [&](WfdGetFieldValuesResult &reply) {
        Move(reply.firstValues, firstValues);
        Move(reply.secondValues, secondValues);
        return 0;
      });
}

KQ_API int KQWfdSetFieldValues(KQControlStruct *control, KQFieldValueList *firstValues,
                               KQFieldValueList *secondValues, KQStatusList *status) {
  // A null list leaves that part of the request as BuildRequest made it. Given lists are checked
  // through the last argument before anything is sent.
  return Debug<calls::KQWfdSetFieldValues>(
      control, status, {},
      [&](WfdSetFieldValuesArgs &request) {
        if (firstValues != nullptr) request.firstValues = *firstValues;
        if (secondValues != nullptr) request.secondValues = *secondValues;
      },
      [](StatusResult &) { return 0; }, {firstValues, secondValues});
}

KQ_API int KQWfdGetDebugMode(KQControlStruct *control, unsigned int *mode, KQStatusList *status) {
  return Debug<calls::KQWfdGetDebugMode>(
      control, status, {mode}, [](ControlArgs &) {},
      [&](UintResult &reply) {
        *mode = reply.value;
        return 0;
      });
}

KQ_API int KQWfdSetDebugMode(KQControlStruct *control, unsigned int mode, KQStatusList *status) {
  return SendNumber<calls::KQWfdSetDebugMode>(control, mode, status);
}

KQ_API int KQWfdGetFilterQual(KQControlStruct *control, KQQualifierStruct *qualifier,
                              KQStatusList *status) {
  return Debug<calls::KQWfdGetFilterQual>(
      control, status, {qualifier}, [](ControlArgs &) {},
      [&](WfdGetFilterQualResult &reply) {
        Move(reply.qualifier, qualifier);
        return 0;
      });
}

KQ_API int KQWfdSetQualifierResult(KQControlStruct *control, KQBoolean result,
                                   KQStatusList *status) {
  return Debug<calls::KQWfdSetQualifierResult>(
      control, status, {}, [&](WfdSetQualifierResultArgs &request) { request.result = result; },
      [](StatusResult &) { return 0; });
}

KQ_API int KQWfdTerminateAPI(KQControlStruct *control, unsigned int value, KQStatusList *status) {
  return SendNumber<calls::KQWfdTerminateAPI>(control, value, status);
}

KQ_API int KQWfdGetKeywordValue(KQControlStruct *control, unsigned int keyword,
                                KQValueStruct *value, KQStatusList *status) {
  return Debug<calls::KQWfdGetKeywordValue>(
      control, status, {value}, [&](FlagArgs &request) { request.flag = keyword; },
      [&](WfdGetKeywordValueResult &reply) {
        Move(reply.value, value);
        return 0;
      });
}

KQ_API int KQWfdGetUserContext(KQControlStruct *control, unsigned int selector,
                               KQWfdUserContextStruct *context, KQStatusList *status) {
  return Debug<calls::KQWfdGetUserContext>(
      control, status, {context}, [&](FlagArgs &request) { request.flag = selector; },
      [&](WfdGetUserContextResult &reply) {
        Move(reply.context, context);
        return 0;
      });
}

KQ_API int KQWfdSetBreakpoint(KQControlStruct *control, KQWfdBreakpointStruct *breakpoint,
                              KQStatusList *status) {
  // A null breakpoint is refused here, with the status list emptied first. Without a status list
  // the call falls through to Debug, which under the session rules does nothing and returns 4, so
  // the null pointer is never read.
  if (status != nullptr && breakpoint == nullptr) {
    EmptyStatusList(status);
    return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NULL_ARGUMENT, nullptr);
  }
  // The breakpoint structure is copied by value into the request, so any pointers inside it stay
  // the caller's.
  return Debug<calls::KQWfdSetBreakpoint>(
      control, status, {}, [&](WfdSetBreakpointArgs &request) { request.breakpoint = *breakpoint; },
      [](StatusResult &) { return 0; });
}

KQ_API int KQWfdClearBreakpoint(KQControlStruct *control, unsigned int breakpoint,
                                KQStatusList *status) {
  return SendNumber<calls::KQWfdClearBreakpoint>(control, breakpoint, status);
}

KQ_API int KQWfdListBreakpoints(KQControlStruct *control, KQWfdBreakpointList *breakpoints,
                                KQStatusList *status) {
  // Emptied first so the caller gets an empty list on failure; old contents are not released.
  if (breakpoints != nullptr) *breakpoints = KQWfdBreakpointList{};
  return Debug<calls::KQWfdListBreakpoints>(
      control, status, {breakpoints}, [](ControlArgs &) {},
      [&](WfdListBreakpointsResult &reply) {
        // Conditions are completed before the list moves to the caller, so every breakpoint handed
        // back has one.
        if (const int failed = CompleteConditions(reply.breakpoints, status)) return failed;
        // An empty list is handed back as zero items with a null array, not as an empty
        // allocation.
        if (reply.breakpoints.numItems == 0) {
          std::free(reply.breakpoints.items);
          reply.breakpoints.items = nullptr;
        }
        Move(reply.breakpoints, breakpoints);
        return 0;
      });
}

KQ_API int KQWfdClearAllBreakpoints(KQControlStruct *control, KQStatusList *status) {
  return Debug<calls::KQWfdClearAllBreakpoints>(
      control, status, {}, [](ControlArgs &) {}, [](StatusResult &) { return 0; });
}

KQ_API int KQRunEscalation(KQControlStruct *control, const char *escalation, KQStatusList *status) {
  // The escalation name goes into the request as a pointer, not a copy, and is not checked here.
  return Debug<calls::KQRunEscalation>(
      control, status, {},
      [&](NameArgs &request) { request.name = const_cast<char *>(escalation); },
      [](StatusResult &) { return 0; });
}

}  // extern "C"
