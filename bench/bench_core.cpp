// Scene-graph core: AddChild, CalculateGlobalTransformationMatrix,
// RotateByOnOBJCS and FindChildObject on the deepest object of chains of 10
// and 100 objects and on the last object (depth first) of a graph of 10,000
// objects (100 groups of 99 objects under the root). Floors: the written-out
// matrix products along the object's path, and a walk comparing every name.
// The peer is bench_core_osg. Also the matrix product on the OpenGL stack
// against the written-out one.
#include "BenchSupport.h"

#include "Kelta_CGeometricObject.h"
#include "Kelta_Init.h"
#include "Kelta_Matrix.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two affine matrices with rotation, scale and translation.
void SampleMatrices(float A[4][4], float B[4][4]) {
  Kelta_SetIdentityMatrix(A);
  Kelta_SetIdentityMatrix(B);
  A[0][0] = 0.8f, A[0][1] = 0.6f, A[1][0] = -0.6f, A[1][1] = 0.8f, A[3][0] = 1, A[3][1] = 2, A[3][2] = 3;
  B[1][1] = 0.6f, B[1][2] = 0.8f, B[2][1] = -0.8f, B[2][2] = 0.6f, B[0][0] = 2, B[3][2] = -5;
}

void BM_MultMatrix_GLStack(benchmark::State& state) {
  kelta_bench::MakeContextCurrent();
  glMatrixMode(GL_MODELVIEW);
  float A[4][4], B[4][4], R[4][4];
  SampleMatrices(A, B);
  for (auto _ : state) {
    Kelta_MultMatrix(A, B, R);
    benchmark::DoNotOptimize(R);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MultMatrix_GLStack);

void BM_MultMatrix2_WrittenOut(benchmark::State& state) {
  float A[4][4], B[4][4], R[4][4];
  SampleMatrices(A, B);
  for (auto _ : state) {
    benchmark::DoNotOptimize(A);
    Kelta_MultMatrix2(A, B, R);
    benchmark::DoNotOptimize(R);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MultMatrix2_WrittenOut);

// The toolkit, started once; its banner goes to standard output.
Kelta_CGeometricObject* Root() {
  static Kelta_CGeometricObject* root = [] {
    kelta_bench::MakeContextCurrent();
    Kelta_CGeometricObject* r = Kelta_Init(nullptr);
    std::fflush(stdout);
    return r;
  }();
  glMatrixMode(GL_MODELVIEW);
  return root;
}

// Every object is turned, scaled slightly and moved against its parent.
void Place(Kelta_CGeometricObject* o, int i) {
  o->TranslateBy(1, 0.5f, static_cast<float>(i % 3));
  o->RotateBy(7, 0, 0, 1);
  o->ScaleBy(1.01f, 1.01f, 1.01f);
}

// A graph below the root: `target` is the object operated on, `other` the
// object in whose frame RotateByOnOBJCS turns it, `names` every object's
// name in depth-first order (the order FindChildObject visits them), `path`
// the local matrices from the root down to the target.
struct Graph {
  std::vector<std::unique_ptr<Kelta_CGeometricObject>> objects;
  std::vector<Kelta_CGeometricObject*> tops;
  Kelta_CGeometricObject* target = nullptr;
  Kelta_CGeometricObject* other = nullptr;

  Kelta_CGeometricObject* Make(const std::string& name, Kelta_CGeometricObject* parent, int i) {
    objects.push_back(std::make_unique<Kelta_CGeometricObject>(name.c_str()));
    Kelta_CGeometricObject* o = objects.back().get();
    parent->AddChild(o);
    Place(o, i);
    return o;
  }
  ~Graph() {
    for (Kelta_CGeometricObject* t : tops) t->Remove(nullptr);
  }

  std::vector<const char*> NamesDepthFirst() const {
    std::vector<const char*> names;
    Walk(Root()->GetFirstChild(), &names);
    return names;
  }
  static void Walk(Kelta_CGeometricObject* o, std::vector<const char*>* names) {
    for (; o; o = o->GetBrother()) {
      names->push_back(o->Name);
      Walk(o->GetFirstChild(), names);
    }
  }
  // The local matrices from the target up to the root's child.
  std::vector<const float*> Path() const {
    std::vector<const float*> path;
    for (Kelta_CGeometricObject* o = target; o && o != Root(); o = o->GetParent())
      path.push_back(&o->LocalTransformationMatrix[0][0]);
    return path;
  }
};

// Graph shapes by the benchmark's argument: 10 or 100 make a chain of that
// depth; 10000 makes 100 groups of 99 objects.
std::unique_ptr<Graph> MakeGraph(int shape) {
  auto g = std::make_unique<Graph>();
  Kelta_CGeometricObject* root = Root();
  if (shape == 10000) {
    // New children go to the head of the list, so the first group made,
    // with its first object made, comes last in depth-first order.
    for (int i = 0; i < 100; ++i) {
      Kelta_CGeometricObject* group = g->Make("group" + std::to_string(i), root, i);
      g->tops.push_back(group);
      for (int j = 0; j < 99; ++j) {
        Kelta_CGeometricObject* o = g->Make("object" + std::to_string(i) + "_" + std::to_string(j), group, j);
        if (i == 0 && j == 0) g->target = o;
        if (i == 99 && j == 98) g->other = o;
      }
    }
  } else {
    Kelta_CGeometricObject* parent = root;
    for (int i = 0; i < shape; ++i) {
      parent = g->Make("link" + std::to_string(i), parent, i);
      if (i == 0) {
        g->tops.push_back(parent);
        g->other = parent;
      }
    }
    g->target = parent;
  }
  return g;
}

std::string GraphLabel(int shape) { return shape == 10000 ? "graph10000" : "chain" + std::to_string(shape); }

void AddChild(benchmark::State& state, int shape) {
  auto g = MakeGraph(shape);
  Kelta_CGeometricObject leaf("leaf");
  g->target->AddChild(&leaf);
  // Re-adding the leaf below the target: the leaf's global matrix along the
  // path, the target's, one inverse, and the checks against circles.
  for (auto _ : state) benchmark::DoNotOptimize(g->target->AddChild(&leaf));
  leaf.Remove(nullptr);
}

void CalculateGlobal(benchmark::State& state, int shape) {
  auto g = MakeGraph(shape);
  for (auto _ : state) {
    g->target->CalculateGlobalTransformationMatrix();
    benchmark::DoNotOptimize(g->target->GlobalTransformationMatrix);
  }
}

void RotateInFrame(benchmark::State& state, int shape) {
  auto g = MakeGraph(shape);
  float angle = 1;
  for (auto _ : state) {
    g->target->RotateByOnOBJCS(angle, 0, 0, 1, g->other);
    angle = -angle;  // back and forth: the placement stays bounded
    benchmark::DoNotOptimize(g->target->LocalTransformationMatrix);
  }
}

void Find(benchmark::State& state, int shape) {
  auto g = MakeGraph(shape);
  std::vector<char> name(g->target->Name, g->target->Name + std::strlen(g->target->Name) + 1);
  for (auto _ : state) {
    Kelta_CGeometricObject* found = Root()->FindChildObject(name.data());
    if (found != g->target) state.SkipWithError("FindChildObject found another object");
    benchmark::DoNotOptimize(found);
  }
}

// Floor of the matrix operations: the products along the target's path.
void MatrixChainFloor(benchmark::State& state, int shape) {
  auto g = MakeGraph(shape);
  const std::vector<const float*> path = g->Path();
  float m[4][4], r[4][4];
  for (auto _ : state) {
    Kelta_SetIdentityMatrix(m);
    for (const float* local : path) {
      float l[4][4];
      std::memcpy(l, local, sizeof l);
      Kelta_MultMatrix2(m, l, r);
      std::memcpy(m, r, sizeof m);
    }
    benchmark::DoNotOptimize(m);
  }
}

// Floor of FindChildObject: comparing the name with every name in the order
// the search visits them.
void NameWalkFloor(benchmark::State& state, int shape) {
  auto g = MakeGraph(shape);
  const std::vector<const char*> names = g->NamesDepthFirst();
  const std::string wanted = g->target->Name;
  for (auto _ : state) {
    const char* found = nullptr;
    for (const char* n : names)
      if (std::strcmp(n, wanted.c_str()) == 0) {
        found = n;
        break;
      }
    benchmark::DoNotOptimize(found);
  }
}

template <typename Fn>
void Register(const char* operation, Fn fn) {
  for (int shape : {10, 100, 10000})
    benchmark::RegisterBenchmark((std::string("SceneGraph/") + operation + "/" + GraphLabel(shape)).c_str(), fn,
                                 shape);
}

}  // namespace

int main(int argc, char** argv) {
  Register("AddChild", AddChild);
  Register("CalculateGlobalTransformationMatrix", CalculateGlobal);
  Register("RotateByOnOBJCS", RotateInFrame);
  Register("FindChildObject", Find);
  Register("Floor_MatrixChain", MatrixChainFloor);
  Register("Floor_NameWalk", NameWalkFloor);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
