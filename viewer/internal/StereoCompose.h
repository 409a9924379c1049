// StereoCompose: what the stereo-mode layer composes frames with. Each
// eye's picture is copied from the frame into a texture, and a program
// draws the frame from the textures: anaglyph-dubois mixes two full
// pictures by Dubois' matrices; the half-size interlaced frames interleave
// two half pictures, stacked in one texture, row by row or column by
// column. Also the small OpenGL state guards the layer uses.
//
// Everything needs the context the objects were made in to be current.
#ifndef KELTA_STEREO_COMPOSE_H
#define KELTA_STEREO_COMPOSE_H

#include <GL/gl.h>

#include <string>
#include <vector>

namespace kelta {

// Pushes OpenGL attribute groups for the lifetime of the object.
class AttribScope {
public:
  explicit AttribScope(GLbitfield bits) { glPushAttrib(bits); }
  ~AttribScope() { glPopAttrib(); }
  AttribScope(const AttribScope&) = delete;
  AttribScope& operator=(const AttribScope&) = delete;
};

// The text of a failed compile or link: the driver's info log, or a note
// that the driver gave none.
std::string DescribeInfoLog(const char* log);

// Keeps the current program, the pixel-unpack buffer and the client pixel
// store, and sets them to no program, no buffer and tightly packed bytes,
// so that the layer's own drawing and uploads read plain client memory.
class PlainPixelScope {
public:
  PlainPixelScope();
  ~PlainPixelScope();
  PlainPixelScope(const PlainPixelScope&) = delete;
  PlainPixelScope& operator=(const PlainPixelScope&) = delete;

private:
  GLint program_ = 0;
  GLint unpack_ = 0;
};

// Keeps the active texture unit, the 2D texture bound on every unit (the
// composer binds on units 0 and 1, and on whichever unit is active when it
// copies a picture) and every unit's level-of-detail bias, and puts them
// back when it dies. glPopAttrib(GL_TEXTURE_BIT) is not used for
// this: Mesa's resets a unit's bias once a texture was bound in between.
class TextureUnitsScope {
public:
  TextureUnitsScope();
  ~TextureUnitsScope();
  TextureUnitsScope(const TextureUnitsScope&) = delete;
  TextureUnitsScope& operator=(const TextureUnitsScope&) = delete;

  // The number of fixed-function texture units.
  int Units() const { return static_cast<int>(biases_.size()); }

private:
  GLint active_ = 0;
  std::vector<GLint> bound_;
  std::vector<GLfloat> biases_;
};

class StereoComposer {
public:
  enum class Program { Dubois, Interleave };

  StereoComposer() = default;
  ~StereoComposer();
  StereoComposer(const StereoComposer&) = delete;
  StereoComposer& operator=(const StereoComposer&) = delete;

  // Makes the program (once): true, or false with *why.
  bool Build(Program program, std::string* why);

  // Makes the two textures width x height (kept while the size stays) for
  // the frame whose lower-left pixel is (x, y) in the drawable.
  void Size(int x, int y, int width, int height);

  // Copies the frame's rectangle of the buffer being drawn into texture
  // `slot` (0 or 1).
  void Grab(int slot);

  // Draws over the whole frame Dubois' mix of the pictures in textures 0
  // (left eye) and 1 (right eye).
  void ComposeDubois();

  // Draws over the whole frame the interleaving of texture 0, which holds
  // the left eye's half picture in its first `leftCount` rows (columns when
  // `alongX`) and the right eye's after it. Frame row i (from the bottom;
  // column from the left) shows the right eye when i % 2 == rightParity,
  // from its row i / 2 of that eye's part.
  void ComposeInterleaved(bool alongX, int rightParity, int leftCount);

private:
  void DrawFrameQuad(GLuint program, int textures);

  GLuint dubois_ = 0;
  GLuint interleave_ = 0;
  GLuint eyes_[2] = {0, 0};
  int x_ = 0;
  int y_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace kelta

#endif
