// The library's own folder and loading of companion libraries by file name.
#ifndef KQ_PLATFORM_DYNAMIC_LIBRARY_H
#define KQ_PLATFORM_DYNAMIC_LIBRARY_H

#include <cstddef>

namespace kq::platform {

// Writes the folder of the file this code was loaded from, ending with '/',
// into `buffer` (terminated). Returns false (buffer emptied when size > 0)
// when the path cannot be found or does not fit.
bool OwnDirectory(char *buffer, std::size_t size);

// Opens a library (a path, or a bare name for the system's search). Returns
// an opaque handle, or null. The handle is released with CloseLibrary.
void *OpenLibrary(const char *fileName);
// Closes a handle from OpenLibrary; null is ignored.
void CloseLibrary(void *handle);
// The address of `symbol` in the library, or null.
void *FindSymbol(void *handle, const char *symbol);
// The system's text for the last failure of the three calls above on this
// thread, or the empty text.
const char *LastLibraryError();

}  // namespace kq::platform

#endif
