// What a filter, escalation or active link is attached to and when an
// escalation runs, in the results file.
#include <cstring>
#include <string>

#include "recording/print_workflow.h"

namespace kq::recording {

void PrintWorkflowForms(Out &out, const char *label, const char *continuation,
                        const KQWorkflowConnectStruct *forms) {
  // Only a form list names anything worth a line; other kinds say nothing.
  if (forms == nullptr || forms->type != 1) return;
  const KQNameList *names = forms->u.schemaList;
  const uint32_t count = CountOf(names);
  WrappedList lines(out, kNameListWidth, label, continuation, count);
  for (uint32_t i = 0; i < count && lines.open(); ++i) {
    // A caller's name may lack its NUL: never read past the 255 bytes.
    const KQNameType &name = names->items[i];
    lines.Add(std::string_view(name, strnlen(name, sizeof name)));
  }
}

void PrintEscalationTmStruct(Out &out, const KQEscalationTmStruct *time) {
  if (time == nullptr) return;
  if (time->escalationTmType == 1) {
    PrintInteger(out, "Escalation Interval:", time->u.interval);
    return;
  }
  PrintInteger(out, "Escalation Monthday:", time->u.date.monthday);
  PrintInteger(out, "Escalation Weekday:", time->u.date.weekday);
  PrintInteger(out, "Escalation Hourmask:", time->u.date.hourmask);
  PrintInteger(out, "Escalation Minute:", static_cast<int32_t>(time->u.date.minute));
}

void PrintFireTimes(Out &out, const char *prefix, const KQEscalationTmStruct *time) {
  if (time == nullptr) return;
  out.Append(prefix);
  switch (time->escalationTmType) {
    case KQ_ESCALATION_TIME_INTERVAL:
      PrintInteger(out, "Fire Interval:", time->u.interval);
      break;
    case KQ_ESCALATION_TIME_DAYS: {
      // The masks as full 32-bit words, so that bits line up from one
      // escalation to the next.
      const KQDayStruct &day = time->u.date;
      out.Format("Fire Times: mdy 0x%08x wkdy 0x%08x hr 0x%08x min %u\n",
                 static_cast<uint32_t>(day.monthday), static_cast<uint32_t>(day.weekday),
                 static_cast<uint32_t>(day.hourmask), day.minute);
      break;
    }
    default:
      PrintInteger(out, "Unknown Type:", static_cast<int32_t>(time->escalationTmType));
      break;
  }
}

}  // namespace kq::recording
