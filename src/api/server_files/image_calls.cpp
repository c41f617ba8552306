// Images: picture data the server keeps with a type, a checksum and the
// usual descriptive parts. The picture bytes and the checksum travel
// unconverted (the records say so); the other texts in the server's
// character set.
#include <cstring>
#include <iterator>

#include <cstdlib>
#include "api/call_frame.h"
#include "api/chunked_reply.h"
#include "api/definition/definition_family.h"
#include "api/definition/definition_parts_support.h"
#include "api/server_files/image_slices.h"
#include "checks/control_checks.h"
#include "checks/list_checks.h"
#include "checks/value_checks.h"
#include "kq/images.h"
#include "kq/release.h"
#include "session/core/record_text.h"
#include "session/status/status_list.h"

using namespace kq;

namespace {

// The parts of an image, each with its bit in the masks of KQGetImage (what
// to send back) and of KQSetImage and KQCreateImage (what is given).
enum ImagePart : uint32_t {
  // kChecksumBit and kNewNameBit share the value 1 without clashing, because the checksum is asked
  // for only in the mask KQGetImage sends and a new name is given only in the mask of KQSetImage.
  kChecksumBit = 1u,      // read
  kNewNameBit = 1u,       // change
  kDataBit = 2u,          // both
  kTypeBit = 4u,          // both
  kDescriptionBit = 8u,   // both
  kHelpBit = 16u,         // both
  kOwnerBit = 32u,        // both
  kDiaryBit = 64u,        // both
  kPropertiesBit = 128u,  // both
  // The last-changed part is read only: KQGetImage asks for it, and neither KQSetImage nor
  // KQCreateImage sets this bit.
  kLastChangedBit = 256u  // read
};

// The lists of KQGetMultipleImages, each with its bit of the wanted mask.
enum MultiplePart : uint32_t {
  // WantedMask sets each of these bits only when the caller passed the matching output list.
  kExistsList = 1u,
  kNamesList = 2u,
  kTypesList = 4u,
  kTimesList = 8u,
  kDescriptionsList = 16u,
  kHelpsList = 32u,
  kOwnersList = 64u,
  kLastChangedList = 128u,
  kDiariesList = 256u,
  kPropertiesList = 512u,
  kChecksumsList = 1024u,
  kDataList = 2048u
};

// Gives the bit when the pointer is non-null and 0 otherwise, so ORing calls builds a mask of what
// the caller passed; for example, a helpText output that was given adds 16 and a null one adds
// nothing.
uint32_t Bit(const void *given, uint32_t bit) {
  return given != nullptr ? bit : 0u;
}

// Turns a null text into an empty literal so the request never holds a null text; whether the part
// counts as given is carried by its bit in the mask, not by this text.
char *Given(const char *text) {
  return const_cast<char *>(text != nullptr ? text : "");
}

// Moves a counted text of the reply to the caller's output.
void MoveText(char *&text, uint32_t &length, char **out) {
  // With no output the text stays in the reply. Otherwise the reply's pointer and length are
  // cleared, so the caller becomes the text's only holder.
  if (out == nullptr) return;
  *out = text;
  text = nullptr;
  length = 0;
}

// Moves the list header the same way: the caller takes the items and the reply keeps an empty
// list.
template <class List>
void MoveList(List &from, List *out) {
  if (out == nullptr) return;
  *out = from;
  from = List{};
}

// The outputs of KQGetMultipleImages, in the order of its signature.
struct MultipleImageOutputs {
  // A null member means that list was not asked for; Clear skips it and WantedMask leaves its bit
  // unset.
  KQBooleanList *exists;
  KQNameList *imageNames;
  KQTextStringList *types;
  KQTimestampList *timestamps;
  KQTextStringList *descriptions;
  KQTextStringList *helpTexts;
  KQNameList *owners;
  KQNameList *lastChanged;
  KQTextStringList *changeDiaries;
  KQPropListList *properties;
  KQTextStringList *checksums;
  KQImageDataList *images;

  // Step 1: every output passed is emptied.
  void Clear() const {
    // Run before the call frame starts, so each list the caller passed is empty even when a check
    // fails or the exchange fails.
    if (exists) *exists = {};
    if (imageNames) *imageNames = {};
    // The five text lists share one type, so one loop clears them all.
    for (KQTextStringList *texts : {types, descriptions, helpTexts, changeDiaries, checksums})
      if (texts != nullptr) *texts = KQTextStringList{};
    if (timestamps) *timestamps = {};
    if (owners) *owners = {};
    if (lastChanged) *lastChanged = {};
    if (properties) *properties = {};
    if (images) *images = {};
  }

