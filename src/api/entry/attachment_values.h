// Attachment values (data type 11) on their way to and from the server.
//
// Before an entry change is sent, the content each attachment names (a file
// or a memory buffer) is read and compressed into the working copy of the
// caller's field/value list; the caller's list is never changed. Attachments
// that come back compressed in a reply are inflated in place.
//
// Ownership: the working list is the call's own (a deep copy of the caller's
// list); what these functions put into it is released with it.
#ifndef KQ_API_ENTRY_ATTACHMENT_VALUES_H
#define KQ_API_ENTRY_ATTACHMENT_VALUES_H

#include "kq/core_types.h"
#include "kq/wire_types.h"

namespace kq::entry {

// Reads and compresses the content of the caller's attachment into the
// working item, which holds a deep copy of the caller's value. Afterwards the
// working locator is a buffer (type 2) holding the compressed bytes (or the
// raw bytes when they could not be compressed), or no content (type 0).
// Items of other data types are left alone. Returns 0, or the type of the
// error added: 342 (file cannot be opened, path appended), 295 (nothing could
// be read), 154, 8703 (negative size, or content of 2 GiB or more), 8700 (a
// locator type other than 0, 1 or 2).
int LoadAttachmentValue(const KQFieldValueStruct &callers, KQFieldValueStruct &working,
                        KQStatusList *status);

// LoadAttachmentValue over two lists of the same count, in order; the first
// non-zero result ends the walk. A null list gives 0.
int LoadAttachmentValues(const KQFieldValueList *callers, KQFieldValueList *working,
                         KQStatusList *status);

// Inflates every attachment of a received list that holds compressed bytes
// in a buffer (compressed size above 0): the buffer is replaced by the
// content and its size by the content's length, which also becomes the
// original size; the compressed size is left as received. Returns 0, or 2
// after adding 160 when a buffer does not inflate (the values inflated so
// far stay inflated).
int InflateAttachmentValues(KQFieldValueList *list, KQStatusList *status);

}  // namespace kq::entry

#endif
