// Resolving, confining and reading the picture files a model names.
#include "internal/TextureFiles.h"

#include "Kelta_ModelLoaders.h"

#include "internal/FileRead.h"
#include "internal/TexturePath.h"

#include <cstdlib>
#include <memory>

namespace kelta {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path with every symbolic link, "." and ".." resolved; "" when it
// does not exist.
std::string RealPath(const std::string& path) {
  // An empty path stands for the current folder, since realpath fails on an empty string. Given a
  // null buffer, realpath allocates the result, which free must release.
  std::unique_ptr<char, void (*)(void*)> real(::realpath(path.empty() ? "." : path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// Whether a relative name steps up out of its folder somewhere ("..", with
// '/' or '\\' between the parts).
bool ClimbsOut(const std::string& name) {
  // Works on the text alone, so it also serves names with no file behind them. "a/../b.png" goes
  // 1, 0, 1 and stays in; "a/../../b.png" goes 1, 0, -1 and climbs out.
  int depth = 0;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "..") {
      if (--depth < 0) return true;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

// Whether `path` is `folder` or lies below it (both resolved).
bool Inside(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  // The '/' after the prefix is needed: "/m/chair2/x.png" starts with "/m/chair" but lies in
  // another folder. The root is handled above because it already ends with its '/'.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

// Decodes once, left to right: "a%20b" gives "a b", and "%2541" gives "%41". A '%' without two hex
// digits after it is kept as written.
std::string PercentDecoded(const std::string& uri) {
  std::string out;
  out.reserve(uri.size());
  for (std::size_t i = 0; i < uri.size(); ++i) {
    const int high = uri[i] == '%' && i + 2 < uri.size() ? HexDigit(uri[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(uri[i + 2]) : -1;
    if (low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(uri[i]);
    }
  }
  return out;
}

std::string ResolveModelTexture(const std::string& directory, const std::string& name, bool outsideAllowed,
                                std::string* why) {
  const bool absolute = !name.empty() && name[0] == '/';
  if (absolute && !outsideAllowed) {
    *why = "lies outside the model's folder (an absolute path)";
    return std::string();
  }
  // Joined without a separator, so directory must be empty or end with one.
  const std::string found = FindTextureFile(absolute ? name : directory + name);
  if (found.empty()) {
    *why = "not found";
    return std::string();
  }
  // Links are resolved before the comparison, so a link inside the folder that points elsewhere is
  // judged by its target.
  const std::string file = RealPath(found);
  if (outsideAllowed) return file.empty() ? found : file;
  const std::string folder = RealPath(directory);
  if (folder.empty() || file.empty() || !Inside(file, folder)) {
    *why = "lies outside the model's folder (" + (file.empty() ? found : file) + ")";
    return std::string();
  }
  return file;
}

bool TextureNameConfined(const std::string& directory, const std::string& name, std::string* why) {
  if (Kelta_OutsideTexturesAllowed()) return true;
  std::string reason;
  if (!ResolveModelTexture(directory, name, false, &reason).empty()) return true;
  // Compares with the exact text ResolveModelTexture sets for a missing file; the two strings must
  // change together.
  if (reason != "not found") {
    *why = reason;
    return false;
  }
  if (ClimbsOut(name)) {
    *why = "lies outside the model's folder (it climbs out of it with \"..\")";
    return false;
  }
  // A missing file whose name stays within the folder counts as confined; *why is untouched.
  return true;
}

bool ReadPictureFile(const std::string& path, std::uint64_t maxBytes, std::vector<unsigned char>* bytes,
                     std::string* why) {
  bytes->clear();
  ReadableFile file;
  if (!file.Open(path.c_str(), why)) return false;
  // Tested before the resize, so an oversized file never has memory set aside for it.
  if (file.Size() > maxBytes) {
    *why = "too large: " + std::to_string(file.Size()) + " bytes, more than the " + std::to_string(maxBytes) +
           " a picture may have";
    return false;
  }
  bytes->resize(static_cast<std::size_t>(file.Size()));
  std::size_t got = 0;
  if (!file.Read(bytes->data(), bytes->size(), &got, why)) return false;
  // Drops the unfilled tail when fewer bytes were read than the size announced.
  bytes->resize(got);
  return true;
}

}  // namespace kelta
