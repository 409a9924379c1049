// The test harness itself: the offscreen context has the buffers the toolkit
// relies on, draws and reads back pixels, and KELTA_EXPECT_EXIT checks exit
// codes and output, with standard input given or closed.
#include "KeltaTest.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

using kelta_test::Stdin;

class HarnessGL : public kelta_test::GLTest {};

TEST_F(HarnessGL, ContextHasDepthStencilAndCompatibilityStacks) {
  GLint depthBits = 0, stencilBits = 0, maxModelview = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &maxModelview);
  EXPECT_GE(depthBits, 24);
  EXPECT_EQ(stencilBits, 8);
  EXPECT_GE(maxModelview, 32);
  kelta_test::ExpectNoGLError("glGetIntegerv");
}

// EGL comes first; KELTA_OFFSCREEN=osmesa skips it. The ctest test
// harness_on_osmesa runs this file's GL cases again that way.
TEST_F(HarnessGL, ContextComesFromTheBackendAskedFor) {
  const char* forced = std::getenv("KELTA_OFFSCREEN");
  const bool osmesa = forced && std::string(forced) == "osmesa";
  EXPECT_STREQ(kelta_test::ContextBackend(), osmesa ? "OSMesa" : "EGL");
}

TEST_F(HarnessGL, DrawsAndReadsBackPixels) {
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(0, 1, 0);
  glBegin(GL_QUADS);   // left half green, in the identity projection
  glVertex2f(-1, -1);
  glVertex2f(0, -1);
  glVertex2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
  const auto left = PixelAt(10, 240);
  const auto right = PixelAt(630, 240);
  EXPECT_EQ(left, (std::vector<unsigned char>{0, 255, 0, 255}));
  EXPECT_EQ(right, (std::vector<unsigned char>{255, 0, 0, 255}));
}

TEST_F(HarnessGL, StencilMasksDrawing) {
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 1);
  glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glRectf(-1, -1, 0, 1);   // mark the left half
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilFunc(GL_EQUAL, 1, 1);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glColor3f(1, 1, 1);
  glRectf(-1, -1, 1, 1);
  EXPECT_EQ(PixelAt(10, 10)[0], 255);
  EXPECT_EQ(PixelAt(630, 10)[0], 0);
}

TEST(Harness, ExitIsCheckedWithExactOutput) {
  KELTA_EXPECT_EXIT(
      {
        std::printf("before exit (1+1)\n");
        std::exit(3);
      },
      3, "before exit (1+1)\n", Stdin::Closed());
}

TEST(Harness, ExitChildGetsStdinTextOrClosed) {
  auto readOne = [] {
    const int c = std::getchar();
    std::printf("%d", c);
    std::exit(1);
  };
  KELTA_EXPECT_EXIT(readOne(), 1, "120", Stdin::Text("x"));
  KELTA_EXPECT_EXIT(readOne(), 1, "-1", Stdin::Closed());
}

TEST_F(HarnessGL, ExitChildHasItsOwnContext) {
  KELTA_EXPECT_EXIT(
      {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        const auto px = PixelAt(0, 0);
        std::printf("%d %d %d", px[0], px[1], px[2]);
        std::exit(1);
      },
      1, "0 0 255", Stdin::Closed());
}

TEST(Harness, CaptureStdoutSeesPrintf) {
  EXPECT_EQ(kelta_test::CaptureStdout([] { std::printf("a%dc", 2); }), "a2c");
}
