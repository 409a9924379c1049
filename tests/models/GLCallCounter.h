// GLCallCounter: counts the calls a test program makes to the OpenGL
// functions that drawing a 3DS model uses, and passes every call on to the
// real OpenGL; glDrawElements also records which client-side arrays were
// enabled at each call (DrawCallArrays).
//
// The functions below are defined in the test program itself, so the
// toolkit's calls (linked statically into the program) bind to them; each
// forwards to the next definition in the library search order, the one the
// call would otherwise have reached. Include this header in exactly one
// source file of a test program.
#ifndef KELTA_GL_CALL_COUNTER_H
#define KELTA_GL_CALL_COUNTER_H

#include <GL/gl.h>

#include <dlfcn.h>

#include <map>
#include <string>
#include <vector>

namespace kelta_test {

inline std::map<std::string, int>& GLCalls() {
  static std::map<std::string, int> calls;
  return calls;
}

inline int GLCallTotal() {
  int total = 0;
  for (const auto& c : GLCalls()) total += c.second;
  return total;
}

template <typename Fn>
Fn NextGLFunction(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The client-side arrays enabled when a glDrawElements call was made.
struct ArraysAtDraw {
  bool vertices, normals, texCoords;
};

inline std::vector<ArraysAtDraw>& DrawCallArrays() {
  static std::vector<ArraysAtDraw> draws;
  return draws;
}

}  // namespace kelta_test

#define KELTA_COUNTED_GL(name, params, args)                                              \
  extern "C" void name params {                                                           \
    static const auto real = kelta_test::NextGLFunction<void(*) params>(#name);           \
    ++kelta_test::GLCalls()[#name];                                                       \
    real args;                                                                            \
  }

KELTA_COUNTED_GL(glEnableClientState, (GLenum a), (a))
KELTA_COUNTED_GL(glDisableClientState, (GLenum a), (a))
KELTA_COUNTED_GL(glVertexPointer, (GLint a, GLenum b, GLsizei c, const GLvoid* d), (a, b, c, d))
KELTA_COUNTED_GL(glNormalPointer, (GLenum a, GLsizei b, const GLvoid* c), (a, b, c))
KELTA_COUNTED_GL(glTexCoordPointer, (GLint a, GLenum b, GLsizei c, const GLvoid* d), (a, b, c, d))
extern "C" void glDrawElements(GLenum a, GLsizei b, GLenum c, const GLvoid* d) {
  static const auto real = kelta_test::NextGLFunction<void (*)(GLenum, GLsizei, GLenum, const GLvoid*)>("glDrawElements");
  ++kelta_test::GLCalls()["glDrawElements"];
  kelta_test::DrawCallArrays().push_back({glIsEnabled(GL_VERTEX_ARRAY) == GL_TRUE, glIsEnabled(GL_NORMAL_ARRAY) == GL_TRUE,
                                          glIsEnabled(GL_TEXTURE_COORD_ARRAY) == GL_TRUE});
  real(a, b, c, d);
}
KELTA_COUNTED_GL(glEnable, (GLenum a), (a))
KELTA_COUNTED_GL(glDisable, (GLenum a), (a))
KELTA_COUNTED_GL(glBindTexture, (GLenum a, GLuint b), (a, b))
KELTA_COUNTED_GL(glColor3f, (GLfloat a, GLfloat b, GLfloat c), (a, b, c))
KELTA_COUNTED_GL(glColor4f, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d))
KELTA_COUNTED_GL(glBegin, (GLenum a), (a))
KELTA_COUNTED_GL(glEnd, (void), ())
KELTA_COUNTED_GL(glVertex3f, (GLfloat a, GLfloat b, GLfloat c), (a, b, c))
KELTA_COUNTED_GL(glVertex3fv, (const GLfloat* a), (a))

#undef KELTA_COUNTED_GL

#endif
