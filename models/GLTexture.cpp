// Textures from BMP, TGA, JPEG and PNG files, from embedded resources and from
// single colours.
//
// Each loader parses its bytes into plain data first (bounds-checked, sizes
// checked against what the data holds before anything is allocated) and
// only then talks to OpenGL.
#include "GLTexture.h"

#include "Jpegfile.h"
#include "KeltaPlatform.h"
#include "internal/ByteReader.h"
#include "internal/FilePath.h"
#include "internal/FileRead.h"
#include "internal/ImageDecoding.h"
#include "internal/LoaderMessage.h"
#include "internal/TexturePath.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// --- Names -------------------------------------------------------------------------

std::string Lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// A name holding a double quote is cut to its first token between quotes:
// leading quotes are skipped and the name ends before the next one, so a
// name written inside quotes loses them.
std::string CutAtQuotes(const std::string& s) {
  if (!Contains(s, "\"")) return s;
  const std::size_t begin = s.find_first_not_of('"');
  if (begin == std::string::npos) return std::string();
  const std::size_t end = s.find('"', begin);
  return s.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The name with ".jpg" in place of the part of its file name from the first
// '.', or with ".jpg" added when the file name has none. Only the file name
// is looked at, so dots in directories ("../maps/wall.gif") stay.
std::string WithJpgExtension(const std::string& path) {
  const std::size_t fileStart = kelta::BaseNameStart(path);
  const std::size_t dot = path.find('.', fileStart);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ".jpg";
}

char* HeapCopy(const std::string& s) {
  char* copy = new char[s.size() + 1];
  std::memcpy(copy, s.c_str(), s.size() + 1);
  return copy;
}

// The file to open for a texture path; the path itself when nothing matches,
// so that the loaders' messages name what they were given.
std::string PathToOpen(const char* given) {
  const std::string found = kelta::FindTextureFile(given);
  return found.empty() ? std::string(given) : found;
}

// The two lines for a name of none of the three formats.
void ReportUnsupported(const char* name) {
  kelta::LoaderMessage("Texture file: %s\n", Kelta_PrintableText(name).c_str());
  kelta::LoaderMessage("Unsupported texture file format ! Only .BMP, .TGA and .JPG !\n\n");
}

// --- OpenGL ----------------------------------------------------------------------------

// Builds the mipmap chain of the bound texture from the buffer, with the
// unpack alignment already set. Mesa's GLU reads one pixel beyond the image
// when it scales only the height (a width that is a power of two over a
// height that is not, such as 256 x 200), so the buffer gets that much
// zeroed room behind the image first.
void BuildMipmaps(GLint components, int width, int height, GLenum format,
                  std::vector<unsigned char>* pixels) {
  constexpr std::size_t kGluOverread = 4;   // one pixel of up to 4 bytes
  pixels->resize(pixels->size() + kGluOverread, 0);
  gluBuild2DMipmaps(GL_TEXTURE_2D, components, width, height, format, GL_UNSIGNED_BYTE,
                    pixels->data());
}

// Generates and binds a texture name, sets the loaders' filters and builds
// the mipmap chain from tightly packed rows.
unsigned int MakeTexture(GLint components, int width, int height, GLenum format,
                         std::vector<unsigned char> pixels) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  BuildMipmaps(components, width, height, format, &pixels);
  return id;
}

// Copies `count` pixels of `bytesPerPixel` bytes, swapping the first and
// third byte of each (blue-green-red to red-green-blue; alpha stays).
std::vector<unsigned char> SwappedRedBlue(const unsigned char* pixels, std::size_t count,
                                          int bytesPerPixel) {
  std::vector<unsigned char> out(pixels, pixels + count * bytesPerPixel);
  for (std::size_t i = 0; i < out.size(); i += bytesPerPixel) std::swap(out[i], out[i + 2]);
  return out;
}

// True when `count` items of `itemBytes` bytes fit in `available` bytes,
// worked out without forming the product.
bool Fits(std::size_t available, std::size_t itemBytes, std::size_t count) {
  return itemBytes == 0 || count <= available / itemBytes;
}

// --- TGA ------------------------------------------------------------------------------

// An uncompressed true-colour TGA image within its bytes. sizeKnown once the
// 18-byte header passed the fixed-field check; pixels null when refused.
struct TgaView {
  bool sizeKnown = false;
  int width = 0;
  int height = 0;
  int bytesPerPixel = 0;
  const unsigned char* pixels = nullptr;
};

