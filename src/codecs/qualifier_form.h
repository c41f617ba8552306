// What the qualifier language knows of one form: its fields (ids, data
// types, the text by which a qualifier names each, and the item names of
// enumerated fields) and the form, server and view the keywords SCHEMA,
// SERVER and VUI stand for.
//
// Ownership: a FormFieldTable owns its entries, their display instance lists
// and their item lists (FreeFormFieldTable releases them). A form context
// points at a table it does not own.
#ifndef KQ_CODECS_QUALIFIER_FORM_H
#define KQ_CODECS_QUALIFIER_FORM_H

#include <cstdint>

#include "kq/core_types.h"
#include "kq/wire_types.h"

namespace kq::codecs {

struct FormFieldEnumItem {
  FormFieldEnumItem *next;
  char *name;  // owned
  uint32_t number;
};

struct FormFieldEntry {
  KQDisplayInstanceList display;  // kept only to be released with the table
  KQInternalId id;
  uint32_t dataType;         // a KQValueStruct data-type code
  FormFieldEnumItem *items;  // enumerated fields whose items the form lists
  // The label in the chosen view, else the common label, else the name.
  char reference[255];
};

struct FormFieldTable {
  uint32_t count;
  FormFieldEntry *entries;  // C heap; in the order of the form's field ids
};

// Releases every entry's display instance list and items, then the entry
// array; with `freeTable`, the table itself (C heap), else it is left empty.
void FreeFormFieldTable(FormFieldTable *table, bool freeTable);

}  // namespace kq::codecs

// The form context of one parse. Its C name is in the public header, where
// it is opaque: only the library makes one.
struct KQQualifierFormContext {
  char form[255];       // at most 254 characters
  char server[65];      // at most 64 characters
  char viewLabel[255];  // at most 254 characters; empty with no view named
  const kq::codecs::FormFieldTable *fields;
};

namespace kq::codecs {
using QualifierFormContext = ::KQQualifierFormContext;
}

#endif
