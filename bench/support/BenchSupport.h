// Shared benchmark support: an offscreen OpenGL context made once per
// process, and the model paths of BenchPaths.h.
#ifndef KELTA_BENCH_SUPPORT_H
#define KELTA_BENCH_SUPPORT_H

#include "BenchPaths.h"
#include "KeltaOffscreen.h"

#include <cstdio>
#include <cstdlib>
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

}  // namespace kelta_bench

#endif
