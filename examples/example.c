/* A caller of the library: uses only the public header.
 *
 * Starts a session with the server on 127.0.0.1 (port $KQTCPPORT), creates
 * an entry of the form "Orders" with a few values and an attachment, reads
 * it back, changes it, lists the entries that match a condition, downloads
 * the attachment, deletes the entry and ends the session, printing what it
 * did. The library negotiates the protocol version, agrees session keys with
 * the server and encrypts every call, as the server's security policy asks;
 * the attachment travels compressed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kqapi.h>

/* The fields of the form "Orders". */
enum {
  FIELD_ENTRY_ID = 1,
  FIELD_DESCRIPTION = 8,
  FIELD_QUANTITY = 536870913,
  FIELD_ATTACHMENT = 536870914
};
enum { RELATION_GREATER_EQUAL = 3, QUALIFIER_RELATION = 4, OPERAND_FIELD = 1, OPERAND_VALUE = 2 };

static const char FORM[] = "Orders";

/* Prints a call's statuses; returns 0 when the call succeeded. */
static int report(const char *call, int result, KQStatusList *status) {
  for (unsigned int i = 0; i < status->numItems; ++i)
    printf("  %s: status type %u, number %d%s%s\n", call, status->items[i].messageType,
           status->items[i].messageNum, status->items[i].appendedText ? ": " : "",
           status->items[i].appendedText ? status->items[i].appendedText : "");
  FreeKQStatusList(status, 0);
  if (result > 1) printf("%s failed (%d)\n", call, result);
  return result > 1;
}

static const KQValueStruct *find_value(const KQFieldValueList *values, unsigned int field) {
  for (unsigned int i = 0; i < values->numItems; ++i)
    if (values->items[i].fieldId == field) return &values->items[i].value;
  return NULL;
}

