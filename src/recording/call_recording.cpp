/*
 * Records each call in two steps: RecordCall writes the call's record from its recorder row before
 * the call's results, and WriteCallSection then writes the results section from its status and
 * outputs. Outputs are printed by their type tag. Call-specific forms in kCallOutputForms are
 * tried before the general kOutputForms, and a type found in neither prints nothing. Both entry
 * points do nothing while recording is off, and both swallow std::bad_alloc, so running out of
 * memory drops the record instead of failing the call.
 */
#include "recording/call_recording.h"

#include <cstring>
#include <new>
#include <string>

#include "recording/call_recorders.h"
#include "recording/call_timing.h"
#include "recording/print_admin.h"
#include "recording/print_definitions.h"
#include "recording/print_values.h"
#include "recording/print_workflow.h"
#include "recording/recording_files.h"
#include "recording/recording_flags.h"
#include "recording/results_section.h"
#include "recording/secrets.h"
#include "recording/several_objects.h"
#include "session/core/session_context.h"
#include "session/engine/call_row.h"

namespace kq::recording {
namespace {

bool Named(const CallRow &call, const char *name) {
  return std::strcmp(call.name, name) == 0;
}

// How a call's outputs are printed, by their C type.
using OutputPrinter = void (*)(Out &out, const char *label, const void *value);

// These three adapters give typed printers one signature over void*. Printer passes the label,
// WrappedPrinter adds a three-space continuation, and LabelFreePrinter drops the label.
template <class T, void (*Print)(Out &, const char *, const T *)>
void Printer(Out &out, const char *label, const void *value) {
  Print(out, label, static_cast<const T *>(value));
}

template <class List, void (*Print)(Out &, const char *, const char *, const List *)>
void WrappedPrinter(Out &out, const char *label, const void *value) {
  Print(out, label, "   ", static_cast<const List *>(value));
}

template <class T, void (*Print)(Out &, const T *)>
void LabelFreePrinter(Out &out, const char *, const void *value) {
  Print(out, static_cast<const T *>(value));
}

struct OutputForm {
  const void *type;
  OutputPrinter print;
};

// Searched in order by tag; the first entry with a matching tag prints the output.
const OutputForm kOutputForms[] = {
    // A text handed back in the caller's buffer, and one behind a pointer.
    {TypeTag<char>(),
     [](Out &out, const char *label, const void *value) {
       PrintText(out, label, static_cast<const char *>(value));
     }},
    {TypeTag<char *>(),
     [](Out &out, const char *label, const void *value) {
       PrintText(out, label, *static_cast<char *const *>(value));
     }},
    {TypeTag<DiaryText>(),
     [](Out &out, const char *label, const void *value) {
       PrintDiaryValue(out, label, *static_cast<char *const *>(value));
     }},
    {TypeTag<CommandText>(),
     [](Out &out, const char *label, const void *value) {
       // The password part is masked before printing; the temporary string outlives the PrintText
       // call.
       const char *text = *static_cast<char *const *>(value);
       PrintText(out, label, text != nullptr ? MaskPasswordPart(text).c_str() : nullptr);
     }},
    {TypeTag<int>(),
     [](Out &out, const char *label, const void *value) {
       PrintInteger(out, label, *static_cast<const int *>(value));
     }},
    {TypeTag<unsigned int>(),
     [](Out &out, const char *label, const void *value) {
       PrintUnsigned(out, label, *static_cast<const unsigned *>(value));
     }},
    {TypeTag<unsigned char>(),
     [](Out &out, const char *label, const void *value) {
       // Byte-sized outputs print as booleans: 0 is false and any other value is true.
       PrintBoolean(out, label, *static_cast<const unsigned char *>(value) != 0);
     }},
    {TypeTag<KQServerNameList>(), WrappedPrinter<KQServerNameList, PrintServerNameList>},
    {TypeTag<KQNameList>(), WrappedPrinter<KQNameList, PrintNameList>},
    {TypeTag<KQInternalIdList>(), WrappedPrinter<KQInternalIdList, PrintInternalIdList>},
    {TypeTag<KQValueStruct>(), Printer<KQValueStruct, PrintValueStruct>},
    {TypeTag<KQValueListList>(), LabelFreePrinter<KQValueListList, PrintValueListList>},
    {TypeTag<KQFieldValueList>(), Printer<KQFieldValueList, PrintFieldValueList>},
    {TypeTag<KQFieldValueListList>(),
     LabelFreePrinter<KQFieldValueListList, PrintFieldValueListList>},
    {TypeTag<KQEntryListList>(), LabelFreePrinter<KQEntryListList, PrintEntryListList>},
    {TypeTag<KQEntryListFieldValueList>(),
     LabelFreePrinter<KQEntryListFieldValueList, PrintEntryListFieldValueList>},
    {TypeTag<KQStatusHistoryList>(), Printer<KQStatusHistoryList, PrintStatusHistoryList>},
    {TypeTag<KQDiaryList>(), Printer<KQDiaryList, PrintDiaryList>},
    {TypeTag<KQMultiSchemaFieldFuncValueListList>(),
     LabelFreePrinter<KQMultiSchemaFieldFuncValueListList, PrintMultiSchemaFieldFuncValueListList>},
    {TypeTag<KQStatisticsResultList>(), Printer<KQStatisticsResultList, PrintStatisticsResultList>},
    {TypeTag<KQEntryBlockList>(), LabelFreePrinter<KQEntryBlockList, PrintEntryBlockList>},
    {TypeTag<KQBulkEntryReturnList>(),
     LabelFreePrinter<KQBulkEntryReturnList, PrintBulkEntryReturnList>},
    {TypeTag<KQQualifierStruct>(), Printer<KQQualifierStruct, PrintQualifierStruct>},
    {TypeTag<KQAssignStruct>(), Printer<KQAssignStruct, PrintAssignStruct>},
    {TypeTag<SortListTag>(), Printer<KQSortList, PrintSortList>},
    {TypeTag<PropertyListTag>(), Printer<KQPropList, PrintPropList>},
    {TypeTag<KQCharMenuStruct>(), Printer<KQCharMenuStruct, PrintCharMenuStruct>},
    {TypeTag<KQCompoundSchema>(), Printer<KQCompoundSchema, PrintCompoundSchema>},
    {TypeTag<KQPermissionList>(), Printer<KQPermissionList, PrintPermissionList>},
    {TypeTag<KQEntryListFieldList>(), Printer<KQEntryListFieldList, PrintEntryListFieldList>},
    {TypeTag<KQIndexList>(), Printer<KQIndexList, PrintIndexList>},
    {TypeTag<KQArchiveInfoStruct>(), Printer<KQArchiveInfoStruct, PrintArchiveInfoStruct>},
    {TypeTag<KQAuditInfoStruct>(), Printer<KQAuditInfoStruct, PrintAuditInfoStruct>},
    {TypeTag<KQFieldMappingStruct>(), Printer<KQFieldMappingStruct, PrintFieldMappingStruct>},
    {TypeTag<KQFieldLimitStruct>(), Printer<KQFieldLimitStruct, PrintFieldLimitStruct>},
    {TypeTag<KQDisplayInstanceList>(), Printer<KQDisplayInstanceList, PrintDisplayInstanceList>},
    {TypeTag<KQContainerOwnerObjList>(),
     Printer<KQContainerOwnerObjList, PrintContainerOwnerObjList>},
    {TypeTag<KQReferenceList>(), Printer<KQReferenceList, PrintReferenceList>},
    {TypeTag<KQContainerInfoList>(), LabelFreePrinter<KQContainerInfoList, PrintContainerInfoList>},
    {TypeTag<KQFullTextInfoList>(), LabelFreePrinter<KQFullTextInfoList, PrintFullTextInfoList>},
    {TypeTag<KQGroupInfoList>(), LabelFreePrinter<KQGroupInfoList, PrintGroupInfoList>},
    {TypeTag<KQRoleInfoList>(), LabelFreePrinter<KQRoleInfoList, PrintRoleInfoList>},
    {TypeTag<KQUserInfoList>(), LabelFreePrinter<KQUserInfoList, PrintUserInfoList>},
    {TypeTag<KQServerInfoList>(), LabelFreePrinter<KQServerInfoList, PrintServerInfoList>},
    {TypeTag<KQObjectChangeTimesList>(),
     LabelFreePrinter<KQObjectChangeTimesList, PrintObjectChangeTimesList>},
    {TypeTag<KQWorkflowConnectStruct>(),
     WrappedPrinter<KQWorkflowConnectStruct, PrintWorkflowForms>},
    {TypeTag<KQEscalationTmStruct>(),
     LabelFreePrinter<KQEscalationTmStruct, PrintEscalationTmStruct>},
    // Filter and active-link actions: the label is the list's name.
    {TypeTag<KQFilterActionList>(),
     [](Out &out, const char *label, const void *value) {
       // The prefix is empty and the label fills the name argument.
       PrintFilterActionList(out, "", label, static_cast<const KQFilterActionList *>(value));
     }},
    {TypeTag<KQActiveLinkActionList>(),
     [](Out &out, const char *label, const void *value) {
       PrintActiveLinkActionList(out, "", label,
                                 static_cast<const KQActiveLinkActionList *>(value));
     }},
};

// The currency ratio sets, one text per time asked for.
void PrintRatioSets(Out &out, const KQTextStringList *sets) {
  const uint32_t count = CountOf(sets);
  // The count prints as a signed integer, followed by one "Ratio Set:" line per text.
  PrintInteger(out, "Currency Ratio Sets :", static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) PrintText(out, "   Ratio Set:", sets->items[i]);
}

// Outputs that one call prints in a form of its own, before the forms by
// type.
struct CallOutputForm {
  const char *call;
  const void *type;
  OutputPrinter print;
};

// An entry matches only when both the call's name and the output's type agree. Otherwise the
// general forms apply.
const CallOutputForm kCallOutputForms[] = {
    {"KQGetMultipleCurrencyRatioSets", TypeTag<KQTextStringList>(),
     LabelFreePrinter<KQTextStringList, PrintRatioSets>},
    // Alert users are access names, wrapped at the short width.
    {"KQGetListAlertUser", TypeTag<KQNameList>(), WrappedPrinter<KQNameList, PrintAccessNameList>},
    // The cache events' id list has neither a label nor a continuation.
    {"KQGetCacheEvent", TypeTag<KQInternalIdList>(),
     [](Out &out, const char *, const void *value) {
       PrintInternalIdList(out, "", "", static_cast<const KQInternalIdList *>(value));
     }},
    // Statistics come in the same list as settings, under names of their own.
    {"KQGetServerStatistics", TypeTag<KQServerInfoList>(),
     LabelFreePrinter<KQServerInfoList, PrintServerStatisticsList>},
};

void PrintOutput(Out &out, const CallRow &call, const RecordedValue &output) {
  // A null output prints nothing, not even its label.
  if (output.value == nullptr) return;
  if (output.type == TypeTag<SeveralOutputs>()) {
    // Several objects are printed as one group, keyed by the call's name, with no label.
    PrintSeveralObjects(out, call.name, *static_cast<const SeveralOutputs *>(output.value));
    return;
  }
  // A missing label becomes "", so printers never receive null.
  const char *label = output.label != nullptr ? output.label : "";
  for (const CallOutputForm &form : kCallOutputForms)
    if (form.type == output.type && Named(call, form.call)) {
      form.print(out, label, output.value);
      return;
    }
  for (const OutputForm &form : kOutputForms)
    if (form.type == output.type) {
      form.print(out, label, output.value);
      return;
    }
}

// Calls whose outputs are written whatever their result, and the two of
// them that write them whatever the flags.
struct OutputRule {
  const char *call;
  bool anyResult;
  bool anyFlags;
};
// For example, KQGetImage is {true, false}: its outputs depend on StructuresAllowed, not
// WantsStructures.
constexpr OutputRule kOutputRules[] = {
    {"KQGetServerCharSet", true, true},   {"KQGetClientCharSet", true, true},
    {"KQGetSupportFile", true, true},     {"KQGetImage", true, false},
    {"KQGetMultipleImages", true, false}, {"KQGetObjectChangeTimes", true, false},
};

// With anyFlags set the answer is always true. Otherwise anyResult chooses between the section's
// two tests. Calls not in the table use WantsStructures.
bool WritesOutputs(const CallRow &call, const ResultsSection &section) {
  for (const OutputRule &rule : kOutputRules)
    if (Named(call, rule.call))
      return rule.anyFlags ||
             (rule.anyResult ? section.StructuresAllowed() : section.WantsStructures());
  return section.WantsStructures();
}

// The support-file calls title their sections with their own names.
const char *FixedTitle(const CallRow &call) {
  for (const char *name : {"KQGetSupportFile", "KQSetSupportFile", "KQDeleteSupportFile"})
    if (Named(call, name)) return name;
  return nullptr;
}

// The output of a given type among a call's outputs, or null.
template <class T>
const T *OutputOf(const RecordedValue *outputs, std::size_t count) {
  // With two outputs of the same type, the first one is returned.
  for (std::size_t i = 0; i < count; ++i)
    if (outputs[i].type == TypeTag<T>()) return static_cast<const T *>(outputs[i].value);
  return nullptr;
}

// Each localized value under the request it answers (its index when the
// request list has no array), with its timestamp when asked for.
void PrintLocalizedValues(Out &out, const RecordedValue *outputs, std::size_t count) {
  const auto *requests = OutputOf<KQLocalizedRequestList>(outputs, count);
  const auto *values = OutputOf<KQValueList>(outputs, count);
  const auto *timestamps = OutputOf<KQTimestampList>(outputs, count);
  // Say values has 3 items and requests 2. Items 0 and 1 print the message name and type, and item
  // 2 prints "Index: 2".
  for (uint32_t i = 0; i < CountOf(values); ++i) {
    if (requests != nullptr && requests->items != nullptr && i < requests->numItems) {
      PrintText(out, "Message Name:", requests->items[i].messageName);
      PrintInteger(out, "Message Type:", static_cast<int32_t>(requests->items[i].data.messageType));
    } else {
      PrintInteger(out, "Index:", static_cast<int32_t>(i));
    }
    PrintValueStruct(out, "   Localized ", &values->items[i]);
    // A timestamp prints only when its list reaches that index.
    if (timestamps != nullptr && i < CountOf(timestamps))
      PrintInteger(out, "   Timestamp:", timestamps->items[i]);
  }
}

void WriteSetGetEntrySection(SessionContext &session, int result, const RecordedValue *outputs,
                             std::size_t count) {
  // The first two status lists, in output order, are taken. A missing one stays null.
  const KQStatusList *parts[2] = {};
  std::size_t found = 0;
  for (std::size_t i = 0; i < count && found < 2; ++i)
    if (outputs[i].type == TypeTag<KQStatusList>())
      parts[found++] = static_cast<const KQStatusList *>(outputs[i].value);
  WriteSetGetEntryResults(session, result, parts[0], parts[1]);
}

}  // namespace

void RecordCall(SessionContext &session, const CallRow &call, const RecordedValue *inputs,
                std::size_t count) {
  // Checked before anything is built, so recording off costs no allocation.
  if (!session.recordingOn) return;
  try {
    RecordingOutput out(CommandTarget(session));
    // Calls with no recorder row write no record.
    if (call.recorder == nullptr) {
      // No record of its own: its section is titled with the name kept last.
      if (call.writesResults) {
        std::string unused;
        // Timing output goes to a discarded string. Only StartCallTiming's effect on the session
        // remains.
        RecordingOutput nowhere(&unused);
        StartCallTiming(session, nowhere, nullptr, false);
      }
      return;
    }
    // A declining recorder's false return is not acted on; nothing was written for it.
    WriteRecord(session, out, *call.recorder, call.name, CallArguments(inputs, count));
  } catch (const std::bad_alloc &) {
  }
}

void WriteCallSection(SessionContext &session, const CallRow &call, int result,
                      const KQStatusList *status, const RecordedValue *outputs, std::size_t count) {
  if (!session.recordingOn) return;
  try {
    // This call's results go through WriteSetGetEntryResults with its two status lists, not
    // through ResultsSection.
    if (Named(call, "KQSetGetEntry")) {
      WriteSetGetEntrySection(session, result, outputs, count);
      return;
    }
    const char *title = FixedTitle(call);
    // The support-file calls use their fixed name, and every other call uses the name the session
    // kept.
    ResultsSection section(session, result, title != nullptr ? title : session.recordedCallName);
    // For this call the status is printed before the outputs.
    const bool statusFirst = Named(call, "KQEndBulkEntryTransaction");
    if (statusFirst) section.PrintStatus(status);
    if (WritesOutputs(call, section)) {
      // Localized values are printed together, paired across three outputs, not one output at a
      // time.
      if (Named(call, "KQGetMultipleLocalizedValues"))
        PrintLocalizedValues(section.out(), outputs, count);
      else
        for (std::size_t i = 0; i < count; ++i) PrintOutput(section.out(), call, outputs[i]);
    }
    // The status is passed here only when it was not already printed, and the second argument is
    // false when it was.
    section.Close(statusFirst ? nullptr : status, !statusFirst);
  } catch (const std::bad_alloc &) {
  }
}

}  // namespace kq::recording
