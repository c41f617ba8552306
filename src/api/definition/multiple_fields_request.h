// The requests of the calls that create or change several fields at once.
// The caller gives one list per part, parallel to the field id list, with a
// null element pointer where a field has no such part; the request carries
// one array per part with an element for every field: names as 255-byte
// names (empty when not given), texts as counted texts (length 0 when not
// given; the caller's texts are pointed to, not copied), the other parts as
// copies of the caller's structures (zeroes when not given). A change adds
// one mask per field with the bits of the parts given for it.
//
// Ownership: the arrays are the request's, released by the matching Free
// function (also after a failed build); what their items point to stays the
// caller's. The caller's lists are never changed.
#ifndef KQ_API_DEFINITION_MULTIPLE_FIELDS_REQUEST_H
#define KQ_API_DEFINITION_MULTIPLE_FIELDS_REQUEST_H

#include "wire/wire_records.h"

namespace kq::api::definition {

struct CreateMultipleFieldsInputs {
  KQInternalIdList *fieldIds;
  KQBooleanList *reservedIds;
  KQNamePtrList *names;
  KQFieldMappingList *mappings;
  KQUnsignedIntList *dataTypes;
  KQUnsignedIntList *options;
  KQUnsignedIntList *createModes;
  KQUnsignedIntList *bitOptions;
  KQValuePtrList *defaultValues;
  KQPermissionListPtrList *permissions;
  KQFieldLimitPtrList *limits;
  KQDisplayInstanceListPtrList *displays;
  KQTextStringList *helpTexts;
  KQNamePtrList *owners;
  KQTextStringList *changeDiaries;
  KQPropListList *properties;
};

struct SetMultipleFieldsInputs {
  KQInternalIdList *fieldIds;
  KQNamePtrList *newNames;
  KQFieldMappingPtrList *mappings;
  KQUnsignedIntPtrList *options;
  KQUnsignedIntPtrList *createModes;
  KQUnsignedIntPtrList *bitOptions;
  KQValuePtrList *defaultValues;
  KQPermissionListPtrList *permissions;
  KQFieldLimitPtrList *limits;
  KQDisplayInstanceListPtrList *displays;
  KQTextStringList *helpTexts;
  KQNamePtrList *owners;
  KQTextStringList *changeDiaries;
  KQUnsignedIntList *setFieldOptions;
  KQPropListList *properties;
};

// Fills the request's parts after its control record and form name; the
// field id list must have items. 0, or 154 when memory runs out (then the
// request holds no array).
int BuildCreateMultipleFields(CreateMultipleFieldsArgs &request,
                              const CreateMultipleFieldsInputs &inputs);
int BuildSetMultipleFields(SetMultipleFieldsArgs &request, const SetMultipleFieldsInputs &inputs);

// Releases the arrays the builds made and leaves them empty.
void FreeMultipleFieldsRequest(CreateMultipleFieldsArgs &request);
void FreeSetMultipleFieldsRequest(SetMultipleFieldsArgs &request);

}  // namespace kq::api::definition

#endif
