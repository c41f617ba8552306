/* A caller's program in C, written from the description of the public
 * structures alone: a workflow object's forms are a KQWorkflowConnectStruct
 * of type 1 whose schemaList points to a KQNameList, a count and an array
 * of 255-byte names (KQNameType). It creates, reads, lists, reads several
 * of and deletes a filter, an escalation and an active link attached to two
 * forms, and checks at every step that the names come back as given and
 * that its own structure is never changed.
 *
 * The test driver (workflow_calls_test.cpp) opens the session and calls
 * RunWorkflowFormsProgram; `created` lets it look at what the server stored
 * before the objects are deleted. */
#include <stdio.h>
#include <string.h>

#include <kqapi.h>

/* The forms as the program holds them. */
typedef struct {
  KQNameType names[2];
  KQNameList list;
  KQWorkflowConnectStruct connect;
} ProgramForms;

typedef struct {
  char *report;
  size_t size;
  const ProgramForms *forms;
  ProgramForms copy; /* the bytes the program's structures held first */
} Program;

static int Fail(Program *program, const char *step, const char *what) {
  snprintf(program->report, program->size, "%s: %s", step, what);
  return 1;
}

static int Unchanged(const Program *program) {
  const ProgramForms *now = program->forms;
  return memcmp(now->names, program->copy.names, sizeof now->names) == 0 &&
         now->list.numItems == 2 && now->list.items == now->names && now->connect.type == 1 &&
         now->connect.u.schemaList == &now->list;
}

/* A form list read back names the two forms, in order. */
static int SameForms(const KQWorkflowConnectStruct *read) {
  return read->type == 1 && read->u.schemaList != NULL && read->u.schemaList->numItems == 2 &&
         strcmp(read->u.schemaList->items[0], "Orders") == 0 &&
         strcmp(read->u.schemaList->items[1], "Tickets") == 0;
}

static int Listed(const KQNameList *names, const char *name) {
  unsigned int i;
  for (i = 0; i < names->numItems; ++i)
    if (strcmp(names->items[i], name) == 0) return 1;
  return 0;
}

/* One step of the program: the call's result 0 and the caller's forms as
 * they were. */
static int Step(Program *program, const char *step, int result, KQStatusList *status) {
  char what[300];
  if (result != 0) {
    snprintf(what, sizeof what, "returned %d (status %d)", result,
             status->numItems > 0 ? status->items[0].messageNum : 0);
    FreeKQStatusList(status, 0);
    return Fail(program, step, what);
  }
  FreeKQStatusList(status, 0);
  return Unchanged(program) ? 0 : Fail(program, step, "the caller's forms changed");
}

