/* A caller of the library: uses only the public header.
 *
 * Starts a session with the server on 127.0.0.1 (port $KQTCPPORT), reads the
 * fields of the form "Orders", creates an entry with a few values and an
 * attachment, reads it back, changes it, lists the entries that match a
 * qualifier written as users type it, downloads the attachment, deletes the
 * entry and ends the session, printing what it did. The library negotiates
 * the protocol version, agrees session keys with the server and encrypts
 * every call, as the server's security policy asks; the attachment travels
 * compressed. The bundled loopback server (tools/loopback.sh) serves all of
 * this. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kqapi.h>

static const char FORM[] = "Orders";
static const char QUALIFIER[] = "'Quantity' >= 10 AND 'Description' LIKE \"%chairs\"";

/* Prints a call's statuses with their texts; returns 1 when the call
 * failed. */
static int report(const char *call, int result, KQStatusList *status) {
  for (unsigned int i = 0; i < status->numItems; ++i) {
    const KQStatusStruct *entry = &status->items[i];
    printf("  %s: %s %d: %s%s%s\n", call,
           entry->messageType >= KQ_MESSAGE_ERROR     ? "error"
           : entry->messageType == KQ_MESSAGE_WARNING ? "warning"
                                                      : "note",
           entry->messageNum, entry->messageText ? entry->messageText : "",
           entry->appendedText ? " : " : "", entry->appendedText ? entry->appendedText : "");
  }
  FreeKQStatusList(status, 0);
  if (result >= KQ_MESSAGE_ERROR) printf("%s failed (%d)\n", call, result);
  return result >= KQ_MESSAGE_ERROR;
}

/* The id of the field named `name`, or 0 when the form has none. */
static KQInternalId field_named(const KQInternalIdList *ids, const KQNameList *names,
                                const char *name) {
  for (unsigned int i = 0; i < ids->numItems && i < names->numItems; ++i)
    if (strcmp(names->items[i], name) == 0) return ids->items[i];
  return 0;
}