TgaView ParseTga(const unsigned char* data, std::size_t size) {
  // No ID field, no colour map, image type 2, zero colour-map fields
  // and origin: the only form accepted.
  static const unsigned char kFixedFields[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  TgaView view;
  kelta::ByteReader in(data, size);
  unsigned char fixed[12];
  if (!in.read(fixed, sizeof fixed) || std::memcmp(fixed, kFixedFields, sizeof fixed) != 0) return view;
  const std::uint16_t width = in.u16();
  const std::uint16_t height = in.u16();
  const std::uint8_t bits = in.u8();
  in.u8();   // image descriptor: rows are taken in file order whatever it says
  if (!in.ok()) return view;

  view.sizeKnown = true;
  view.width = width;
  view.height = height;
  if (width == 0 || height == 0 || (bits != 24 && bits != 32)) return view;
  const int bytesPerPixel = bits / 8;
  if (!Fits(in.remaining(), static_cast<std::size_t>(width) * bytesPerPixel, height)) return view;
  view.bytesPerPixel = bytesPerPixel;
  view.pixels = data + in.pos();
  return view;
}

// The TGA rules shared by files and resources: the size is taken once the
// header was read, the pixels only when all of them are there.
void LoadTgaBytes(GLTexture* texture, const unsigned char* data, std::size_t size) {
  const TgaView tga = ParseTga(data, size);
  if (tga.sizeKnown) {
    texture->width = tga.width;
    texture->height = tga.height;
  }
  if (!tga.pixels) return;
  std::vector<unsigned char> rgb = SwappedRedBlue(
      tga.pixels, static_cast<std::size_t>(tga.width) * tga.height, tga.bytesPerPixel);
  const GLenum format = tga.bytesPerPixel == 4 ? GL_RGBA : GL_RGB;
  texture->id = MakeTexture(static_cast<GLint>(format), tga.width, tga.height, format, std::move(rgb));
}

// --- Bitmap resources -------------------------------------------------------------------

// A 24-bit device-independent bitmap within its bytes: a BITMAPINFOHEADER
// (or a later, longer version of it), an optional colour table and the
// pixel rows. sizeKnown once the header was read; pixels null when refused.
struct DibView {
  bool sizeKnown = false;
  int width = 0;
  int height = 0;
  std::size_t rowStride = 0;
  const unsigned char* pixels = nullptr;
};

// The pixels start after the header (its own length, biSize) and the colour
// table (biClrUsed entries of 4 bytes, which a 24-bit bitmap may carry as a
// palette hint); rows are padded to multiples of 4 bytes, as Windows stores
// them. Only uncompressed 24-bit bitmaps stored bottom row first (positive
// height) are taken; everything else, and data shorter than the header
// announces, is refused.
DibView ParseDib(const unsigned char* data, std::size_t size) {
  DibView view;
  kelta::ByteReader in(data, size);
  const std::uint32_t headerSize = in.u32();
  const std::int32_t width = in.i32();
  const std::int32_t height = in.i32();
  in.u16();   // planes
  const std::uint16_t bits = in.u16();
  const std::uint32_t compression = in.u32();
  in.skip(12);   // image size, resolution
  const std::uint32_t coloursUsed = in.u32();
  in.u32();   // important colours
  if (!in.ok() || headerSize < 40) return view;

  view.sizeKnown = true;
  view.width = width;
  view.height = height;
  if (width <= 0 || height <= 0 || bits != 24 || compression != 0) return view;
  const std::size_t offset = static_cast<std::size_t>(headerSize) + static_cast<std::size_t>(coloursUsed) * 4;
  if (offset > size) return view;
  const std::size_t packedRow = static_cast<std::size_t>(width) * 3;
  const std::size_t stride = (packedRow + 3) / 4 * 4;
  // The last row needs no padding after it.
  const std::size_t available = size - offset;
  if (available < packedRow || !Fits(available - packedRow, stride, static_cast<std::size_t>(height) - 1))
    return view;
  view.rowStride = stride;
  view.pixels = data + offset;
  return view;
}

}  // namespace

// --- The object ---------------------------------------------------------------------------

GLTexture::GLTexture() : name(nullptr), id(0), width(0), height(0) {}

GLTexture::~GLTexture() { delete[] name; }

GLTexture::GLTexture(GLTexture&& other) noexcept
    : name(std::exchange(other.name, nullptr)),
      id(std::exchange(other.id, 0u)),
      width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0)) {}

GLTexture& GLTexture::operator=(GLTexture&& other) noexcept {
  if (this != &other) {
    delete[] name;
    name = std::exchange(other.name, nullptr);
    id = std::exchange(other.id, 0u);
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
  }
  return *this;
}

void GLTexture::Release() {
  if (id != 0) glDeleteTextures(1, &id);
  id = 0;
}

void GLTexture::Use() {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, id);
}

// --- Choosing a loader ------------------------------------------------------------------------


void GLTexture::Load(char* fileName) {
  if (!fileName) return;
  // The name as given is what is opened first; the lower-cased copy is the
  // texture's identity and decides the format.
  std::string path = CutAtQuotes(fileName);
  delete[] name;
  name = HeapCopy(Lowered(path));
  const std::string lowered = name;

  if (Contains(lowered, ".bmp")) {
    LoadBMP(path.data());
  } else if (Contains(lowered, ".tga")) {
    LoadTGA(path.data());
  } else if (Contains(lowered, ".jpg")) {
    LoadJPG(path.data());
  } else if (Contains(lowered, ".png")) {
    LoadPNG(path.data());
  } else {
    ReportUnsupported(name);
    std::string jpg = WithJpgExtension(path);
    LoadJPG(jpg.data());
  }
}