int RunWorkflowFormsProgram(KQControlStruct *control, char *report, size_t size,
                            void (*created)(const char *name, void *context), void *context) {
  static const char *const kNames[] = {"C Filter", "C Escalation", "C Active Link"};
  ProgramForms forms;
  Program program;
  KQStatusList status = {0, NULL};
  KQFilterActionStruct logAction;
  KQFilterActionList filterActions;
  KQActiveLinkActionStruct messageAction;
  KQActiveLinkActionList linkActions;
  KQInternalId group = 1;
  KQInternalIdList groups;
  KQEscalationTmStruct every = {0};
  char logFile[] = "c.log", message[] = "hello";
  int i;

  memset(&forms, 0, sizeof forms);
  strcpy(forms.names[0], "Orders");
  strcpy(forms.names[1], "Tickets");
  forms.list.numItems = 2;
  forms.list.items = forms.names;
  forms.connect.type = 1;
  forms.connect.u.schemaList = &forms.list;
  program.report = report;
  program.size = size;
  program.forms = &forms;
  program.copy = forms;
  report[0] = '\0';

  memset(&logAction, 0, sizeof logAction);
  logAction.action = 3;
  logAction.u.logFile = logFile;
  filterActions.numItems = 1;
  filterActions.items = &logAction;
  memset(&messageAction, 0, sizeof messageAction);
  messageAction.action = 4;
  messageAction.u.message.messageNum = 20000; /* numbers up to 9999 are the system's */
  messageAction.u.message.messageText = message;
  linkActions.numItems = 1;
  linkActions.items = &messageAction;
  groups.numItems = 1;
  groups.items = &group;
  every.escalationTmType = 1;
  every.u.interval = 300;

  if (Step(&program, "create filter",
           KQCreateFilter(control, kNames[0], 10, &forms.connect, 1, 1, NULL, &filterActions, NULL,
                          NULL, NULL, NULL, NULL, 0, NULL, NULL, &status),
           &status) ||
      Step(&program, "create escalation",
           KQCreateEscalation(control, kNames[1], &every, &forms.connect, 1, NULL, &filterActions,
                              NULL, NULL, NULL, NULL, NULL, NULL, &status),
           &status) ||
      Step(&program, "create active link",
           KQCreateActiveLink(control, kNames[2], 10, &forms.connect, &groups, 0, NULL, NULL, 1,
                              NULL, &linkActions, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL,
                              &status),
           &status))
    return 1;
  for (i = 0; i < 3; ++i) created(kNames[i], context);

  /* Each read back on its own. */
  {
    KQWorkflowConnectStruct read[3];
    int results[3];
    memset(read, 0, sizeof read);
    results[0] = KQGetFilter(control, kNames[0], NULL, &read[0], NULL, NULL, NULL, NULL, NULL, NULL,
                             NULL, NULL, NULL, NULL, NULL, NULL, NULL, &status);
    if (Step(&program, "get filter", results[0], &status)) return 1;
    results[1] = KQGetEscalation(control, kNames[1], NULL, &read[1], NULL, NULL, NULL, NULL, NULL,
                                 NULL, NULL, NULL, NULL, NULL, &status);
    if (Step(&program, "get escalation", results[1], &status)) return 1;
    results[2] =
        KQGetActiveLink(control, kNames[2], NULL, &read[2], NULL, NULL, NULL, NULL, NULL, NULL,
                        NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, &status);
    if (Step(&program, "get active link", results[2], &status)) return 1;
    for (i = 0; i < 3; ++i) {
      const int same = SameForms(&read[i]);
      FreeKQWorkflowConnectStruct(&read[i], 0);
      if (!same) return Fail(&program, kNames[i], "forms read back differ");
    }
  }

  /* Listed under the second form. */
  {
    KQNameList names[3];
    memset(names, 0, sizeof names);
    if (Step(&program, "list filters",
             KQGetListFilter(control, "Tickets", 0, NULL, &names[0], &status), &status) ||
        Step(&program, "list escalations",
             KQGetListEscalation(control, "Tickets", 0, NULL, &names[1], &status), &status) ||
        Step(&program, "list active links",
             KQGetListActiveLink(control, "Tickets", 0, NULL, &names[2], &status), &status))
      return 1;
    for (i = 0; i < 3; ++i) {
      const int listed = Listed(&names[i], kNames[i]);
      FreeKQNameList(&names[i], 0);
      if (!listed) return Fail(&program, kNames[i], "not listed under its form");
    }
  }

  /* Several at once, each object asked for by name. */
  {
    KQNameType asked[3];
    KQNameList askedList[3];
    KQWorkflowConnectList read[3];
    memset(read, 0, sizeof read);
    for (i = 0; i < 3; ++i) {
      strcpy(asked[i], kNames[i]);
      askedList[i].numItems = 1;
      askedList[i].items = &asked[i];
    }
    if (Step(&program, "get several filters",
             KQGetMultipleFilters(control, 0, &askedList[0], NULL, NULL, NULL, &read[0], NULL, NULL,
                                  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
                                  &status),
             &status) ||
        Step(
            &program, "get several escalations",
            KQGetMultipleEscalations(control, 0, &askedList[1], NULL, NULL, NULL, &read[1], NULL,
                                     NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, &status),
            &status) ||
        Step(&program, "get several active links",
             KQGetMultipleActiveLinks(control, 0, &askedList[2], NULL, NULL, NULL, &read[2], NULL,
                                      NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
                                      NULL, NULL, NULL, NULL, NULL, NULL, &status),
             &status))
      return 1;
    for (i = 0; i < 3; ++i) {
      const int same = read[i].numItems == 1 && SameForms(&read[i].items[0]);
      FreeKQWorkflowConnectList(&read[i], 0);
      if (!same) return Fail(&program, kNames[i], "forms read several at once differ");
    }
  }

  if (Step(&program, "delete filter", KQDeleteFilter(control, kNames[0], 0, NULL, &status),
           &status) ||
      Step(&program, "delete escalation", KQDeleteEscalation(control, kNames[1], 0, NULL, &status),
           &status) ||
      Step(&program, "delete active link", KQDeleteActiveLink(control, kNames[2], 0, NULL, &status),
           &status))
    return 1;
  return 0;
}
