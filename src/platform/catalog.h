// The message catalogue: a catgets catalogue file ("quillon.cat") read by set
// and number.
//
// Where the file is found: a name holding '/' is used as it stands. A bare
// name is looked for, in this order, in the folder the configuration value
// "CatalogDirectory" names; when NLSPATH is set and not empty, along NLSPATH
// (the system's search, with LANG) and nowhere else; otherwise in the data
// folder the library was installed with (named relative to the library's
// own folder), beside the library, and in the system's default places. The
// library's own catalogue is English whatever the locale.
#ifndef KQ_PLATFORM_CATALOG_H
#define KQ_PLATFORM_CATALOG_H

namespace kq::platform {

inline constexpr char kCatalogFileName[] = "quillon.cat";

// Opens a catalogue. Returns a descriptor of 0 or more, or -1 when the file
// cannot be found or read. Safe to call from several threads.
int OpenCatalog(const char *fileName);
// Closes a descriptor from OpenCatalog; -1 and unknown descriptors are ignored.
void CloseCatalog(int descriptor);
// The text of `number` in `set`, or a copy of `defaultText` (the empty text
// when null) when the catalogue has none or the descriptor is not open.
// The caller releases the result with free(); null only when memory runs out.
char *GetCatalogText(int descriptor, int set, int number, const char *defaultText);

}  // namespace kq::platform

#endif
