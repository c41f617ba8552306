// Menu files on this client's disk, read only from under the menu folder
// (the "MenuFolder" setting, by default the current working directory): a
// menu definition comes from a server, so the file it names is taken as a
// name inside that folder and never leads the library elsewhere.
#ifndef KQ_API_MENUS_MENU_FOLDER_H
#define KQ_API_MENUS_MENU_FOLDER_H

#include <cstddef>
#include <string>

namespace kq::api {

// Reads the regular file `name` (relative to `folder`, or absolute and
// inside it) into `text`. Returns 0, or the errno value of the failure:
// EACCES for a name that resolves outside the folder (through "..", an
// absolute path elsewhere or a symbolic link), EISDIR and the like for what
// is not a regular file, EFBIG for a file of more than `limit` bytes (its
// size, or the bytes read when it grew past the limit, in `*size`), else
// what opening or reading reported. Nothing is kept of a file refused.
int ReadMenuFolderFile(const std::string &folder, const std::string &name, std::size_t limit,
                       std::string *text, std::size_t *size);

}  // namespace kq::api

#endif
