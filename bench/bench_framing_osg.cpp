// The framing's peer: OpenSceneGraph's bounds of the same ten-grid 3DS file
// as bench_framing, read by its 3DS reader below a transform moved, turned
// and scaled alike: osg::ComputeBoundsVisitor from the top, every
// drawable's box computed anew from its vertices (its cached box marked
// dirty first), as a graph seen for the first time has it.
//
//   Framing/OSG_ComputeBounds/grid_10x65522
//
// No toolkit code: the peer does not link the toolkit (its 3DS reader
// carries its own lib3ds).
#include "Bench3DS.h"
#include "OsgViewerScene.h"

#include <benchmark/benchmark.h>

#include <osg/ComputeBoundsVisitor>
#include <osg/Drawable>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>

#include <string>
#include <vector>

namespace {

// Marks every drawable's bounding box for computing again.
class DirtyBounds : public osg::NodeVisitor {
public:
  DirtyBounds() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
  void apply(osg::Drawable& drawable) override { drawable.dirtyBound(); }
};

void ComputeBounds(benchmark::State& state) {
  const std::string path = kelta_bench::ScratchFile("framing_grid_10x65522", kelta_bench::GridsModel(10));
  osg::ref_ptr<osg::Node> model = kelta_bench::ReadModel(path);
  if (!model) {
    state.SkipWithError("OpenSceneGraph did not read the model");
    return;
  }
  // The toolkit's TranslateBy, RotateBy and ScaleBy in turn (row vectors:
  // each new factor on the left, the translation added).
  osg::Matrix m;
  kelta_bench::TranslateBy(m, 40, -20, 5);
  kelta_bench::RotateBy(m, 30, 1, 2, 3);
  kelta_bench::ScaleBy(m, 2, 0.5, 1.5);
  osg::ref_ptr<osg::MatrixTransform> placed = new osg::MatrixTransform(m);
  placed->addChild(model);
  DirtyBounds dirty;
  for (auto _ : state) {
    placed->accept(dirty);
    osg::ComputeBoundsVisitor bounds;
    placed->accept(bounds);
    benchmark::DoNotOptimize(bounds.getBoundingBox().radius());
  }
}

}  // namespace

BENCHMARK(ComputeBounds)->Name("Framing/OSG_ComputeBounds/grid_10x65522")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
