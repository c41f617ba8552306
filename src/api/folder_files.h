// Files on this client's disk that a server's definition names, opened only
// from under a folder the caller configures: the name is taken inside that
// folder, and one that resolves outside it (an absolute path elsewhere, a
// ".." that climbs out, a symbolic link that leads out) is not opened.
#ifndef KQ_API_FOLDER_FILES_H
#define KQ_API_FOLDER_FILES_H

#include <string>

namespace kq::api {

// Opens the regular file `name` (relative to `folder`, or absolute and
// inside it) for reading: 0 with the descriptor in `*fd` (the caller's, to
// close), or the errno value of the failure: EACCES for a name that
// resolves outside the folder, EISDIR and the like for what is not a
// regular file, else what resolving or opening reported.
int OpenInsideFolder(const std::string &folder, const std::string &name, int *fd);

}  // namespace kq::api

#endif
