// FilePath: folder, base name and extension of a path.
#include "internal/FilePath.h"

namespace kelta {

// Splits a path at its last slash or backslash. The folder keeps that separator, and a dot before
// it starts no extension: "a.b/c" gives "a.b/", "c" and an empty extension.
std::size_t BaseNameStart(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string FolderOf(const std::string& path) { return path.substr(0, BaseNameStart(path)); }

std::string BaseName(const std::string& path) { return path.substr(BaseNameStart(path)); }

std::string ExtensionOf(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  return dot == std::string::npos || dot < BaseNameStart(path) ? std::string() : path.substr(dot + 1);
}

}  // namespace kelta
