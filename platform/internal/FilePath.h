// FilePath: splitting a file's path into its folder, base name and
// extension, the one way the toolkit, its components and its programs do
// it. Both '/' and '\' separate folders: models and scene files written on
// Windows name their files with backslashes.
#ifndef KELTA_FILE_PATH_H
#define KELTA_FILE_PATH_H

#include <cstddef>
#include <string>

namespace kelta {

// Where the base name starts: just after the last separator, 0 for none.
std::size_t BaseNameStart(const std::string& path);

// The folder part, its last separator included ("maps/" of "maps/wall.jpg",
// "C:\models\" of "C:\models\liver.3ds"); empty when the path has none.
std::string FolderOf(const std::string& path);

// What follows the folder part ("wall.jpg").
std::string BaseName(const std::string& path);

// What follows the base name's last '.', as written ("jpg", "gz" of
// "scan.nii.gz"); empty when the base name has no '.'.
std::string ExtensionOf(const std::string& path);

}  // namespace kelta

#endif
