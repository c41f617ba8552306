// The user-syntax qualifier language: the text in which a person writes a
// search condition against one form ('Status' = "New" AND 'Create Date' >
// $DATE$), turned into a KQQualifierStruct tree.
//
// Precedence: NOT binds tighter than AND, AND tighter than OR, both are
// left-associative and parentheses group; *, / and % bind tighter than +
// and -. Two consequences of how AND and OR attach are part of the
// language: an OR after a NOT and its operand on the right of an AND or of
// another NOT attaches at that NOT (a=1 AND NOT b=2 OR c=3 is
// AND(a=1, OR(NOT b=2, c=3))), and ANDs after an OR nest to the right.
// Likewise a run of divisions after a sum nests to the right (a + b / c / d
// is add(a, divide(b, divide(c, d)))). A minus is a negation only where an
// expression begins; after another operator (a * -b) it is refused.
#ifndef KQ_CODECS_QUALIFIER_LANGUAGE_H
#define KQ_CODECS_QUALIFIER_LANGUAGE_H

#include <cstddef>

#include "codecs/qualifier_form.h"
#include "kq/session.h"
#include "kq/wire_types.h"

namespace kq::codecs {

// Open parentheses a text may nest.
inline constexpr int kMaxQualifierParentheses = 64;
// Room for the text FormatParseErrorPosition writes.
inline constexpr std::size_t kParseErrorTextSize = 80;

// Parses `text` against the form into *tree (which the caller owns and
// releases with FreeKQQualifierStruct, also after a failure). Returns 0 or
// the message number of the first fault (1579 to 1590, 154), with the
// cursor's offset from the start of the text in *position. A NULL or empty
// text gives operation 0. A keyword expansion that runs out of memory sets
// *keywordCell to 154 and the parse goes on. `control` names the session
// whose keyword values the text may use. Reads nothing past the text's NUL;
// nests at most 64 parentheses and a bounded tree.
int ParseQualifierText(KQControlStruct *control, const QualifierFormContext &form, const char *text,
                       KQQualifierStruct *tree, int *position, int *keywordCell);

// "position N   (" and the text around the position with a caret at it;
// empty for a position outside the text. `buffer` holds kParseErrorTextSize.
void FormatParseErrorPosition(char *buffer, int position, const char *text);

}  // namespace kq::codecs

#endif
