// FuzzSupport: the shared offscreen context and scratch files of a harness.
#include "FuzzSupport.h"

#include "KeltaOffscreen.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace kelta_fuzz {

void EnsureContext() {
  static KeltaOffscreenContext* context = nullptr;  // never destroyed, see the header
  if (context) {
    context->MakeCurrent();
    return;
  }
  // One rasteriser thread: the harnesses draw tiny pictures, for which
  // llvmpipe's thread pool costs more in hand-offs than it gains, and the
  // machine's other cores go to the other harnesses.
  setenv("LP_NUM_THREADS", "0", 0);
  std::string error;
  context = KeltaOffscreenContext::Create(64, 64, &error).release();
  if (!context) {
    std::fprintf(stderr, "kelta-fuzz: no offscreen OpenGL context: %s\n", error.c_str());
    std::abort();
  }
}

namespace {

struct Scratch {
  Scratch() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    path = (base / ("kelta-fuzz-" + std::to_string(getpid()))).string();
    fs::create_directories(path, ec);
    if (ec) {
      std::fprintf(stderr, "kelta-fuzz: cannot create %s: %s\n", path.c_str(), ec.message().c_str());
      std::abort();
    }
  }
  // Left behind when the process dies of a finding, which is when the
  // inputs in it are worth a look.
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

}  // namespace

const std::string& ScratchDir() {
  static Scratch scratch;
  return scratch.path;
}

std::string WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchDir() + "/" + name;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f || (size && std::fwrite(data, 1, size, f.get()) != size)) {
    std::fprintf(stderr, "kelta-fuzz: cannot write %s\n", path.c_str());
    std::abort();
  }
  return path;
}

std::uint32_t U16At(const std::uint8_t* data, std::size_t size, std::size_t at) {
  if (size < 2 || at > size - 2) return 0;
  return static_cast<std::uint32_t>(data[at] | (data[at + 1] << 8));
}

std::uint32_t U32At(const std::uint8_t* data, std::size_t size, std::size_t at) {
  if (size < 4 || at > size - 4) return 0;
  return U16At(data, size, at) | (U16At(data, size, at + 2) << 16);
}

void Fail(const char* harness, const char* what) {
  std::fprintf(stderr, "kelta-fuzz %s: broken promise: %s\n", harness, what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace kelta_fuzz