static const KQValueStruct *find_value(const KQFieldValueList *values, KQInternalId field) {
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

  /* The fields by name, as the server defines them. */
  KQInternalId description = 0, quantity = 0, notes = 0;
  int failed;
  {
    KQBooleanList exists = {0, NULL};
    KQInternalIdList ids = {0, NULL};
    KQNameList names = {0, NULL};
    failed = report("KQGetMultipleFields",
                    KQGetMultipleFields(&control, FORM, NULL, &exists, &ids, &names, NULL, NULL,
                                        NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
                                        NULL, NULL, NULL, NULL, &status),
                    &status);
    description = field_named(&ids, &names, "Description");
    quantity = field_named(&ids, &names, "Quantity");
    notes = field_named(&ids, &names, "Notes");
    if (!failed) printf("form %s has %u fields\n", FORM, ids.numItems);
    FreeKQBooleanList(&exists, 0);
    FreeKQInternalIdList(&ids, 0);
    FreeKQNameList(&names, 0);
    if (!failed && (description == 0 || quantity == 0 || notes == 0)) {
      printf("form %s lacks the fields Description, Quantity and Notes\n", FORM);
      failed = 1;
    }
  }

  /* The attachment: a text made in memory. */
  char text[4096];
  size_t length = 0;
  for (int line = 1; length + 64 < sizeof text; ++line)
    length += (size_t)snprintf(text + length, sizeof text - length,
                               "line %d of the order's delivery notes\n", line);

  char id[16] = "";
  if (!failed) {
    KQAttachStruct attachment;
    memset(&attachment, 0, sizeof attachment);
    attachment.name = "notes.txt";
    attachment.loc.locType = KQ_LOC_BUFFER;
    attachment.loc.u.buf.buffer = text;
    attachment.loc.u.buf.length = (unsigned int)length;
    KQFieldValueStruct items[3];
    memset(items, 0, sizeof items);
    items[0].fieldId = description;
    items[0].value.dataType = KQ_DATA_TYPE_CHAR;
    items[0].value.u.charVal = "Twelve chairs";
    items[1].fieldId = quantity;
    items[1].value.dataType = KQ_DATA_TYPE_INTEGER;
    items[1].value.u.intVal = 12;
    items[2].fieldId = notes;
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
    const KQValueStruct *read_description = find_value(&values, description);
    const KQValueStruct *read_quantity = find_value(&values, quantity);
    const KQValueStruct *read_notes = find_value(&values, notes);
    if (!failed && read_description && read_quantity && read_notes &&
        read_notes->dataType == KQ_DATA_TYPE_ATTACH && read_notes->u.attachVal) {
      const KQAttachStruct *file = read_notes->u.attachVal;
      printf("read back: \"%s\", quantity %d, attachment \"%s\" of %d bytes%s\n",
             read_description->u.charVal, read_quantity->u.intVal, file->name, file->origSize,
             file->loc.u.buf.length == length && memcmp(file->loc.u.buf.buffer, text, length) == 0
                 ? ", as sent"
                 : ", NOT as sent");
    }
    FreeKQFieldValueList(&values, 0);
  }

  if (!failed) {
    KQFieldValueStruct change;
    memset(&change, 0, sizeof change);
    change.fieldId = quantity;
    change.value.dataType = KQ_DATA_TYPE_INTEGER;
    change.value.u.intVal = 15;
    KQFieldValueList values = {1, &change};
    /* The two option words go to the server as given: none here. */
    failed =
        report("KQSetEntry", KQSetEntry(&control, FORM, &entryId, &values, 0, 0, &status), &status);
    if (!failed) printf("changed the quantity to 15\n");
  }

  if (!failed) {
    /* The qualifier as a user types it, read against the form's fields. */
    KQQualifierStruct qualifier;
    memset(&qualifier, 0, sizeof qualifier);
    failed = report("KQLoadKQQualifierStruct",
                    KQLoadKQQualifierStruct(&control, FORM, NULL, QUALIFIER, &qualifier, &status),
                    &status);
    if (!failed && qualifier.operation == KQ_QUALIFIER_AND) {
      const KQQualifierStruct *left = qualifier.u.andor.left;
      int first_compares_quantity =
          left && left->operation == KQ_QUALIFIER_RELATION && left->u.relOp &&
          left->u.relOp->operation == KQ_RELATION_GREATER_EQUAL &&
          left->u.relOp->left.tag == KQ_OPERAND_FIELD && left->u.relOp->left.u.fieldId == quantity;
      printf("qualifier %s: AND of two conditions, the first %s\n", QUALIFIER,
             first_compares_quantity ? "Quantity >= a value" : "NOT on Quantity");
    }
    KQEntryListFieldStruct columns[2] = {{description, 30, ""}, {quantity, 5, ""}};
    KQEntryListFieldList fields = {2, columns};
    KQEntryListFieldValueList entries = {0, NULL};
    unsigned int matches = 0;
    /* From the first match (0), every match (0), no option byte. */
    if (!failed)
      failed = report("KQGetListEntryWithFields",
                      KQGetListEntryWithFields(&control, FORM, &qualifier, &fields, NULL, 0, 0, 0,
                                               &entries, &matches, &status),
                      &status);
    if (!failed) {
      printf("entries that match: %u\n", matches);
      for (unsigned int i = 0; i < entries.numItems; ++i) {
        const KQFieldValueList *values = entries.items[i].entryValues;
        printf("  %s: \"%s\", quantity %d\n", entries.items[i].entryId.items[0],
               values->items[0].value.u.charVal, values->items[1].value.u.intVal);
      }
    }
    FreeKQEntryListFieldValueList(&entries, 0);
    FreeKQQualifierStruct(&qualifier, 0);
  }

  if (!failed) {
    KQLocStruct target;
    memset(&target, 0, sizeof target);
    target.locType = KQ_LOC_BUFFER;
    failed = report("KQGetEntryBLOB",
                    KQGetEntryBLOB(&control, FORM, &entryId, notes, &target, &status), &status);
    if (!failed)
      printf("downloaded the attachment: %u bytes, %s\n", target.u.buf.length,
             target.u.buf.length == length && memcmp(target.u.buf.buffer, text, length) == 0
                 ? "equal to what was sent"
                 : "NOT equal to what was sent");
    KQFree(target.u.buf.buffer);
  }

  if (id[0] != '\0') {
    /* No delete option (0). */
    int deleted =
        report("KQDeleteEntry", KQDeleteEntry(&control, FORM, &entryId, 0, &status), &status);
    if (!deleted) printf("deleted entry %s\n", id);
    failed |= deleted;
  }

  failed |= report("KQTermination", KQTermination(&control, &status), &status);
  printf("session ended\n");
  return failed ? 1 : 0;
}
