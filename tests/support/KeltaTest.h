// Shared test support: an offscreen OpenGL context per test, captured
// standard output, child processes for paths that end the program, the
// real-world models folder and scratch folders.
#ifndef KELTA_TEST_H
#define KELTA_TEST_H

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// KELTA_TEST_ASAN: defined in builds with AddressSanitizer, whose allocator
// stands in for the C library's (heap figures and settings differ there).
#if defined(__SANITIZE_ADDRESS__)
#define KELTA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELTA_TEST_ASAN 1
#endif
#endif

namespace kelta_test {

// --- OpenGL -----------------------------------------------------------------

// A fixture with a real offscreen OpenGL context (24-bit depth, 8-bit
// stencil, compatibility profile) of kWidth x kHeight, made current in
// SetUp. One context per process, so every test in a binary shares it; the
// fixture resets the matrix stacks, the viewport and the usual switches.
class GLTest : public ::testing::Test {
public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

protected:
  void SetUp() override;

  // RGBA pixels of the rectangle, bottom row first (glReadPixels order).
  std::vector<unsigned char> ReadPixels(int x, int y, int w, int h);
  // One pixel's RGBA.
  std::vector<unsigned char> PixelAt(int x, int y);
  // The top of the current matrix stack of `mode` (GL_MODELVIEW_MATRIX etc.).
  std::vector<float> MatrixOf(GLenum which);
};

// Makes the shared context current (creating it on first use); fails the
// test with the reason when no context can be made. Usable in child
// processes and outside the fixture.
bool MakeContextCurrent(std::string* error = nullptr);
// "EGL" or "OSMesa" once the shared context exists, else "".
const char* ContextBackend();

// Expect every GL error flag to be clear.
void ExpectNoGLError(const char* where);

// --- Output -----------------------------------------------------------------

// Runs fn with standard output captured (C stdio and fd 1) and returns it.
std::string CaptureStdout(const std::function<void()>& fn);
// The same for standard error.
std::string CaptureStderr(const std::function<void()>& fn);

// --- Paths that end the program ----------------------------------------------

// Standard input of a program-ending statement: closed, or given text.
struct Stdin {
  static Stdin Closed() { return Stdin{true, ""}; }
  static Stdin Text(std::string t) { return Stdin{false, std::move(t)}; }
  bool closed;
  std::string text;
};

// Inside a death-test child: route standard output to the stream that gtest
// reads (stderr) and set up standard input.
void PrepareExitChild(const Stdin& in);
// A regular expression matching exactly `text` and nothing else.
std::string ExactRegex(const std::string& text);

// --- Files --------------------------------------------------------------------

// A real-world models folder, ../shared/models/<kind> ("3ds" by default;
// "other" holds OBJ, STL, PLY, OFF and glTF files), or "" when absent.
std::string SharedModelsDir(const char* kind = "3ds");
// The folder SharedModelsDir looks for, present or not: <KELTA_SHARED_DIR
// from the environment, else the one the build was configured with>/models/<kind>.
std::string SharedModelsWanted(const char* kind = "3ds");

// A scratch folder, removed with everything in it when the object dies.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Writes bytes to File(name) and returns its path.
  std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) const;
  std::string Write(const std::string& name, const std::string& text) const;

private:
  std::string path_;
};

std::vector<unsigned char> ReadFileBytes(const std::string& path);

// Makes a FIFO at `path`; false when the file system has none.
bool MakeFifo(const std::string& path);

// Calls read, which is given the FIFO at `fifo`, on a thread of its own. A
// read that still waits after ten seconds (for a writer, or for data) fails
// the test and is then let go by a writer that opens the FIFO and closes it.
void ReadWithoutWaiting(const std::string& fifo, const std::function<void()>& read);

}  // namespace kelta_test

// Skips the test, with a clear message naming the folder looked for, when
// ../shared/models/3ds is absent.
#define KELTA_REQUIRE_SHARED_MODELS(dirVar)                                                      \
  const std::string dirVar = ::kelta_test::SharedModelsDir();                                    \
  if (dirVar.empty())                                                                            \
  GTEST_SKIP() << "real-world models not found (" << ::kelta_test::SharedModelsWanted()         \
               << " is absent); set KELTA_SHARED_DIR to the folder holding models/3ds"

// Expects `statement` to end the program with exit status `code`, having
// written exactly `text` to standard output. Death tests re-run the test
// binary (threadsafe style), so the child makes its own OpenGL context in
// the fixture's SetUp; a statement that returns ends the child with 0.
#define KELTA_EXPECT_EXIT(statement, code, text, stdinSetup)                       \
  EXPECT_EXIT(                                                                     \
      {                                                                            \
        ::kelta_test::PrepareExitChild(stdinSetup);                                \
        statement;                                                                 \
        std::fflush(stdout);                                                       \
        std::exit(0);                                                              \
      },                                                                           \
      ::testing::ExitedWithCode(code), ::kelta_test::ExactRegex(text))

#endif
