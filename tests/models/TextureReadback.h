// Reading textures back from OpenGL for the texture tests.
#ifndef KELTA_TEXTURE_READBACK_H
#define KELTA_TEXTURE_READBACK_H

#include "KeltaImageFixtures.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace kelta_test {

// One mipmap level of a texture as OpenGL holds it: its size, internal
// format and RGBA pixels, row 0 at t = 0.
struct TextureLevel {
  int width = 0;
  int height = 0;
  GLint internalFormat = 0;
  std::vector<unsigned char> rgba;

  const unsigned char* At(int x, int row) const {
    return rgba.data() + (static_cast<std::size_t>(row) * width + x) * 4;
  }
};

inline TextureLevel ReadTexture(GLuint id, int level = 0) {
  TextureLevel t;
  glBindTexture(GL_TEXTURE_2D, id);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &t.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &t.height);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT, &t.internalFormat);
  t.rgba.resize(static_cast<std::size_t>(t.width) * t.height * 4);
  if (!t.rgba.empty()) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
  }
  return t;
}

// Expects a texture level equal to the picture (rows in the same order).
inline void ExpectTextureIs(const TextureLevel& t, const Picture& p, const std::string& where) {
  ASSERT_EQ(t.width, p.width) << where;
  ASSERT_EQ(t.height, p.height) << where;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      for (int c = 0; c < p.channels; ++c)
        ASSERT_EQ(t.At(x, y)[c], p.At(x, y)[c]) << where << " pixel " << x << "," << y << " channel " << c;
}

inline GLint TextureParameter(GLuint id, GLenum pname) {
  GLint v = 0;
  glBindTexture(GL_TEXTURE_2D, id);
  glGetTexParameteriv(GL_TEXTURE_2D, pname, &v);
  return v;
}

// How many texture names fn generated. OpenGL hands out unused names in
// increasing order and these tests delete none, so the names taken before
// and after fn bracket the ones it took.
inline unsigned TextureNamesGeneratedBy(const std::function<void()>& fn) {
  GLuint before = 0, after = 0;
  glGenTextures(1, &before);
  fn();
  glGenTextures(1, &after);
  return after - before - 1;
}

inline bool Near(const unsigned char* got, const std::vector<unsigned char>& want, int tolerance) {
  for (std::size_t c = 0; c < want.size(); ++c)
    if (std::abs(got[c] - want[c]) > tolerance) return false;
  return true;
}

// Pictures of horizontal bands, each `bandRows` rows of one colour, given in
// the order of the texture's rows (t = 0 first).
struct Bands {
  int sourceHeight;
  int bandRows;
  std::vector<std::vector<unsigned char>> colours;
};

// GLU scales sides that are not powers of two, blending rows only where a
// texture row covers two bands. (Give such pictures a height that is no
// power of two either: Mesa's GLU blackens the last row of an image whose
// width alone it scales.) Every texture row that lies wholly inside
// one band must be exactly that band's colour (within the coding
// tolerance) all across: a wrong row length would shift bytes between
// pixels, rows and channels.
inline void ExpectBands(const TextureLevel& t, const Bands& b, int tolerance, const std::string& where) {
  ASSERT_GT(t.height, 0) << where;
  for (int y = 0; y < t.height; ++y) {
    const int first = y * b.sourceHeight / t.height;
    const int last = ((y + 1) * b.sourceHeight - 1) / t.height;
    if (first / b.bandRows != last / b.bandRows) continue;
    const auto& want = b.colours[first / b.bandRows];
    for (int x = 0; x < t.width; ++x)
      ASSERT_TRUE(Near(t.At(x, y), want, tolerance))
          << where << ": texture row " << y << " x " << x << " is " << int(t.At(x, y)[0]) << ","
          << int(t.At(x, y)[1]) << "," << int(t.At(x, y)[2]);
  }
}

// Stored rows for the writers from bands in texture order (`reversed` for a
// format whose first stored row is the top of the picture).
inline Picture BandPicture(int width, const Bands& b, bool reversed) {
  std::vector<std::vector<unsigned char>> rows;
  for (int y = 0; y < b.sourceHeight; ++y) rows.push_back(b.colours[y / b.bandRows]);
  if (reversed) std::reverse(rows.begin(), rows.end());
  return kelta_test::StripedRows(width, b.sourceHeight, rows);
}

}  // namespace kelta_test

#endif
