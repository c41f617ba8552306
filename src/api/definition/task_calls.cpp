// Tasks and checkpoints: a task groups definition objects so that their
// changes can be committed or rolled back together; a checkpoint marks a
// state of a task to roll back to. Every call runs on the administration
// queue with the long time-out and no record of its own.
#include <cstring>
#include <initializer_list>

#include "api/definition/definition_family.h"
#include "checks/value_checks.h"
#include "kq/definitions.h"

using namespace kq;
using namespace kq::api::definition;

namespace {

// A name the call requires (102 when empty), or one it takes empty.
struct Named {
  const char *name;
  // True lets an empty name through, as the list calls do for their optional task or name filter.
  bool mayBeEmpty = false;
};

// The frame of a task call: the control record, then the names in order,
// then `more` (further checks: the result that ends the call, or 0); `fill`
// puts the call's members into the zero-filled request, `take` reads the
// reply.
template <class Call, class More, class Fill, class Take>
int TaskCall(KQControlStruct *control, KQStatusList *status, std::initializer_list<Named> names,
             More &&more, Fill &&fill, Take &&take) {
  // The order is fixed: control record, then each name, then `more`, and only when all of them
  // pass is the call recorded and exchanged. The first check that fails ends the call with
  // call.result().
  return api::RunCall<Call>(control, status, [&](api::Frame<Call> &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); }))
      return call.result();
    // Measured once from the frame and shared by every name check below.
    const checks::TextMeasure measure = MeasureOf(call);
    for (const Named &named : names)
      if (call.Checks(
              [&] { return checks::CheckName(named.name, named.mayBeEmpty, measure, status); }))
        return call.result();
    // `more` has already added its own status, so its nonzero result is returned as is, skipping
    // Record and the exchange.
    if (const int stop = more(call)) return stop;
    call.Record();
    return Exchange(call, fill, take);
  });
}

// The short form for calls with no checks beyond their names and a reply with nothing to read, as
// delete, commit and rollback need.
template <class Call, class Fill>
int TaskCall(KQControlStruct *control, KQStatusList *status, std::initializer_list<Named> names,
             Fill &&fill) {
  return TaskCall<Call>(
      control, status, names, [](auto &) { return 0; }, static_cast<Fill &&>(fill),
      [](auto &, auto &) {});
}

// An optional property list of a task or checkpoint: the result that ends
// the call, or 0.
template <class Call>
int CheckProperties(api::Frame<Call> &call, KQPropList *properties) {
  // Checks is true when the check failed: the frame's result then ends the call, while 0 lets the
  // next check run.
  const bool stops = call.Checks(
      [&] { return checks::CheckPropList(properties, true, MeasureOf(call), call.status()); });
  return stops ? call.result() : 0;
}

// The objects of a task, which the server reads: a count comes with its
// array. The result that ends the call, or 0.
template <class Call>
int CheckObjects(api::Frame<Call> &call, KQTaskObjectList *objects) {
  const bool stops = call.Checks([&] { return checks::CheckListArray(objects, call.status()); });
  return stops ? call.result() : 0;
}

// Objects added to or removed from a task.
template <class Call>
int ChangeObjects(KQControlStruct *control, const char *task, KQTaskObjectList *objects,
                  KQStatusList *status) {
  // Only the task name is required; the object list is checked after it, and nothing is read back
  // from the reply.
  return TaskCall<Call>(
      control, status, {{task}}, [&](auto &call) { return CheckObjects(call, objects); },
      [&](TaskObjectsArgs &request) {
        request.taskName = const_cast<char *>(task);
        request.objects = OrEmpty(objects);
      },
      [](auto &, auto &) {});
}

}  // namespace