  // The bits of the lists the caller passed.
  uint32_t WantedMask() const {
    // For example, if only imageNames and images are passed, the mask is 2 | 2048 = 2050.
    return Bit(exists, kExistsList) | Bit(imageNames, kNamesList) | Bit(types, kTypesList) |
           Bit(timestamps, kTimesList) | Bit(descriptions, kDescriptionsList) |
           Bit(helpTexts, kHelpsList) | Bit(owners, kOwnersList) |
           Bit(lastChanged, kLastChangedList) | Bit(changeDiaries, kDiariesList) |
           Bit(properties, kPropertiesList) | Bit(checksums, kChecksumsList) |
           Bit(images, kDataList);
  }
};

// What the chunks of the reply gather beyond the lists: the picture bytes
// of every image one after the other, and the size of each.
struct GatheredImages {
  // bytes holds the pictures of all chunks end to end. sizes, taken from the first chunk that
  // brings it, is what later lets SliceImageData split those bytes per image.
  api::GatheredBytes bytes;
  KQUnsignedIntList sizes{};

  GatheredImages() = default;
  // Copying is deleted because the destructor frees the items of sizes, and a copy would free the
  // same items a second time.
  GatheredImages(const GatheredImages &) = delete;
  GatheredImages &operator=(const GatheredImages &) = delete;
  ~GatheredImages() { FreeKQUnsignedIntList(&sizes, 0); }
};

// Takes one chunk of the reply: each list from the first chunk that brings
// it, the picture bytes of every chunk.
api::ChunkTaken TakeImageChunk(GetMultipleImagesResult &reply, const MultipleImageOutputs &out,
                               GatheredImages &gathered, KQStatusList *status) {
  // A list moves only while the output is still empty and the chunk brings items, so the first
  // chunk that carries a list fills it. Any later copies stay in the reply.
  auto take = [](auto &from, auto *to) {
    if (to != nullptr && to->numItems == 0 && from.numItems != 0) MoveList(from, to);
  };
  // Follows the same first-chunk rule for counted-text lists, turning them into plain text lists.
  // It returns 0 when there is nothing to take, or else UnwrapImageList's error number.
  auto unwrap = [&](KQCountedStringList &from, KQTextStringList *to) {
    if (to == nullptr || to->numItems != 0 || from.numItems == 0) return 0;
    return api::UnwrapImageList(to, &from);
  };
  api::ChunkTaken taken;
  take(reply.flags, out.exists);
  take(reply.names, out.imageNames);
  take(reply.lastUpdates, out.timestamps);
  take(reply.owners, out.owners);
  take(reply.lastChangedBy, out.lastChanged);
  // The reply carries properties as a field-value list of lists; its count and items move into the
  // caller's KQPropListList, and the reply is left empty.
  if (out.properties != nullptr && out.properties->numItems == 0 &&
      reply.objectProperties.numItems != 0) {
    *out.properties = KQPropListList{reply.objectProperties.numItems, reply.objectProperties.items};
    reply.objectProperties = KQFieldValueListList{};
  }
  // The per-image sizes go into gathered rather than to the caller, because they are needed only
  // for slicing the bytes after the last chunk.
  take(reply.imageSizes, &gathered.sizes);
  int unwrapped = 0;
  // Once one unwrap fails, unwrapped stays non-zero and the remaining text lists are left in the
  // reply.
  for (auto [from, to] :
       {std::pair{&reply.types, out.types}, std::pair{&reply.descriptions, out.descriptions},
        std::pair{&reply.helpTexts, out.helpTexts},
        std::pair{&reply.changeDiaries, out.changeDiaries},
        std::pair{&reply.checksums, out.checksums}})
    if (unwrapped == 0) unwrapped = unwrap(*from, to);
  // Marks a chunk that brought picture bytes.
  taken.progress = reply.imageDataLength != 0;
  // Bytes are appended only while no unwrap has failed. A failed Take is reported as out of
  // memory.
  if (unwrapped == 0 && !gathered.bytes.Take(reply.imageData, reply.imageDataLength))
    unwrapped = KQ_ERROR_OUT_OF_MEMORY;
  // The first error of the chunk is added to status without text, and the result of adding it
  // becomes the chunk's result.
  if (unwrapped != 0) taken.result = KQAddStatus(status, KQ_MESSAGE_ERROR, unwrapped, nullptr);
  return taken;
}

}  // namespace

