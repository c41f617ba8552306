// The operands of the qualifier language: values (with their keywords),
// field references by the form's field table (also status-history and
// currency-part references), and the conversion of texts compared with
// enumerated, date-and-time, date and time-of-day fields.
#ifndef KQ_CODECS_QUALIFIER_OPERANDS_H
#define KQ_CODECS_QUALIFIER_OPERANDS_H

#include "codecs/qualifier_form.h"
#include "codecs/qualifier_tokens.h"
#include "kq/session.h"
#include "kq/wire_types.h"

namespace kq::codecs {

// What the operands of one relation named, which decides how its texts are
// read once the relation is complete.
struct RelationMarks {
  const FormFieldEntry *enumField = nullptr;  // the last enumerated field named
  bool dateTime = false;
  bool date = false;
  bool timeOfDay = false;
};

struct OperandContext {
  KQControlStruct *control;
  const QualifierFormContext *form;
  int *keywordCell;
};

// Fills *operand from a NULL, number, value or field token, taking the
// token's value. Returns 0, 154, or 1579, 1587, 1588 or 1589 for a field
// reference that names nothing the form has.
int ParseQualifierOperand(const OperandContext &context, Token *token,
                          KQFieldValueOrArithStruct *operand, RelationMarks *marks);

// Reads the texts of a complete relation as the marks ask: an item name of
// the enumerated field (1588 when it is none), a date and time (1590 when it
// does not read), a date or a time of day (left as text when they do not
// read). Returns 0 or the message number.
int ConvertRelationOperands(KQRelOpStruct *relation, const RelationMarks &marks);

}  // namespace kq::codecs

#endif
