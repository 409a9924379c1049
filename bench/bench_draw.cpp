// Drawing: one stereo frame of the liver viewer's scene in a real 640 x 480
// GLUT window (double-buffered, depth and stencil) on the X server named by
// DISPLAY, finished with glFinish. tools/run-bench.sh starts a private Xvnc
// for it; the OpenSceneGraph peer (bench_draw_osg) draws the same files in
// a window on the same server in the same run.
//
//   Draw/Floor/empty               the frame with nothing in the graph
//   Draw/Floor/piso                the frame with the floor alone
//   Draw/Builtin/<scene>           the models through Kelta_C3DSLoader
//   Draw/Lib3ds/<scene>            the models through Kelta_C3DSLoader3
//   Draw/Lib3dsNodes/<n>           n box objects through Kelta_C3DSLoader3,
//                                  with the floor: cost per object node
//   Draw/MeshModel/torus_<n>/<closed|open>  a Kelta_MeshModel of the
//                                  assimp benchmarks' torus of n triangles
//                                  (1, 2 and 4 million) in the liver's
//                                  place, lit, marked closed (its hidden
//                                  back faces culled) or not
//   MeshBounds/<n>                 the box of n vertices, which a closed
//                                  mesh's draw walks to judge its culling
//
// Scenes: "liver" (both liver models and the floor, as the viewer shows
// them), and each real-world model without maps in the liver's place.
#include "Bench3DS.h"
#include "BenchSupport.h"
#include "ViewerScene.h"

#include "Kelta_C3DSLoader.h"
#include "Kelta_C3DSLoader3.h"

#include "KeltaPlatform.h"
#include "Kelta_MeshModel.h"
#include "internal/MeshDrawing.h"

#include "BenchMeshes.h"
#ifdef KELTA_BENCH_HAVE_ASSIMP_LOADER
#include "Kelta_CAssimpLoader.h"
#endif

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

Kelta_CGeometricObject* root = nullptr;

