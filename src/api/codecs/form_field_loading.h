// The fields and views of a form as the qualifier language needs them: the
// view whose labels a text may use, and a field table of ids, data types,
// the text each field is named by, and the items of enumerated fields.
#ifndef KQ_API_CODECS_FORM_FIELD_LOADING_H
#define KQ_API_CODECS_FORM_FIELD_LOADING_H

#include <cstdint>

#include "codecs/qualifier_form.h"
#include "kq/session.h"
#include "kq/wire_types.h"

namespace kq::api {

// Reads the form's field ids and views, chooses the view labelled
// `viewLabel` (else the default view, else the first; its label, when one
// was named, into `chosenLabel` of 255 bytes), and fills *table (released
// with FreeFormFieldTable) from the several-fields call, or field by field
// when that call does not give every field. The statuses of the calls that
// succeed are released; a failing call's stay and its type is returned
// (154 added when a view cannot be read or memory runs out). Returns 0 on
// success; *table is empty after a failure.
int LoadFormFieldTable(KQControlStruct *control, const char *form, const char *viewLabel,
                       char *chosenLabel, codecs::FormFieldTable *table, KQStatusList *status);

// One field as the server described it (any of it hostile).
struct FieldDescription {
  const char *name;  // read up to its first NUL, at most 254 bytes
  uint32_t dataType;
  KQFieldLimitStruct *limit;       // may be null; only read
  KQDisplayInstanceList *display;  // may be null; taken over, left empty
};

// Fills a cleared table entry from a field's description: the label of the
// view `chosenView` (0: none), else the common label, else the name, and
// the items of an enumerated field whose limit lists them. Returns 0, or
// 154 when memory runs out (the entry then holds what it took, released
// with the table).
int FillFormFieldEntry(codecs::FormFieldEntry &entry, KQInternalId id,
                       const FieldDescription &field, KQInternalId chosenView);

}  // namespace kq::api

#endif
