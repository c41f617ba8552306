// Keywords in texts: a name between dollar signs, rewritten into its stored
// number form, its displayed spelling or its current value.
#ifndef KQ_CODECS_KEYWORD_EXPANSION_H
#define KQ_CODECS_KEYWORD_EXPANSION_H

#include <cstddef>
#include <cstdint>

#include "codecs/keyword_values.h"

namespace kq::codecs {

enum ExpansionMode : int {
  kExpandToNumbers = 1,      // $-N$, the stored form FindKeyword reads back
  kExpandToSpelling = 2,     // $NAME$ in the catalogue's spelling
  kExpandToValues = 3,       // current values
  kExpandToSpellingCopy = 4  // as 2; a text of one keyword is returned as a copy
};

// True when the whole text is one keyword between dollar signs; its number
// into *keyword.
bool IsWholeKeyword(const char *text, int *keyword);

// Expands the keywords of `text`. Returns the text itself when it holds no
// keyword; `work` (kKeywordTextSize bytes) when the text is one keyword and
// the mode is not 4 (then *dataType becomes 1 and `work` holds the number, or
// 0 and empty for the null keyword); else a new C-heap text, also stored in
// *allocated, that the caller frees. Running out of memory sets *statusCell
// to 154 and returns the text itself.
const char *ExpandKeywords(const KeywordContext &context, char *work, const char *text,
                           uint32_t *dataType, int mode, char **allocated, int *statusCell);

}  // namespace kq::codecs

#endif
