/* A caller of the library: uses only the public header.
 *
 * Starts a session, reads a few items of the server's information from the
 * server on 127.0.0.1 (port $KQTCPPORT), prints them and ends the session.
 * The library negotiates the protocol version, agrees session keys with the
 * server and encrypts the call, as the server's security policy asks. */
#include <stdio.h>
#include <string.h>

#include <kqapi.h>

enum { ITEM_VERSION = 4, ITEM_LANGUAGE = 55, ITEM_REQUEST_SIZE_LIMIT = 246 };

static void print_statuses(const char *call, const KQStatusList *status) {
  for (unsigned int i = 0; i < status->numItems; ++i)
    printf("  %s: status type %u, number %d%s%s\n", call, status->items[i].messageType,
           status->items[i].messageNum, status->items[i].appendedText ? ": " : "",
           status->items[i].appendedText ? status->items[i].appendedText : "");
}

static void print_value(const KQValueStruct *value) {
  switch (value->dataType) {
    case KQ_DATA_TYPE_CHAR:
      printf("\"%s\"\n", value->u.charVal ? value->u.charVal : "");
      break;
    case KQ_DATA_TYPE_INTEGER:
      printf("%d\n", value->u.intVal);
      break;
    default:
      printf("(data type %u)\n", value->dataType);
      break;
  }
}

int main(void) {
  KQControlStruct control;
  KQStatusList status = {0, NULL};
  memset(&control, 0, sizeof control);

  int result = KQInitialization(&control, &status);
  print_statuses("KQInitialization", &status);
  FreeKQStatusList(&status, 0);
  if (result > 1) return 1;
  printf("session started\n");

  strcpy(control.user, "Demo");
  strcpy(control.password, "demo password");
  strcpy(control.server, "127.0.0.1");

  uint32_t wanted[] = {ITEM_VERSION, ITEM_LANGUAGE, ITEM_REQUEST_SIZE_LIMIT};
  KQServerInfoRequestList request = {3, wanted};
  KQServerInfoList info = {0, NULL};
  result = KQGetServerInfo(&control, &request, &info, &status);
  print_statuses("KQGetServerInfo", &status);
  FreeKQStatusList(&status, 0);
  if (result <= 1) {
    printf("server information of %s:\n", control.server);
    for (unsigned int i = 0; i < info.numItems; ++i) {
      printf("  item %u: ", info.items[i].operation);
      print_value(&info.items[i].value);
    }
  }
  FreeKQServerInfoList(&info, 0);

  int ended = KQTermination(&control, &status);
  print_statuses("KQTermination", &status);
  FreeKQStatusList(&status, 0);
  printf("session ended\n");
  return result > 1 || ended > 1 ? 1 : 0;
}
