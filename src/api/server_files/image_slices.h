// The picture data of several images: a server sends the bytes of all the
// images asked for as one stream (cut into the chunks of its reply) and a
// list of each image's size. The sizes come from the server too, so they
// are checked against the bytes that arrived before any image is cut out.
#ifndef KQ_API_SERVER_FILES_IMAGE_SLICES_H
#define KQ_API_SERVER_FILES_IMAGE_SLICES_H

#include <cstddef>

#include "kq/wire_types.h"

namespace kq::api {

// Cuts `bytes` into one image per size, in order, into `out` (overwritten;
// the caller's then, released with FreeKQImageDataList). An image of size 0
// has no bytes (NULL). Returns 0; 402 when the sizes do not add up to the
// bytes exactly (nothing is cut); 154 when memory runs out (`out` empty).
int SliceImageData(const char *bytes, std::size_t size, const KQUnsignedIntList &sizes,
                   KQImageDataList *out);

// The text lists of several images: the reply's counted texts become the
// caller's list of texts (the reply's list is left empty). 0, or 154 when
// memory runs out (the reply's texts are then released).
int UnwrapImageList(KQTextStringList *out, KQCountedStringList *in);

}  // namespace kq::api

#endif