void GLTexture::LoadFromResource(char* resourceName) {
  if (!resourceName) return;
  delete[] name;
  name = HeapCopy(Lowered(resourceName));
  const std::string lowered = name;

  // Resource names go to the resource loaders: handing them to the file
  // loaders would read files of that name instead.
  if (Contains(lowered, ".bmp"))
    LoadBMPResource(resourceName);
  else if (Contains(lowered, ".tga"))
    LoadTGAResource(resourceName);
  else
    ReportUnsupported(name);
}

// --- File loaders -------------------------------------------------------------------------------

void GLTexture::LoadBMP(char* fileName) {
  const std::string path = PathToOpen(fileName);
  Kelta_BMPImage image;
  if (!Kelta_LoadBMP(path.c_str(), &image)) {
    // Nothing to upload: no texture name is generated, id stays as it was.
    kelta::LoaderMessage("Cannot read BMP file %s\n", Kelta_PrintableText(fileName).c_str());
    return;
  }
  width = image.width;
  height = image.height;
  id = MakeTexture(3, width, height, GL_RGB, std::move(image.pixels));
}

void GLTexture::LoadPNG(char* fileName) {
  std::vector<unsigned char> bytes;
  kelta::DecodedImage image;
  std::string why;
  if (!kelta::ReadFileBytes(PathToOpen(fileName).c_str(), &bytes) ||
      !kelta::DecodeImage(bytes.data(), bytes.size(), &image, &why)) {
    kelta::LoaderMessage("Cannot read PNG file %s\n", Kelta_PrintableText(fileName).c_str());
    return;
  }
  LoadFromPixels(image.pixels.data(), image.width, image.height, image.channels);
}

void GLTexture::LoadTGA(char* fileName) {
  std::vector<unsigned char> bytes;
  if (!kelta::ReadFileBytes(PathToOpen(fileName).c_str(), &bytes)) return;
  LoadTgaBytes(this, bytes.data(), bytes.size());
}

void GLTexture::LoadJPG(char* fileName) {
  glEnable(GL_TEXTURE_2D);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);   // JPEGLoad pads its rows to 4 bytes
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);

  unsigned int w = 0, h = 0;
  const std::unique_ptr<unsigned char[]> decoded(JPEGLoad(PathToOpen(fileName).c_str(), &w, &h));
  if (!decoded) {
    std::printf("Unable to open file '%s'\n", Kelta_PrintableText(fileName).c_str());
    return;
  }
  const std::size_t rowBytes = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
  std::vector<unsigned char> pixels(decoded.get(), decoded.get() + rowBytes * h);
  BuildMipmaps(3, static_cast<GLint>(w), static_cast<GLint>(h), GL_BGR_EXT, &pixels);
}

// --- Resource loaders ----------------------------------------------------------------------------

void GLTexture::LoadBMPResource(char* resourceName) {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  if (!Kelta_FindResource(KELTA_RT_BITMAP, resourceName, &data, &size)) return;
  const DibView dib = ParseDib(data, size);
  if (dib.sizeKnown) {
    width = dib.width;
    height = dib.height;
  }
  if (!dib.pixels) return;

  // The rows in stored order (bottom row first), packed, red-green-blue.
  const std::size_t packedRow = static_cast<std::size_t>(dib.width) * 3;
  std::vector<unsigned char> rgb(packedRow * static_cast<std::size_t>(dib.height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(dib.height); ++y)
    std::memcpy(rgb.data() + y * packedRow, dib.pixels + y * dib.rowStride, packedRow);
  for (std::size_t i = 0; i < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
  id = MakeTexture(3, dib.width, dib.height, GL_RGB, std::move(rgb));
}

void GLTexture::LoadTGAResource(char* resourceName) {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  if (!Kelta_FindResource("TGA", resourceName, &data, &size)) return;
  LoadTgaBytes(this, data, size);
}

// --- Colour ------------------------------------------------------------------------------------------

void GLTexture::BuildColorTexture(unsigned char r, unsigned char g, unsigned char b) {
  id = MakeTexture(3, 2, 2, GL_RGB, {r, g, b, r, g, b, r, g, b, r, g, b});
}

// --- Decoded pixels ------------------------------------------------------------------------------

void GLTexture::LoadFromPixels(const unsigned char* pixels, int w, int h, int channels) {
  if (!pixels || w < 1 || h < 1 || (channels != 3 && channels != 4)) return;
  const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * channels;
  const GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
  width = w;
  height = h;
  id = MakeTexture(static_cast<GLint>(format), w, h, format, std::vector<unsigned char>(pixels, pixels + bytes));
}