namespace kq::api {
namespace {

// Frees each item's text and then the array, and leaves the list empty. A null items array skips
// the loop.
void FreeCountedTexts(KQCountedStringList *list) {
  for (uint32_t i = 0; list->items != nullptr && i < list->numItems; ++i)
    std::free(list->items[i].text);
  std::free(list->items);
  *list = KQCountedStringList{};
}

}  // namespace

// Builds a plain text list that takes over each text pointer of the counted list. Only the array
// of counted items is freed, and the lengths are dropped. On an empty list or a failed allocation,
// the texts are freed instead and out stays empty.
int UnwrapImageList(KQTextStringList *out, KQCountedStringList *in) {
  *out = KQTextStringList{};
  if (in->numItems == 0 || in->items == nullptr) {
    FreeCountedTexts(in);
    return 0;
  }
  // calloc zeroes the array of numItems text pointers.
  auto **texts = static_cast<char **>(std::calloc(in->numItems, sizeof(char *)));
  if (texts == nullptr) {
    FreeCountedTexts(in);
    return KQ_ERROR_OUT_OF_MEMORY;
  }
  // The pointers are taken over, not copied, so freeing in->items below leaves the texts alive in
  // out.
  for (uint32_t i = 0; i < in->numItems; ++i) texts[i] = in->items[i].text;
  *out = KQTextStringList{in->numItems, texts};
  std::free(in->items);
  *in = KQCountedStringList{};
  return 0;
}

}  // namespace kq::api

