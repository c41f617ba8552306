// The currency text: a currency value with its functional currencies as
// one text, carried inside value bodies and entry-list replies. Its lengths
// are plain byte lengths.
//
//   value text (counted), currency code (counted, 0 to 3 characters),
//   conversion date, count of functional currencies, and for each its value
//   text and its code (counted, 1 to 3 characters).
#ifndef KQ_CODECS_CURRENCY_TEXT_H
#define KQ_CODECS_CURRENCY_TEXT_H

#include <cstddef>

#include "kq/wire_types.h"

namespace kq::codecs {

// Writes the currency text into a new text (release with free). 0; 233 for
// a null output, currency or value text (the output is then null); 300.
int EncodeCurrencyValue(const KQCurrencyStruct *currency, char **text);

// Reads a currency text of `length` bytes. The byte at text[length] is
// looked at once, and only when the text holds no functional currency:
// inside a value body it is the closing backslash that must follow then.
// The currency is zeroed first; an empty text gives an all-zero currency.
// Returns 0, 233 for a null argument, 300 or 402; on failure the value
// text and the functional list are released and emptied.
int DecodeCurrencyValue(const char *text, std::size_t length, KQCurrencyStruct *currency);
// The same for a NUL-terminated text.
int DecodeCurrencyValue(const char *text, KQCurrencyStruct *currency);

}  // namespace kq::codecs

#endif
