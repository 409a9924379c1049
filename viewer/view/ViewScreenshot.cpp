// ViewScreenshot: PNG encoding (stb_image_write) and the race-free naming.
#include "ViewScreenshot.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace view {

namespace {

// The most numbers tried: a folder holding 9,999 screenshots is full.
constexpr int kMaxNumber = 9999;

// Encoder callback: `context` is the caller's vector, and each piece goes on its end, so output in
// several pieces stays in order.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// write() may take fewer bytes than asked, so each pass resumes at `done`. A zero return counts as
// failure, since retrying it could loop forever.
bool WriteAll(int fd, const std::vector<unsigned char>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The picture is finished under a temporary name before it gets a number, so a numbered file is
// never half written. `rgb` must hold width * height * 3 bytes, top row first, without row
// padding.
bool WriteScreenshot(const std::vector<unsigned char>& rgb, int width, int height, const std::string& folder,
                     std::string* written, std::string* problem) {
  std::vector<unsigned char> png;
  if (!stbi_write_png_to_func(Append, &png, width, height, 3, rgb.data(), width * 3)) {
    *problem = "cannot encode the screenshot as PNG";
    return false;
  }
  const std::string dir = folder.empty() ? "." : folder;
  // Same folder as the result, because link() cannot cross file systems. mkstemp fills in the X's
  // in place.
  std::string temp = dir + "/.kelta_view-XXXXXX";
  const int fd = mkstemp(&temp[0]);
  if (fd < 0) {
    *problem = "cannot write a screenshot in " + dir + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; the picture gets the usual mode.
  const mode_t mask = umask(0);
  // umask can only be read by setting it, so it is put back at once; a mask of 022 gives mode
  // 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  const bool complete = WriteAll(fd, png) && fsync(fd) == 0;
  // Saved before close() and unlink(), which may change errno.
  const int writeError = errno;
  close(fd);
  if (!complete) {
    unlink(temp.c_str());
    *problem = "cannot write a screenshot in " + dir + ": " + std::strerror(writeError);
    return false;
  }
  // link() refuses a name that exists, so taking a number is atomic.
  for (int number = 1; number <= kMaxNumber; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "kelta_view-%04d.png", number);
    const std::string path = folder.empty() ? std::string(name) : dir + "/" + name;
    if (link(temp.c_str(), path.c_str()) == 0) {
      // Both names now share one file; this drops only the temporary one.
      unlink(temp.c_str());
      *written = path;
      return true;
    }
    // A taken number just moves on to the next; other errors end the search.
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
