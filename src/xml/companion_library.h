// The binding of the XML companion library: loaded on first use and bound by
// name to every function of xml/companion_functions.h, once per process.
//
// Where: "libkqxmlutil81.so" in the folder of the file this library was
// loaded from, else (when that is missing or incomplete) the absolute path
// that the environment variable KQXMLLIBRARY (when set and not empty) or the
// configuration value "XmlLibrary" names. A bare name is never handed to the
// system's library search, and a relative path is ignored, so the current
// folder can never supply the companion.
//
// Thread rules: binding runs under the process-wide XML lock. The functions'
// addresses are stored before the bound flag is set (release), and nothing
// reads them before seeing the flag set (acquire), so a reader that sees the
// flag takes no lock and finds every address in place. A failed attempt
// leaves the binding as it was; the next call tries again from the start.
#ifndef KQ_XML_COMPANION_LIBRARY_H
#define KQ_XML_COMPANION_LIBRARY_H

#include <cstddef>

#include "xml/companion_functions.h"

namespace kq::xml {

inline constexpr char kCompanionLibraryName[] = "libkqxmlutil81.so";
inline constexpr char kCompanionPathVariable[] = "KQXMLLIBRARY";
inline constexpr char kCompanionPathSetting[] = "XmlLibrary";
// Paths at or above this length are not tried.
inline constexpr std::size_t kCompanionPathLimit = 4096;

// Binds the companion unless it is bound: the first candidate file that
// loads and has every function. A file that lacks one is unloaded again and
// the search goes on. Returns 0 when it is bound, else
// KQ_ERROR_XML_COMPANION_UNAVAILABLE: no candidate is a complete companion.
int LoadXMLLibrary();
// True once every function is bound; it stays so for the life of the process.
bool CompanionBound();

// The address of a companion function, for calls made after LoadXMLLibrary
// returned 0 or CompanionBound() returned true.
void *CompanionEntry(CompanionFunction function);
template <CompanionFunction F>
typename CompanionSignature<F>::Type Companion() {
  return reinterpret_cast<typename CompanionSignature<F>::Type>(CompanionEntry(F));
}

// The files tried, in order: candidate 0 lies beside this library, 1 is the
// setting. Writes the path of `candidate` (terminated) and returns true, or
// returns false (buffer emptied) when that candidate names no usable path.
bool CompanionCandidate(int candidate, char *path, std::size_t size);
inline constexpr int kCompanionCandidateCount = 2;

// Tests only: forget the binding (a loaded library stays loaded).
void ForgetCompanionForTesting();

}  // namespace kq::xml

#endif
