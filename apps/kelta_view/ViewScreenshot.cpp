// ViewScreenshot: the PNG through the programs' picture writer, and the
// race-free naming.
#include "ViewScreenshot.h"

#include "PictureFile.h"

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
  // link() refuses a name that exists, so taking a number is atomic.
  for (int number = 1; number <= kMaxNumber; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "kelta_view-%04d.png", number);
    const std::string path = folder.empty() ? std::string(name) : dir + "/" + name;
    if (link(temp.c_str(), path.c_str()) == 0) {
      unlink(temp.c_str());
      *written = path;
      return true;
    }
    if (errno != EEXIST) {
      const int error = errno;
      unlink(temp.c_str());
      *problem = "cannot write " + path + ": " + std::strerror(error);
      return false;
    }
  }
  unlink(temp.c_str());
  *problem = "no free screenshot number left in " + dir;
  return false;
}

}  // namespace view
