// Shared test support.
#include "KeltaTest.h"

#include "KeltaOffscreen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>

namespace kelta_test {

namespace {

// Gives tests a shared OpenGL context, captured output, redirected child processes and scratch
// files. The holder here stays empty until MakeContextCurrent manages to create the context;
// GLTest::SetUp calls that first and ResetGLState after it, so the state covered there does not
// carry over between tests. Output capture points a file descriptor at a temporary file and puts
// it back, while PrepareExitChild redirects for good, being meant for a process about to end.
std::unique_ptr<KeltaOffscreenContext>& SharedContext() {
  // Never destroyed: tearing the context down at exit unloads the driver,
  // and LeakSanitizer then reports the driver's own remaining allocations as
  // leaks from an unknown module.
  static auto* ctx = new std::unique_ptr<KeltaOffscreenContext>();
  return *ctx;
}

// Resets the state that tests commonly change, so tests in one process do
// not see each other's switches and matrices.
void ResetGLState() {
  glViewport(0, 0, GLTest::kWidth, GLTest::kHeight);
  // GL_MODELVIEW comes last so that it stays the current matrix mode.
  for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
    glMatrixMode(mode);
    GLint depth = 1;
    glGetIntegerv(mode == GL_MODELVIEW    ? GL_MODELVIEW_STACK_DEPTH
                  : mode == GL_PROJECTION ? GL_PROJECTION_STACK_DEPTH
                                          : GL_TEXTURE_STACK_DEPTH,
                  &depth);
    // Stops at depth 1, since popping the last matrix is a stack underflow error.
    for (; depth > 1; --depth) glPopMatrix();
    glLoadIdentity();
  }
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glColor4f(1, 1, 1, 1);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1);
  glClearStencil(0);
  glStencilFunc(GL_ALWAYS, 0, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // Must follow the clear values set above, which it writes into the buffers.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  while (glGetError() != GL_NO_ERROR) {
  }
}

// The flush before the switch sends older buffered text to the real target; the one after `fn`
// moves its text into the temporary file before the descriptor is restored.
std::string CaptureFd(int fd, FILE* stream, const std::function<void()>& fn) {
  std::fflush(stream);
  char name[] = "/tmp/kelta-capture-XXXXXX";
  const int tmp = mkstemp(name);
  if (tmp < 0) return "<capture failed>";
  // The name goes at once; the file itself lasts until its descriptors are closed.
  unlink(name);
  const int saved = dup(fd);
  dup2(tmp, fd);
  fn();
  std::fflush(stream);
  dup2(saved, fd);
  close(saved);
  std::string out;
  // `tmp` shares its file offset with the duplicate written through, so it stands at the end of
  // the output.
  lseek(tmp, 0, SEEK_SET);
  char buf[4096];
  for (ssize_t n; (n = read(tmp, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(tmp);
  return out;
}

}  // namespace

// A failed creation leaves the holder empty, so the next call tries again.
bool MakeContextCurrent(std::string* error) {
  auto& ctx = SharedContext();
  if (!ctx) {
    std::string why;
    ctx = KeltaOffscreenContext::Create(GLTest::kWidth, GLTest::kHeight, &why);
    if (!ctx) {
      if (error) *error = why;
      return false;
    }
  }
  return ctx->MakeCurrent();
}

const char* ContextBackend() {
  const auto& ctx = SharedContext();
  return ctx ? ctx->Backend() : "";
}

void GLTest::SetUp() {
  std::string why;
  // A failed assertion returns from SetUp, so ResetGLState never runs without a current context.
  ASSERT_TRUE(MakeContextCurrent(&why)) << "no offscreen OpenGL context: " << why;
  ResetGLState();
}

std::vector<unsigned char> GLTest::ReadPixels(int x, int y, int w, int h) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glFinish();
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

std::vector<unsigned char> GLTest::PixelAt(int x, int y) { return ReadPixels(x, y, 1, 1); }

// OpenGL returns the matrix column by column: a translation is in elements 12 to 14.
std::vector<float> GLTest::MatrixOf(GLenum which) {
  std::vector<float> m(16);
  glGetFloatv(which, m.data());
  return m;
}

void ExpectNoGLError(const char* where) {
  const GLenum e = glGetError();
  EXPECT_EQ(e, static_cast<GLenum>(GL_NO_ERROR)) << "OpenGL error 0x" << std::hex << e << " at " << where;
}

std::string CaptureStdout(const std::function<void()>& fn) { return CaptureFd(1, stdout, fn); }
std::string CaptureStderr(const std::function<void()>& fn) { return CaptureFd(2, stderr, fn); }

void PrepareExitChild(const Stdin& in) {
  std::fflush(nullptr);
  dup2(2, 1);
  if (in.closed) {
    close(0);
    return;
  }
  int fds[2];
  if (pipe(fds) != 0) return;
  // Nothing reads the pipe yet, so the text must fit its buffer or this write blocks.
  ssize_t ignored = write(fds[1], in.text.data(), in.text.size());
  (void)ignored;
  // With no write end left open, the reader meets end of file after the text.
  close(fds[1]);
  dup2(fds[0], 0);
  close(fds[0]);
}

// Puts a backslash before each special character: "a.b" becomes "^a\.b$".
std::string ExactRegex(const std::string& text) {
  std::string re = "^";
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
    re += c;
  }
  return re + "$";
}

std::string SharedModelsWanted(const char* kind) {
  const char* env = std::getenv("KELTA_SHARED_DIR");
  // An empty variable counts as unset.
  const std::string base = env && *env ? env : KELTA_DEFAULT_SHARED_DIR;
  return std::filesystem::path(base + "/models/" + kind).lexically_normal().string();
}

std::string SharedModelsDir(const char* kind) {
  const std::string dir = SharedModelsWanted(kind);
  std::error_code ec;
  // The error code overload does not throw: a folder that cannot be examined counts as absent.
  return std::filesystem::is_directory(dir, ec) ? dir : std::string();
}

TempDir::TempDir() {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/kelta-test-XXXXXX";
  const char* made = mkdtemp(tmpl);
  path_ = made ? made : "/tmp";
}

TempDir::~TempDir() {
  std::error_code ec;
  // "/tmp" is the constructor's fallback when no folder could be made, and must not be deleted.
  if (path_ != "/tmp") std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::vector<unsigned char>& bytes) const {
  const std::string p = File(name);
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return p;
}

std::string TempDir::Write(const std::string& name, const std::string& text) const {
  return Write(name, std::vector<unsigned char>(text.begin(), text.end()));
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<unsigned char> ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

void ReadWithoutWaiting(const std::string& fifo, const std::function<void()>& read) {
  std::future<void> done = std::async(std::launch::async, read);
  if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return done.get();
  ADD_FAILURE() << "the read of the FIFO " << fifo << " waited for a writer";
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  if (writer >= 0) ::close(writer);
  done.get();
}

}  // namespace kelta_test