extern "C" {

// The form list is checked only when it has items, and the names output is required.
KQ_API int KQGetListImage(KQControlStruct *control, KQNameList *forms, KQTimestamp changedSince,
                          const char *imageType, KQPropList *properties, KQNameList *names,
                          KQStatusList *status) {
  return api::RunCall<calls::KQGetListImage>(control, status, [&](auto &call) {
    checks::TextMeasure measure;
    if (call.Checks(
            [&] { return checks::CheckControlRecord(call.session(), control, status, &measure); },
            [&] { return checks::CheckPropList(properties, true, measure, status); },
            [&] {
              // A null or empty forms list skips the name-list check, and the request then carries
              // OrEmpty(forms).
              return forms != nullptr && forms->numItems != 0
                         ? checks::CheckNameList(forms, true, measure, status)
                         : 0;
            },
            [&] { return names == nullptr ? checks::Fail(status, KQ_ERROR_OUTPUT_MISSING) : 0; }))
      return call.result();
    // Names is emptied before the exchange, so a failed exchange leaves it with no items.
    api::definition::ClearList(*names);
    call.Record(forms, changedSince, imageType);
    call.Print("Image List:", static_cast<const KQNameList *>(names));
    return api::definition::Exchange(
        call,
        [&](GetListImageArgs &request) {
          request.changedSince = changedSince;
          request.names = api::definition::OrEmpty(forms);
          request.text = const_cast<char *>(imageType);
          request.properties = api::definition::OrEmpty(properties);
        },
        [&](auto &, ObjectNameListResult &reply) {
          api::definition::TakeNames(reply.names, names, status);
        });
  });
}

KQ_API int KQGetImage(KQControlStruct *control, const char *name, KQImageDataStruct *data,
                      char **imageType, KQTimestamp *timestamp, char **checksum, char **description,
                      char **helpText, char *owner, char *lastChanged, char **changeDiary,
                      KQPropList *properties, KQStatusList *status) {
  // The outputs are reset before the call frame runs, so even a rejected call leaves them cleared;
  // the results section relies on that.
  if (timestamp != nullptr) *timestamp = 0;
  for (char **text : {imageType, checksum, description, helpText, changeDiary})
    if (text != nullptr) *text = nullptr;
  if (data != nullptr) *data = KQImageDataStruct{};
  // owner and lastChanged are buffers owned by the caller, so they are emptied by their first byte
  // rather than set to null.
  if (owner != nullptr) owner[0] = '\0';
  if (lastChanged != nullptr) lastChanged[0] = '\0';
  if (properties != nullptr) *properties = KQPropList{};
  return api::RunCall<calls::KQGetImage>(control, status, [&](auto &call) {
    checks::TextMeasure measure;
    if (call.Checks(
            [&] { return checks::CheckControlRecord(call.session(), control, status, &measure); },
            [&] { return checks::CheckName(name, false, measure, status); }))
      return call.result();
    call.Record(name);
    // The section shows these whatever the result: a failed read shows
    // them cleared.
    call.Print("Image Type:", imageType);
    call.Print("Image Size:", data != nullptr ? &data->numItems : nullptr);
    call.Print("CheckSum:", checksum);
    call.Print("Description:", description);
    call.Print("Help Text:", helpText);
    call.Print("Last Update Time:", timestamp);
    call.Print("Owner:", owner);
    call.Print("Last Changed:", lastChanged);
    api::definition::PrintPropertyList(call, "", properties);
    api::definition::PrintDiary(call, "Change Diary:", changeDiary);
    // When no request can be built, the call's result is returned and the outputs stay cleared.
    ObjectNameArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    request->name = const_cast<char *>(name);
    // The mask asks only for the parts whose outputs were passed; for example, with only data and
    // imageType given it is 2 | 4 = 6.
    request->number = Bit(checksum, kChecksumBit) | Bit(data, kDataBit) | Bit(imageType, kTypeBit) |
                      Bit(description, kDescriptionBit) | Bit(helpText, kHelpBit) |
                      Bit(owner, kOwnerBit) | Bit(changeDiary, kDiaryBit) |
                      Bit(properties, kPropertiesBit) | Bit(lastChanged, kLastChangedBit);
    GetImageResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    // A zero lastUpdate leaves the timestamp at the 0 it was cleared to.
    if (timestamp != nullptr && reply->lastUpdate != 0) *timestamp = reply->lastUpdate;
    MoveText(reply->checksum, reply->checksumLength, checksum);
    MoveText(reply->imageType, reply->imageTypeLength, imageType);
    MoveText(reply->description, reply->descriptionLength, description);
    MoveText(reply->helpText, reply->helpTextLength, helpText);
    MoveText(reply->changeDiary, reply->changeDiaryLength, changeDiary);
    // The picture's length and bytes pass to the caller, and the reply's copy is emptied so the
    // bytes have one holder.
    if (data != nullptr) {
      *data = KQImageDataStruct{reply->imageData.length, reply->imageData.text};
      reply->imageData = KQCountedString{};
    }
    MoveList(reply->objectProperties, properties);
    if (owner != nullptr) CopyText(owner, sizeof(KQNameType) - 1, reply->owner);
    if (lastChanged != nullptr) CopyText(lastChanged, sizeof(KQNameType) - 1, reply->lastChangedBy);
    return call.MergeStatus();
  });
}

// Owner may be null here, unlike in KQCreateImage; a picture with a count but no bytes is refused.
KQ_API int KQSetImage(KQControlStruct *control, const char *name, const char *newName,
                      KQImageDataStruct *data, const char *imageType, const char *description,
                      const char *helpText, const char *owner, const char *changeDiary,
                      KQPropList *properties, const char *extraText, KQStatusList *status) {
  return api::RunCall<calls::KQSetImage>(control, status, [&](auto &call) {
    checks::TextMeasure measure;
    if (call.Checks(
            [&] { return checks::CheckControlRecord(call.session(), control, status, &measure); },
            [&] { return checks::CheckName(name, false, measure, status); },
            [&] { return checks::CheckName(owner, true, measure, status); },
            [&] { return checks::CheckPropList(properties, true, measure, status); },
            [&] {
              // A count without its bytes would travel as no picture and
              // erase the stored one.
              return data != nullptr && data->numItems != 0 && data->bytes == nullptr
                         ? checks::Fail(status, KQ_ERROR_LIST_ARRAY_MISSING)
                         : 0;
            }))
      return call.result();
    call.Record(name, newName, static_cast<const KQImageDataStruct *>(data), imageType, description,
                helpText, owner, changeDiary, static_cast<const KQPropList *>(properties),
                extraText);
    ImageArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    // A rename happens only when newName is non-empty and differs from name. For example, name "a"
    // with newName "a" leaves kNewNameBit unset, and an empty new name is sent.
    const bool renamed =
        newName != nullptr && newName[0] != '\0' && std::strcmp(newName, name) != 0;
    request->name = const_cast<char *>(name);
    request->givenParts = (renamed ? kNewNameBit : 0u) | Bit(data, kDataBit) |
                          Bit(imageType, kTypeBit) | Bit(description, kDescriptionBit) |
                          Bit(helpText, kHelpBit) | Bit(owner, kOwnerBit) |
                          Bit(changeDiary, kDiaryBit) | Bit(properties, kPropertiesBit);
    // Without a rename the new name goes out as an empty text, and its bit in givenParts stays
    // unset.
    request->newName = Given(renamed ? newName : nullptr);
    request->imageType = Given(imageType);
    request->description = Given(description);
    request->helpText = Given(helpText);
    request->owner = Given(owner);
    request->changeDiary = Given(changeDiary);
    // Only the list header is copied, so the request shares the caller's property items.
    if (properties != nullptr) request->objectProperties = *properties;
    // The check above ensures bytes is non-null whenever the count is non-zero.
    if (data != nullptr) request->imageData = KQCountedString{data->numItems, data->bytes};
    request->extraText = const_cast<char *>(extraText);
    if (call.Send() == nullptr) return call.result();
    return call.MergeStatus();
  });
}

// Creation requires an owner, an image type and a picture with both bytes and a non-zero count.
// That is why the data, type and owner bits are always set in the mask.
KQ_API int KQCreateImage(KQControlStruct *control, const char *name, KQImageDataStruct *data,
                         const char *imageType, const char *description, const char *helpText,
                         const char *owner, const char *changeDiary, KQPropList *properties,
                         const char *extraText, KQStatusList *status) {
  return api::RunCall<calls::KQCreateImage>(control, status, [&](auto &call) {
    checks::TextMeasure measure;
    // Adds an error status with the given number when the fault holds, and returns the result of
    // adding it; otherwise it returns 0.
    auto refuse = [&](bool fault, int number) {
      return fault ? KQAddStatus(status, KQ_MESSAGE_ERROR, number, nullptr) : 0;
    };
    if (call.Checks(
            [&] { return checks::CheckControlRecord(call.session(), control, status, &measure); },
            [&] { return checks::CheckName(name, false, measure, status); },
            [&] { return checks::CheckName(owner, false, measure, status); },
            [&] { return checks::CheckPropList(properties, true, measure, status); },
            [&] {
              return refuse(data == nullptr || data->bytes == nullptr || data->numItems == 0,
                            KQ_ERROR_IMAGE_DATA_MISSING);
            },
            [&] { return refuse(imageType == nullptr, KQ_ERROR_IMAGE_TYPE_MISSING); }))
      return call.result();
    call.Record(name, static_cast<const KQImageDataStruct *>(data), imageType, description,
                helpText, owner, changeDiary, static_cast<const KQPropList *>(properties),
                extraText);
    ImageArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    request->name = const_cast<char *>(name);
    // The bits that are always set add up to 2 | 4 | 32 = 38; the rest follow what was given.
    request->givenParts = kDataBit | kTypeBit | kOwnerBit | Bit(description, kDescriptionBit) |
                          Bit(helpText, kHelpBit) | Bit(changeDiary, kDiaryBit) |
                          Bit(properties, kPropertiesBit);
    // A new image has no new name, so an empty text is sent and kNewNameBit is not set.
    request->newName = Given(nullptr);
    request->imageType = const_cast<char *>(imageType);
    request->description = Given(description);
    request->helpText = Given(helpText);
    request->owner = const_cast<char *>(owner);
    request->changeDiary = Given(changeDiary);
    if (properties != nullptr) request->objectProperties = *properties;
    // data is dereferenced without a null test because the check above refuses a null data or
    // bytes pointer.
    request->imageData = KQCountedString{data->numItems, data->bytes};
    request->extraText = const_cast<char *>(extraText);
    if (call.Send() == nullptr) return call.result();
    return call.MergeStatus();
  });
}

KQ_API int KQDeleteImage(KQControlStruct *control, const char *name, unsigned int deleteFlag,
                         const char *extraText, KQStatusList *status) {
  return api::RunCall<calls::KQDeleteImage>(control, status, [&](auto &call) {
    checks::TextMeasure measure;
    if (call.Checks(
            [&] { return checks::CheckControlRecord(call.session(), control, status, &measure); },
            [&] { return checks::CheckName(name, false, measure, status); }))
      return call.result();
    call.Record(name, deleteFlag, extraText, static_cast<const char *>(nullptr));
    DeleteImageArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    request->name = const_cast<char *>(name);
    // Only the low byte travels.
    request->flag = static_cast<KQBoolean>(deleteFlag & 0xFFu);
    // A null extraText is passed on as it is, unlike the names, which must be given.
    request->text = const_cast<char *>(extraText);
    if (call.Send() == nullptr) return call.result();
    return call.MergeStatus();
  });
}

// Every output list is optional; the lists passed decide the wanted mask, and the pictures come
// back split per image.
KQ_API int KQGetMultipleImages(KQControlStruct *control, KQTimestamp changedSince,
                               KQNameList *names, KQBooleanList *exists, KQNameList *imageNames,
                               KQTextStringList *types, KQTimestampList *timestamps,
                               KQTextStringList *descriptions, KQTextStringList *helpTexts,
                               KQNameList *owners, KQNameList *lastChanged,
                               KQTextStringList *changeDiaries, KQPropListList *properties,
                               KQTextStringList *checksums, KQImageDataList *images,
                               KQStatusList *status) {
  // The outputs are gathered and cleared before the call frame runs, so each list passed starts
  // empty whatever the call's result.
  const MultipleImageOutputs outputs{exists,        imageNames, types,     timestamps,
                                     descriptions,  helpTexts,  owners,    lastChanged,
                                     changeDiaries, properties, checksums, images};
  outputs.Clear();
  // What the results section prints image by image: the requested names,
  // then the outputs in the order of the signature (alive until the call
  // returns, when the section is written).
  const RecordedValue recorded[] = {
      Output("", names),         Output("", exists),     Output("", imageNames),
      Output("", types),         Output("", timestamps), Output("", descriptions),
      Output("", helpTexts),     Output("", owners),     Output("", lastChanged),
      Output("", changeDiaries), Output("", properties), Output("", checksums),
      Output("", images)};
  const SeveralOutputs several{recorded, std::size(recorded)};
  return api::RunCall<calls::KQGetMultipleImages>(control, status, [&](auto &call) {
    checks::TextMeasure measure;
    if (call.Checks(
            [&] { return checks::CheckControlRecord(call.session(), control, status, &measure); },
            [&] { return checks::CheckNameListWhenGiven(names, true, measure, status); }))
      return call.result();
    call.Record(changedSince, static_cast<const KQNameList *>(names));
    call.FrameCore::Print(SeveralObjectsOutput(&several));
    GetMultipleImagesArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    // Only the list header is copied; when names is null, the request keeps the names it was built
    // with.
    if (names != nullptr) request->names = *names;
    request->changedSince = changedSince;
    request->wantedMask = outputs.WantedMask();
    // gathered lives for the rest of this lambda, and its destructor frees the size list once
    // slicing is done.
    GatheredImages gathered;
    // Each chunk of the reply passes through TakeImageChunk. A result at or above KQ_MESSAGE_ERROR
    // is returned as it is.
    const int failed =
        api::ExchangeChunks(call, api::ChunkQueue::kOther,
                            [&](GetMultipleImagesResult &reply, const api::ChunkMarks &) {
                              return TakeImageChunk(reply, outputs, gathered, status);
                            });
    if (failed >= KQ_MESSAGE_ERROR) return failed;
    // After a server error the pictures' bytes are not whole.
    if (FirstStatusType(status) >= KQ_MESSAGE_ERROR) return call.MergeStatus();
    // Slicing runs only when pictures were asked for and bytes arrived; otherwise images keeps the
    // empty list Clear gave it.
    if (images != nullptr && gathered.bytes.size() != 0) {
      const int sliced =
          api::SliceImageData(gathered.bytes.data(), gathered.bytes.size(), gathered.sizes, images);
      // A malformed result gets the text "(image sizes)", because it means the sizes did not add
      // up to the bytes gathered.
      if (sliced != 0)
        return KQAddStatus(status, KQ_MESSAGE_ERROR, sliced,
                           sliced == KQ_ERROR_MALFORMED_TEXT ? "(image sizes)" : nullptr);
    }
    return call.MergeStatus();
  });
}

}  // extern "C"