template <typename Loader>
void DrawScene(benchmark::State& state, std::vector<std::string> paths) {
  std::vector<Kelta_CObjFromFile*> models;
  for (const std::string& p : paths) {
    Kelta_CObjFromFile* m = kelta_bench::Loaded<Loader>(p);
    if (!m) {
      state.SkipWithError(("cannot load " + p).c_str());
      return;
    }
    models.push_back(m);
  }
  kelta_bench::ViewerScene scene(root, models, true);
  kelta_bench::StereoFrame(root);  // the lib3ds loader compiles its lists here
  for (auto _ : state) kelta_bench::StereoFrame(root);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void DrawWithout(benchmark::State& state, bool withFloor) {
  kelta_bench::ViewerScene scene(root, {}, withFloor);
  kelta_bench::StereoFrame(root);
  for (auto _ : state) kelta_bench::StereoFrame(root);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void DrawNodes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = kelta_bench::ScratchFile("nodes" + std::to_string(n), kelta_bench::NodesModel(n));
  DrawScene<Kelta_C3DSLoader3>(state, {path});
  state.counters["nodes"] = n;
}

// The torus on grid g as one mesh, wound counter-clockwise seen from
// outside, with the normals of its points.
std::unique_ptr<Kelta_MeshModel> TorusModel(const kelta_bench::TorusGrid& g, bool closed) {
  auto model = std::make_unique<Kelta_MeshModel>();
  Kelta_MeshModel::Mesh mesh;
  const std::size_t points = static_cast<std::size_t>(g.around) * g.across;
  mesh.vertices.resize(3 * points);
  for (int i = 0; i < g.around; ++i)
    for (int j = 0; j < g.across; ++j) kelta_bench::TorusPoint(g, i, j, &mesh.vertices[3 * (std::size_t(i) * g.across + j)]);
  // The normal of a cell's corner: across its two edges there.
  mesh.normals.resize(3 * points);
  const auto at = [&](int i, int j) { return &mesh.vertices[3 * ((std::size_t(i) % g.around) * g.across + j % g.across)]; };
  for (int i = 0; i < g.around; ++i)
    for (int j = 0; j < g.across; ++j) {
      const float *p = at(i, j), *a = at(i + 1, j), *b = at(i, j + 1);
      const float u[3] = {a[0] - p[0], a[1] - p[1], a[2] - p[2]}, v[3] = {b[0] - p[0], b[1] - p[1], b[2] - p[2]};
      float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (int k = 0; k < 3; ++k) mesh.normals[3 * (std::size_t(i) * g.across + j) + k] = length > 0 ? -n[k] / length : 0;
    }
  const auto index = [&](int i, int j) {
    return static_cast<std::uint32_t>((std::size_t(i) % g.around) * g.across + j % g.across);
  };
  for (int i = 0; i < g.around; ++i)
    for (int j = 0; j < g.across; ++j) {
      const std::uint32_t a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
      mesh.indices.insert(mesh.indices.end(), {a, d, c, a, c, b});
    }
  mesh.closed = closed;
  model->meshes.push_back(std::move(mesh));
  return model;
}

Kelta_MeshModel* drawnMesh = nullptr;
int DrawMesh(void*) {
  drawnMesh->Draw();
  return 0;
}

void DrawMeshModel(benchmark::State& state, kelta_bench::TorusGrid grid, bool closed) {
  const std::unique_ptr<Kelta_MeshModel> model = TorusModel(grid, closed);
  drawnMesh = model.get();
  // In the liver's place, as ViewerScene puts its models.
  Kelta_CGeometricObject torus("Torus", DrawMesh);
  torus.RotateBy(180, 1, 0, 0);
  torus.RotateBy(-90, 0, 1, 0);
  torus.TranslateBy(0, 100, 0);
  root->AddChild(&torus);
  kelta_bench::StereoFrame(root);
  for (auto _ : state) kelta_bench::StereoFrame(root);
  torus.Remove(nullptr);
  state.counters["triangles"] = static_cast<double>(model->meshes[0].indices.size() / 3);
}

void MeshBounds(benchmark::State& state) {
  const kelta_bench::TorusGrid grid{static_cast<int>(state.range(0) / 1000), 1000};
  const std::unique_ptr<Kelta_MeshModel> model = TorusModel(grid, true);
  const Kelta_MeshModel::Mesh& mesh = model->meshes[0];
  for (auto _ : state) benchmark::DoNotOptimize(kelta::BoundsOf(mesh.vertices.data(), mesh.VertexCount()));
  state.counters["vertices"] = static_cast<double>(mesh.VertexCount());
}

template <typename Loader>
void Add(const std::string& name, const std::vector<std::string>& paths) {
  benchmark::RegisterBenchmark(name.c_str(), DrawScene<Loader>, paths)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  Kelta_KeepFreedHeap();  // as the viewer's start-up does
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "bench_draw: no DISPLAY; tools/run-bench.sh starts a private Xvnc for it\n");
    return 0;
  }
  if (!kelta_bench::OpenWindow(&argc, argv)) {
    std::fprintf(stderr, "bench_draw: the window on %s was never shown\n", display);
    return 1;
  }
  root = Kelta_Init(nullptr);
  init();  // the viewer's fixed OpenGL state

  benchmark::RegisterBenchmark("Draw/Floor/empty", DrawWithout, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Draw/Floor/piso", DrawWithout, true)->Unit(benchmark::kMillisecond);
  const std::string veins = kelta_bench::LiverModel("SomenteVeiasLight.3ds");
  const std::string parenchyma = kelta_bench::LiverModel("SomenteParenquima.3ds");
  if (veins.empty() || parenchyma.empty()) {
    std::fprintf(stderr, "bench_draw: liver models not found: build the liver_models target first\n");
  } else {
    Add<Kelta_C3DSLoader>("Draw/Builtin/liver", {veins, parenchyma});
    Add<Kelta_C3DSLoader3>("Draw/Lib3ds/liver", {veins, parenchyma});
  }
  const std::string shared = kelta_bench::SharedModelsDir();
  if (shared.empty()) {
    std::fprintf(stderr, "bench_draw: real-world models not found (../shared/models/3ds)\n");
  } else {
    for (const char* file : kelta_bench::kRealModels) {
      Add<Kelta_C3DSLoader>(std::string("Draw/Builtin/") + file, {shared + "/" + file});
      Add<Kelta_C3DSLoader3>(std::string("Draw/Lib3ds/") + file, {shared + "/" + file});
    }
  }
#ifdef KELTA_BENCH_HAVE_ASSIMP_LOADER
  // The assimp loader's generated 1 MB models in the liver's place.
  for (const auto& [file, path] : kelta_bench::BenchMeshFiles()) Add<Kelta_CAssimpLoader>("Draw/Assimp/" + file, {path});
#endif
  // The picture benchmarks' sizes: 2 triangles a cell.
  const std::pair<const char*, kelta_bench::TorusGrid> tori[] = {
      {"1000000", {1000, 500}}, {"2000000", {1250, 800}}, {"4000000", {2000, 1000}}};
  for (const auto& [triangles, grid] : tori)
    for (const bool closed : {true, false})
      benchmark::RegisterBenchmark(
          (std::string("Draw/MeshModel/torus_") + triangles + (closed ? "/closed" : "/open")).c_str(), DrawMeshModel,
          grid, closed)
          ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MeshBounds", MeshBounds)
      ->Arg(500000)
      ->Arg(1000000)
      ->Arg(2000000)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Draw/Lib3dsNodes", DrawNodes)
      ->Arg(10)
      ->Arg(100)
      ->Arg(1000)
      ->Unit(benchmark::kMillisecond);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