extern "C" {

// Checks run as task name, then properties, then objects; `text` goes into the parts unchecked.
KQ_API int KQCreateTask(KQControlStruct *control, const char *task, const char *text,
                        KQPropList *properties, KQTaskObjectList *objects, KQStatusList *status) {
  const CreateTaskParts parts{text, properties, objects};
  return TaskCall<calls::KQCreateTask>(
      control, status, {{task}},
      [&](auto &call) {
        if (const int stop = CheckProperties(call, properties)) return stop;
        return CheckObjects(call, objects);
      },
      [&](CreateTaskArgs &request) {
        request.name = const_cast<char *>(task);
        // FillParts sets the given parts in the request and returns their mask, which tells the
        // server which of text, properties and objects were passed.
        request.givenMask = FillParts(request, parts);
      },
      [](auto &, auto &) {});
}

// All three names are checked before anything else: `task` and `newName` must not be empty, while
// `owner` may be.
KQ_API int KQSetTask(KQControlStruct *control, const char *task, const char *newName,
                     const char *text, const char *owner, KQPropList *properties,
                     KQStatusList *status) {
  const SetTaskParts parts{text, owner, properties};
  return TaskCall<calls::KQSetTask>(
      control, status, {{task}, {newName}, {owner, true}},
      [&](auto &call) {
        // Example: with `newName` equal to `task` and text, owner and properties all null, the
        // call ends with NothingToChange; a `newName` that differs is enough on its own to send.
        if (const int stop = CheckProperties(call, properties)) return stop;
        // A rename and a new owner are changes too.
        return std::strcmp(newName, task) == 0 && NothingGiven(parts) ? NothingToChange(status) : 0;
      },
      [&](SetTaskArgs &request) {
        request.name = const_cast<char *>(task);
        request.givenMask = FillParts(request, parts);
        // Byte-for-byte comparison: a `newName` equal to `task` is not sent and adds no rename bit
        // to the mask.
        if (std::strcmp(newName, task) != 0) {
          request.newName = const_cast<char *>(newName);
          request.givenMask |= KQ_TASK_SET_NAME;
        }
      },
      [](auto &, auto &) {});
}

// Only the task name is checked and sent, and nothing is read back.
KQ_API int KQDeleteTask(KQControlStruct *control, const char *task, KQStatusList *status) {
  return TaskCall<calls::KQDeleteTask>(control, status, {{task}}, [&](NameArgs &request) {
    request.name = const_cast<char *>(task);
  });
}

KQ_API int KQCommitTask(KQControlStruct *control, const char *task, const char *text,
                        KQStatusList *status) {
  // `text` is passed through unchecked beside the required task name.
  return TaskCall<calls::KQCommitTask>(control, status, {{task}}, [&](TaskNameArgs &request) {
    request.name = const_cast<char *>(task);
    request.text = const_cast<char *>(text);
  });
}

// The same shape as commit, on the rollback call.
KQ_API int KQRollbackTask(KQControlStruct *control, const char *task, const char *text,
                          KQStatusList *status) {
  return TaskCall<calls::KQRollbackTask>(control, status, {{task}}, [&](TaskNameArgs &request) {
    request.name = const_cast<char *>(task);
    request.text = const_cast<char *>(text);
  });
}

KQ_API int KQCreateCheckpoint(KQControlStruct *control, const char *task, const char *checkpoint,
                              const char *text, KQPropList *properties, KQStatusList *status) {
  // Both the task and the checkpoint name are required, in that order, before the property list is
  // checked.
  return TaskCall<calls::KQCreateCheckpoint>(
      control, status, {{task}, {checkpoint}},
      [&](auto &call) { return CheckProperties(call, properties); },
      [&](CreateCheckpointArgs &request) {
        request.taskName = const_cast<char *>(task);
        request.checkpointName = const_cast<char *>(checkpoint);
        request.text = const_cast<char *>(text);
        request.properties = OrEmpty(properties);
      },
      [](auto &, auto &) {});
}

KQ_API int KQDeleteCheckpoint(KQControlStruct *control, const char *task, const char *checkpoint,
                              KQStatusList *status) {
  // Names only: no further checks and no reply to read.
  return TaskCall<calls::KQDeleteCheckpoint>(
      control, status, {{task}, {checkpoint}}, [&](DeleteCheckpointArgs &request) {
        request.taskName = const_cast<char *>(task);
        request.checkpointName = const_cast<char *>(checkpoint);
      });
}

KQ_API int KQRollbackToCheckpoint(KQControlStruct *control, const char *task,
                                  const char *checkpoint, const char *text, KQStatusList *status) {
  return TaskCall<calls::KQRollbackToCheckpoint>(
      control, status, {{task}, {checkpoint}}, [&](RollbackToCheckpointArgs &request) {
        request.taskName = const_cast<char *>(task);
        request.checkpointName = const_cast<char *>(checkpoint);
        request.text = const_cast<char *>(text);
      });
}

KQ_API int KQAddObjects(KQControlStruct *control, const char *task, KQTaskObjectList *objects,
                        KQStatusList *status) {
  // Shares ChangeObjects with KQRemoveObjects; only the call type differs.
  return ChangeObjects<calls::KQAddObjects>(control, task, objects, status);
}

KQ_API int KQRemoveObjects(KQControlStruct *control, const char *task, KQTaskObjectList *objects,
                           KQStatusList *status) {
  return ChangeObjects<calls::KQRemoveObjects>(control, task, objects, status);
}

KQ_API int KQGetTask(KQControlStruct *control, const char *task, unsigned int option,
                     KQTaskDetailStruct *detail, KQStatusList *status) {
  return TaskCall<calls::KQGetTask>(
      control, status, {{task}},
      [&](auto &call) {
        // A null `detail` is refused before the call is recorded or sent, so no reply is fetched
        // with nowhere to put it.
        return detail == nullptr ? checks::Fail(status, KQ_ERROR_OUTPUT_MISSING) : 0;
      },
      [&](ObjectNameArgs &request) { Address(request, task, option); },
      [&](auto &, GetTaskResult &reply) { Move(*detail, reply.task); });
}

KQ_API int KQGetListTask(KQControlStruct *control, const char *name, KQTimestamp changedSince,
                         int number, unsigned int secondNumber, KQTaskInfoList *tasks,
                         KQStatusList *status) {
  // Cleared before any check, so a call that fails early still leaves an empty list behind.
  if (tasks != nullptr) ClearList(*tasks);
  // The name filter may be empty, and a null `tasks` still runs the call but drops the reply's
  // list.
  return TaskCall<calls::KQGetListTask>(
      control, status, {{name, true}}, [](auto &) { return 0; },
      [&](GetListTaskArgs &request) {
        request.name = const_cast<char *>(name);
        request.timestamp = changedSince;
        request.number = number;
        request.secondNumber = secondNumber;
      },
      [&](auto &, GetListTaskResult &reply) {
        if (tasks != nullptr) Move(*tasks, reply.tasks);
      });
}

KQ_API int KQGetListCheckpoint(KQControlStruct *control, const char *task, KQTimestamp changedSince,
                               unsigned int number, KQCheckpointInfoList *checkpoints,
                               KQStatusList *status) {
  // As in KQGetListTask: the list is cleared first, and with a null `checkpoints` the reply's list
  // is not taken.
  if (checkpoints != nullptr) ClearList(*checkpoints);
  // The task name may be empty here.
  return TaskCall<calls::KQGetListCheckpoint>(
      control, status, {{task, true}}, [](auto &) { return 0; },
      [&](GetListCheckpointArgs &request) {
        request.taskName = const_cast<char *>(task);
        request.timestamp = changedSince;
        request.number = number;
      },
      [&](auto &, GetListCheckpointResult &reply) {
        if (checkpoints != nullptr) Move(*checkpoints, reply.checkpoints);
      });
}

}  // extern "C"
