/*
 * Releases a form field table's entries, their display lists and item chains, and optionally the
 * table itself.
 */
#include "codecs/qualifier_form.h"

#include <cstdlib>

#include "kq/release.h"

namespace kq::codecs {

void FreeFormFieldTable(FormFieldTable *table, bool freeTable) {
  if (table == nullptr) return;
  for (uint32_t index = 0; table->entries != nullptr && index < table->count; ++index) {
    FormFieldEntry &entry = table->entries[index];
    FreeKQDisplayInstanceList(&entry.display, 0);
    for (FormFieldEnumItem *item = entry.items; item != nullptr;) {
      FormFieldEnumItem *next = item->next;
      std::free(item->name);
      std::free(item);
      item = next;
    }
    entry.items = nullptr;
  }
  std::free(table->entries);
  if (freeTable) {
    std::free(table);
    return;
  }
  // Left as an empty table, so releasing it again finds no entries.
  table->count = 0;
  table->entries = nullptr;
}

}  // namespace kq::codecs
