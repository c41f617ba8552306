// The values of the loopback server's entry store: how a value received in a
// request is kept, how it goes back into a reply (as XDR records or in the
// entry-list text), and how a simple qualifier is evaluated against an
// entry.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "kq/wire_types.h"

namespace kq::test {

// One value as the store keeps it.
struct StoredValue {
  uint32_t dataType = KQ_DATA_TYPE_NULL;
  int64_t number = 0;  // integer-like types
  double real = 0;
  std::string text;   // texts; an attachment's or currency's name or value text
  std::string bytes;  // a byte list's bytes; an attachment's content as sent
  uint32_t byteType = 0;
  int32_t origSize = 0;  // attachment
  int32_t compSize = 0;  // attachment: 0 when the content is not compressed
  std::string currencyCode;
  int32_t conversionDate = 0;
};

using StoredEntry = std::map<uint32_t, StoredValue>;

// A value of a request, kept (attachments with their content as sent).
StoredValue Keep(const KQValueStruct &value);

// Holds the records a reply's values point to until the reply is encoded.
class ReplyArena {
 public:
  // The value for a reply; its pointers stay valid while the arena and the
  // stored value live. `withContent`: attachments carry their content.
  KQValueStruct Give(const StoredValue &stored, bool withContent);

 private:
  std::deque<KQByteList> byteLists_;
  std::deque<KQAttachStruct> attachments_;
  std::deque<KQCurrencyStruct> currencies_;
};

// Appends one value in the entry-list text's form: data type "\" length "\"
// bytes "\".
void AppendListValue(const StoredValue &value, std::string &text);

// The server text form of a currency value with no functional currencies.
std::string CurrencyText(const StoredValue &value);

// True when the entry (with its id) satisfies the qualifier. Supported: AND,
// OR, NOT, and relations (=, >, >=, <, <=, !=, LIKE with % and _) between a
// field and a value or two fields; anything else is false.
bool Matches(const KQQualifierStruct *qualifier, const std::string &entryId,
             const StoredEntry &entry);

// Orders two entries by a sort list (field id and 1 ascending, 2
// descending); true when `a` goes first.
bool SortsBefore(const KQSortList &sort, const StoredEntry &a, const StoredEntry &b);

// The text of a value as a short description shows it.
std::string DisplayText(const StoredValue &value);

}  // namespace kq::test
