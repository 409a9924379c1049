// The programs' framing measuring what a graph draws (framing::DrawnVertices),
// on the ten-grid 3DS model of the start-up benchmark (10.5 MB: ten objects
// of 33,124 vertices and 65,522 triangles) read by the built-in reader,
// below a node that is moved, turned and scaled, in a current context.
//
//   Framing/Arrays/grid_10x65522     the reader's model measured from its
//                                    arrays, as kelta_view and
//                                    kelta_snapshot frame it
//   Framing/Feedback/grid_10x65522   the same model drawn through a file
//                                    object the framing does not know,
//                                    measured in OpenGL's feedback mode
//
// Counter: points, the vertices measured. The peer, OpenSceneGraph's
// bounds of the same file, is in bench_framing_osg.
#include "Bench3DS.h"
#include "BenchSupport.h"

#include "Framing.h"
#include "Kelta_C3DSLoader.h"
#include "Kelta_CGeometricObject.h"
#include "Kelta_Init.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Draws through the loader's Render, unknown to the framing's fast path.
class Forwarding : public Kelta_CObjFromFile {
public:
  explicit Forwarding(Kelta_CObjFromFile* inner) : inner_(inner) {}
  void Render() override { inner_->Render(); }

private:
  Kelta_CObjFromFile* inner_;
};

struct Graph {
  Kelta_CGeometricObject* root = nullptr;
  Kelta_CGeometricObject* model = nullptr;  // the node showing the model
  Kelta_C3DSLoader* loader = nullptr;
  Forwarding* forwarding = nullptr;
};

// The graph, made once for the process; the objects live to its end, as a
// viewer's do.
const Graph& TheGraph() {
  static const Graph graph = [] {
    Graph g;
    kelta_bench::MakeContextCurrent();
    g.root = Kelta_Init(nullptr);
    auto* placed = new Kelta_CGeometricObject("Placed");
    g.root->AddChild(placed);
    placed->TranslateBy(40, -20, 5);
    placed->RotateBy(30, 1, 2, 3);
    placed->ScaleBy(2, 0.5f, 1.5f);
    g.loader = new Kelta_C3DSLoader();
    std::string path = kelta_bench::ScratchFile("framing_grid_10x65522", kelta_bench::GridsModel(10));
    if (!g.loader->Load(path.data())) return g;
    g.forwarding = new Forwarding(g.loader);
    g.model = new Kelta_CGeometricObject("Grid", g.loader);
    placed->AddChild(g.model);
    return g;
  }();
  return graph;
}

void Measure(benchmark::State& state, bool throughFeedback) {
  const Graph& g = TheGraph();
  if (!g.model) {
    state.SkipWithError("the model did not load");
    return;
  }
  g.model->ObjFromFile = throughFeedback ? static_cast<Kelta_CObjFromFile*>(g.forwarding) : g.loader;
  std::size_t points = 0;
  for (auto _ : state) {
    const std::vector<showing::Vec3> v = framing::DrawnVertices(g.root);
    points = v.size();
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["points"] = static_cast<double>(points);
  g.model->ObjFromFile = g.loader;
}

}  // namespace

BENCHMARK_CAPTURE(Measure, Arrays, false)->Name("Framing/Arrays/grid_10x65522")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Measure, Feedback, true)->Name("Framing/Feedback/grid_10x65522")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
