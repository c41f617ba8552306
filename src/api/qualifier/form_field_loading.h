// The fields and views of a form as the qualifier language needs them: the
// view whose labels a text may use, and a field table of ids, data types,
// the text each field is named by, and the items of enumerated fields.
#ifndef KQ_API_QUALIFIER_FORM_FIELD_LOADING_H
#define KQ_API_QUALIFIER_FORM_FIELD_LOADING_H

#include "codecs/qualifier_form.h"
#include "kq/session.h"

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

}  // namespace kq::api

#endif
