// PictureFile: RGB pictures and writing them to JPEG or PNG files, the
// format chosen by the file name's extension, each file written whole or
// not at all. Shared by the command-line tools (kelta_snapshot's pictures,
// kelta_view's screenshots); no OpenGL call in here.
#ifndef KELTA_PICTURE_FILE_H
#define KELTA_PICTURE_FILE_H

#include <cstddef>
#include <string>
#include <vector>

namespace picture {

// Packed RGB pixels, top row first, no padding between rows.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // width * height * 3

  RgbImage() = default;
  RgbImage(int w, int h);  // all black
  unsigned char* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * 3; }
  const unsigned char* Row(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * width * 3;
  }
};

// Reverses the order of the rows in place (glReadPixels gives the bottom
// row first).
void FlipRows(std::vector<unsigned char>* pixels, int bytesPerRow, int height);

enum class Format { Jpeg, Png };

// The format a file name's extension names, in any case: ".jpg" and
// ".jpeg" JPEG, ".png" PNG. False for any other extension or none.
bool FormatFromName(const std::string& path, Format* format);

// The extensions FormatFromName takes, for messages: ".jpg, .jpeg or .png".
const char* FormatNames();

// True when both paths lead to one existing file: the same device and
// inode, so any spelling of the path, a hard link or a symbolic link to it
// all count. False when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// Writes the picture in the format its name's extension names (JPEG at
// `jpegQuality`, 1 to 100, through JpegFile::RGBToJpegFile; PNG lossless)
// into a temporary file beside `path`, then renames it into place. A failed
// write leaves no temporary file and leaves a file already at `path` as it
// was. The new file gets the mode 0666 less the umask. False with *problem
// set ("cannot write 'PATH': REASON") on any failure, an empty picture and
// a name without a known extension included.
bool WritePicture(const RgbImage& picture, const std::string& path, int jpegQuality, std::string* problem);

}  // namespace picture

#endif
