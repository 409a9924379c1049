// Where the benchmarks find their models: the real-world models folder and
// the liver viewer's generated models. No OpenGL or toolkit code, so that the
// peers' benchmarks can use it too.
#ifndef KELTA_BENCH_PATHS_H
#define KELTA_BENCH_PATHS_H

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kelta_bench {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;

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
