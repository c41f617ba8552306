// The current value of a keyword: the session's user and last entry, the
// time, the form of the parse, the host, and values the server gives (the
// user's groups, the database, the server's time).
#ifndef KQ_CODECS_KEYWORD_VALUES_H
#define KQ_CODECS_KEYWORD_VALUES_H

#include "codecs/keyword_words.h"
#include "codecs/qualifier_form.h"
#include "kq/session.h"

namespace kq::codecs {

// What keyword values read besides the session: the caller's control
// record (whose session gives USER, LASTID, LASTCOUNT, INBULKTRANSACTION and
// the remembered record of the server calls), the form of a parse (SCHEMA,
// SERVER, VUI; may be null) and the text DEFAULT stands for (may be null).
struct KeywordContext {
  KQControlStruct *control = nullptr;
  const QualifierFormContext *form = nullptr;
  const char *defaultText = nullptr;
};

// Writes the value of `keyword` into `buffer` (kKeywordTextSize bytes, at
// most 255 characters) and returns it. Keywords without a value of their own
// give `fallback` (null: empty); ROLES leaves the buffer as it is. A nested
// expansion that runs out of memory sets *statusCell to 154.
char *GetKeywordValue(const KeywordContext &context, int keyword, const char *fallback,
                      int *statusCell, char *buffer);

}  // namespace kq::codecs

#endif
