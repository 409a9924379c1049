// The scene-graph peer: the operations of bench_core on OpenSceneGraph
// graphs of the same shapes and placements (osg::MatrixTransform nodes):
//
//   SceneGraph/OSG_AddChild            re-adding a leaf below the target and
//                                      keeping its world placement, as
//                                      AddChild does
//   SceneGraph/OSG_ComputeLocalToWorld the target's world matrix
//                                      (getWorldMatrices)
//   SceneGraph/OSG_RotateInFrame       turning the target about the other
//                                      node's origin and axes, as
//                                      RotateByOnOBJCS does
//   SceneGraph/OSG_FindByName          a visitor finding the target by name
//                                      from the root
#include <benchmark/benchmark.h>

#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>

#include <string>
#include <vector>

namespace {

// The translation part stays (1, 0.5, i % 3), because the later factors go on the left and carry
// no translation: i = 5 gives (1, 0.5, 2). A point is scaled first, then turned, then moved.
osg::Matrix Placement(int i) {
  // The toolkit's TranslateBy, RotateBy(7, z), ScaleBy(1.01) in turn.
  osg::Matrix m = osg::Matrix::translate(1, 0.5, i % 3);
  m = osg::Matrix::rotate(osg::DegreesToRadians(7.0), osg::Z_AXIS) * m;
  return osg::Matrix::scale(1.01, 1.01, 1.01) * m;
}

// `root` owns the nodes through reference counts; `target` and `other` are plain pointers into the
// graph, valid only while `root` holds it.
struct Graph {
  osg::ref_ptr<osg::Group> root = new osg::Group;
  osg::MatrixTransform* target = nullptr;
  osg::MatrixTransform* other = nullptr;
};

osg::MatrixTransform* Make(const std::string& name, osg::Group* parent, int i) {
  osg::ref_ptr<osg::MatrixTransform> t = new osg::MatrixTransform(Placement(i));
  t->setName(name);
  // The parent takes its own reference here, which keeps the node alive once `t` goes out of scope
  // and makes the returned plain pointer usable.
  parent->addChild(t);
  return t.get();
}

// 10 or 100: a chain of that depth; 10000: 100 groups of 99 nodes, the
// target last in depth-first order.
Graph MakeGraph(int shape) {
  Graph g;
  // 100 groups plus 100 × 99 objects make the 10,000 nodes below the root.
  if (shape == 10000) {
    for (int i = 0; i < 100; ++i) {
      osg::MatrixTransform* group = Make("group" + std::to_string(i), g.root.get(), i);
      for (int j = 0; j < 99; ++j) {
        osg::MatrixTransform* o = Make("object" + std::to_string(i) + "_" + std::to_string(j), group, j);
        // addChild appends, so the last node made is the last visited. The toolkit puts new
        // children at the head, which is why bench_core picks its target at i = 0, j = 0 instead.
        if (i == 99 && j == 98) g.target = o;
        if (i == 0 && j == 0) g.other = o;
      }
    }
  } else {
    osg::Group* parent = g.root.get();
    for (int i = 0; i < shape; ++i) {
      osg::MatrixTransform* link = Make("link" + std::to_string(i), parent, i);
      if (i == 0) g.other = link;
      parent = link;
    }
    // The cast holds for a shape of at least 1, when `parent` is the last link and no longer the
    // plain group at the root.
    g.target = static_cast<osg::MatrixTransform*>(parent);
  }
  return g;
}

// getWorldMatrices gives one matrix per path from a root to the node; nodes here have a single
// parent, so the first is the only one.
osg::Matrix World(osg::Node* n) {
  const osg::MatrixList m = n->getWorldMatrices();
  return m.empty() ? osg::Matrix::identity() : m.front();
}

std::string Label(int shape) { return shape == 10000 ? "graph10000" : "chain" + std::to_string(shape); }

void AddChild(benchmark::State& state, int shape) {
  Graph g = MakeGraph(shape);
  osg::ref_ptr<osg::MatrixTransform> leaf = new osg::MatrixTransform;
  g.target->addChild(leaf);
  for (auto _ : state) {
    // Both world matrices are read while the leaf is still attached, since its placement depends
    // on the path above it.
    const osg::Matrix leafWorld = World(leaf.get());
    const osg::Matrix parentWorld = World(g.target);
    // `leaf` holds a reference of its own, so the node outlives its removal from the parent.
    g.target->removeChild(leaf.get());
    // With row vectors world = local * parentWorld, hence the local matrix that keeps the
    // placement is leafWorld * inverse(parentWorld).
    leaf->setMatrix(leafWorld * osg::Matrix::inverse(parentWorld));
    g.target->addChild(leaf);
    benchmark::DoNotOptimize(leaf->getMatrix());
  }
}

void ComputeLocalToWorld(benchmark::State& state, int shape) {
  Graph g = MakeGraph(shape);
  for (auto _ : state) {
    osg::Matrix m = World(g.target);
    benchmark::DoNotOptimize(m);
  }
}

void RotateInFrame(benchmark::State& state, int shape) {
  Graph g = MakeGraph(shape);
  double angle = 1;
  for (auto _ : state) {
    const osg::Matrix world = World(g.target);
    const osg::Matrix frame = World(g.other);
    const osg::Matrix parentWorld = World(g.target->getParent(0));
    const osg::Matrix r = osg::Matrix::rotate(osg::DegreesToRadians(angle), osg::Z_AXIS);
    // Read from left to right: from the target's coordinates to the world, into the other node's
    // frame, the turn there, back to the world, and into the parent's coordinates.
    g.target->setMatrix(world * osg::Matrix::inverse(frame) * r * frame * osg::Matrix::inverse(parentWorld));
    // Turns of +1 and -1 degree alternate, so the placement stays bounded however many iterations
    // run.
    angle = -angle;
    benchmark::DoNotOptimize(g.target->getMatrix());
  }
}

class FindByName : public osg::NodeVisitor {
public:
  explicit FindByName(const std::string& name) : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), name_(name) {}
  // The visitor's overloads for groups and transforms fall back to this one, so it sees every node
  // type in the graph.
  void apply(osg::Node& node) override {
    // Returning early does not end the parents' loops over their children; it only keeps the
    // remaining siblings from being compared or descended into.
    if (found) return;
    if (node.getName() == name_) {
      found = &node;
      return;
    }
    traverse(node);
  }
  osg::Node* found = nullptr;

private:
  std::string name_;
};

void Find(benchmark::State& state, int shape) {
  Graph g = MakeGraph(shape);
  const std::string name = g.target->getName();
  for (auto _ : state) {
    // A new visitor each time, because a `found` left from the previous search would end the next
    // one at the root.
    FindByName finder(name);
    g.root->accept(finder);
    if (finder.found != g.target) state.SkipWithError("the visitor found another node");
    benchmark::DoNotOptimize(finder.found);
  }
}

template <typename Fn>
void Register(const char* operation, Fn fn) {
  // Only the shape is stored with each benchmark; the graph is built when the function runs,
  // before its timed loop.
  for (int shape : {10, 100, 10000})
    benchmark::RegisterBenchmark((std::string("SceneGraph/") + operation + "/" + Label(shape)).c_str(), fn, shape);
}

}  // namespace

int main(int argc, char** argv) {
  Register("OSG_AddChild", AddChild);
  Register("OSG_ComputeLocalToWorld", ComputeLocalToWorld);
  Register("OSG_RotateInFrame", RotateInFrame);
  Register("OSG_FindByName", Find);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
