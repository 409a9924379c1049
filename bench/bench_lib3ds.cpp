// Frame cost of lib3ds-backed models (Kelta_C3DSLoader3) against their number
// of object nodes. The keyframes are evaluated once, when the model is
// loaded, so a frame is one display-list call per node and grows linearly;
// evaluating the whole file after every node, as each frame once did, makes
// it grow with the square of the node count (the second benchmark).
#include "BenchSupport.h"
#include "Lib3dsFixtures.h"  // the tests' lib3ds node helper

#include "Kelta_C3DSLoader3.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

// A file of `count` small triangles, each its own mesh with an object node
// that places it by one position key.
std::string WriteModel(int count) {
  Lib3dsFile* file = lib3ds_file_new();
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "T%d", i);
    Lib3dsMesh* mesh = lib3ds_mesh_new(name);
    lib3ds_mesh_new_point_list(mesh, 3);
    const float corners[3][3] = {{0, 0, 0}, {0.01f, 0, 0}, {0, 0, 0.01f}};
    for (int p = 0; p < 3; ++p)
      for (int k = 0; k < 3; ++k) mesh->pointL[p].pos[k] = corners[p][k];
    lib3ds_mesh_new_face_list(mesh, 1);
    for (int k = 0; k < 3; ++k) mesh->faceL[0].points[k] = static_cast<Lib3dsWord>(k);
    lib3ds_file_insert_mesh(file, mesh);

    Lib3dsNode* node = lib3ds_test::NewObjectNode(
        name, static_cast<std::uint16_t>(i), LIB3DS_NO_PARENT,
        -0.9f + 1.8f * static_cast<float>(i % 40) / 40, 0,
        -0.9f + 1.8f * static_cast<float>(i / 40 % 40) / 40);
    lib3ds_file_insert_node(file, node);
  }
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kelta-bench-lib3ds-" + std::to_string(count) + ".3ds")).string();
  if (!lib3ds_file_save(file, path.c_str())) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(2);
  }
  lib3ds_file_free(file);
  return path;
}

// One loaded model per node count, kept for the process.
Kelta_C3DSLoader3& Model(int count) {
  static std::map<int, std::unique_ptr<Kelta_C3DSLoader3>> models;
  auto& slot = models[count];
  if (!slot) {
    kelta_bench::MakeContextCurrent();
    std::string path = WriteModel(count);
    slot = std::make_unique<Kelta_C3DSLoader3>();
    if (!slot->Load(&path[0])) std::exit(2);
    std::filesystem::remove(path);
    slot->Render();  // compiles the display lists
    glFinish();
  }
  return *slot;
}

void BM_Frame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Kelta_C3DSLoader3& model = Model(count);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    model.Render();
    glFinish();
  }
  state.SetComplexityN(count);
  // Seconds of frame per object node: flat when the cost is linear.
  state.counters["time_per_node"] = benchmark::Counter(static_cast<double>(count),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_Frame)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

// The same frame with the whole file evaluated after every node.
void BM_FrameEvaluatingPerNode(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Kelta_C3DSLoader3& model = Model(count);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    model.Render();
    for (int i = 0; i < count; ++i) lib3ds_file_eval(model.file, 0);
    glFinish();
  }
  state.SetComplexityN(count);
}
BENCHMARK(BM_FrameEvaluatingPerNode)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oNSquared);

}  // namespace

BENCHMARK_MAIN();
