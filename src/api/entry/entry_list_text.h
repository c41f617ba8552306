// The entry-list text: the compact form in which servers answer the lists of
// entries with field values (one form, or a query over several forms)
// instead of XDR records, and the small routines its decoders share.
//
// The text, after inflation: three count lines (entries or rows, matches,
// fields), one line per field, then the entries. A value is its data type,
// "\", its byte length L, "\", exactly L bytes and one byte more that the
// reader passes over. Every count and length is checked against the bytes
// that are left: a text that does not hold what it announces gives
// KQ_ERROR_MALFORMED_TEXT, and no count makes the decoder allocate more than
// decoding a reply of the text's size may.
//
// Ownership: the lists the decoders fill become the caller's (released with
// the lists' release functions); on failure they are left empty and nothing
// stays allocated. The text itself is only read.
#ifndef KQ_API_ENTRY_ENTRY_LIST_TEXT_H
#define KQ_API_ENTRY_ENTRY_LIST_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kq/wire_types.h"

namespace kq::entry {

// What decoding needs of the session that received the text.
struct EntryListTextContext {
  int clientCharSet = 0;  // character-set codes (65 = UTF-8)
  int serverCharSet = 0;
  int serverVersion = 20;  // protocol version of the server that sent it
};

// A list of entries with values for the fields the text names. Returns 0,
// 154 (memory), KQ_ERROR_MALFORMED_TEXT, or the currency text's error (402,
// 300) for a currency value that does not decode.
int DecodeEntryListText(const EntryListTextContext &context, const char *text, std::size_t length,
                        KQEntryListFieldValueList *entries, uint32_t *matches);

// The rows of a multi-form query; the function code of a field line is
// there only from protocol version 17 on. Rows of no fields take no bytes:
// the text may announce as many as decoding a reply of its size may
// allocate (64 bytes a byte and the fixed allowance), more give 154. Returns
// as DecodeEntryListText.
int DecodeMultiSchemaEntryListText(const EntryListTextContext &context, const char *text,
                                   std::size_t length, KQMultiSchemaFieldFuncValueListList *rows,
                                   uint32_t *matches);

// True when both lists are given, have the same count and every id part is
// the same text.
bool EqualEntryIdLists(const KQEntryIdList *a, const KQEntryIdList *b);

// Splits an entry id text at every "|" into parts of at most 15 characters
// (longer parts are cut); always at least one part. Returns 0 or 154.
int SplitEntryId(std::string_view text, KQEntryIdList *parts);

// A new NUL-terminated copy of server bytes, converted to the client's
// character set when the two sets differ; bytes that do not convert are
// copied as they came. Returns 0 or 154.
int CopyServerText(const EntryListTextContext &context, std::string_view bytes, char **text);

// Decodes the 8-byte XDR form of a double (RFC 4506). False when fewer than
// eight bytes are given.
bool DecodeXdrDouble(const unsigned char *bytes, std::size_t length, double *value);

}  // namespace kq::entry

#endif
