// Filter, escalation and active-link actions, and the sort and property
// lists, in the results file.
#include <cstring>
#include <string>

#include "recording/print_values.h"
#include "recording/print_workflow.h"

namespace kq::recording {
namespace {

constexpr std::size_t kActionDepthLimit = 50;

// The limit handed to ChildPrefix for every child prefix built in this file through Child. The
// action, list and structure printers below all indent their nested parts with it.
std::string Child(const char *prefix) {
  return ChildPrefix(prefix, kActionDepthLimit);
}

// Writes the "Message type:" line for both message structures. A type prints its word only when it
// is below wordCount and its slot is not null. For example, type 3 in the eight-word message table
// hits a null slot and prints "<unknown type = 3>". Type 5 in the three-word filter table is out
// of range and prints the same form.
void PrintMessageType(Out &out, const char *prefix, uint32_t type, const char *const *words,
                      std::size_t wordCount) {
  out.Format("%s   Message type: ", prefix);
  if (type < wordCount && words[type] != nullptr)
    out.Format("%s\n", words[type]);
  else
    out.Format("<unknown type = %u>\n", type);
}

// Each row names one kind of action and prints its body, if it has one,
// under the child prefix; the bodies shared by filters and active links
// print alike.
template <typename Union>
struct ActionRow {
  // The action code compared against the structure's action member. The search stops at the first
  // row that matches it.
  uint32_t action;
  const char *name;
  // Null for a kind with no body, such as COMMIT CHANGES, so only the name is printed. Otherwise
  // it receives both the action's prefix and its child prefix and uses whichever its body is
  // indented by.
  void (*print)(Out &out, const char *prefix, const char *child, const Union &u);
};

// Finishes the line the caller began with "Filter Action Struct: " or "Active Link Action Struct:
// " by searching the table row by row. A matching row writes its name and then its body, and the
// child prefix is built only when there is a body. An action code that no row carries ends the
// line with "<undefined action = N>" and prints no body.
template <typename Union, std::size_t Count>
void PrintActionKind(Out &out, const char *prefix, uint32_t action, const Union &u,
                     const ActionRow<Union> (&rows)[Count]) {
  for (const ActionRow<Union> &row : rows) {
    if (row.action != action) continue;
    out.Format("%s\n", row.name);
    if (row.print != nullptr) row.print(out, prefix, Child(prefix).c_str(), u);
    return;
  }
  out.Format("<undefined action = %u>\n", action);
}

// The body of an action that is a structure of its own.
template <auto Member, auto Print>
void Body(Out &out, const char *, const char *child, const auto &u) {
  // Ignores the action's own prefix, so a structure body prints its own header at the child
  // prefix, one level below the action line. Member is a pointer to a member of the action union,
  // so u.*Member selects the alternative that belongs to this row's action code.
  Print(out, child, &(u.*Member));
}

// The body of an action that is one text under the action's own prefix.
template <auto Member, const char *Label>
void TextBody(Out &out, const char *prefix, const char *, const auto &u) {
  // Unlike Body, a text body prints at the action's own prefix, and its indentation comes from the
  // label, which begins with three blanks.
  PrefixedText(out, prefix, Label, u.*Member);
}
// The same for a process text, its password part masked.
template <auto Member, const char *Label>
void CommandBody(Out &out, const char *prefix, const char *, const auto &u) {
  PrefixedCommandText(out, prefix, Label, u.*Member);
}

// The labels are named arrays because a string literal cannot be a template argument. TextBody and
// CommandBody take them as const char * template parameters, which need objects with static
// storage. Filter PROCESS rows reuse the filename label, while the active-link PROCESS row prints
// "Process:".
constexpr char kFilename[] = "   Filename:";
constexpr char kProcess[] = "   Process:";

using FilterUnion = decltype(KQFilterActionStruct::u);
using LinkUnion = decltype(KQActiveLinkActionStruct::u);

// Filter action kinds. MESSAGE prints the filter status structure with its three message types.
// LOG FILE prints a plain text, while PROCESS goes through the command printer.
constexpr ActionRow<FilterUnion> kFilterActionRows[] = {
    {KQ_FILTER_ACTION_NOTIFY, "NOTIFY", Body<&FilterUnion::notify, PrintFilterActionNotify>},
    {KQ_FILTER_ACTION_MESSAGE, "MESSAGE", Body<&FilterUnion::message, PrintFilterStatusStruct>},
    {KQ_FILTER_ACTION_LOG, "LOG FILE", TextBody<&FilterUnion::logFile, kFilename>},
    {KQ_FILTER_ACTION_SET_FIELDS, "SET FIELDS",
     Body<&FilterUnion::setFields, PrintSetFieldsActionStruct>},
    {KQ_FILTER_ACTION_PROCESS, "PROCESS", CommandBody<&FilterUnion::process, kFilename>},
    {KQ_FILTER_ACTION_PUSH_FIELDS, "PUSH FIELDS",
     Body<&FilterUnion::pushFields, PrintPushFieldsActionStruct>},
    {KQ_FILTER_ACTION_SQL, "DIRECT SQL", Body<&FilterUnion::sqlCommand, PrintSQLStruct>},
    {KQ_FILTER_ACTION_GOTO, "GOTO", Body<&FilterUnion::gotoAction, PrintGotoActionStruct>},
    {KQ_FILTER_ACTION_CALL_GUIDE, "CALL GUIDE",
     Body<&FilterUnion::callGuide, PrintCallGuideStruct>},
    {KQ_FILTER_ACTION_EXIT_GUIDE, "EXIT GUIDE",
     Body<&FilterUnion::exitGuide, PrintExitGuideStruct>},
    {KQ_FILTER_ACTION_GOTO_GUIDE_LABEL, "GOTO GUIDE LABEL",
     Body<&FilterUnion::gotoGuide, PrintGotoGuideLabelStruct>},
    {KQ_FILTER_ACTION_SERVICE, "SERVICE", Body<&FilterUnion::serviceAction, PrintSvcActionStruct>},
};

// Active-link action kinds. Compared with the filter table, the set-fields kind is named "FIELDS"
// and MESSAGE uses the eight-word message structure. COMMIT CHANGES has no body, so its line ends
// after the name.
constexpr ActionRow<LinkUnion> kActiveLinkActionRows[] = {
    {KQ_ACTIVE_LINK_ACTION_MACRO, "MACRO", Body<&LinkUnion::macro, PrintActiveLinkMacroStruct>},
    {KQ_ACTIVE_LINK_ACTION_SET_FIELDS, "FIELDS",
     Body<&LinkUnion::setFields, PrintSetFieldsActionStruct>},
    {KQ_ACTIVE_LINK_ACTION_PROCESS, "PROCESS", CommandBody<&LinkUnion::process, kProcess>},
    {KQ_ACTIVE_LINK_ACTION_MESSAGE, "MESSAGE", Body<&LinkUnion::message, PrintMessageStruct>},
    {KQ_ACTIVE_LINK_ACTION_FIELD_CHARACTERISTICS, "SET FIELD CHARACTERISTICS",
     Body<&LinkUnion::characteristics, PrintFieldCharacteristicsStruct>},
    {KQ_ACTIVE_LINK_ACTION_DDE, "DDE", Body<&LinkUnion::dde, PrintDDEStruct>},
    {KQ_ACTIVE_LINK_ACTION_PUSH_FIELDS, "PUSH FIELDS",
     Body<&LinkUnion::pushFields, PrintPushFieldsActionStruct>},
    {KQ_ACTIVE_LINK_ACTION_SQL, "DIRECT SQL", Body<&LinkUnion::sqlCommand, PrintSQLStruct>},
    {KQ_ACTIVE_LINK_ACTION_AUTOMATION, "AUTOMATION",
     Body<&LinkUnion::automation, PrintAutomationStruct>},
    {KQ_ACTIVE_LINK_ACTION_OPEN_WINDOW, "OPEN WINDOW",
     Body<&LinkUnion::openDialog, PrintOpenDialogStruct>},
    {KQ_ACTIVE_LINK_ACTION_COMMIT_CHANGES, "COMMIT CHANGES", nullptr},
    {KQ_ACTIVE_LINK_ACTION_CLOSE_WINDOW, "CLOSE WINDOW",
     Body<&LinkUnion::closeWindow, PrintCloseWindowStruct>},
    {KQ_ACTIVE_LINK_ACTION_CALL_GUIDE, "CALL GUIDE",
     Body<&LinkUnion::callGuide, PrintCallGuideStruct>},
    {KQ_ACTIVE_LINK_ACTION_EXIT_GUIDE, "EXIT GUIDE",
     Body<&LinkUnion::exitGuide, PrintExitGuideStruct>},
    {KQ_ACTIVE_LINK_ACTION_GOTO_GUIDE_LABEL, "GOTO GUIDE LABEL",
     Body<&LinkUnion::gotoGuide, PrintGotoGuideLabelStruct>},
    {KQ_ACTIVE_LINK_ACTION_WAIT, "WAIT", Body<&LinkUnion::waitAction, PrintWaitStruct>},
    {KQ_ACTIVE_LINK_ACTION_GOTO, "GOTO", Body<&LinkUnion::gotoAction, PrintGotoActionStruct>},
    {KQ_ACTIVE_LINK_ACTION_SERVICE, "SERVICE",
     Body<&LinkUnion::serviceAction, PrintSvcActionStruct>},
};

}  // namespace

// Prints the header with the item count, then each assignment one child level deeper.
// PrintSetFieldsActionStruct passes a null list for a null action, and this header line is still
// written for it.
void PrintFieldAssignList(Out &out, const char *prefix, const KQFieldAssignList *list) {
  const uint32_t count = CountOf(list);
  out.Format("%sField Assign List: %u items\n", prefix, count);
  const std::string child = Child(prefix);
  for (uint32_t i = 0; i < count; ++i) PrintFieldAssignStruct(out, child.c_str(), &list->items[i]);
}

// The field id stays at the structure's prefix behind its own three-blank label, while the
// assignment is printed one level below. A null field prints only the header line.
void PrintFieldAssignStruct(Out &out, const char *prefix, const KQFieldAssignStruct *field) {
  out.Format("%sField Assign Struct:\n", prefix);
  if (field == nullptr) return;
  PrefixedUnsigned(out, prefix, "   Field Id:", field->fieldId);
  PrintAssignStruct(out, Child(prefix).c_str(), &field->assignment);
}

// Same layout as PrintFieldAssignList, with the push-fields items one level deeper.
void PrintPushFieldsList(Out &out, const char *prefix, const KQPushFieldsList *list) {
  const uint32_t count = CountOf(list);
  out.Format("%sPush Fields List: %u items\n", prefix, count);
  const std::string child = Child(prefix);
  for (uint32_t i = 0; i < count; ++i) PrintPushFieldsStruct(out, child.c_str(), &list->items[i]);
}

// The target field and the assigned value both go under the same child prefix. A null structure
// leaves only the header.
void PrintPushFieldsStruct(Out &out, const char *prefix, const KQPushFieldsStruct *push) {
  out.Format("%sPush Fields Struct:\n", prefix);
  if (push == nullptr) return;
  const std::string child = Child(prefix);
  PrintAssignFieldStruct(out, child.c_str(), &push->field);
  PrintAssignStruct(out, child.c_str(), &push->assign);
}

// Writes no header of its own: its output starts with the field-assign list one level down. A null
// action still passes a null list so that list's header appears, then returns before the sample
// server and schema.
void PrintSetFieldsActionStruct(Out &out, const char *prefix,
                                const KQSetFieldsActionStruct *action) {
  const std::string child = Child(prefix);
  PrintFieldAssignList(out, child.c_str(), action != nullptr ? &action->fieldList : nullptr);
  if (action == nullptr) return;
  PrefixedText(out, child.c_str(), "   Sample Server:", action->sampleServer);
  PrefixedText(out, child.c_str(), "   Sample Schema:", action->sampleSchema);
}

// Mirrors PrintSetFieldsActionStruct for push-fields, with the same handling of a null action.
void PrintPushFieldsActionStruct(Out &out, const char *prefix,
                                 const KQPushFieldsActionStruct *action) {
  const std::string child = Child(prefix);
  PrintPushFieldsList(out, child.c_str(), action != nullptr ? &action->pushFieldsList : nullptr);
  if (action == nullptr) return;
  PrefixedText(out, child.c_str(), "   Sample Server:", action->sampleServer);
  PrefixedText(out, child.c_str(), "   Sample Schema:", action->sampleSchema);
}

// Filter actions are printed at the list's own prefix, whereas PrintActiveLinkActionList indents
// its actions one level. listName is placed before "Action List"; for example, a listName of
// "Else" with two items prints "Else Action List: 2 items".
void PrintFilterActionList(Out &out, const char *prefix, const char *listName,
                           const KQFilterActionList *list) {
  const uint32_t count = CountOf(list);
  out.Format("%s%s Action List: %u items\n", prefix, listName, count);
  for (uint32_t i = 0; i < count; ++i) PrintFilterActionStruct(out, prefix, &list->items[i]);
}

// Here listName sits between "Active Link" and "Action List", and each action is written one child
// level in.
void PrintActiveLinkActionList(Out &out, const char *prefix, const char *listName,
                               const KQActiveLinkActionList *list) {
  const uint32_t count = CountOf(list);
  out.Format("%sActive Link %s Action List: %u items\n", prefix, listName, count);
  const std::string child = Child(prefix);
  for (uint32_t i = 0; i < count; ++i)
    PrintActiveLinkActionStruct(out, child.c_str(), &list->items[i]);
}

// The header ends without a newline. A null action closes the line with a bare newline; otherwise
// PrintActionKind completes it with the kind's name.
void PrintFilterActionStruct(Out &out, const char *prefix, const KQFilterActionStruct *action) {
  out.Format("%sFilter Action Struct: ", prefix);
  if (action == nullptr)
    out.Append("\n");
  else
    PrintActionKind(out, prefix, action->action, action->u, kFilterActionRows);
}

void PrintActiveLinkActionStruct(Out &out, const char *prefix,
                                 const KQActiveLinkActionStruct *action) {
  out.Format("%sActive Link Action Struct: ", prefix);
  if (action == nullptr)
    out.Append("\n");
  else
    PrintActionKind(out, prefix, action->action, action->u, kActiveLinkActionRows);
}

// Every line uses the notify structure's own prefix, held in p. Numeric settings are cast and
// printed as signed integers.
void PrintFilterActionNotify(Out &out, const char *prefix, const KQFilterActionNotify *notify) {
  out.Format("%sNotify Struct:\n", prefix);
  if (notify == nullptr) return;
  const char *p = prefix;
  PrefixedText(out, p, "   User:", notify->user);
  PrefixedText(out, p, "   Text:", notify->notifyText);
  PrefixedInteger(out, p, "   Priority:", static_cast<int32_t>(notify->notifyPriority));
  PrefixedText(out, p, "   Subject:", notify->subjectText);
  PrefixedInteger(out, p, "   Behavior:", static_cast<int32_t>(notify->notifyBehavior));
  PrefixedInteger(out, p, "   Permission:", static_cast<int32_t>(notify->notifyPermission));
  out.Format("%s   Mechanism: ", p);
  // Known mechanisms print a word. A cross-reference also prints the field id it refers to on an
  // extra, deeper line. Any other value prints the raw number.
  switch (notify->notifyMechanism) {
    case KQ_NOTIFY_ALERT:
      out.Append("ALERT\n");
      break;
    case KQ_NOTIFY_EMAIL:
      out.Append("E-MAIL\n");
      break;
    case KQ_NOTIFY_DEFAULT:
      out.Append("DEFAULT\n");
      break;
    case KQ_NOTIFY_CROSS_REFERENCE:
      out.Append("CROSS-REFERENCE\n");
      out.Format("%s      Cross reference field id: %d\n", p,
                 static_cast<int32_t>(notify->notifyMechanismXRef));
      break;
    default:
      out.Format("%u\n", notify->notifyMechanism);
      break;
  }
  // The nine advanced lines appear only when notifyAdvanced is set, and nothing marks their
  // absence.
  if (const KQFilterActionNotifyAdvanced *more = notify->notifyAdvanced) {
    PrefixedText(out, p, "   From user:", more->from);
    PrefixedText(out, p, "   Reply To:", more->replyTo);
    PrefixedText(out, p, "   Cc user:", more->cc);
    PrefixedText(out, p, "   Bcc user:", more->bcc);
    PrefixedText(out, p, "   Organization:", more->organization);
    PrefixedText(out, p, "   Mailbox name:", more->mailboxName);
    PrefixedText(out, p, "   Header template:", more->headerTemplate);
    PrefixedText(out, p, "   Footer template:", more->footerTemplate);
    PrefixedText(out, p, "   Content template:", more->contentTemplate);
  }
  out.Format("%s   Field Id List: ", p);
  // For a listed set, "LIST" ends the line, then the prefix is appended so that
  // PrintInternalIdList starts its labelled line at the structure's indentation. Its continuation
  // prefix is built by ChildPrefix from p with the limit 45 and nine blanks.
  switch (notify->fieldIdListType) {
    case KQ_NOTIFY_FIELDS_NONE:
      out.Append("NONE\n");
      break;
    case KQ_NOTIFY_FIELDS_ALL:
      out.Append("ALL\n");
      break;
    case KQ_NOTIFY_FIELDS_CHANGED:
      out.Append("CHANGED\n");
      break;
    case KQ_NOTIFY_FIELDS_LISTED: {
      out.Append("LIST\n");
      out.Append(p);
      const std::string continuation = ChildPrefix(p, 45, "         ");
      PrintInternalIdList(out, "      Field List:", continuation.c_str(), &notify->fieldIdList);
      break;
    }
    default:
      out.Format("<undefined type = %u>\n", notify->fieldIdListType);
      break;
  }
}

// Filter messages know only three types, so a type of 3 or more prints as unknown.
void PrintFilterStatusStruct(Out &out, const char *prefix, const KQFilterStatusStruct *status) {
  out.Format("%sFilter Status Struct:\n", prefix);
  if (status == nullptr) return;
  // Indexed by message type: 0 is NOTE, 1 is WARNING and 2 is ERROR.
  static constexpr const char *kTypes[] = {"NOTE", "WARNING", "ERROR"};
  PrintMessageType(out, prefix, status->messageType, kTypes, 3);
  PrefixedInteger(out, prefix, "   Message number:", status->messageNum);
  PrefixedText(out, prefix, "   Message:", status->messageText);
}

// Adds the prompting-pane flag, printed as true for any nonzero value.
void PrintMessageStruct(Out &out, const char *prefix, const KQMessageStruct *message) {
  out.Format("%sMessage Struct:\n", prefix);
  if (message == nullptr) return;
  // Slots 3 and 4 are null, so those types print "<unknown type = N>" even though they fall inside
  // the table. Types 5 to 7 name PROMPT, ACCESSIBLE and TOOLTIP.
  static constexpr const char *kTypes[] = {"NOTE",  "WARNING", "ERROR",      nullptr,
                                           nullptr, "PROMPT",  "ACCESSIBLE", "TOOLTIP"};
  PrintMessageType(out, prefix, message->messageType, kTypes, 8);
  PrefixedInteger(out, prefix, "   Message number:", message->messageNum);
  PrefixedText(out, prefix, "   Message:", message->messageText);
  PrefixedBoolean(out, prefix, "   Use Prompting Pane?:", message->usePromptingPane != 0);
}

// A null command prints the word NULL directly instead of going through the command printer. The
// server name is passed to PrefixedText as it is.
void PrintSQLStruct(Out &out, const char *prefix, const KQSQLStruct *sql) {
  out.Format("%sSQL Struct:\n", prefix);
  if (sql == nullptr) return;
  PrefixedText(out, prefix, "   Server:", sql->server);
  if (sql->command != nullptr)
    PrefixedCommandText(out, prefix, "   SQL Command:", sql->command);
  else
    out.Format("%s   SQL Command: NULL\n", prefix);
}

void PrintGotoActionStruct(Out &out, const char *prefix, const KQGotoActionStruct *action) {
  out.Format("%sGoto Action Struct:\n", prefix);
  if (action == nullptr) return;
  // kLabels is kept parallel to kTags: slot 0 is null in both, and each tag from 1 to 4 picks the
  // label of the value that follows. For example, tag 3 prints "Tag: OFFSET FORWARD" and then the
  // value under "Execution Order Advance By:". Indexing kLabels by the raw tag relies on WordOf
  // having found a word in kTags for that same tag.
  static constexpr const char *kTags[] = {nullptr, "FIELD XREF", "ABSOLUTE ORDER", "OFFSET FORWARD",
                                          "OFFSET BACKWARD"};
  static constexpr const char *kLabels[] = {
      nullptr, "   Field Id:", "   Execution Order:", "   Execution Order Advance By:",
      "   Execution Order Backup By:"};
  const char *tag = WordOf(kTags, action->tag);
  if (tag == nullptr) {
    out.Format("%s   Tag: <unknown tag = %u>\n", prefix, action->tag);
    return;
  }
  out.Format("%s   Tag: %s\n", prefix, tag);
  PrefixedInteger(out, prefix, kLabels[action->tag], static_cast<int32_t>(action->fieldIdOrValue));
}

void PrintCallGuideStruct(Out &out, const char *prefix, const KQCallGuideStruct *guide) {
  out.Format("%sCall Guide Struct:\n", prefix);
  if (guide == nullptr) return;
  PrefixedText(out, prefix, "   Server Name:", guide->serverName);
  PrefixedText(out, prefix, "   Guide Name:", guide->guideName);
  PrefixedInteger(out, prefix, "   Guide Mode:", static_cast<int32_t>(guide->guideMode));
  PrefixedInteger(out, prefix, "   Guide Table Id:", static_cast<int32_t>(guide->guideTableId));
  PrefixedText(out, prefix, "   Sample Server Name:", guide->sampleServer);
  PrefixedText(out, prefix, "   Sample Guide Name:", guide->sampleGuide);
}

// The item line is left out entirely when item is null. The other texts are printed whatever they
// hold.
void PrintDDEStruct(Out &out, const char *prefix, const KQDDEStruct *dde) {
  out.Format("%sDDE Struct:\n", prefix);
  if (dde == nullptr) return;
  PrefixedText(out, prefix, "   Service name:", dde->serviceName);
  PrefixedText(out, prefix, "   Topic:", dde->topic);
  PrefixedInteger(out, prefix, "   Action:", static_cast<int32_t>(dde->action));
  PrefixedText(out, prefix, "   Path to Program:", dde->pathToProgram);
  PrefixedText(out, prefix, "   Command:", dde->command);
  if (dde->item != nullptr) PrefixedText(out, prefix, "   Item:", dde->item);
}

void PrintAutomationStruct(Out &out, const char *prefix, const KQAutomationStruct *automation) {
  out.Format("%sOutbound Automation Struct:\n", prefix);
  if (automation == nullptr) return;
  PrefixedText(out, prefix, "   Auto Server Name:", automation->autoServerName);
  PrefixedBoolean(out, prefix, "   Automation Server Showing Flag:", automation->isVisible != 0);
  PrefixedText(out, prefix, "   Class Id:", automation->clsId);
  PrefixedText(out, prefix, "   Automation Action:", automation->action);
}

// Parameters are numbered from 1 on their lines, and each value follows after " =  " only when it
// is set.
void PrintActiveLinkMacroStruct(Out &out, const char *prefix,
                                const KQActiveLinkMacroStruct *macro) {
  out.Format("%sActive Link Macro Struct:\n", prefix);
  if (macro == nullptr) return;
  PrefixedText(out, prefix, "   Macro Name:", macro->macroName);
  PrefixedText(out, prefix, "   Macro Text:", macro->macroText);
  const uint32_t count = CountOf(&macro->macroParms);
  out.Format("%s   Macro Parms: %u\n", prefix, macro->macroParms.numItems);
  for (uint32_t i = 0; i < count; ++i) {
    const KQMacroParmStruct &parameter = macro->macroParms.items[i];
    // The name is a fixed-size array. strnlen bounds its length by the array size, so %.*s prints
    // at most that many characters even when the name fills the array with no terminator.
    out.Format("%s      Macro parm (%d): %.*s", prefix, static_cast<int>(i + 1),
               static_cast<int>(strnlen(parameter.name, sizeof parameter.name)), parameter.name);
    if (parameter.value != nullptr)
      out.Format(" =  %s\n", parameter.value);
    else
      out.Append("\n");
  }
}

void PrintFieldCharacteristicsStruct(Out &out, const char *prefix,
                                     const KQFieldCharacteristicsStruct *characteristics) {
  out.Format("%sField Characteristics Struct:\n", prefix);
  if (characteristics == nullptr) return;
  PrefixedInteger(out, prefix, "   Field Id:", static_cast<int32_t>(characteristics->fieldId));
  // A null menu name is shown as NULL rather than passed to PrefixedText. The property list sits
  // one child level below, while the other lines stay at the structure's prefix.
  if (characteristics->charMenu != nullptr)
    PrefixedText(out, prefix, "   Char Menu:", characteristics->charMenu);
  else
    out.Format("%s   Char Menu: NULL\n", prefix);
  PrintPropList(out, Child(prefix).c_str(), &characteristics->props);
  PrefixedInteger(out, prefix, "   Reset Focus:", static_cast<int32_t>(characteristics->focus));
  PrefixedInteger(out, prefix,
                  "   Access option:", static_cast<int32_t>(characteristics->accessOption));
}

// Scalar settings print at the structure's prefix, and each nested list or structure prints one
// child level below, in the order of the structure's members. The input and output lists each
// follow their own heading line.
void PrintOpenDialogStruct(Out &out, const char *prefix, const KQOpenDialogStruct *dialog) {
  out.Format("%sOpen Dialog Struct:\n", prefix);
  if (dialog == nullptr) return;
  const std::string child = Child(prefix);
  const char *q = child.c_str();
  PrefixedText(out, prefix, "   Server Name:", dialog->serverName);
  PrefixedText(out, prefix, "   Schema Name:", dialog->schemaName);
  PrefixedText(out, prefix, "   VUI Label:", dialog->vuiLabel);
  PrefixedBoolean(out, prefix, "   Close Box Showing Flag:", dialog->closeBox != 0);
  out.Format("%s   Input Values:\n", prefix);
  PrintFieldAssignList(out, q, &dialog->inputValueFieldPairs);
  out.Format("%s   Output Values:\n", prefix);
  PrintFieldAssignList(out, q, &dialog->outputValueFieldPairs);
  PrefixedInteger(out, prefix, "   Window Mode:", dialog->windowMode);
  PrefixedText(out, prefix, "   Target Location:", dialog->targetLocation);
  PrefixedBoolean(out, prefix, "   No Match Continue:", dialog->noMatchContinue != 0);
  PrefixedInteger(out, prefix, "   Polling Interval:", dialog->pollingInterval);
  PrintQualifierStruct(out, q, &dialog->query);
  PrintMessageStruct(out, q, &dialog->msg);
  PrefixedText(out, prefix, "   Report String:", dialog->reportString);
  PrintSortList(out, q, &dialog->sortOrderList);
  PrefixedBoolean(out, prefix, "   Suppress Empty List:", dialog->suppressEmptyList != 0);
}

// The server and schema labels carry extra blanks so that their colons line up with the one in
// "request Id Map:".
void PrintSvcActionStruct(Out &out, const char *prefix, const KQSvcActionStruct *service) {
  out.Format("%sSvc Action Struct:\n", prefix);
  if (service == nullptr) return;
  PrefixedText(out, prefix, "          Server:", service->serverName);
  PrefixedText(out, prefix, "          Schema:", service->serviceSchema);
  PrefixedInteger(out, prefix, "  request Id Map:", static_cast<int32_t>(service->requestIdMap));
  out.Append(prefix);
  PrintFieldAssignList(out, prefix, &service->inputFieldMapping);
  out.Append(prefix);
  PrintFieldAssignList(out, prefix, &service->outputFieldMapping);
  PrefixedText(out, prefix, "   Sample Server:", service->sampleServer);
  PrefixedText(out, prefix, "   Sample Schema:", service->sampleSchema);
}

// Entries, and the lines within them, are printed at fixed offsets from the one prefix rather than
// through child prefixes.
void PrintSortList(Out &out, const char *prefix, const KQSortList *list) {
  const uint32_t count = CountOf(list);
  out.Format("%sSort List: %u items\n", prefix, count);
  for (uint32_t i = 0; i < count; ++i) {
    const KQPermissionStruct &sort = list->items[i];  // field id and sort order
    out.Format("%s   Sort Struct:\n", prefix);
    PrefixedInteger(out, prefix, "      Field Id:", static_cast<int32_t>(sort.groupId));
    out.Format("%s      Sort Order: ", prefix);
    // Order 1 prints ASCENDING and 2 prints DESCENDING. Any other value, for example 0, prints
    // "<undefined sort order = 0>".
    if (sort.permissions == 1)
      out.Append("ASCENDING\n");
    else if (sort.permissions == 2)
      out.Append("DESCENDING\n");
    else
      out.Format("<undefined sort order = %u>\n", sort.permissions);
  }
}

// Each property writes its header and then the prefix again with six blanks, so the tag label from
// PrintInteger, which takes no prefix, continues that line. The value is printed under a prefix
// that ChildPrefix builds from the list's prefix, the limit 45 and "      Property ".
void PrintPropList(Out &out, const char *prefix, const KQPropList *list) {
  const uint32_t count = CountOf(list);
  out.Format("%sProperty List: %u items\n", prefix, count);
  const std::string valuePrefix = ChildPrefix(prefix, 45, "      Property ");
  for (uint32_t i = 0; i < count; ++i) {
    out.Format("%s   Property Struct:\n%s      ", prefix, prefix);
    PrintInteger(out, "Property Tag:", static_cast<int32_t>(list->items[i].fieldId));
    PrintValueStruct(out, valuePrefix.c_str(), &list->items[i].value);
  }
}

}  // namespace kq::recording