int main(void) {
  KQControlStruct control;
  KQStatusList status = {0, NULL};
  memset(&control, 0, sizeof control);
  if (report("KQInitialization", KQInitialization(&control, &status), &status)) return 1;
  printf("session started\n");
  strcpy(control.user, "Demo");
  strcpy(control.password, "demo password");
  strcpy(control.server, "127.0.0.1");

  /* The attachment: a text made in memory. */
  char notes[4096];
  size_t length = 0;
  for (int line = 1; length + 64 < sizeof notes; ++line)
    length += (size_t)snprintf(notes + length, sizeof notes - length,
                               "line %d of the order's delivery notes\n", line);

  int failed = 0;
  char id[16] = "";
  {
    KQAttachStruct attachment;
    memset(&attachment, 0, sizeof attachment);
    attachment.name = "notes.txt";
    attachment.loc.locType = KQ_LOC_BUFFER;
    attachment.loc.u.buf.buffer = notes;
    attachment.loc.u.buf.length = (unsigned int)length;
    KQFieldValueStruct items[3];
    memset(items, 0, sizeof items);
    items[0].fieldId = FIELD_DESCRIPTION;
    items[0].value.dataType = KQ_DATA_TYPE_CHAR;
    items[0].value.u.charVal = "Twelve chairs";
    items[1].fieldId = FIELD_QUANTITY;
    items[1].value.dataType = KQ_DATA_TYPE_INTEGER;
    items[1].value.u.intVal = 12;
    items[2].fieldId = FIELD_ATTACHMENT;
    items[2].value.dataType = KQ_DATA_TYPE_ATTACH;
    items[2].value.u.attachVal = &attachment;
    KQFieldValueList values = {3, items};
    failed = report("KQCreateEntry", KQCreateEntry(&control, FORM, &values, id, &status), &status);
    if (!failed)
      printf("created entry %s: \"Twelve chairs\", quantity 12, %zu bytes attached\n", id, length);
  }

  KQEntryIdType part;
  strcpy(part, id);
  KQEntryIdList entryId = {1, &part};
  if (!failed) {
    KQFieldValueList values = {0, NULL};
    failed =
        report("KQGetEntry", KQGetEntry(&control, FORM, &entryId, NULL, &values, &status), &status);
    const KQValueStruct *description = find_value(&values, FIELD_DESCRIPTION);
    const KQValueStruct *quantity = find_value(&values, FIELD_QUANTITY);
    const KQValueStruct *attachment = find_value(&values, FIELD_ATTACHMENT);
    if (!failed && description && quantity && attachment && attachment->u.attachVal) {
      const KQAttachStruct *file = attachment->u.attachVal;
      printf("read back: \"%s\", quantity %d, attachment \"%s\" of %d bytes%s\n",
             description->u.charVal, quantity->u.intVal, file->name, file->origSize,
             file->loc.u.buf.length == length && memcmp(file->loc.u.buf.buffer, notes, length) == 0
                 ? ", as sent"
                 : ", NOT as sent");
    }
    FreeKQFieldValueList(&values, 0);
  }

  if (!failed) {
    KQFieldValueStruct change;
    memset(&change, 0, sizeof change);
    change.fieldId = FIELD_QUANTITY;
    change.value.dataType = KQ_DATA_TYPE_INTEGER;
    change.value.u.intVal = 15;
    KQFieldValueList values = {1, &change};
    failed =
        report("KQSetEntry", KQSetEntry(&control, FORM, &entryId, &values, 0, 0, &status), &status);
    if (!failed) printf("changed the quantity to 15\n");
  }

  if (!failed) {
    /* Quantity >= 10, listed with the description and the quantity. */
    KQRelOpStruct relation;
    memset(&relation, 0, sizeof relation);
    relation.operation = RELATION_GREATER_EQUAL;
    relation.left.tag = OPERAND_FIELD;
    relation.left.u.fieldId = FIELD_QUANTITY;
    relation.right.tag = OPERAND_VALUE;
    relation.right.u.value.dataType = KQ_DATA_TYPE_INTEGER;
    relation.right.u.value.u.intVal = 10;
    KQQualifierStruct qualifier;
    memset(&qualifier, 0, sizeof qualifier);
    qualifier.operation = QUALIFIER_RELATION;
    qualifier.u.relOp = &relation;
    KQEntryListFieldStruct fields[2] = {{FIELD_DESCRIPTION, 30, ""}, {FIELD_QUANTITY, 5, ""}};
    KQEntryListFieldList fieldList = {2, fields};
    KQEntryListFieldValueList entries = {0, NULL};
    unsigned int matches = 0;
    failed = report("KQGetListEntryWithFields",
                    KQGetListEntryWithFields(&control, FORM, &qualifier, &fieldList, NULL, 0, 0, 0,
                                             &entries, &matches, &status),
                    &status);
    if (!failed) {
      printf("entries with a quantity of at least 10: %u\n", matches);
      for (unsigned int i = 0; i < entries.numItems; ++i) {
        const KQFieldValueList *values = entries.items[i].entryValues;
        printf("  %s: \"%s\", quantity %d\n", entries.items[i].entryId.items[0],
               values->items[0].value.u.charVal, values->items[1].value.u.intVal);
      }
    }
    FreeKQEntryListFieldValueList(&entries, 0);
  }

  if (!failed) {
    KQLocStruct target;
    memset(&target, 0, sizeof target);
    target.locType = KQ_LOC_BUFFER;
    failed = report("KQGetEntryBLOB",
                    KQGetEntryBLOB(&control, FORM, &entryId, FIELD_ATTACHMENT, &target, &status),
                    &status);
    if (!failed)
      printf("downloaded the attachment: %u bytes, %s\n", target.u.buf.length,
             target.u.buf.length == length && memcmp(target.u.buf.buffer, notes, length) == 0
                 ? "equal to what was sent"
                 : "NOT equal to what was sent");
    KQFree(target.u.buf.buffer);
  }

  if (id[0] != '\0') {
    int deleted =
        report("KQDeleteEntry", KQDeleteEntry(&control, FORM, &entryId, 0, &status), &status);
    if (!deleted) printf("deleted entry %s\n", id);
    failed |= deleted;
  }

  failed |= report("KQTermination", KQTermination(&control, &status), &status);
  printf("session ended\n");
  return failed ? 1 : 0;
}
