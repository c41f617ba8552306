/* Built by tools/check-install.sh against the installed library and run
 * against the loopback server ($KQTCPPORT): the status texts a caller reads
 * must be sentences, whatever the locale, with no setting that points at the
 * message catalogue. It asks for a form the server does not know (the
 * server's status), reads a qualifier naming no field of a form it knows and
 * passes no place for the result (the library's own statuses, whose texts
 * come from the installed catalogue). Prints every status and exits 1 when
 * a text is missing or is one of the texts of a missing catalogue. */
#include <stdio.h>
#include <string.h>

#include <kqapi.h>

static int failures = 0;

static void check(const char *what, int result, KQStatusList *status, int expected) {
  int found = 0;
  for (unsigned int i = 0; i < status->numItems; ++i) {
    const KQStatusStruct *entry = &status->items[i];
    const char *text = entry->messageText ? entry->messageText : "";
    printf("%s: %d: %s%s%s\n", what, entry->messageNum, text, entry->appendedText ? " : " : "",
           entry->appendedText ? entry->appendedText : "");
    if (text[0] == '\0' || strncmp(text, "Cannot open catalog", 19) == 0 ||
        strncmp(text, "Message not in catalog", 22) == 0 ||
        strncmp(text, "No text for message number", 26) == 0) {
      printf("%s: status %d has no text of its own\n", what, entry->messageNum);
      ++failures;
    }
    if (entry->messageNum == expected) found = 1;
  }
  if (result < KQ_MESSAGE_ERROR || !found) {
    printf("%s: expected error %d, got result %d\n", what, expected, result);
    ++failures;
  }
  FreeKQStatusList(status, 0);
}

int main(void) {
  KQControlStruct control;
  KQStatusList status = {0, NULL};
  KQQualifierStruct qualifier;
  memset(&control, 0, sizeof control);
  memset(&qualifier, 0, sizeof qualifier);
  if (KQInitialization(&control, &status) >= KQ_MESSAGE_ERROR) {
    printf("KQInitialization failed\n");
    return 1;
  }
  FreeKQStatusList(&status, 0);
  strcpy(control.user, "Demo");
  strcpy(control.password, "demo password");
  strcpy(control.server, "127.0.0.1");

  check("unknown form",
        KQLoadKQQualifierStruct(&control, "No Such Form", NULL, "'Status' = \"New\"", &qualifier,
                                &status),
        &status, 303);
  check(
      "unknown field",
      KQLoadKQQualifierStruct(&control, "Orders", NULL, "'No Such Field' = 1", &qualifier, &status),
      &status, KQ_ERROR_QUALIFIER_UNKNOWN_FIELD);
  check("no result",
        KQLoadKQQualifierStruct(&control, "Orders", NULL, "'Status' = \"New\"", NULL, &status),
        &status, KQ_ERROR_NO_QUALIFIER_RESULT);
  FreeKQQualifierStruct(&qualifier, 0);

  KQTermination(&control, &status);
  FreeKQStatusList(&status, 0);
  return failures == 0 ? 0 : 1;
}
