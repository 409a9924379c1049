// Reading textures back from OpenGL for the texture tests.
#ifndef KELTA_TEXTURE_READBACK_H
#define KELTA_TEXTURE_READBACK_H

#include <GL/gl.h>

#include <functional>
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

}  // namespace kelta_test

#endif
