// PictureFile: encoding a picture and putting its file into place.
#include "PictureFile.h"

#include "Jpegfile.h"
#include "OptionValues.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace picture {

namespace {

using options::Quoted;


// The result is false in every case, so callers can report and fail in one return statement.
bool Refuse(const std::string& path, const std::string& reason, std::string* problem) {
  *problem = "cannot write " + Quoted(path) + ": " + reason;
  return false;
}

// Writes all of `bytes` to the open file.
bool WriteAll(int fd, const std::vector<unsigned char>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than it is offered, so each round continues from what has been
    // accepted so far.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too; otherwise the loop could spin without progress.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The callback for stb_image_write: context is the vector that EncodeInto passes along, and each
// block of output is added at its end.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Encodes the picture into the open temporary file `fd` (named `temp`),
// syncs it to the disk and closes it. False with errno set, or with
// *reason set when the failure has no errno.
bool EncodeInto(const RgbImage& picture, Format format, int quality, int fd, const char* temp,
                std::string* reason) {
  // The PNG is built completely in memory first, so an encoder failure is known before a byte
  // reaches the file.
  if (format == Format::Png) {
    std::vector<unsigned char> png;
    if (!stbi_write_png_to_func(AppendBytes, &png, picture.width, picture.height, 3, picture.pixels.data(),
                                picture.width * 3)) {
      close(fd);
      *reason = "the PNG encoder failed";
      return false;
    }
    const bool written = WriteAll(fd, png) && fsync(fd) == 0;
    // Saved because the close below may overwrite the errno of a failed write or fsync.
    const int error = errno;
    // close stands first in the condition so that it runs even when the write failed. Its own
    // failure counts as well, since a write error may be reported only then.
    if (close(fd) != 0 || !written) {
      if (!written) errno = error;
      return false;
    }
    return true;
  }
  // JpegFile writes through its own stream, which it opens by name.
  close(fd);
  if (!JpegFile::RGBToJpegFile(temp, picture.pixels.data(),
                               static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height), 1,
                               quality)) {
    *reason = "the JPEG writer failed (its message is on standard output)";
    return false;
  }
  // The writer's stream is gone by now, so the file is opened again just to sync it. fsync works
  // on the file rather than on one descriptor's writes, so read-only access is enough.
  const int again = open(temp, O_RDONLY);
  if (again < 0) return false;
  const bool synced = fsync(again) == 0;
  close(again);
  return synced;
}

}  // namespace

// The cast comes first so the product is computed in size_t: 40000 x 40000 x 3 is 4.8 billion,
// beyond a 32-bit int.
RgbImage::RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3, 0) {}

void FlipRows(std::vector<unsigned char>* pixels, int bytesPerRow, int height) {
  auto row = [&](int y) { return pixels->begin() + static_cast<std::ptrdiff_t>(y) * bytesPerRow; };
  // With 5 rows this swaps 0 with 4 and 1 with 3, and row 2 stays. A height of 0 or 1 swaps
  // nothing.
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(row(top), row(top) + bytesPerRow, row(bottom));
}

bool FormatFromName(const std::string& path, Format* format) {
  // Only the last extension counts, dot included, so "scan.old.PNG" gives ".png" once lowered. A
  // file named just ".png" has no extension by std::filesystem's rules and is refused.
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".jpg" || ext == ".jpeg")
    *format = Format::Jpeg;
  else if (ext == ".png")
    *format = Format::Png;
  else
    return false;
  return true;
}

const char* FormatNames() { return ".jpg, .jpeg or .png"; }

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool WritePicture(const RgbImage& picture, const std::string& path, int jpegQuality, std::string* problem) {
  Format format = Format::Jpeg;
  if (!FormatFromName(path, &format))
    return Refuse(path, std::string("the name does not end in ") + FormatNames(), problem);
  // The encoders read width * height * 3 bytes through a bare pointer, so the buffer must have
  // exactly that size.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 3)
    return Refuse(path, "the picture is empty", problem);

  // The temporary file shares the target's directory because rename cannot move a file across file
  // systems. mkstemp overwrites the six X's in place, so temp holds the real name afterwards.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(&temp[0]);
  if (fd < 0) return Refuse(path, std::strerror(errno), problem);
  // mkstemp makes the file private; the picture gets the usual mode.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  std::string reason;
  errno = 0;
  bool ok = EncodeInto(picture, format, jpegQuality, fd, temp.c_str(), &reason);
  // rename replaces an existing file in one step, and it runs only after the new contents are
  // synced.
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    // Kept before remove, which may change errno. A reason given by EncodeInto takes precedence
    // over it.
    const int error = errno;
    std::remove(temp.c_str());
    return Refuse(path, reason.empty() ? std::strerror(error) : reason, problem);
  }
  return true;
}

}  // namespace picture
