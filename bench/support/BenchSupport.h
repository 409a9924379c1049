// Shared benchmark support: an offscreen OpenGL context made once per
// process, the real-world models folder and the liver models.
#ifndef KELTA_BENCH_SUPPORT_H
#define KELTA_BENCH_SUPPORT_H

#include "KeltaOffscreen.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace kelta_bench {

// Makes the process's offscreen context current, creating it on first use;
// ends the process with a message when none can be made.
inline void MakeContextCurrent(int width = 640, int height = 480) {
  static std::unique_ptr<KeltaOffscreenContext> ctx;
  if (!ctx) {
    std::string why;
    ctx = KeltaOffscreenContext::Create(width, height, &why);
    if (!ctx) {
      std::fprintf(stderr, "no offscreen OpenGL context: %s\n", why.c_str());
      std::exit(2);
    }
  }
  ctx->MakeCurrent();
}

// ../shared/models/3ds, or "" when absent.
inline std::string SharedModelsDir() {
  const char* env = std::getenv("KELTA_SHARED_DIR");
  const std::string dir = std::string(env && *env ? env : KELTA_DEFAULT_SHARED_DIR) + "/models/3ds";
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) ? dir : std::string();
}

// The liver viewer's two generated models, written by the build; "" when
// they are not there.
inline std::string LiverModel(const char* file) {
  const std::string p = std::string(KELTA_LIVER_MODELS_DIR) + "/" + file;
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) ? p : std::string();
}

// The real-world models measured: those without texture maps, so that
// loading measures reading the model and not decoding images.
inline const char* const kRealModels[] = {"fels.3ds", "testFormatDetection", "RotatingCube.3DS",
                                          "CameraRollAnimWithChildObject.3ds"};

}  // namespace kelta_bench

#endif
