// ViewScreenshot: the PNG through the programs' picture writer, and the
// race-free naming.
#include "ViewScreenshot.h"

#include "PictureFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace view {

namespace {

// The most numbers tried: a folder holding 9,999 screenshots is full.
constexpr int kMaxNumber = 9999;

}  // namespace

bool WriteScreenshot(const std::vector<unsigned char>& rgb, int width, int height, const std::string& folder,
                     std::string* written, std::string* problem) {
  const std::string dir = folder.empty() ? "." : folder;
  // The picture is written whole under a name of its own first.
  std::string temp = dir + "/.kelta_view-XXXXXX.png";
  const int fd = mkstemps(&temp[0], 4);
  if (fd < 0) {
    *problem = "cannot write a screenshot in " + dir + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  picture::RgbImage image;
  image.width = width;
  image.height = height;
  image.pixels = rgb;
  if (!picture::WritePicture(image, temp, 90, problem)) {
    unlink(temp.c_str());
    return false;
  }
  // A number is claimed by creating its name exclusively (atomic, and
  // possible on every file system, FAT and network shares included); the
  // complete picture then replaces the empty claim in one rename.
  for (int number = 1; number <= kMaxNumber; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "kelta_view-%04d.png", number);
    const std::string path = folder.empty() ? std::string(name) : dir + "/" + name;
    const int claim = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (claim < 0 && errno == EEXIST) continue;
    if (claim >= 0) close(claim);
    if (claim >= 0 && rename(temp.c_str(), path.c_str()) == 0) {
      *written = path;
      return true;
    }
    const int error = errno;
    if (claim >= 0) unlink(path.c_str());
    unlink(temp.c_str());
    *problem = "cannot write " + path + ": " + std::strerror(error);
    return false;
  }
  unlink(temp.c_str());
  *problem = "no free screenshot number left in " + dir;
  return false;
}

}  // namespace view
