/*
 * Reads a form's data-field ids and views from the server, picks the view whose labels a qualifier
 * text may use, and fills a field table with each field's id, data type, reference text and
 * enumerated items. LoadFormFieldTable drives the chain: list the fields, list the views,
 * ChooseView, then LoadFields, each step running only while the previous result stays below the
 * error level. LoadFields tries the several-fields call first and falls back to one KQGetField per
 * field when that answer failed or is incomplete. Statuses of calls that succeed are released at
 * once through Forget, so the caller sees those of the call that failed.
 */
#include "api/codecs/form_field_loading.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "kq/definitions.h"
#include "kq/release.h"
#include "platform/message_numbers.h"

namespace kq::api {
namespace {

constexpr unsigned int kDataFields = 1;  // the field-type mask of data fields
// Property tags looked up in a view's or display instance's property list: the label text, and the
// enum flag that marks the default view when it holds 1.
constexpr uint32_t kLabelProperty = 20;
constexpr uint32_t kDefaultViewProperty = 161;
// Values of the enum limit's listStyle; any other style gives the field no items.
constexpr uint32_t kRegularItems = 1;  // names, numbered from 0
constexpr uint32_t kCustomItems = 2;   // names with their own numbers

// Copies at most sizeof(KQNameType) - 1 bytes and reads null as empty text. The terminator is
// written explicitly because strncpy leaves none when the text reaches that length. The
// destination must hold a whole KQNameType.
void CopyCut(char *destination, const char *text) {
  std::strncpy(destination, text != nullptr ? text : "", sizeof(KQNameType) - 1);
  destination[sizeof(KQNameType) - 1] = '\0';
}

// Warnings of the calls the load makes are not the caller's.
void Forget(KQStatusList *status) {
  // Releases what the status list holds after a call that stayed below the error level, so later
  // calls add to an emptied list.
  FreeKQStatusList(status, 0);
}

// Linear scan that returns the first property with the tag. It returns null when the list is
// empty, has null items or lacks the tag. The pointer stays valid only while the list does.
const KQValueStruct *Property(const KQPropList &properties, uint32_t tag) {
  for (uint32_t index = 0; properties.items != nullptr && index < properties.numItems; ++index)
    if (properties.items[index].fieldId == tag) return &properties.items[index].value;
  return nullptr;
}

// What a qualifier may name a view's or the form's field by: the label
// property, empty when it holds no text.
bool LabelOf(const KQPropList &properties, char *reference) {
  // A label property that is not text still counts as found and yields an empty reference, so
  // callers do not fall back any further.
  const KQValueStruct *label = Property(properties, kLabelProperty);
  if (label == nullptr) return false;
  CopyCut(reference, label->dataType == KQ_DATA_TYPE_CHAR ? label->u.charVal : "");
  return true;
}

struct ViewChoice {
  KQInternalId id = 0;
};

// The view a text's labels come from. With no label named, the first view
// (and no view label); else the view with that label, else the default
// view, else the first; `chosenLabel` gets the chosen view's label, or the
// first or default view's.
int ChooseView(KQControlStruct *control, const char *form, const char *viewLabel,
               const KQInternalIdList &views, char *chosenLabel, KQInternalId *chosen,
               KQStatusList *status) {
  // Both outputs are set before any server call, so every early return leaves a defined view: the
  // first id, or 0 when there are no views.
  chosenLabel[0] = '\0';
  const KQInternalId first = views.numItems > 0 && views.items != nullptr ? views.items[0] : 0;
  *chosen = first;
  if (viewLabel == nullptr || viewLabel[0] == '\0') return 0;
  KQInternalId defaultView = 0;
  for (uint32_t index = 0; index < views.numItems && views.items != nullptr; ++index) {
    KQPropList properties{};
    // Only the property list is requested. Each view costs one server read, so an unmatched label
    // reads every view.
    const int read =
        KQGetVUI(control, form, views.items[index], nullptr, nullptr, nullptr, &properties, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, status);
    // Any failing read ends the choice, with the out-of-memory error added after the read's own
    // statuses.
    if (read >= KQ_MESSAGE_ERROR) {
      FreeKQPropList(&properties, 0);
      return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
    }
    Forget(status);
    bool isDefault = false;
    const char *label = nullptr;
    for (uint32_t item = 0; item < properties.numItems && properties.items != nullptr; ++item) {
      const KQPropStruct &property = properties.items[item];
      // The default flag and the label may come in either order in the list. A matching label
      // returns at once, after copying it and freeing the properties.
      if (property.fieldId == kDefaultViewProperty &&
          property.value.dataType == KQ_DATA_TYPE_ENUM && property.value.u.enumVal == 1)
        isDefault = true;
      if (property.fieldId == kLabelProperty && property.value.dataType == KQ_DATA_TYPE_CHAR &&
          property.value.u.charVal != nullptr) {
        label = property.value.u.charVal;
        if (std::strcmp(label, viewLabel) == 0) {
          *chosen = views.items[index];
          CopyCut(chosenLabel, label);
          FreeKQPropList(&properties, 0);
          return 0;
        }
      }
    }
    // Keeps the first view's label, overwritten by a default view's label, so the reported label
    // follows the fallback. For example, view A labelled x and view B, the default, labelled y,
    // asked for z, give chosen B and chosenLabel y; without a default they give A and x.
    if (label != nullptr && (index == 0 || isDefault)) CopyCut(chosenLabel, label);
    if (isDefault) defaultView = views.items[index];
    FreeKQPropList(&properties, 0);
  }
  *chosen = defaultView != 0 ? defaultView : first;
  return 0;
}

// Builds entry.items as a singly linked list in the limit's order, appending through `tail`. On an
// allocation failure the nodes already made stay linked into the entry, so releasing the table
// frees them. For example, regular names Low and High get numbers 0 and 1, while a custom list
// keeps each itemNumber.
int AddItems(codecs::FormFieldEntry &entry, const KQFieldLimitStruct *limit) {
  if (entry.dataType != KQ_DATA_TYPE_ENUM || limit == nullptr ||
      limit->dataType != KQ_DATA_TYPE_ENUM)
    return 0;
  const KQEnumLimitsStruct &items = limit->u.enumLimits;
  const bool regular = items.listStyle == kRegularItems;
  if (!regular && items.listStyle != kCustomItems) return 0;
  const uint32_t count = regular ? items.u.regularList.numItems : items.u.customList.numItems;
  codecs::FormFieldEnumItem **tail = &entry.items;
  for (uint32_t index = 0; index < count; ++index) {
    const char *name =
        regular ? items.u.regularList.items[index] : items.u.customList.items[index].itemName;
    auto *item =
        static_cast<codecs::FormFieldEnumItem *>(std::calloc(1, sizeof(codecs::FormFieldEnumItem)));
    if (item == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
    *tail = item;
    tail = &item->next;
    // Item names are cut to sizeof(KQNameType) - 1 bytes, like the reference text.
    item->name = strndup(name, sizeof(KQNameType) - 1);
    if (item->name == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
    item->number = regular ? index : items.u.customList.items[index].itemNumber;
  }
  return 0;
}

}  // namespace

// Ownership of the display moves into the entry and the source is reset, so a caller that frees
// its own display afterwards frees nothing twice.
int FillFormFieldEntry(codecs::FormFieldEntry &entry, KQInternalId id,
                       const FieldDescription &field, KQInternalId chosenView) {
  entry.id = id;
  entry.dataType = field.dataType;
  if (field.display != nullptr) {
    entry.display = *field.display;
    *field.display = KQDisplayInstanceList{};
  }
  bool labelled = false;
  const KQDisplayInstanceStructList &instances = entry.display.instances;
  // Only the first instance for the chosen view is consulted; if it has no label property, the
  // common properties are tried next.
  for (uint32_t index = 0; index < instances.numItems && instances.items != nullptr; ++index) {
    if (chosenView != 0 && instances.items[index].vuiId == chosenView) {
      labelled = LabelOf(instances.items[index].props, entry.reference);
      break;
    }
  }
  if (!labelled) labelled = LabelOf(entry.display.commonProps, entry.reference);
  // The field name is the last resort, so every entry ends with some reference text, possibly
  // empty.
  if (!labelled) CopyCut(entry.reference, field.name);
  return AddItems(entry, field.limit);
}

namespace {

// The several-fields call's answer, when it describes every field asked.
struct MultipleAnswer {
  KQBooleanList exists{};
  KQNameList names{};
  KQUnsignedIntList dataTypes{};
  KQFieldLimitList limits{};
  KQDisplayInstanceListList displays{};
  // Frees every list when the answer goes out of scope, including on the fallback path. Displays
  // already taken over by entries were emptied and free nothing more.
  ~MultipleAnswer() {
    FreeKQBooleanList(&exists, 0);
    FreeKQNameList(&names, 0);
    FreeKQUnsignedIntList(&dataTypes, 0);
    FreeKQFieldLimitList(&limits, 0);
    FreeKQDisplayInstanceListList(&displays, 0);
  }
  // True only when every list has exactly one item per asked id and every field is reported to
  // exist; anything else sends LoadFields down the one-by-one path.
  bool Complete(uint32_t count) const {
    if (exists.numItems != count || names.numItems != count || dataTypes.numItems != count ||
        limits.numItems != count || displays.numItems != count)
      return false;
    for (uint32_t index = 0; index < count; ++index)
      if (!exists.items[index]) return false;
    return true;
  }
};

int FillFromMultiple(MultipleAnswer &answer, const KQInternalIdList &ids, KQInternalId view,
                     codecs::FormFieldTable *table) {
  for (uint32_t index = 0; index < ids.numItems; ++index) {
    const FieldDescription field{answer.names.items[index], answer.dataTypes.items[index],
                                 &answer.limits.items[index], &answer.displays.items[index]};
    // The count rises before the entry is filled, so a partly filled entry is still released with
    // the table.
    ++table->count;
    if (const int result = FillFormFieldEntry(table->entries[index], ids.items[index], field, view))
      return result;
  }
  return 0;
}

// Field by field; a read that fails ends the load with its result.
int FillOneByOne(KQControlStruct *control, const char *form, const KQInternalIdList &ids,
                 KQInternalId view, codecs::FormFieldTable *table, KQStatusList *status) {
  for (uint32_t index = 0; index < ids.numItems; ++index) {
    KQNameType name = {};
    unsigned int dataType = 0;
    KQFieldLimitStruct limit{};
    KQDisplayInstanceList display{};
    const int read = KQGetField(control, form, ids.items[index], name, nullptr, &dataType, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, &limit, &display,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, status);
    // A failing read returns its own result and leaves its statuses in place. Entries already
    // filled stay counted for the caller's release.
    if (read >= KQ_MESSAGE_ERROR) {
      FreeKQFieldLimitStruct(&limit, 0);
      FreeKQDisplayInstanceList(&display, 0);
      return read;
    }
    Forget(status);
    ++table->count;
    const int filled = FillFormFieldEntry(table->entries[index], ids.items[index],
                                          FieldDescription{name, dataType, &limit, &display}, view);
    FreeKQFieldLimitStruct(&limit, 0);
    FreeKQDisplayInstanceList(&display, 0);
    // Only a fill failure adds a status here; a failed read does not.
    if (filled != 0) return KQAddStatus(status, KQ_MESSAGE_ERROR, filled, nullptr);
  }
  return 0;
}

int LoadFields(KQControlStruct *control, const char *form, const KQInternalIdList &ids,
               KQInternalId view, codecs::FormFieldTable *table, KQStatusList *status) {
  // Allocates at least one entry, so `entries` is non-null even for a form without data fields.
  // calloc leaves each entry cleared, as FillFormFieldEntry expects.
  table->entries = static_cast<codecs::FormFieldEntry *>(
      std::calloc(ids.numItems > 0 ? ids.numItems : 1, sizeof(codecs::FormFieldEntry)));
  if (table->entries == nullptr)
    return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
  if (ids.numItems == 0) return 0;  // an empty list would ask for every field
  MultipleAnswer answer;
  // The copy is needed because the call takes a non-const list while `ids` is const; the copy
  // shares the items of `ids`.
  KQInternalIdList asked = ids;
  const int several = KQGetMultipleFields(
      control, form, &asked, &answer.exists, nullptr, &answer.names, nullptr, &answer.dataTypes,
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &answer.limits, &answer.displays,
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, status);
  // Statuses are released even when the call failed, so the fallback starts from an empty list and
  // the caller never sees that failure.
  Forget(status);
  // A call that failed is not used, whatever its lists say.
  if (several >= KQ_MESSAGE_ERROR || !answer.Complete(ids.numItems))
    return FillOneByOne(control, form, ids, view, table, status);
  if (const int filled = FillFromMultiple(answer, ids, view, table); filled != 0)
    return KQAddStatus(status, KQ_MESSAGE_ERROR, filled, nullptr);
  return 0;
}

}  // namespace

// The table and label are reset first, so a failure before any field is read still leaves both
// empty.
int LoadFormFieldTable(KQControlStruct *control, const char *form, const char *viewLabel,
                       char *chosenLabel, codecs::FormFieldTable *table, KQStatusList *status) {
  *table = codecs::FormFieldTable{};
  chosenLabel[0] = '\0';
  KQInternalIdList fields{};
  KQInternalIdList views{};
  // Each later step runs only while `result` stays below KQ_MESSAGE_ERROR, and the first failing
  // result is what the function returns.
  int result = KQGetListField(control, form, kDataFields, 0, nullptr, &fields, status);
  if (result < KQ_MESSAGE_ERROR) {
    Forget(status);
    result = KQGetListVUI(control, form, 0, nullptr, &views, status);
  }
  KQInternalId chosen = 0;
  if (result < KQ_MESSAGE_ERROR) {
    Forget(status);
    result = ChooseView(control, form, viewLabel, views, chosenLabel, &chosen, status);
  }
  if (result < KQ_MESSAGE_ERROR) result = LoadFields(control, form, fields, chosen, table, status);
  // Both id lists are freed on every path; entries hold copied id values, not pointers into these
  // lists.
  FreeKQInternalIdList(&fields, 0);
  FreeKQInternalIdList(&views, 0);
  if (result >= KQ_MESSAGE_ERROR) {
    // Releases the entries counted so far, including any partial item lists.
    codecs::FreeFormFieldTable(table, false);
    return result;
  }
  return 0;
}

}  // namespace kq::api
