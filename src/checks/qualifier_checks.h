// Checks of search conditions: qualifiers, relational and arithmetic
// operations and their operands.
#ifndef KQ_CHECKS_QUALIFIER_CHECKS_H
#define KQ_CHECKS_QUALIFIER_CHECKS_H

#include "checks/check_support.h"
#include "kq/wire_types.h"

namespace kq::checks {

// A qualifier tree. A null qualifier passes; an empty one (operation 0)
// passes only at the root and only when allowed (141 otherwise); an
// operation above 5 gives 142; and, or and not need their branches (141).
int CheckQualifier(KQQualifierStruct *qualifier, bool allowEmpty, const TextMeasure &measure,
                   KQStatusList *status);
// A relational operation: present (143), operation 1 to 9 (144), both
// operands valid.
int CheckRelOp(KQRelOpStruct *operation, const TextMeasure &measure, KQStatusList *status);
// An operand of a condition (147 when missing, 148 for an unknown tag).
int CheckOperand(KQFieldValueOrArithStruct *operand, const TextMeasure &measure,
                 KQStatusList *status);
// An arithmetic operation: present (145), operation 1 to 6 (146). The
// unary minus (6) uses only its right operand: its left one is made a field
// reference, so that it codes whatever it held.
int CheckArithOp(KQArithOpStruct *operation, const TextMeasure &measure, KQStatusList *status);
// A query operand: present (221), form, server, condition and field (222),
// multi-match code 1 to 3 (223).
int CheckQueryOperand(KQQueryValueStruct *query, const TextMeasure &measure, KQStatusList *status);

// A status-history reference asks for the user (1) or the time (2) of a
// status change (170 otherwise).
int CheckStatusHistory(uint32_t userOrTime, KQStatusList *status);

// Operand tags that name a field (and its transaction, database or screen
// value): they carry nothing more to check.
bool IsFieldOperandTag(uint32_t tag);
// Operand tags of a currency field's part.
inline bool IsCurrencyOperandTag(uint32_t tag) {
  return tag == 6 || (tag >= 54 && tag <= 56);
}

// The part number and code of a currency part, as a message number with no
// status: parts 0 to 3 pass, part 4 needs a code of exactly 3 bytes (8734),
// any other part gives 8733.
int CurrencyPartFault(uint32_t part, const KQCurrencyCodeType &code);
// The same for a currency operand's part structure, whichever generation of
// the condition types it belongs to; a missing structure gives 8733.
template <class CurrencyPart>
int CurrencyOperandFault(const CurrencyPart *part) {
  return part == nullptr ? KQ_ERROR_BAD_CURRENCY_PART
                         : CurrencyPartFault(part->partTag, part->currencyCode);
}

}  // namespace kq::checks

#endif
